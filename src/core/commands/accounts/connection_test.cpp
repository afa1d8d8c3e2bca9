/*
 * A test signs in to the incoming server and then to the SMTP server, one after the other, and
 * gathers both outcomes in one record. Inside, an outcome is an optional error, where an empty one
 * means the side passed; the flags, the separate errors and the combined text are all derived from
 * those two optionals. A failure on the incoming side does not stop the SMTP test, so the user
 * learns about both at once. Nothing is stored here.
 */
#include "core/commands/accounts/connection_test.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "core/mail/imap/protocol/connect.h"
#include "core/mail/pop3/connect.h"
#include "core/mail/pop3/session.h"
#include "core/mail/smtp/connection_test.h"

namespace kelv::core::commands::accounts {
namespace {

// One side's failure as a datum of the combined text. Whether its text
// already starts with the protocol is the same in every language (the
// protocol names are not translated); it is asked of each all the same.
base::texts::TextArg line_for(std::string_view prefix, const CoreError& e) {
  // The prefix is left out only if the text starts with it in all three languages. With "IMAP", a
  // text "IMAP sign-in refused" is passed on as it is, while "Sign-in refused" is wrapped in the
  // text that puts the side's name with it.
  const bool named = std::ranges::all_of(std::array{0, 1, 2}, [&](int lang) { return e.text(lang).starts_with(prefix); });
  if (named) return e.text_arg();
  return base::texts::TextArg{{}, {base::texts::coded(base::texts::CoreText::CommandsAccounts_connection_test_side, prefix, e.text_arg())}};
}

// Gives the error of the incoming side, or none when it passed. The parameters are references, so
// the caller must keep the objects alive until the await has ended.
boost::asio::awaitable<std::optional<CoreError>> test_incoming(const ServerSettings& s, const std::string& email,
                                                               const std::string& password,
                                                               const ConnectionTestOptions& options) {
  mail::imap::SessionCredential credential;
  credential.value = mail::imap::SessionCredential::Password{password};
  if (s.protocol == records::IncomingProtocol::Pop3) {
    mail::pop3::Pop3Target target;
    target.host = s.imapHost;
    target.port = s.imapPort;
    target.security = s.imapSecurity;
    target.pinned_cert_sha256 = options.incoming_pinned_cert;
    target.user = email;
    // The awaitable starts running only when it is awaited, and credential stays in this
    // coroutine's frame for that whole time.
    auto connecting = mail::pop3::pop3_connect(std::move(target), credential);
    auto session = co_await std::move(connecting);
    if (!session) co_return session.error();
    auto quitting = mail::pop3::pop3_quit(std::move(*session));
    auto quit = co_await std::move(quitting);
    // A failed QUIT fails the POP3 side even though the sign-in worked, unlike the IMAP branch
    // below, where the outcome of LOGOUT is not looked at.
    if (!quit) co_return quit.error();
    co_return std::nullopt;
  }
  mail::imap::ImapTarget target;
  target.host = s.imapHost;
  target.port = s.imapPort;
  // The IMAP target takes the security as the enum's name in text; the POP3 target above takes the
  // enum value itself.
  target.security = std::string(records::enum_name(s.imapSecurity));
  target.pinned_cert_sha256 = options.incoming_pinned_cert;
  target.user = email;
  mail::imap::ConnectOptions connect_options;
  auto connecting = mail::imap::connect_imap(std::move(target), credential, connect_options);
  auto client = co_await std::move(connecting);
  if (!client) co_return client.error();
  // The answer to LOGOUT changes nothing; its wait is bounded all the same.
  auto bye = client->logout(std::chrono::seconds(15));
  co_await std::move(bye);
  co_return std::nullopt;
}

}  // namespace

std::optional<base::texts::CodedText> combined_test_error(records::IncomingProtocol protocol,
                                                    const std::optional<CoreError>& incoming,
                                                    const std::optional<CoreError>& smtp) {
  using base::texts::CoreText;
  // This is a lambda and not a ready value because it dereferences incoming, which is allowed only
  // in the branches where that side failed.
  const auto incoming_line = [&] {
    return line_for(protocol == records::IncomingProtocol::Pop3 ? "POP3" : "IMAP", *incoming);
  };
  // The case of two failures has to come first, or the single-side branch below would hide the
  // SMTP error.
  if (incoming && smtp)
    return base::texts::coded(CoreText::CommandsAccounts_connection_test_failed_both, incoming_line(), line_for("SMTP", *smtp));
  if (incoming) return base::texts::coded(CoreText::CommandsAccounts_connection_test_failed, incoming_line());
  if (smtp) return base::texts::coded(CoreText::CommandsAccounts_connection_test_failed, line_for("SMTP", *smtp));
  return std::nullopt;
}

boost::asio::awaitable<ConnectionTest> test_servers(ServerSettings settings, std::string email, std::string password,
                                                    ConnectionTestOptions options) {
  // test_incoming holds references to settings, email and password. They are parameters of this
  // coroutine, so they live in its frame until the test has finished.
  auto incoming_test = test_incoming(settings, email, password, options);
  const auto incoming = co_await std::move(incoming_test);

  mail::smtp::SmtpServer server;
  server.user = email;
  server.host = settings.smtpHost;
  server.port = settings.smtpPort;
  server.security = settings.smtpSecurity;
  server.pinned_cert_sha256 = options.smtp_pinned_cert;
  mail::smtp::SessionOptions smtp_options;
  auto smtp_test = mail::smtp::smtp_connection_test(std::move(server), mail::smtp::LoginSecret{false, password},
                                                    smtp_options);
  auto smtp_result = co_await std::move(smtp_test);
  std::optional<CoreError> smtp;
  // The SMTP result is turned into the same form as the incoming one, an error or nothing, so that
  // both can be handled alike below.
  if (!smtp_result) smtp = smtp_result.error();

  ConnectionTest out;
  // The protocol is read here before settings is moved into the record at the end; moving it
  // earlier would leave this call reading a moved-from object. If IMAP fails and SMTP passes,
  // error names IMAP alone, incomingOk is false and smtpOk is true.
  out.error = combined_test_error(settings.protocol, incoming, smtp);
  out.incomingOk = !incoming;
  out.smtpOk = !smtp;
  out.incomingError = incoming;
  out.smtpError = smtp;
  out.settings = std::move(settings);
  co_return out;
}

boost::asio::awaitable<ConnectionTest> test_account(std::string email, std::string password,
                                                    std::optional<ServerSettings> settings,
                                                    ConnectionTestOptions options) {
  // Without settings the hosted mail preset is tested. The arguments are moved into the
  // coroutine's own parameters, so they must not be used here afterwards.
  auto test = test_servers(settings ? std::move(*settings) : hosted_mail_server_preset(), std::move(email),
                           std::move(password), std::move(options));
  co_return co_await std::move(test);
}

}  // namespace kelv::core::commands::accounts
