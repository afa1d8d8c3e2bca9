/*
 * Renders CoreError values as text and builds the errors of the message builder and of background
 * tasks. An error holds either finished words or a coded text; the coded one is rendered when
 * asked for, in the given or the interface language. The display text puts the kind's prefix
 * before that detail, while the TextArg forms pass a coded text on unrendered.
 */
#include "base/error.h"

namespace kelv::base {

std::string_view CoreError::prefix(ErrorKind k) {
  switch (k) {
    case ErrorKind::Io: return "I/O: ";
    case ErrorKind::Database: return "database: ";
    case ErrorKind::Keyring: return "keyring: ";
    case ErrorKind::SecretStore: return "secret store: ";
    case ErrorKind::Imap: return "IMAP: ";
    case ErrorKind::Smtp: return "SMTP: ";
    case ErrorKind::Pop3: return "POP3: ";
    case ErrorKind::Tls: return "TLS: ";
    case ErrorKind::Parse: return "parse: ";
    case ErrorKind::NotFound: return "not found: ";
    case ErrorKind::Invalid: return "invalid: ";
    case ErrorKind::Message:
    case ErrorKind::Classified: return "";
  }
  // Reached only by a value outside the enumeration; without a default label, compilers can warn
  // about a kind missing above.
  return "";
}

std::string CoreError::detail(int lang) const {
  if (const auto* t = code()) return t->render(lang);
  // The variant has two alternatives, so once code() is null the string is the one held.
  return std::get<std::string>(what);
}

std::string CoreError::detail() const { return detail(texts::interface_lang()); }

// An Imap error saying "no answer" gives "IMAP: no answer"; a Message error gives its words alone.
std::string CoreError::text(int lang) const {
  std::string out(prefix(kind));
  out += detail(lang);
  return out;
}

std::string CoreError::text() const { return text(texts::interface_lang()); }

texts::TextArg CoreError::text_arg() const {
  // The prefix travels as plain text and the coded text as nested data, so the outer text can
  // still choose the language.
  if (const auto* t = code()) return texts::TextArg{std::string(prefix(kind)), {*t}};
  return texts::TextArg{text(), {}};
}

texts::TextArg CoreError::detail_arg() const {
  if (const auto* t = code()) return texts::TextArg{{}, {*t}};
  return texts::TextArg{std::get<std::string>(what), {}};
}

CoreError builder_error(BuilderFailure f, std::string_view io_text) {
  std::string_view text;
  switch (f) {
    case BuilderFailure::NoSender: text = "missing source address, invalid envelope"; break;
    case BuilderFailure::NoRecipient: text = "missing destination address, invalid envelope"; break;
    case BuilderFailure::TooManySenders: text = "there can only be one source address"; break;
    case BuilderFailure::MissingAt: text = "missing @ in email address"; break;
    case BuilderFailure::MissingLocalPart: text = "missing local part in email address"; break;
    case BuilderFailure::MissingDomain: text = "missing domain in email address"; break;
    case BuilderFailure::AttachmentName: text = "could not parse attachment filename"; break;
    // The view borrows the caller's text, which is copied into the error before returning.
    case BuilderFailure::Io: text = io_text; break;
    case BuilderFailure::NonAscii: text = "contains non-ASCII chars"; break;
  }
  return CoreError::smtp(std::string(text));
}

CoreError task_error(std::uint64_t task_id, TaskEnd end, std::string_view panic_message) {
  std::string out = "task " + std::to_string(task_id);
  // Cancellation is tested first, so a panic message passed with it is ignored. Task 7 panicking
  // with "boom" gives "task 7 panicked with message boom".
  if (end == TaskEnd::Cancelled) {
    out += " was cancelled";
  } else if (panic_message.empty()) {
    out += " panicked";
  } else {
    out += " panicked with message ";
    out += panic_message;
  }
  return CoreError::message(std::move(out));
}

CoreError task_error(std::uint64_t task_id, const shim::HandleError& e) {
  if (e.kind != shim::HandleError::Kind::TaskInterrupted) return CoreError::message(e.text());
  // The runtime tells these endings apart by fixed detail texts. Both are matched before the
  // general case, which would otherwise show the marker as if it were the panic's message.
  if (e.detail == shim::kTaskCancelledText) return task_error(task_id, TaskEnd::Cancelled);
  if (e.detail == shim::kPanicWithoutText) return task_error(task_id, TaskEnd::Panicked);
  return task_error(task_id, TaskEnd::Panicked, e.detail);
}

}  // namespace kelv::base
