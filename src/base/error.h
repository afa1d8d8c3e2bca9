// The core's error value. Every fallible core function returns
// std::expected<T, CoreError>; the user interface shows `text()`, rendered
// when it is shown.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "base/error_cause.h"
#include "base/texts/coded_text.h"
#include "shim/handle_error.h"

namespace kelv::base {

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
  // A mail session's outcome (a MailCause), shown as the text alone.
  Classified,
};

// The failure of the database layer: SQLite's result code and the layer's
// own message for it (SQLite's, or the statement reader's account of a
// column it could not convert). Only the database layer makes one.
struct DatabaseFailure {
  explicit DatabaseFailure(int result_code, std::string message)
      : result_code(result_code), message(std::move(message)) {}
  explicit DatabaseFailure(SqliteCode code, std::string message)
      : result_code(code.primary), message(std::move(message)), no_rows(code.no_rows) {}
  int result_code;
  std::string message;
  bool no_rows = false;
};

// The failure of the credential store: its own message, and the store's
// cause when it knows one. Only the credential store makes one.
struct KeyringFailure {
  explicit KeyringFailure(std::string message, std::optional<KeyringCause> cause = std::nullopt)
      : message(std::move(message)), cause(cause) {}
  std::string message;
  std::optional<KeyringCause> cause;
};

struct CoreError {
  ErrorKind kind = ErrorKind::Message;
  // What the failure says: words shown as they are (a lower layer's own, or
  // data such as a server's answer), or a text of the core's tables with its
  // data, which is rendered only where the failure is shown.
  std::variant<std::string, texts::CodedText> what;
  // Why it failed, in the family of the layer that saw it (see
  // error_cause.h); the deciding readers switch on it, never on `what`.
  ErrorCause classification{};
  // The response code of the IMAP status line the failure answers, parsed
  // where the line was read.
  ImapResponseCode imap_code = ImapResponseCode::None;

  // The first three kinds carry a lower layer's failure and are built only
  // from it, never from the program's own words (those take one of the
  // kinds below): the operating system's I/O error (its own text), the
  // database layer's failure (its message, the primary result code as the
  // cause) and the credential store's (its message and cause).
  static CoreError io(const std::error_code& ec) { return {ErrorKind::Io, ec.message()}; }
  static CoreError database(DatabaseFailure f) {
    return {ErrorKind::Database, std::move(f.message), SqliteCode{f.result_code & 0xff, f.no_rows}};
  }
  static CoreError keyring(KeyringFailure f) {
    return {ErrorKind::Keyring, std::move(f.message), f.cause ? ErrorCause(*f.cause) : ErrorCause()};
  }
  // Each of the others takes words shown as they are, or a table text.
  static CoreError secret_store(std::string d) { return {ErrorKind::SecretStore, std::move(d)}; }
  static CoreError secret_store(texts::CodedText t) { return {ErrorKind::SecretStore, std::move(t)}; }
  static CoreError imap(std::string d) { return {ErrorKind::Imap, std::move(d)}; }
  static CoreError imap(texts::CodedText t) { return {ErrorKind::Imap, std::move(t)}; }
  static CoreError smtp(std::string d) { return {ErrorKind::Smtp, std::move(d)}; }
  static CoreError smtp(texts::CodedText t) { return {ErrorKind::Smtp, std::move(t)}; }
  static CoreError pop3(std::string d) { return {ErrorKind::Pop3, std::move(d)}; }
  static CoreError pop3(texts::CodedText t) { return {ErrorKind::Pop3, std::move(t)}; }
  static CoreError tls(std::string d) { return {ErrorKind::Tls, std::move(d)}; }
  static CoreError tls(texts::CodedText t) { return {ErrorKind::Tls, std::move(t)}; }
  static CoreError parse(std::string d) { return {ErrorKind::Parse, std::move(d)}; }
  static CoreError parse(texts::CodedText t) { return {ErrorKind::Parse, std::move(t)}; }
  static CoreError not_found(std::string d) { return {ErrorKind::NotFound, std::move(d)}; }
  static CoreError not_found(texts::CodedText t) { return {ErrorKind::NotFound, std::move(t)}; }
  static CoreError invalid(std::string d) { return {ErrorKind::Invalid, std::move(d)}; }
  static CoreError invalid(texts::CodedText t) { return {ErrorKind::Invalid, std::move(t)}; }
  static CoreError message(std::string d) { return {ErrorKind::Message, std::move(d)}; }
  static CoreError message(texts::CodedText t) { return {ErrorKind::Message, std::move(t)}; }
  // A mail session's outcome; a Classified error carries a MailCause (any
  // other family's cause on it means nothing to the readers).
  static CoreError classified(std::string d, MailCause c) { return {ErrorKind::Classified, std::move(d), c}; }
  static CoreError classified(texts::CodedText t, MailCause c) { return {ErrorKind::Classified, std::move(t), c}; }
  static CoreError classified(std::string d, ErrorCause c) { return {ErrorKind::Classified, std::move(d), c}; }
  // The outcome by its MailCause number (1 password missing, 2 tokens
  // missing, ...); a number outside the outcomes gives an error without one.
  static CoreError classified(std::string d, std::uint8_t mail_cause) {
    return classified(std::move(d), mail_cause_of(mail_cause));
  }
  static ErrorCause mail_cause_of(std::uint8_t number) {
    return number <= static_cast<std::uint8_t>(MailCause::Refused) ? ErrorCause(static_cast<MailCause>(number))
                                                                   : ErrorCause();
  }

