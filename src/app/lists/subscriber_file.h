// Reading a file of subscribers chosen for an import: a spreadsheet export
// separated by commas, semicolons or tabs, or a plain list of addresses one
// a line. The separator, a header row and the address and name columns are
// guessed from the text; nothing asks the user. No Qt here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::app::lists {

// The largest file the import reads, in bytes.
inline constexpr std::size_t kSubscriberFileMaxBytes = 5'000'000;

struct SubscriberEntry {
  std::string email;                // lower case
  std::optional<std::string> name;  // at most 120 characters, never empty
  bool operator==(const SubscriberEntry&) const = default;
};

struct SubscriberImport {
  std::vector<SubscriberEntry> entries;  // in file order
  std::string email_column;              // empty when no column holds addresses
  std::optional<std::string> name_column;
  std::size_t invalid = 0;     // rows whose address cell is missing or no address
  std::size_t duplicates = 0;  // rows whose address an earlier row already gave
};

using SubscriberTable = std::vector<std::vector<std::string>>;

// The separator among ",", ";" and tab that occurs most in the first five
// lines; a tie keeps the earlier of that order.
char subscriber_file_separator(std::string_view text);
// The rows and cells of the text (byte-order mark already dropped), with
// double quotes as spreadsheets write them; rows whose cells are all blank
// are left out.
SubscriberTable subscriber_table(std::string_view text, char separator);
// Whether the text has the shape of a mail address: one "@" that is not
// first, no blank or any of @ < > ( ) " , ; : on either side, and a "." in
// the domain that is not its first character and has two more after it.
bool looks_like_address(std::string_view text);
// The header's text (trimmed) with a header row, else "colonne N".
std::string import_column_label(bool has_header, const SubscriberTable& table, std::size_t column);
// The whole reading; never fails (an unusable text gives an empty result).
SubscriberImport parse_subscriber_file(std::string_view text);

}  // namespace kelv::app::lists
