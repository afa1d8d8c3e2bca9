#include "core/mail/imap/auth_failure.h"

#include "core/mail/imap/protocol/token.h"
#include "core/net/mail_error.h"
#include "core/net/tls_stream.h"

namespace kelv::core::mail::imap {

using net::MailErrorKind;

bool is_auth_failure(const CoreError& error) {
  std::string up = ascii_upper(error.text());
  for (const char* marker : {"AUTHENTICATIONFAILED", "AUTHENTICATION FAILED", "INVALID CREDENTIALS", "LOGIN FAILED",
                             "[AUTH]", "NO MATCHING ENTRY"})
    if (up.find(marker) != std::string::npos) return true;
  auto k = net::mail_error_kind(error);
  return k && (*k == MailErrorKind::PasswordMissing || *k == MailErrorKind::TokensMissing ||
               *k == MailErrorKind::Reauthorize || *k == MailErrorKind::SignInRefused);
}

WatchOutcome classify_watch_error(const CoreError& error, std::optional<std::chrono::milliseconds> held) {
  if (is_auth_failure(error)) return {WatchOutcome::Credentials{}};
  if (held) return {WatchOutcome::Dropped{*held}};
  switch (error.kind) {
    case ErrorKind::Database:
    case ErrorKind::Parse: return {WatchOutcome::Rejected{false}};
    case ErrorKind::Tls:
      // Only the handshake's own classification tells a refused
      // certificate; the text may hold a server's words.
      if (error.classification == net::kCertificateRefused) return {WatchOutcome::Rejected{true}};
      return {WatchOutcome::Unreachable{false}};
    case ErrorKind::Classified: {
      auto k = net::mail_error_kind(error);
      if (k == MailErrorKind::Unreadable || k == MailErrorKind::Refused) return {WatchOutcome::Rejected{false}};
      if (k == MailErrorKind::Timeout) return {WatchOutcome::Unreachable{true}};
      return {WatchOutcome::Unreachable{false}};
    }
    default: return {WatchOutcome::Unreachable{false}};
  }
}

}  // namespace kelv::core::mail::imap
