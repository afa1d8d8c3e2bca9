/*
 * Pins down how CoreError words and classifies failures. Compile-time checks restrict what the
 * lower-layer kinds accept, tables compare exact texts, and the last test runs real tasks through
 * shim::spawn and passes their errors to task_error. The texts are compared byte for byte, so a
 * changed prefix, space or full stop fails here.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>

#include "base/error.h"
#include "shim/runtime.h"

namespace kelv::core {
namespace {

// The kinds that carry a lower layer's failure take only that failure: a
// text of the program's own cannot be dressed as one of them.
template <class T>
concept BuildsIo = requires(T t) { CoreError::io(t); };
template <class T>
concept BuildsDatabase = requires(T t) { CoreError::database(t); };
template <class T>
concept BuildsKeyring = requires(T t) { CoreError::keyring(t); };
// A call that does not compile makes its concept false, so an overload or conversion that let text
// in would stop the build here. The string and the literal are separate checks: a type built from
// std::string would accept the first, while a literal would need two user-defined conversions and
// still be refused.
static_assert(BuildsIo<std::error_code> && !BuildsIo<std::string> && !BuildsIo<const char*>);
static_assert(BuildsDatabase<DatabaseFailure> && !BuildsDatabase<std::string> && !BuildsDatabase<const char*>);
static_assert(BuildsKeyring<KeyringFailure> && !BuildsKeyring<std::string> && !BuildsKeyring<std::string_view>);

// Most kinds put a prefix before the detail, and an empty detail keeps it whole, so not_found("")
// ends in a space. message and classified add none. The I/O wording comes from the error_code's
// own message.
TEST(CoreErrorText, EveryKindByteExact) {
  const std::tuple<CoreError, std::string> cases[] = {
      {CoreError::io(std::make_error_code(std::errc::no_such_file_or_directory)), "I/O: No such file or directory"},
      {CoreError::database(DatabaseFailure(5, "database is locked")), "database: database is locked"},
      {CoreError::keyring(KeyringFailure("no session bus")), "keyring: no session bus"},
      {CoreError::secret_store("locked"), "secret store: locked"},
      {CoreError::imap("NO [ALERT] quota"), "IMAP: NO [ALERT] quota"},
      {CoreError::smtp("550 refused"), "SMTP: 550 refused"},
      {CoreError::pop3("-ERR locked"), "POP3: -ERR locked"},
      {CoreError::tls("handshake"), "TLS: handshake"},
      {CoreError::parse("bad date"), "parse: bad date"},
      {CoreError::not_found("compte"), "not found: compte"},
      {CoreError::invalid("x"), "invalid: x"},
      {CoreError::message("plain text."), "plain text."},
      {CoreError::message(""), ""},
      {CoreError::not_found(""), "not found: "},
      {CoreError::classified("mot de passe absent", 1), "mot de passe absent"},
  };
  for (const auto& [e, text] : cases) EXPECT_EQ(e.text(), text);
}

// An extended result code (SQLITE_BUSY_SNAPSHOT) is kept as its primary
// code, the one callers tell a busy file from a wrong key by.
TEST(CoreErrorText, DatabaseFailureKeepsThePrimaryCode) {
  // 5 | (2 << 8) is 517, and its low eight bits give back the 5 expected below.
  const auto busy = CoreError::database(DatabaseFailure(5 | (2 << 8), "database is locked"));
  EXPECT_EQ(busy.kind, ErrorKind::Database);
  EXPECT_EQ(busy.classification, 5);
  EXPECT_EQ(busy.text(), "database: database is locked");
}

// Each row gets the same detail, "Permission denied", yet it shows up in the Io text alone. The
// other failures have fixed wording, so a detail leaking into them would fail the comparison.
TEST(CoreErrorText, BuilderFailuresAreSmtp) {
  const std::tuple<BuilderFailure, std::string> cases[] = {
      {BuilderFailure::NoSender, "SMTP: missing source address, invalid envelope"},
      {BuilderFailure::NoRecipient, "SMTP: missing destination address, invalid envelope"},
      {BuilderFailure::TooManySenders, "SMTP: there can only be one source address"},
      {BuilderFailure::MissingAt, "SMTP: missing @ in email address"},
      {BuilderFailure::MissingLocalPart, "SMTP: missing local part in email address"},
      {BuilderFailure::MissingDomain, "SMTP: missing domain in email address"},
      {BuilderFailure::AttachmentName, "SMTP: could not parse attachment filename"},
      {BuilderFailure::Io, "SMTP: Permission denied"},
      {BuilderFailure::NonAscii, "SMTP: contains non-ASCII chars"},
  };
  for (const auto& [f, text] : cases) {
    auto e = builder_error(f, "Permission denied");
    EXPECT_EQ(e.kind, ErrorKind::Smtp);
    EXPECT_EQ(e.text(), text);
  }
}

// A panic without a message drops the "with message" part instead of leaving it dangling. An error
// made by HandleError::json keeps its own text, and the task number 3 does not appear.
TEST(CoreErrorText, TaskEnds) {
  EXPECT_EQ(task_error(7, TaskEnd::Cancelled).text(), "task 7 was cancelled");
  EXPECT_EQ(task_error(7, TaskEnd::Panicked, "boom").text(), "task 7 panicked with message boom");
  EXPECT_EQ(task_error(7, TaskEnd::Panicked).text(), "task 7 panicked");
  EXPECT_EQ(task_error(3, shim::HandleError::json("bad")).text(), "bad");
}

// The runtime's own interruptions, through a real task each.
TEST(CoreErrorText, FromRuntimeTasks) {
  auto text_panic = shim::spawn([]() -> shim::asio::awaitable<int> {
    throw std::runtime_error("index hors limites");
    // Never reached, but co_return is what makes the lambda a coroutine. Without it the body would
    // be an ordinary function that throws as soon as it is called, not inside the task.
    co_return 0;
  });
  auto id = text_panic.id();
  auto r = text_panic.wait();
  ASSERT_FALSE(r);
  // The number is given at run time, so the expected text is built from the task's own id.
  EXPECT_EQ(task_error(id, r.error()).text(), "task " + std::to_string(id) + " panicked with message index hors limites");

  auto bare_panic = shim::spawn([]() -> shim::asio::awaitable<int> {
    // An int is no std::exception and has no what() to quote, so the text ends at "panicked".
    throw 42;
    co_return 0;
  });
  id = bare_panic.id();
  r = bare_panic.wait();
  ASSERT_FALSE(r);
  EXPECT_EQ(task_error(id, r.error()).text(), "task " + std::to_string(id) + " panicked");

  // Nothing cancels this token, so the task cannot finish by itself and abort() has to end it.
  // abort() must come before wait(), which would otherwise have no end to wait for.
  shim::CancelToken never;
  auto cancelled = shim::spawn([never]() -> shim::asio::awaitable<int> {
    co_await never.wait();
    co_return 1;
  });
  id = cancelled.id();
  cancelled.abort();
  r = cancelled.wait();
  ASSERT_FALSE(r);
  auto e = task_error(id, r.error());
  // Cancellation is reported with the Message kind, so the text stands without a prefix.
  EXPECT_EQ(e.kind, ErrorKind::Message);
  EXPECT_EQ(e.text(), "task " + std::to_string(id) + " was cancelled");
}

}  // namespace
}  // namespace kelv::core
