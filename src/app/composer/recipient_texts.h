// Recipient texts as the composer's fields hold them: a bare address, or a
// display name followed by the address in angle brackets, as typed, pasted
// or chosen. Pure functions; white space is the Unicode White_Space property.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::app::composer {

struct ParsedRecipient {
  // The input, trimmed.
  std::string text;
  // The address part, trimmed (the whole text when it has no name part).
  std::string address;
  std::optional<std::string> name;
  bool valid = false;
  bool operator==(const ParsedRecipient&) const = default;
};

ParsedRecipient parse_recipient(std::string_view text);
// The address, lower-cased: the key recipients are compared under.
std::string recipient_address(std::string_view text);
// One "@" not first; no blank, quote, parenthesis, ",", ":", ";", "<", ">"
// on either side; a domain with a "." that is not first and has at least
// two characters after it.
bool is_plausible_address(std::string_view address);
// "Name <address>", or the address alone when the cleaned name is empty or
// the address itself.
std::string recipient_display_text(std::string_view address, std::string_view name);
// The pieces of `text` cut at white space and at the ASCII `separators`;
// empty pieces dropped.
std::vector<std::string> split_at_blanks(std::string_view text, std::string_view separators = {});
// A pasted list: the bracketed addresses with their names, else the pieces
// cut at white space, "," and ";".
std::vector<std::string> parse_recipient_list(std::string_view text);

}  // namespace kelv::app::composer
