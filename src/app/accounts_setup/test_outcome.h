// What the setup makes of a finished connection test: the notice it shows
// and the certificates it may offer to accept, one per side whose
// handshake refused a certificate that does not verify.
#pragma once

#include <optional>
#include <string>

#include "app/texts/status_texts.h"
#include "core/commands/accounts/connection_test.h"

namespace kelv::app::accounts_setup {

struct TestFailure {
  texts::NoticeKind kind = texts::NoticeKind::ConnectionRefused;
  std::string text;    // "IMAP", "SMTP" or "IMAP, SMTP"
  std::string detail;  // the failure's cause word (or a text for the user)
  std::string server_words;  // the sessions' own texts, for the log
  // Each side's cause word, empty for a side that passed.
  std::string incoming_detail;
  std::string smtp_detail;
  // Fingerprints ("AB:CD:...") of refused certificates, by side.
  std::optional<std::string> incoming_certificate;
  std::optional<std::string> smtp_certificate;
  bool certificate_offered() const { return incoming_certificate || smtp_certificate; }
};

// None when both sides passed.
std::optional<TestFailure> failure_of_test(const core::commands::accounts::ConnectionTest& test);

}  // namespace kelv::app::accounts_setup
