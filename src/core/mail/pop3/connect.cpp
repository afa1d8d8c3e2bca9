/*
 * Opens a POP3 session step by step and hands it over only once signed in. User name and secret
 * are checked before any traffic; then come the TCP connection, TLS and the greeting, in the order
 * the account's security asks for, and last the credentials. Each step returns a Result, and once
 * the session exists pop3_connect closes it before passing on a failure. Refusals of a password or
 * token go through pop3_classify_sign_in_refusal, which tells refused credentials from a passing
 * condition such as a mailbox in use.
 */
#include "core/mail/pop3/connect.h"
#include "core/net/account_pins.h"

#include <variant>

#include "core/mail/session/sasl.h"
#include "core/mail/pop3/errors.h"
#include "base/text/base64.h"
#include "base/text/charsets.h"
#include "base/text/unicode.h"
#include "core/net/mail_error.h"

namespace kelv::core::mail::pop3 {

namespace {

// Looks for the codes anywhere in the text, in upper case only, because the refusal may already be
// wrapped in a longer message.
bool is_transient_refusal(std::string_view text) {
  return text.find("[IN-USE]") != std::string_view::npos || text.find("[SYS/TEMP]") != std::string_view::npos;
}

// tcp_connect words its failures for IMAP; the reason it gives (the
// system's own words) is what POP3 keeps.
CoreError connect_error(const CoreError& e, std::string_view host, std::uint16_t port) {
  if (net::mail_error_kind(e) == net::MailErrorKind::Timeout) return connect_timed_out(host, port);
  // The second argument of this table text is the system's reason. Any other failure has no such
  // part to take out, so its whole detail becomes the reason.
  if (const auto* c = e.code(); c && c->key == base::texts::CoreText::Net_connect_failed && c->args.size() == 2)
    return connect_failed(host, port, c->args[1].data);
  return connect_failed(host, port, e.detail());
}

}  // namespace

asio::awaitable<Result<void>> pop3_read_greeting(Pop3Session& s) {
  auto line = co_await s.pop3_read_line();
  if (!line) co_return fail(std::move(line.error()));
  auto ok = pop3_expect_ok(*line, greeting_name());
  if (!ok) co_return fail(std::move(ok.error()));
  co_return Result<void>{};
}

namespace {

asio::awaitable<Result<void>> sign_in_password(Pop3Session& s, const std::string& user, const std::string& password) {
  auto u = co_await pop3_command(s, "USER " + user, "USER");
  if (!u) co_return fail(std::move(u.error()));
  std::string line = session::joined_line({"PASS ", password});
  auto p = co_await pop3_command(s, line, pass_name());
  // Wiped before the result is looked at, so that success and failure both leave no copy of the
  // password in this buffer.
  session::wipe(line);
  if (!p) co_return fail(pop3_classify_sign_in_refusal(std::move(p.error())));
  co_return Result<void>{};
}

asio::awaitable<Result<void>> sign_in_xoauth2(Pop3Session& s, const std::string& user, const std::string& token) {
  std::string payload = session::xoauth2_payload(user, token);
  std::string first = session::joined_line({"AUTH XOAUTH2 ", payload});
  // `first` now holds the token as well, so the payload can go; `first` itself is wiped right
  // after sending, before the send result is tested.
  session::wipe(payload);
  auto sent = co_await s.pop3_send_line(first);
  session::wipe(first);
  if (!sent) co_return fail(std::move(sent.error()));
  auto line = co_await s.pop3_read_line();
  if (!line) co_return fail(std::move(line.error()));
  // A bare "+" is a challenge with no text. A line such as "+OK" matches neither form and goes on
  // to the normal reply check below.
  if (*line == "+" || line->starts_with("+ ")) {
    // The server refused and put its reasons into a challenge: answer it
    // with nothing, then take the challenge as the error's detail.
    if (auto w = co_await s.pop3_send_line(""); !w) co_return fail(std::move(w.error()));
    const std::string challenge =
        std::string(base::text::trim_unicode_space(base::text::utf8_lossy_decoder(std::string_view(*line).substr(1))));
    (void)co_await s.pop3_read_line();  // the final -ERR, whatever it holds or however its read ends
    std::string detail = challenge;
    // For "+ e30=" the challenge is "e30=", which decodes to "{}", and that becomes the detail. A
    // challenge that is not base64 is reported as the server sent it.
    if (auto decoded = base::text::base64_decode_padded(challenge)) detail = base::text::utf8_lossy_decoder(*decoded);
    co_return fail(pop3_classify_sign_in_refusal(xoauth2_refused(detail)));
  }
  auto ok = pop3_expect_ok(*line, "XOAUTH2");
  if (!ok) co_return fail(pop3_classify_sign_in_refusal(std::move(ok.error())));
  co_return Result<void>{};
}

// A line break in the user name or the secret would let it add commands
// of its own (base64 would hide one in a token).
Result<void> check_sign_in_texts(std::string_view user, const session::SessionCredential& credential) {
  // Returns the first failure, the user name before the secret. The visit works for each kind of
  // credential because they all keep their secret in `text`.
  if (auto c = check_command_argument(user); !c) return c;
  return std::visit([](const auto& secret) { return check_command_argument(secret.text); }, credential.value);
}

}  // namespace

asio::awaitable<Result<void>> pop3_sign_in(Pop3Session& s, const std::string& user,
                                           const session::SessionCredential& credential) {
  // Repeated here although pop3_connect has checked already, because this function can also be
  // called on a session opened otherwise.
  if (auto c = check_sign_in_texts(user, credential); !c) co_return fail(std::move(c.error()));
  if (const auto* password = std::get_if<session::SessionCredential::Password>(&credential.value))
    co_return co_await sign_in_password(s, user, password->text);
  co_return co_await sign_in_xoauth2(s, user, std::get<session::SessionCredential::AccessToken>(credential.value).text);
}

Pop3Target pop3_target_of(const records::Account& account) {
  Pop3Target t;
  // The account's imap fields describe its incoming server whatever the protocol, so POP3 reads
  // its host, port and security from them.
  t.host = account.imapHost;
  t.port = account.imapPort;
  t.security = account.imapSecurity;
  t.user = account.email;
  t.pinned_cert_sha256 = net::account_pin_incoming(account.id);
  return t;
}

// Handles two shapes of refusal. A Pop3 error has no "POP3: " prefix yet, so it is rebuilt with
// one; an error classified as Refused has its prefix and only changes class. Either is returned
// untouched when its text holds a transient code, so "[IN-USE] mailbox locked" does not count as a
// wrong password. Other errors, time-outs for instance, pass through unchanged.
CoreError pop3_classify_sign_in_refusal(CoreError error) {
  if (error.kind == ErrorKind::Pop3) {
    if (is_transient_refusal(error.detail())) return error;
    return net::mail_error(net::MailErrorKind::SignInRefused,
                           base::texts::coded(base::texts::CoreText::Pop3_prefixed, error.detail_arg()));
  }
  if (net::mail_error_kind(error) == net::MailErrorKind::Refused) {
    if (is_transient_refusal(error.detail())) return error;
    error.classification = net::MailErrorKind::SignInRefused;
    return error;
  }
  return error;
}

// `target` is taken by value and lives in the coroutine, but `credential` is a reference: the
// caller must keep it alive until the awaited result is there, since it is read again after the
// network steps.
asio::awaitable<Result<Pop3Session>> pop3_connect(Pop3Target target, const session::SessionCredential& credential,
                                                  Pop3ConnectTimeouts timeouts) {
  // Refused before anything goes out.
  if (auto c = check_sign_in_texts(target.user, credential); !c) co_return fail(std::move(c.error()));
  auto socket = co_await net::tcp_connect(target.host, target.port, timeouts.connect, "POP3");
  if (!socket) co_return fail(connect_error(socket.error(), target.host, target.port));
  Pop3Session s{net::MailStream(std::move(*socket))};
  net::TlsOptions tls;
  tls.pinned_sha256 = target.pinned_cert_sha256;
  tls.handshake_timeout = timeouts.handshake;
  switch (target.security) {
    case records::Security::None: s.close(); co_return fail(unencrypted_refused());
    case records::Security::Ssl: {
      // Here TLS comes first and the greeting is read through it. With STARTTLS the greeting comes
      // in clear, and none is awaited after the handshake.
      if (auto h = co_await s.stream().tls_connect(target.host, target.port, tls); !h) {
        s.close();
        co_return fail(std::move(h.error()));
      }
      if (auto g = co_await pop3_read_greeting(s); !g) {
        s.close();
        co_return fail(std::move(g.error()));
      }
      break;
    }
    case records::Security::Starttls: {
      if (auto g = co_await pop3_read_greeting(s); !g) {
        s.close();
        co_return fail(std::move(g.error()));
      }
      // The STLS line goes straight out, without the 60 s of other commands.
      if (auto w = co_await s.pop3_send_line("STLS", false); !w) {
        s.close();
        co_return fail(std::move(w.error()));
      }
      auto line = co_await s.pop3_read_line();
      if (!line) {
        s.close();
        co_return fail(std::move(line.error()));
      }
      if (auto r = pop3_expect_ok(*line, "STLS"); !r) {
        s.close();
        co_return fail(std::move(r.error()));
      }
      // Bytes after the STLS reply arrived in clear and would be read as if
      // they came through TLS.
      if (s.buffered() != 0) {
        s.close();
        co_return fail(data_before_tls());
      }
      if (auto h = co_await s.stream().tls_connect(target.host, target.port, tls); !h) {
        s.close();
        co_return fail(std::move(h.error()));
      }
      break;
    }
  }
  // Both cases that leave the switch have finished their handshake, so the credentials travel
  // inside TLS. Keep the sign-in below the switch.
  auto signed_in = co_await pop3_sign_in(s, target.user, credential);
  if (!signed_in) {
    s.close();
    co_return fail(signed_in.error());
  }
  co_return std::move(s);
}

}  // namespace kelv::core::mail::pop3