  // "I/O: ", "database: ", ... for the kinds that show a prefix, "" otherwise.
  static std::string_view prefix(ErrorKind k);
  // What the failure says, in a language number (1 English, 2 German, any
  // other value French), or in the interface language.
  std::string detail(int lang) const;
  std::string detail() const;
  // The display text: the kind's prefix followed by the detail.
  std::string text(int lang) const;
  std::string text() const;

  // The failure as a datum of another text, still unrendered when it says a
  // table text: its display text (as text()) or what it says (as detail()).
  texts::TextArg text_arg() const;
  texts::TextArg detail_arg() const;

  // The table text the failure says, if it says one.
  const texts::CodedText* code() const { return std::get_if<texts::CodedText>(&what); }
  // Whether the failure says the table text `key` (whatever its data).
  bool is(texts::CoreText key) const {
    const auto* c = code();
    return c && c->key == key;
  }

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

}  // namespace kelv::base

// The core and the layers over it name the error as their own: these names
// are the core's too, so that its code and its callers write CoreError,
// Result and fail unqualified.
namespace kelv::core {
using base::BuilderFailure;
using base::builder_error;
using base::CoreError;
using base::DatabaseFailure;
using base::ErrorCause;
using base::ErrorKind;
using base::ImapCause;
using base::ImapResponseCode;
using base::KeyringCause;
using base::MailCause;
using base::SmtpCause;
using base::SqliteCode;
using base::StoreCause;
using base::TlsCause;
using base::fail;
using base::KeyringFailure;
using base::Result;
using base::task_error;
using base::TaskEnd;
}  // namespace kelv::core

// Plain propagation of a failure to the caller, for code that returns any
// std::expected whose error type the callee's error converts to:
//
//   KELV_TRY(st.bind(1, id));                     // a Result<void> (or any
//                                                 // Result whose value goes unused)
//   KELV_TRY_ASSIGN(auto st, c.prepare(sql));     // st is the Stmt itself
//   KELV_TRY_ASSIGN(const std::int64_t n, query_int64(c, sql));
//
// The expression is evaluated once; on failure its own error is moved into
// the return, unchanged; on success KELV_TRY_ASSIGN moves the value into the
// declared (or already declared) variable, so a large value is never copied.
// A failure that is wrapped, renamed or replaced on the way up is not plain
// propagation: write it out. Both are statements (KELV_TRY_ASSIGN declares a
// hidden local in the enclosing scope), so neither can stand alone as the
// body of an `if` without braces, nor be used in a coroutine (co_return).
#define KELV_TRY(expr)                                  \
  do {                                                  \
    auto _r = (expr);                                   \
    if (!_r) return std::unexpected(std::move(_r.error())); \
  } while (0)

#define KELV_TRY_ASSIGN(var, expr) KELV_TRY_ASSIGN_AT_(KELV_TRY_JOIN_(kelv_try_, __COUNTER__), var, expr)
#define KELV_TRY_ASSIGN_AT_(tmp, var, expr)                   \
  auto tmp = (expr);                                          \
  if (!tmp) return std::unexpected(std::move(tmp.error())); \
  var = std::move(*tmp)
#define KELV_TRY_JOIN_(a, b) KELV_TRY_JOIN2_(a, b)
#define KELV_TRY_JOIN2_(a, b) a##b
