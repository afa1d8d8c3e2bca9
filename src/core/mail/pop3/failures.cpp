/*
 * Makes the two forms of POP3 failure: a classified refusal that carries the "POP3: " prefix, and
 * a plain Pop3 error.
 */
#include "core/mail/pop3/failures.h"

namespace kelv::core::mail::pop3 {

// A server's refusal among the mail sessions' outcomes.
constexpr base::MailCause kRefusedByServer = base::MailCause::Refused;

CoreError pop3_error(std::string detail) { return CoreError::classified("POP3: " + detail, kRefusedByServer); }

CoreError pop3_error(base::texts::CodedText detail) {
  return CoreError::classified(base::texts::coded(base::texts::CoreText::Pop3_prefixed, std::move(detail)), kRefusedByServer);
}

// Adds neither prefix nor class, so the text is kept as given.
CoreError pop3_error_kind(std::string detail) { return CoreError::pop3(std::move(detail)); }

}  // namespace kelv::core::mail::pop3
