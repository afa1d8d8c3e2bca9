// The account's SMTP transport for messages sent without a delivery-status
// request. It keeps one signed-in connection for the next message (the
// newsletter sender sends many in a row): RSET before reusing it, and one
// reconnect when the idle connection turns out closed (EOF, or a 421) before
// MAIL was accepted. Sends on one transport run one at a time.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/mime/writer.h"
#include "core/mail/smtp/session.h"

namespace kelv::core::mail::smtp {

struct TransportError {
  CoreError core;       // what the caller reports
  base::texts::TextArg text;  // the client's own account, its table text unrendered
};

class SmtpTransport {
 public:
  SmtpTransport(SmtpServer server, LoginSecret secret, SessionOptions options);
  SmtpTransport(SmtpTransport&&) noexcept;
  SmtpTransport& operator=(SmtpTransport&&) noexcept;
  ~SmtpTransport();

  // MAIL (BODY=8BITMIME for 8-bit content, SMTPUTF8 for a non-ASCII
  // address when announced), every RCPT, DATA.
  boost::asio::awaitable<std::expected<void, TransportError>> send(const mime::Envelope& envelope,
                                                                   std::string_view bytes);
  // QUIT on the kept connection, if any.
  boost::asio::awaitable<void> close();
  // Connections opened so far (the first, and each reconnect).
  std::size_t connections_opened() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Checks what can be checked without connecting: "none" is refused with the
// `Invalid` text, a host that cannot be a TLS name with an `Smtp` error. No
// connection is made here; the first send connects.
Result<SmtpTransport> smtp_transport_build(const SmtpServer& server, const LoginSecret& secret,
                                           SessionOptions options = {});

}  // namespace kelv::core::mail::smtp
