// Our SMTP client (RFC 5321) on one connection: TLS from the first byte or
// after STARTTLS (never a fallback to clear text), EHLO again after the
// upgrade, AUTH PLAIN / LOGIN / XOAUTH2, MAIL and RCPT with ESMTP
// parameters in xtext, DATA with the body normalised and dot-stuffed, QUIT.
//
// Every step runs under its own time limit (RFC 5321 4.5.3.2), measured on
// the process clock (shim::clock()), so that a stalled server ends the step
// instead of the send. A timed-out or broken connection is closed and every
// later step fails at once.
//
// Nothing the client writes is logged: AUTH lines carry secrets.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/smtp/reply.h"
#include "core/mail/smtp/wire.h"
#include "core/net/tls_stream.h"

namespace kelv::core::mail::smtp {

namespace asio = boost::asio;
using Millis = std::chrono::milliseconds;

struct SmtpTimeouts {
  Millis connect{60000};
  Millis greeting{300000};
  Millis command{300000};  // EHLO, STARTTLS and its handshake, RSET
  Millis auth{300000};     // the whole AUTH exchange
  Millis mail{300000};     // MAIL, and each RCPT
  Millis data_start{120000};
  Millis data_block{180000};  // writing the body
  Millis data_end{600000};    // the reply after the final "."
  // QUIT and its reply, also the QUIT of an abort. By then the message was
  // taken or refused: a server slow to say goodbye only holds the
  // connection, so the wait is short.
  Millis quit{5000};
};

enum class TlsMode { Implicit, StartTls };

struct SmtpConnectOptions {
  std::string host;
  std::uint16_t port = 465;
  TlsMode mode = TlsMode::Implicit;
  net::TlsOptions tls;
  // EHLO argument: an address literal, never the machine's own name.
  std::string client_name = "[127.0.0.1]";
  SmtpTimeouts timeouts;
  ReplyLimits limits;
};

struct SmtpError {
  enum class Kind {
    Connect,   // name resolution or TCP
    Timeout,   // a step passed its limit
    Closed,    // the server closed the connection
    Io,        // another read or write failure
    Protocol,  // a malformed reply, or data pushed before the TLS handshake
    Tls,       // the handshake or the certificate
    Reply,     // a 4xx or 5xx reply
    Auth,      // no usable mechanism, too many challenges, refused sign-in
  };
  SmtpError() = default;
  // `words`: the server's reply, the system's account of a failure, or the
  // step the client was at with the cause.
  SmtpError(Kind kind, int code, std::string words, base::ErrorCause tls_cause = {})
      : kind(kind), code(code), text{std::move(words), {}}, tls_cause(tls_cause) {}
  // `said`: words followed by a text of the tables (the step, then
  // " — timed out"), rendered where the failure is read.
  SmtpError(Kind kind, int code, base::texts::TextArg said, base::ErrorCause tls_cause = {})
      : kind(kind), code(code), text(std::move(said)), tls_cause(tls_cause) {}

  Kind kind = Kind::Io;
  int code = 0;  // the reply code, for Reply and Auth refusals
  base::texts::TextArg text;
  // The handshake error's cause, for Tls (a refused certificate).
  base::ErrorCause tls_cause;
  // The whole message and its final "." were written and no answer came
  // (the connection dropped or timed out): the server may have taken it.
  bool answer_lost = false;
};

// The cause on an Smtp CoreError whose answer to the final "." was lost
// (SmtpError::answer_lost).
inline constexpr SmtpCause kSmtpAnswerLost = SmtpCause::AnswerLost;

inline bool smtp_answer_lost(const CoreError& e) {
  return e.kind == ErrorKind::Smtp && e.classification.as<SmtpCause>() == kSmtpAnswerLost;
}

template <class T>
using SmtpResult = std::expected<T, SmtpError>;

// The core's error for a client failure: an `Smtp` error that names the
// kind of failure first ("transient error (451)", "permanent error (550)",
// "Connection error", "network error", "response error", "tls error",
// "internal client error"), then ": " and the server's words or the cause
// when there are any. A cause that holds a text of the tables stays
// unrendered until the error is read.
CoreError map_smtp_error(const SmtpError& e);

class SmtpClient {
 public:
  // TCP, the TLS handshake for Implicit, the greeting and EHLO.
  static asio::awaitable<SmtpResult<SmtpClient>> open(SmtpConnectOptions options);

  SmtpClient(SmtpClient&&) noexcept;
  SmtpClient& operator=(SmtpClient&&) noexcept;
  ~SmtpClient();

  // What the last EHLO announced, and its reply.
  const Extensions& extensions() const;
  const SmtpReply& ehlo_reply() const;
  bool is_tls() const;
  // The connection failed or timed out; nothing more can be sent.
  bool broken() const;
  // The server's certificate fingerprint after a handshake ("" before).
  const std::string& peer_fingerprint() const;

  // STARTTLS, its 220, the handshake, then EHLO again. Bytes the server sent
  // after its 220 and before the handshake are refused (they would be read
  // as if protected).
  asio::awaitable<SmtpResult<void>> starttls();
  // EHLO as an ordinary command; the extensions follow its reply.
  asio::awaitable<SmtpResult<SmtpReply>> ehlo();
  // One command line (without CR LF) and its reply; 4xx and 5xx are errors.
  asio::awaitable<SmtpResult<SmtpReply>> command(std::string line, Millis limit);
  // The first mechanism of `mechanisms` ("PLAIN", "LOGIN", "XOAUTH2") that
  // the server announced; at most 10 challenges are answered.
  asio::awaitable<SmtpResult<void>> authenticate(std::string user, std::string secret,
                                                 std::vector<std::string> mechanisms);
  // "MAIL FROM:<addr>" / "RCPT TO:<addr>" with parameters; the address is
  // checked first (check_envelope_address).
  asio::awaitable<SmtpResult<SmtpReply>> mail_from(std::string address, EsmtpParams params);
  asio::awaitable<SmtpResult<SmtpReply>> rcpt_to(std::string address, EsmtpParams params);
  // DATA, the dot-stuffed body, and the final reply.
  asio::awaitable<SmtpResult<SmtpReply>> data(std::string_view body);
  asio::awaitable<SmtpResult<void>> rset();
  // QUIT and its reply (under the `quit` limit), then close.
  asio::awaitable<SmtpResult<void>> quit();
  // QUIT unless the connection is already broken, then close; never fails.
  asio::awaitable<void> abort();
  void close();

 private:
  struct Impl;
  explicit SmtpClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelv::core::mail::smtp
