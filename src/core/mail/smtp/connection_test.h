// Whether an account's SMTP server takes its sign-in: the transport's
// checks (no "none", a usable host name), then connect, TLS, EHLO, AUTH and
// NOOP, each network step under 60 seconds. The connection is closed at the
// end whatever happened.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/smtp/session.h"

namespace kelv::core::mail::smtp {

// The `Smtp` error "SMTP connection test failed" (NOOP not accepted).
CoreError smtp_test_failed();

boost::asio::awaitable<Result<void>> smtp_connection_test(SmtpServer server, LoginSecret secret,
                                                          SessionOptions options = {});

}  // namespace kelv::core::mail::smtp
