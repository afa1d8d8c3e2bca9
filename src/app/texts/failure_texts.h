// The causes a failure shown in the window is told by, and their sentences
// (what happened, then what the user can do) in the window's language.
// A notice carries a cause as its text in the form of `failure_word`, so
// that the sentence is worded when shown and follows a language change;
// the error's own text travels as the notice's detail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/texts/language.h"

namespace kelv::app::texts {

enum class FailureCause : std::uint8_t {
  CredentialsRefused,
  PasswordMissing,
  SignInExpired,
  ServerUnreachable,
  HostUnknown,
  TimedOut,
  CertificateRefused,
  SecureConnectionFailed,
  ServerBusy,
  ServerRefused,
  RecipientRefused,
  ServerUnreadable,
  StorageFailed,
  KeyringFailed,
  NotFound,
  Unexpected,
};

// "failure:credentials_refused", ... (the word of a notice's text).
std::string failure_word(FailureCause cause);
// The cause a notice text names, none for any other text.
std::optional<FailureCause> failure_of_word(std::string_view text);

std::string_view failure_sentence(Lang lang, FailureCause cause);

// A notice's variable part as the window shows it: the cause's sentence
// when the text names one, else the text itself.
std::string failure_part(Lang lang, std::string_view text);

// A failure's sentence (ending with its full stop) and a notice's variable
// part as shown (`failure_part`) after the language's colon, or the
// sentence alone when the part is empty.
std::string sentence_with_cause(Lang lang, std::string_view sentence, std::string_view text);
// A label without its full stop, the language's colon and the part as
// shown, the colon kept also when the part is empty: "Label : part".
std::string label_with_cause(Lang lang, std::string_view label, std::string_view text);

}  // namespace kelv::app::texts
