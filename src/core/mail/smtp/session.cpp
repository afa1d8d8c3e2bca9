/*
 * Takes a server description and a secret to a signed-in client, which the caller then owns and
 * has to quit or abort. Refusals decided here carry just a core error, while failures reported by
 * the client also carry its SmtpError, from which the transport takes its error text. Once a
 * client is open, each failure path closes or aborts it before returning.
 */
#include "core/mail/smtp/session.h"
#include "core/net/account_pins.h"

#include "core/mail/smtp/params.h"
#include "core/net/mail_error.h"

namespace kelv::core::mail::smtp {

SmtpServer smtp_server_of(const records::Account& account, std::optional<std::string> pinned_cert_sha256) {
  SmtpServer s;
  s.account_id = account.id;
  s.user = account.email;
  s.host = account.smtpHost;
  s.port = account.smtpPort;
  s.security = account.smtpSecurity;
  // A pin passed in wins, even an empty string; the account's stored pin is looked up only when
  // none was passed.
  s.pinned_cert_sha256 = pinned_cert_sha256 ? std::move(pinned_cert_sha256) : net::account_pin_smtp(account.id);
  return s;
}

CoreError unencrypted_smtp_refusal() {
  return CoreError::invalid(base::texts::CoreText::Smtp_unencrypted_smtp_is_disabled_for_security);
}

boost::asio::awaitable<std::expected<SignedIn, SessionFailure>> open_session(const SmtpServer& server,
                                                                            const LoginSecret& secret,
                                                                            const SessionOptions& options,
                                                                            bool extra_ehlo) {
  using Out = std::expected<SignedIn, SessionFailure>;
  if (server.security == records::Security::None) co_return Out(std::unexpect, unencrypted_smtp_refusal());
  auto tls = smtp_tls_parameters(server.host, server.pinned_cert_sha256);
  if (!tls) co_return Out(std::unexpect, tls.error());

  SmtpConnectOptions o;
  o.host = server.host;
  o.port = server.port;
  // None was turned away above, so whatever is not Ssl has to upgrade by STARTTLS.
  o.mode = server.security == records::Security::Ssl ? TlsMode::Implicit : TlsMode::StartTls;
  o.tls = *tls;
  o.timeouts = options.timeouts;
  auto client = co_await SmtpClient::open(o);
  if (!client) co_return Out(std::unexpect, SessionFailure{map_smtp_error(client.error()), client.error()});

  if (o.mode == TlsMode::StartTls) {
    // Stopping here keeps the secret off a connection that would stay unencrypted, since AUTH
    // comes only further down.
    if (!client->extensions().starttls) {
      co_await client->abort();
      co_return Out(std::unexpect, CoreError::smtp(base::texts::CoreText::Smtp_the_smtp_server_does_not_offer));
    }
    auto up = co_await client->starttls();
    if (!up) {
      client->close();
      co_return Out(std::unexpect, SessionFailure{map_smtp_error(up.error()), up.error()});
    }
  }

  // The client moves into `out`; from here on `out.client` is the live one and `client` must not
  // be used.
  SignedIn out{std::move(*client), {}};
  if (extra_ehlo) {
    // Sent after any TLS upgrade, so the kept lines are what the server offers on the encrypted
    // connection.
    auto e = co_await out.client.ehlo();
    if (!e) {
      out.client.close();
      co_return Out(std::unexpect, SessionFailure{map_smtp_error(e.error()), e.error()});
    }
    out.ehlo_lines = e->lines;
  }

  // The kind of secret fixes the mechanisms: an access token is never offered through PLAIN or
  // LOGIN, nor a password through XOAUTH2.
  std::vector<std::string> mechanisms =
      secret.access_token ? std::vector<std::string>{"XOAUTH2"} : std::vector<std::string>{"PLAIN", "LOGIN"};
  auto a = co_await out.client.authenticate(server.user, secret.text, mechanisms);
  if (!a) {
    co_await out.client.abort();
    co_return Out(std::unexpect, SessionFailure{map_smtp_error(a.error()), a.error()});
  }
  co_return Out(std::move(out));
}

}  // namespace kelv::core::mail::smtp
