// The core's error value. Every fallible core function returns
// std::expected<T, CoreError>; the user interface shows `text()`.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "shim/handle_error.h"

namespace kelv::core {

enum class ErrorKind : std::uint8_t {
  Io,
  Database,
  Keyring,
  SecretStore,
  Imap,
  Smtp,
  Pop3,
  Tls,
  Parse,
  NotFound,
  Invalid,
  // A plain text shown as it is.
  Message,
  // A text with a small classification number, shown as the text alone
  // (1 = password missing, 2 = OAuth tokens missing; 1 to 4 count as
  // refused credentials for the mail sessions).
  Classified,
};

struct CoreError {
  ErrorKind kind = ErrorKind::Message;
  std::string detail;
  std::uint8_t classification = 0;

  static CoreError io(std::string d) { return {ErrorKind::Io, std::move(d)}; }
  static CoreError database(std::string d) { return {ErrorKind::Database, std::move(d)}; }
  static CoreError keyring(std::string d) { return {ErrorKind::Keyring, std::move(d)}; }
  static CoreError secret_store(std::string d) { return {ErrorKind::SecretStore, std::move(d)}; }
  static CoreError imap(std::string d) { return {ErrorKind::Imap, std::move(d)}; }
  static CoreError smtp(std::string d) { return {ErrorKind::Smtp, std::move(d)}; }
  static CoreError pop3(std::string d) { return {ErrorKind::Pop3, std::move(d)}; }
  static CoreError tls(std::string d) { return {ErrorKind::Tls, std::move(d)}; }
  static CoreError parse(std::string d) { return {ErrorKind::Parse, std::move(d)}; }
  static CoreError not_found(std::string d) { return {ErrorKind::NotFound, std::move(d)}; }
  static CoreError invalid(std::string d) { return {ErrorKind::Invalid, std::move(d)}; }
  static CoreError message(std::string d) { return {ErrorKind::Message, std::move(d)}; }
  static CoreError classified(std::string d, std::uint8_t c) {
    return {ErrorKind::Classified, std::move(d), c};
  }

  // "I/O: ", "database: ", ... for the kinds that show a prefix, "" otherwise.
  static std::string_view prefix(ErrorKind k);
  // The display text: the kind's prefix followed by the detail.
  std::string text() const;

  bool operator==(const CoreError&) const = default;
};

// Why the message builder could not assemble a message to send.
enum class BuilderFailure : std::uint8_t {
  NoSender,
  NoRecipient,
  TooManySenders,
  MissingAt,
  MissingLocalPart,
  MissingDomain,
  AttachmentName,
  Io,
  NonAscii,
};

// An Smtp error whose text describes the builder's failure; `io_text` is the
// I/O error's own text, used only for BuilderFailure::Io.
CoreError builder_error(BuilderFailure f, std::string_view io_text = {});

// How a background task awaited by a command ended without a value.
enum class TaskEnd : std::uint8_t { Cancelled, Panicked };

// A Message error: "task <id> was cancelled", "task <id> panicked with
// message <text>", or "task <id> panicked" when the panic carried no text.
CoreError task_error(std::uint64_t task_id, TaskEnd end, std::string_view panic_message = {});
// The same from the runtime's TaskInterrupted of the task `task_id`; any
// other HandleError becomes a Message with its own text.
CoreError task_error(std::uint64_t task_id, const shim::HandleError& e);

template <class T>
using Result = std::expected<T, CoreError>;

inline std::unexpected<CoreError> fail(CoreError e) { return std::unexpected(std::move(e)); }

}  // namespace kelv::core
