/*
 * Turns a finished connection test into the notice the setup shows: it names the failed sides,
 * words a cause for each and keeps the fingerprint of a refused certificate. A test whose sides
 * both passed yields nothing, so the code after that check can take one failure at least as given.
 * Where a failed side carries no error of its own, the test's overall error stands in as its
 * cause.
 */
#include "app/accounts_setup/test_outcome.h"

#include "app/texts/failure_cause.h"
#include "core/net/tls_stream.h"

namespace kelv::app::accounts_setup {

namespace {

std::optional<std::string> refused_fingerprint(const std::optional<core::CoreError>& error) {
  if (!error) return std::nullopt;
  auto refused = core::net::refused_certificate(*error);
  if (!refused) return std::nullopt;
  return refused->fingerprint;
}

}  // namespace

std::optional<TestFailure> failure_of_test(const core::commands::accounts::ConnectionTest& test) {
  if (test.incomingOk && test.smtpOk) return std::nullopt;
  TestFailure out;
  // Incoming failed with SMTP passed gives "IMAP"; the last branch is reached only when incoming
  // passed.
  out.text = !test.incomingOk && !test.smtpOk ? "IMAP, SMTP" : !test.incomingOk ? "IMAP" : "SMTP";
  // The window tells the cause of the first side that failed; the servers'
  // own words stay in the log.
  const auto& first = !test.incomingOk ? test.incomingError : test.smtpError;
  const std::string words = test.error ? test.error->render() : std::string();
  out.detail = first ? texts::failure_notice_text(*first) : words;
  out.server_words = words;
  const auto side_detail = [&words](bool ok, const std::optional<core::CoreError>& error) {
    if (ok) return std::string();
    return error ? texts::failure_notice_text(*error) : words;
  };
  out.incoming_detail = side_detail(test.incomingOk, test.incomingError);
  out.smtp_detail = side_detail(test.smtpOk, test.smtpError);
  if (!test.incomingOk) out.incoming_certificate = refused_fingerprint(test.incomingError);
  if (!test.smtpOk) out.smtp_certificate = refused_fingerprint(test.smtpError);
  return out;
}

}  // namespace kelv::app::accounts_setup
