/*
 * Sends one message either over a fresh session with DSN parameters where the server offers them,
 * or through a transport, and remembers per account whether DSN was offered. The DSN send and the
 * probe both sign in with the extra EHLO, read its lines and store the answer. The probe trusts a
 * stored answer first, while the send asks the server anew and overwrites the entry. The table is
 * shared by all threads and reached only under its mutex.
 */
#include "core/mail/smtp/dsn.h"

#include <map>
#include <mutex>

#include "core/mail/smtp/params.h"
#include "core/mail/smtp/transport.h"
#include "core/net/mail_error.h"

namespace kelv::core::mail::smtp {

namespace {

struct DsnTable {
  std::mutex mutex;
  std::map<std::string, bool, std::less<>> support;
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive at once.
DsnTable& dsn_support() {
  static DsnTable t;
  return t;
}

}  // namespace

std::optional<bool> dsn_support_lookup(const std::string& account_id) {
  auto& t = dsn_support();
  std::lock_guard lock(t.mutex);
  auto it = t.support.find(account_id);
  // Not yet asked is distinct from a stored false, which says that the server was asked and did
  // not announce DSN.
  if (it == t.support.end()) return std::nullopt;
  return it->second;
}

void dsn_support_store(const std::string& account_id, bool offers_dsn) {
  auto& t = dsn_support();
  std::lock_guard lock(t.mutex);
  t.support[account_id] = offers_dsn;
}

void dsn_support_forget(const std::string& account_id) {
  auto& t = dsn_support();
  std::lock_guard lock(t.mutex);
  t.support.erase(account_id);
}

void dsn_support_clear() {
  auto& t = dsn_support();
  std::lock_guard lock(t.mutex);
  t.support.clear();
}

boost::asio::awaitable<Result<void>> smtp_send_with_dsn(const SmtpServer& server, const LoginSecret& secret,
                                                        const mime::Envelope& envelope, std::string_view bytes,
                                                        std::string_view message_id, SessionOptions options,
                                                        AcceptedHook on_accepted) {
  auto s = co_await open_session(server, secret, options, true);
  if (!s) co_return fail(s.error().core);
  auto& client = s->client;
  const bool dsn = server_supports_dsn(s->ehlo_lines);
  // Stored before the message is offered, so the answer is kept even if the server refuses the
  // message later.
  dsn_support_store(server.account_id, dsn);

  EsmtpParams mail;
  if (dsn) mail = dsn_mail_parameters(message_id);
  if (has_8bit(bytes)) {
    // Checked before MAIL FROM, so a message the server cannot carry never starts a transaction.
    if (!client.extensions().eightbitmime) {
      co_await client.abort();
      co_return fail(CoreError::smtp(base::texts::CoreText::Smtp_the_smtp_server_does_not_accept));
    }
    mail.emplace_back("BODY", "8BITMIME");
  }
  auto u = smtputf8_requirement(envelope, client.extensions().smtputf8);
  if (!u) {
    co_await client.abort();
    co_return fail(u.error());
  }
  if (const auto& parameter = *u) mail.emplace_back(*parameter, "");

  // The lambda captures `client` by reference and its coroutine refers back to the lambda and to
  // the error passed in. That holds because each call is awaited at once, while this frame is
  // alive; a stored, later awaited call would dangle.
  auto stop = [&](const SmtpError& e) -> boost::asio::awaitable<Result<void>> {
    co_await client.abort();
    co_return fail(map_smtp_error(e));
  };
  auto m = co_await client.mail_from(envelope.from.value_or(""), mail);
  if (!m) co_return co_await stop(m.error());
  const EsmtpParams rcpt = dsn ? dsn_rcpt_parameters() : EsmtpParams{};
  // One refused recipient ends the send before DATA, so nobody gets the message: with three
  // recipients and the second refused, the third is never named.
  for (const auto& r : envelope.to) {
    auto rr = co_await client.rcpt_to(r, rcpt);
    if (!rr) co_return co_await stop(rr.error());
  }
  auto d = co_await client.data(bytes);
  if (!d) co_return co_await stop(d.error());
  // Accepted: told at once; a failing or silent QUIT changes nothing.
  if (on_accepted) on_accepted();
  auto q = co_await client.quit();
  if (!q) co_await client.abort();
  co_return Result<void>{};
}

boost::asio::awaitable<Result<bool>> smtp_probe_dsn(const SmtpServer& server, const LoginSecret& secret,
                                                    SessionOptions options) {
  // A stored answer costs no connection, but a change on the server goes unseen until the entry is
  // forgotten, cleared or overwritten by a DSN send.
  if (auto known = dsn_support_lookup(server.account_id)) co_return *known;
  auto s = co_await open_session(server, secret, options, true);
  // A failed sign-in stores nothing, so the next probe asks again.
  if (!s) co_return fail(s.error().core);
  const bool dsn = server_supports_dsn(s->ehlo_lines);
  auto q = co_await s->client.quit();
  if (!q) co_await s->client.abort();
  dsn_support_store(server.account_id, dsn);
  co_return dsn;
}

boost::asio::awaitable<Result<SentMessage>> send_smtputf8_aware(const SmtpServer& server, const LoginSecret& secret,
                                                                const mime::Envelope& envelope,
                                                                std::string message_id, std::string bytes,
                                                                bool request_dsn, SessionOptions options,
                                                                AcceptedHook on_accepted) {
  if (request_dsn) {
    auto r = co_await smtp_send_with_dsn(server, secret, envelope, bytes, message_id, options, std::move(on_accepted));
    if (!r) co_return fail(r.error());
    // Moved only now, because the awaited send worked on references and views into both strings.
    co_return SentMessage{std::move(message_id), std::move(bytes)};
  }
  auto transport = smtp_transport_build(server, secret, options);
  if (!transport) co_return fail(transport.error());
  auto sent = co_await transport->send(envelope, bytes);
  // The transport keeps the connection: the message was accepted before
  // its QUIT goes out.
  if (sent && on_accepted) on_accepted();
  // Runs after a failed send too, so no idle connection outlives this call.
  co_await transport->close();
  if (sent) co_return SentMessage{std::move(message_id), std::move(bytes)};
  // The client's or the server's own words name the missing extension.
  auto refusal = smtputf8_requirement(envelope, false);
  // With `announced` false the rule fails exactly when an address is non-ASCII. The failure's text
  // must name SMTPUTF8 as well, so a rejected password on such an envelope keeps its own error.
  if (!refusal && sent.error().text.data.find("SMTPUTF8") != std::string::npos) co_return fail(refusal.error());
  co_return fail(sent.error().core);
}

}  // namespace kelv::core::mail::smtp
