#include "core/mail/imap/auth_failure.h"

#include "core/mail/imap/protocol/token.h"
#include "core/net/mail_error.h"
#include "core/net/tls_stream.h"

namespace kelv::core::mail::imap {

using net::MailErrorKind;

namespace {

// The refusal in words, for the failures that carry no code of their own:
// servers that answer a sign-in without a response code ("NO LOGIN
// failed", "NO Invalid credentials"), POP3's "-ERR [AUTH] ..." (the POP3
// path keeps the server's line as its text), and sessions' failures that
// reach this check through a layer that passed on their text alone.
bool says_refused_credentials(const CoreError& error) {
  const std::string up = ascii_upper(error.text());
  for (const char* marker : {"AUTHENTICATIONFAILED", "AUTHENTICATION FAILED", "INVALID CREDENTIALS", "LOGIN FAILED",
                             "[AUTH]", "NO MATCHING ENTRY"})
    if (up.find(marker) != std::string::npos) return true;
  return false;
}

}  // namespace

bool is_auth_failure(const CoreError& error) {
  if (error.imap_code == ImapResponseCode::AuthenticationFailed) return true;
  if (auto k = net::mail_error_kind(error)) {
    switch (*k) {
      case MailErrorKind::PasswordMissing:
      case MailErrorKind::TokensMissing:
      case MailErrorKind::Reauthorize:
      case MailErrorKind::SignInRefused: return true;
      case MailErrorKind::Timeout:
      case MailErrorKind::Unreadable:
      case MailErrorKind::Refused: break;
    }
  }
  return says_refused_credentials(error);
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
      if (error.classification.as<base::TlsCause>()) return {WatchOutcome::Rejected{true}};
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
