/*
 * Opens a TCP connection, protects it with TLS, signs in and hands the client over only after all
 * of that succeeded; an earlier failure ends connect_imap with an error and destroys the local
 * client. During XOAUTH2 the authenticator callback leaves the server's challenge text in a
 * RefusalSlot, which connect_imap reads once authenticate has returned. A process-wide map behind
 * one mutex counts the successful sign-ins per user, host and port.
 */
#include "core/mail/imap/protocol/connect.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "core/mail/session/sasl.h"
#include "base/text/charsets.h"
#include "core/net/mail_error.h"
#include "base/texts/core_texts.h"

namespace kelv::core::mail::imap {

using net::MailErrorKind;

void RefusalSlot::store(std::string text) {
  std::lock_guard lock(mutex_);
  text_ = std::move(text);
}

std::optional<std::string> RefusalSlot::take() {
  std::lock_guard lock(mutex_);
  auto t = std::move(text_);
  // Moving from an optional leaves it engaged, so without the reset the next take would return a
  // leftover string instead of nullopt.
  text_.reset();
  return t;
}

// XOAUTH2 servers send failure details as a challenge and finish the exchange only after an empty
// reply, hence the empty return. An empty challenge leaves earlier text in the slot.
std::string xoauth2_record_challenge(RefusalSlot& slot, std::string_view challenge) {
  if (!challenge.empty()) slot.store(base::text::utf8_lossy_decoder(challenge));
  return {};
}

std::optional<CoreError> xoauth2_refusal(RefusalSlot& slot) {
  auto t = slot.take();
  if (!t) return std::nullopt;
  return CoreError::imap(base::texts::coded(base::texts::CoreText::ImapProtocol_xoauth2_refused_by_the_server, *t));
}

namespace {

std::mutex& sessions_mutex() {
  static std::mutex m;
  return m;
}
// Callers hold sessions_mutex for as long as they use the map or an iterator into it.
std::map<std::string, std::uint64_t>& sessions_opened() {
  static std::map<std::string, std::uint64_t> m;
  return m;
}
std::string session_key(const ImapTarget& t) { return t.user + "@" + t.host + ":" + std::to_string(t.port); }

void count_session(const ImapTarget& t) {
  std::lock_guard lock(sessions_mutex());
  ++sessions_opened()[session_key(t)];
}

}  // namespace

std::uint64_t imap_sessions_opened(const ImapTarget& target) {
  std::lock_guard lock(sessions_mutex());
  auto it = sessions_opened().find(session_key(target));
  return it == sessions_opened().end() ? 0 : it->second;
}

// The coroutine keeps its own copy of target but only a reference to credential, which must stay
// alive until the awaitable has finished.
boost::asio::awaitable<Result<ImapClient>> connect_imap(ImapTarget target, const SessionCredential& credential,
                                                         ConnectOptions options) {
  if (target.security != "ssl" && target.security != "starttls") {
    co_return fail(CoreError::invalid(base::texts::CoreText::ImapProtocol_unencrypted_imap_is_disabled_for_security));
  }
  auto sock = co_await net::tcp_connect(target.host, target.port, options.timeouts.connect, "IMAP");
  if (!sock) co_return fail(sock.error());
  net::TlsOptions tls;
  tls.pinned_sha256 = target.pinned_cert_sha256;
  tls.handshake_timeout = options.timeouts.handshake;
  ImapClient client(net::MailStream(std::move(*sock)), options.limits);

  if (target.security == "ssl") {
    auto h = co_await client.stream().tls_connect(target.host, target.port, tls);
    if (!h) co_return fail(h.error());
  } else {
    // STARTTLS: the greeting and the STARTTLS exchange are the only clear
    // text; nothing of the account is sent before the handshake. Both share
    // the handshake's time limit.
    auto g = co_await client.read_greeting(options.timeouts.handshake);
    if (!g) co_return fail(imap_error_text(g.error()));
    // PREAUTH means the session is already authenticated, and IMAP allows STARTTLS only before
    // that, so this connection can no longer be encrypted.
    if (g->status == Status::PreAuth)
      co_return fail(CoreError::tls(base::texts::CoreText::ImapProtocol_the_server_cannot_start_tls_preauth));
    auto s = co_await client.starttls(target.host, target.port, tls, options.timeouts.handshake);
    if (!s) co_return fail(s.error());
  }

  // The greeting comes first on the protected stream ("ssl"); after
  // STARTTLS there is none. Read it inside the sign-in step, whose one time
  // limit covers it and the sign-in together.
  const auto sign_in_ends = std::chrono::steady_clock::now() + options.timeouts.sign_in;
  const auto sign_in_left = [&] {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(sign_in_ends - std::chrono::steady_clock::now());
    // With 15000 ms in all and 4000 spent on the greeting, the sign-in gets 11000. Past the
    // deadline left is zero or negative, and the floor keeps the limit passed on positive.
    return std::max(left, std::chrono::milliseconds(1));
  };
  if (auto* pw = std::get_if<SessionCredential::Password>(&credential.value)) {
    // The closure is a named local because its coroutine reaches the captures through it and needs
    // it alive until the co_await ends.
    auto op = [&]() -> boost::asio::awaitable<ImapResult<void>> {
      if (target.security == "ssl") {
        auto g = co_await client.read_greeting(sign_in_left());
        if (!g) co_return std::unexpected(g.error());
      }
      co_return co_await client.login(target.user, pw->text, sign_in_left());
    };
    auto r = co_await op();
    if (!r) {
      if (r.error().kind == ImapError::Kind::Timeout)
        co_return fail(net::mail_error(MailErrorKind::Timeout, base::texts::CoreText::ImapProtocol_imap_login_timed_out));
      co_return fail(imap_error_text(r.error()));
    }
    count_session(target);
    co_return std::move(client);
  }

  const auto& token = std::get<SessionCredential::AccessToken>(credential.value);
  auto slot = std::make_shared<RefusalSlot>();
  std::string payload = session::xoauth2_payload(target.user, token.text);
  std::string mech = session::joined_line({"XOAUTH2 ", payload});
  session::wipe(payload);
  ImapResult<void> r;
  if (target.security == "ssl") {
    auto g = co_await client.read_greeting(sign_in_left());
    // A failed greeting is stored in r instead of returned, so that mech is wiped on this path
    // too.
    if (!g) r = std::unexpected(g.error());
  }
  // Named, not a temporary of the co_await expression: g++ 12 may destroy
  // such temporaries twice.
  std::function<std::string(std::string_view)> record = Xoauth2Authenticator{slot};
  if (r) r = co_await client.authenticate(mech, record, sign_in_left());
  // The token's copy in the mechanism line goes from memory now.
  session::wipe(mech);
  if (!r) {
    // The server's own words come first, even over a timeout that struck after the challenge
    // arrived.
    if (auto refusal = xoauth2_refusal(*slot)) co_return fail(*refusal);
    if (r.error().kind == ImapError::Kind::Timeout)
      co_return fail(net::mail_error(MailErrorKind::Timeout, base::texts::CoreText::ImapProtocol_imap_xoauth2_timed_out));
    co_return fail(imap_error_text(r.error()));
  }
  (void)slot->take();
  count_session(target);
  co_return std::move(client);
}

}  // namespace kelv::core::mail::imap
