/*
 * Reduces a core error to one FailureCause by asking a series of questions, from the most precise
 * evidence to the least, and stopping at the first answer. Structured causes come first, then the
 * SMTP reply code, then known phrases in the error's text, then the bare kind. The order matters,
 * because a later step would often give a vaguer cause for the same error. The text functions
 * below turn that cause into a storable word or a sentence, and fall back to the error's own text
 * when there is none.
 */
#include "app/texts/failure_cause.h"

#include <array>
#include <string_view>

#include "core/mail/imap/auth_failure.h"
#include "core/net/mail_error.h"
#include "core/net/tls_stream.h"
#include "core/records/client_errors.h"
#include "core/lang/ui_lang.h"

namespace kelv::app::texts {

namespace {

using core::ErrorKind;
using core::net::MailErrorKind;

// Changes A to Z and leaves other bytes alone, so UTF-8 sequences such as "é" pass through intact.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// What the resolver and the socket say (in the system's words, which the
// logs keep), by cause; the first row that matches decides.
struct Marker {
  // Must be in lower case, since it is searched for in text that lower_ascii has already lowered.
  std::string_view words;
  FailureCause cause;
};
// A text can hold several of these phrases: "could not connect: timed out" gives
// ServerUnreachable, because that row stands before the time-out ones.
constexpr std::array kMarkers = {
    Marker{"could not resolve", FailureCause::HostUnknown},
    Marker{"host not found", FailureCause::HostUnknown},
    Marker{"name or service not known", FailureCause::HostUnknown},
    Marker{"no address associated", FailureCause::HostUnknown},
    Marker{"failure in name resolution", FailureCause::HostUnknown},
    Marker{"connection refused", FailureCause::ServerUnreachable},
    Marker{"network is unreachable", FailureCause::ServerUnreachable},
    Marker{"host is unreachable", FailureCause::ServerUnreachable},
    Marker{"no route to host", FailureCause::ServerUnreachable},
    Marker{"connection reset", FailureCause::ServerUnreachable},
    Marker{"could not connect", FailureCause::ServerUnreachable},
    Marker{"couldn't connect", FailureCause::ServerUnreachable},
    Marker{"timed out", FailureCause::TimedOut},
    Marker{"timeout", FailureCause::TimedOut},
    Marker{"délai dépassé", FailureCause::TimedOut},
    Marker{"zeitüberschreitung", FailureCause::TimedOut},
};

// "535 5.7.8 ..." after any "SMTP: " prefix: the reply code, or 0.
int smtp_code(std::string_view detail) {
  if (detail.starts_with("SMTP: ")) detail.remove_prefix(6);
  if (detail.size() < 3) return 0;
  int code = 0;
  for (char c : detail.substr(0, 3)) {
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  // The three digits must end there or be followed by a space or the hyphen of a multi-line reply:
  // "535-5.7.8" gives 535, while "5351" gives 0.
  if (detail.size() > 3 && detail[3] != ' ' && detail[3] != '-') return 0;
  return code;
}

// A permanent refusal whose enhanced status code (RFC 3463) names the
// destination address: 5.1.1 bad mailbox, 5.1.2 bad system, 5.1.3 bad
// syntax, 5.1.6 moved, 5.1.10 null MX. The sender's own (5.1.7, 5.1.8)
// and a bare reply code say nothing of a recipient.
bool recipient_status(std::string_view detail) {
  // For "SMTP: 550 5.1.1 No such user", removing the prefix, then the code with its separator,
  // then "5.1." leaves "1 No such user", whose leading number is "1".
  if (detail.starts_with("SMTP: ")) detail.remove_prefix(6);
  if (detail.size() < 4) return false;
  detail.remove_prefix(4);
  if (!detail.starts_with("5.1.")) return false;
  detail.remove_prefix(4);
  // The whole run of digits is taken before comparing, so that "5.1.10" is not mistaken for
  // "5.1.1". When the digits reach the end of the text, end is npos and substr keeps them all.
  const auto end = detail.find_first_not_of("0123456789");
  const std::string_view number = detail.substr(0, end);
  if (end != std::string_view::npos && detail[end] != ' ') return false;
  return number == "1" || number == "2" || number == "3" || number == "6" || number == "10";
}

std::optional<FailureCause> from_smtp_code(int code, std::string_view detail) {
  // RFC 4954: 530 authentication required, 534 mechanism too weak, 535
  // credentials invalid; 454 a temporary authentication failure.
  if (code == 530 || code == 534 || code == 535) return FailureCause::CredentialsRefused;
  // 454 lands here too: being temporary, it is told as a busy server rather than as wrong
  // credentials.
  if (code >= 400 && code < 500) return FailureCause::ServerBusy;
  if (code >= 500 && code < 600) {
    // "550 5.1.1 ..." blames the recipient; "550 5.7.1 ..." and a bare "550" blame the server's
    // refusal.
    return recipient_status(detail) ? FailureCause::RecipientRefused : FailureCause::ServerRefused;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FailureCause> failure_cause(const core::CoreError& error) {
  // Asked before the kind is looked at, so a refused certificate is named as such and not as the
  // general SecureConnectionFailed.
  if (error.kind != ErrorKind::Classified && error.classification.as<core::TlsCause>()) {
    return FailureCause::CertificateRefused;
  }
  if (auto k = core::net::mail_error_kind(error)) {
    switch (*k) {
      case MailErrorKind::PasswordMissing: return FailureCause::PasswordMissing;
      case MailErrorKind::TokensMissing:
      case MailErrorKind::Reauthorize: return FailureCause::SignInExpired;
      case MailErrorKind::SignInRefused: return FailureCause::CredentialsRefused;
      case MailErrorKind::Timeout: return FailureCause::TimedOut;
      case MailErrorKind::Unreadable: return FailureCause::ServerUnreadable;
      // Leaves the switch without an answer. If the steps below find nothing either, the
      // Classified case at the end turns it into ServerRefused.
      case MailErrorKind::Refused: break;  // the server's words may say more
    }
  }
  if (core::net::is_unreadable(error)) return FailureCause::ServerUnreadable;
  if (core::mail::imap::is_auth_failure(error)) return FailureCause::CredentialsRefused;
  if (error.kind == ErrorKind::Smtp) {
    const std::string reply = core::records::smtp_reply_form(error.detail());
    // A reply without a usable code, or with one outside 400 to 599, gives no cause here and goes
    // on to the phrase search.
    if (auto c = from_smtp_code(smtp_code(reply), reply)) return c;
  }
  const std::string words = lower_ascii(error.text());
  for (const Marker& m : kMarkers) {
    if (words.find(m.words) != std::string::npos) return m.cause;
  }
  // Last resort, reached when neither a structured cause nor a known phrase was found.
  switch (error.kind) {
    case ErrorKind::Tls: return FailureCause::SecureConnectionFailed;
    case ErrorKind::Io:
    case ErrorKind::Database: return FailureCause::StorageFailed;
    case ErrorKind::Keyring:
    case ErrorKind::SecretStore: return FailureCause::KeyringFailed;
    case ErrorKind::Imap:
    case ErrorKind::Smtp:
    case ErrorKind::Pop3: return FailureCause::ServerRefused;
    case ErrorKind::Parse: return FailureCause::ServerUnreadable;
    case ErrorKind::NotFound: return FailureCause::NotFound;
    case ErrorKind::Invalid: return FailureCause::Unexpected;
    case ErrorKind::Classified:
      // The other mail error kinds have returned earlier, so Refused is the one left to recognise.
      // A Classified error of another sort has no cause, and its own text is shown.
      if (core::net::mail_error_kind(error) == MailErrorKind::Refused) return FailureCause::ServerRefused;
      return std::nullopt;
    case ErrorKind::Message: return std::nullopt;
  }
  // Reached for a kind value that has no case above.
  return FailureCause::Unexpected;
}

// Gives the word, not the sentence, so the language is chosen later, when failure_part reads it
// back. failure_text words it at once.
std::string failure_notice_text(const core::CoreError& error) {
  if (auto cause = failure_cause(error)) return failure_word(*cause);
  return error.text();
}

std::string failure_text(Lang lang, const core::CoreError& error) {
  if (auto cause = failure_cause(error)) return std::string(failure_sentence(lang, *cause));
  return error.text();
}

std::string failure_text(const core::CoreError& error) {
  return failure_text(language_of(static_cast<double>(core::lang::ui_lang())), error);
}

}  // namespace kelv::app::texts
