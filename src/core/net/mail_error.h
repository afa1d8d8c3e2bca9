// The classified mail errors every mail session shares. They travel as
// CoreError's Classified kind, whose cause is the MailErrorKind; kinds 1 to
// 4 count as refused credentials.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"

namespace kelv::core::net {

using MailErrorKind = base::MailCause;

inline CoreError mail_error(MailErrorKind kind, std::string text) {
  return CoreError::classified(std::move(text), kind);
}
inline CoreError mail_error(MailErrorKind kind, base::texts::CodedText text) {
  return CoreError::classified(std::move(text), kind);
}

inline std::optional<MailErrorKind> mail_error_kind(const CoreError& e) {
  if (e.kind != ErrorKind::Classified) return std::nullopt;
  return e.classification.as<MailErrorKind>();
}

// An IMAP answer that could not be framed stays an IMAP error with the
// client's own text ("parse: ..."); this mark on it lets the callers that
// read a refused batch message by message, or that do not retry an answer
// the server gave, still tell it from a broken link.
inline constexpr ImapCause kUnframedAnswer = ImapCause::UnframedAnswer;

inline CoreError unframed_answer(std::string text) {
  CoreError e = CoreError::imap(std::move(text));
  e.classification = kUnframedAnswer;
  return e;
}

// An answer that could not be read: an unframed IMAP answer, or a response
// that was framed but made no sense.
inline bool is_unreadable(const CoreError& e) {
  if (e.kind == ErrorKind::Imap) return e.classification.as<ImapCause>() == kUnframedAnswer;
  return mail_error_kind(e) == MailErrorKind::Unreadable;
}

}  // namespace kelv::core::net
