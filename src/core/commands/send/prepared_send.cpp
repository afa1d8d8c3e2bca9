/*
 * Takes a message whose bytes are already complete through envelope checks, SMTP delivery and the
 * keeping of a sent copy. send_prepared_message holds that path; the single-recipient and calendar
 * entry points build a PreparedMessage and hand over to it. Up to the server's acceptance a
 * failure is an error result; after it, an unavailable store is a SentCopyOutcome value. The
 * coroutines take account, credential and message by value, while app is a reference and must
 * outlive the send.
 */
#include "core/commands/send/prepared_send.h"

#include <ctime>

#include "core/commands/send/sign_in.h"
#include "core/mail/calendar/invitation_mail.h"
#include "core/mail/imap/detail.h"
#include "core/commands/mailbox/local_folders.h"
#include "core/mail/imap/sent_copy.h"
#include "core/mail/mime/address.h"
#include "core/mail/smtp/dsn.h"
#include "core/mail/smtp/login_secret.h"
#include "core/mail/smtp/wire.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "shim/clock.h"

namespace kelv::core::commands::send {

namespace asio = boost::asio;

namespace {

// The second check runs on the parsed address, not on the text, so what enters the envelope is
// exactly what was checked.
std::expected<std::string, std::string> envelope_address(std::string_view text) {
  auto a = mail::mime::parse_bare_address(text);
  if (!a) return std::unexpected(std::string(a.error()));
  if (auto ok = mail::smtp::check_envelope_address(*a); !ok) return std::unexpected(ok.error());
  return std::move(*a);
}

}  // namespace

Result<mail::mime::Envelope> prepared_envelope(std::string_view sender, const std::vector<std::string>& recipients) {
  mail::mime::Envelope env;
  // Order and duplicates are kept. The first recipient that fails ends the call, so no partial
  // envelope is ever returned.
  for (const auto& r : recipients) {
    auto a = envelope_address(r);
    if (!a) return fail(CoreError::invalid(r + " : " + a.error()));
    env.to.push_back(std::move(*a));
  }
  auto s = envelope_address(sender);
  if (!s) return fail(CoreError::invalid(s.error()));
  // An empty list passes the loop untouched and is caught only here, after the sender, whose own
  // error therefore comes first.
  if (env.to.empty()) return fail(CoreError::invalid("aucun destinataire"));
  env.from = std::move(*s);
  return env;
}

mail::compose::LocalTime local_now() {
  // Whole seconds: 1999 ms gives 1.
  const auto now = shim::clock().unix_millis() / 1000;
  const std::time_t t = static_cast<std::time_t>(now);
  std::tm tm{};
  int offset = 0;
  // tm_gmtoff is in seconds east of UTC and the result in minutes: 19800 gives 330, -12600 gives
  // -210. If localtime_r fails, the offset stays 0, which reads as UTC.
  if (localtime_r(&t, &tm)) offset = static_cast<int>(tm.tm_gmtoff / 60);
  return {now, offset};
}

asio::awaitable<Result<records::SentCopyOutcome>> send_prepared_message(const state::AppState& app,
                                                                        records::Account account,
                                                                        mail::imap::SessionCredential credential,
                                                                        PreparedMessage message,
                                                                        SendOptions options) {
  auto envelope = prepared_envelope(account.email, message.recipients);
  if (!envelope) co_return fail(std::move(envelope.error()));
  const auto server = mail::smtp::smtp_server_of(account, options.smtp_pinned_cert_sha256);
  // The credential is only read here, because copy_to_sent needs it afterwards. The false asks for
  // no delivery notification.
  auto sent = co_await mail::smtp::send_smtputf8_aware(server, mail::smtp::login_secret_of(credential), *envelope,
                                                       std::move(message.message_id), std::move(message.bytes),
                                                       false, options.smtp);
  if (!sent) co_return fail(std::move(sent.error()));
  // The copy uses the Message-ID and bytes that the send returns; those in message were moved away
  // by the call above.
  auto& [message_id, bytes] = *sent;
  if (account.protocol == records::IncomingProtocol::Pop3) {
    auto db = state::database_handle(app);
    // The message has already gone out, so this is an outcome and not an error, which a caller
    // would take for an unsent message.
    if (!db) co_return records::SentCopyOutcome::Failed;
    co_return commands::mailbox::save_local_sent_copy(**db, account.id, bytes);
  }
  // Worked out in its own statement because it reads account, which the next call moves from;
  // arguments of one call have no fixed order.
  auto target = options.imap_target ? *options.imap_target : mail::imap::imap_target_of(account);
  co_return co_await mail::imap::copy_to_sent(std::move(account), std::move(target), std::move(credential),
                                              std::move(message_id), std::move(bytes));
}

asio::awaitable<Result<records::SentCopyOutcome>> send_prepared_message_to(
    const state::AppState& app, records::Account account, mail::imap::SessionCredential credential,
    std::string recipient, std::string message_id, std::string bytes, SendOptions options) {
  // The inner braces make a list of one recipient; the values follow the field order of
  // PreparedMessage.
  PreparedMessage m{std::move(message_id), {std::move(recipient)}, std::move(bytes)};
  co_return co_await send_prepared_message(app, std::move(account), std::move(credential), std::move(m),
                                           std::move(options));
}

asio::awaitable<Result<records::SentCopyOutcome>> send_calendar_invitation(const state::AppState& app,
                                                                           std::string account_id,
                                                                           records::NewEvent event, std::string method,
                                                                           SendOptions options) {
  auto db = state::database_handle(app);
  if (!db) co_return fail(std::move(db.error()));
  auto account = storage::account_get(**db, account_id);
  if (!account) co_return fail(std::move(account.error()));
  auto credential = co_await credential_for(*account, options.credentials);
  if (!credential) co_return fail(std::move(credential.error()));
  // The comparison is case-sensitive, so "request" is refused, with the given text as the error.
  if (method != "REQUEST" && method != "CANCEL") co_return fail(CoreError::invalid(method));
  auto built = mail::calendar::build_invitation_mail(account->email, account->displayName, event, method, local_now(),
                                                     lang::ui_lang());
  if (!built) co_return fail(std::move(built.error()));
  PreparedMessage m{std::move(built->message_id), std::move(built->recipients), std::move(built->message)};
  // account and credential are given up only now, after the builder has read the account's email
  // and display name.
  co_return co_await send_prepared_message(app, std::move(*account), std::move(*credential), std::move(m),
                                           std::move(options));
}

}  // namespace kelv::core::commands::send
