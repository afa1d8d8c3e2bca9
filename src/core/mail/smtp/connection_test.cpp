/*
 * Signs in through open_session, sends one NOOP and judges its reply. A failure before the NOOP
 * comes back as the transport check's or the session's own error, not as smtp_test_failed.
 */
#include "core/mail/smtp/connection_test.h"

#include <chrono>

#include "core/mail/smtp/transport.h"
#include "core/net/mail_error.h"

namespace kelv::core::mail::smtp {

CoreError smtp_test_failed() { return CoreError::smtp(base::texts::CoreText::Smtp_smtp_connection_test_failed); }

boost::asio::awaitable<Result<void>> smtp_connection_test(SmtpServer server, LoginSecret secret,
                                                          SessionOptions options) {
  constexpr std::chrono::seconds kStep{60};
  options.timeouts.connect = options.timeouts.greeting = options.timeouts.command = options.timeouts.auth = kStep;
  // The built transport is discarded: building it opens no connection and only yields its
  // refusals. A bad host name thus ends as an `Smtp` error here, where open_session would give a
  // `Tls` one.
  if (auto checked = smtp_transport_build(server, secret, options); !checked) co_return fail(checked.error());
  auto opening = open_session(server, secret, options, false);
  auto session = co_await std::move(opening);
  if (!session) co_return fail(session.error().core);
  auto noop = session->client.command("NOOP", kStep);
  auto reply = co_await std::move(noop);
  auto closing = session->client.abort();
  co_await std::move(closing);
  if (!reply) {
    // A refused NOOP is the test's own failure; a broken connection the
    // client's.
    if (reply.error().kind == SmtpError::Kind::Reply) co_return fail(smtp_test_failed());
    co_return fail(map_smtp_error(reply.error()));
  }
  // Narrower than SmtpReply::positive(): 250 passes, while 354 is positive there but fails the
  // test.
  if (reply->code < 200 || reply->code > 299) co_return fail(smtp_test_failed());
  co_return Result<void>{};
}

}  // namespace kelv::core::mail::smtp
