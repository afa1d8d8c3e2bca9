// What a failed core command shows in the window.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/helpers/error_display.h"

namespace kelv::app::helpers {
namespace {

using core::CoreError;

// Passes CoreError values to error_display_text and compares the short text the window would show.
// Each ErrorCase row becomes a test of its own, named after the row. repeat builds inputs of an
// exact number of characters, whatever their size in bytes, for the rows around the 120-character
// limit.
std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

struct ErrorCase {
  // Becomes part of the test's name, so it must be unique among the rows and hold only letters,
  // digits and underscores.
  const char* name;
  CoreError error;
  std::string expected;
};

class ErrorDisplayTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorDisplayTest, ShowsTheShortText) {
  EXPECT_EQ(error_display_text(GetParam().error), GetParam().expected) << GetParam().name;
}

// Prefixes come off in a fixed order: "login: no response: try later" loses both of its own, while
// in "login: IMAP: refused" only "login: " goes, because "IMAP: " behind it is out of turn.
INSTANTIATE_TEST_SUITE_P(
    Texts, ErrorDisplayTest,
    ::testing::Values(
        ErrorCase{"protocol_prefixes_and_second_line", CoreError::imap("bad response: server says no\r\nsecond"),
                  "server says no"},
        ErrorCase{"server_words", CoreError::smtp("rejected, info: Some(\"Mailbox is full\")"), "Mailbox is full"},
        ErrorCase{"prefixes_in_order_only", CoreError::message("login: IMAP: refused"), "IMAP: refused"},
        ErrorCase{"all_three", CoreError::imap("login: no response: try later"), "try later"},
        ErrorCase{"other_kinds_keep_their_prefix", CoreError::database(core::DatabaseFailure(SQLITE_BUSY, "database is locked")),
                  "database: database is locked"},
        ErrorCase{"empty_after_stripping", CoreError::imap("  "), ""},
        ErrorCase{"exactly_120", CoreError::message(std::string(120, 'e')), std::string(120, 'e')},
        ErrorCase{"longer_is_cut", CoreError::message(std::string(121, 'e')), std::string(120, 'e') + "\u2026"},
        // 120 characters in 150 bytes stay whole; 121 are cut after the 120th.
        ErrorCase{"characters_not_bytes", CoreError::message(repeat("a", 90) + repeat("é", 30)),
                  repeat("a", 90) + repeat("é", 30)},
        ErrorCase{"characters_cut", CoreError::message(repeat("é", 121)), repeat("é", 120) + "\u2026"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelv::app::helpers
