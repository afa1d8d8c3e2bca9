// Short texts shown, stored or compared: the preview of a draft, a first
// line cut to length, a list as a sentence, two-part keys, a POP3 UIDL
// line, the first meaningful line of a quote, quote markers taken off, the
// first address in a text, and the names of the sent-copy outcomes in the
// logs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/outcomes.h"

namespace kelv::app::helpers {

// The first trimmed line that is not blank and does not begin with ">",
// at most 120 characters (119 and "…" when longer).
std::string draft_preview(std::string_view text);
// The text up to its first line end, at most 120 characters, untrimmed.
std::string first_line_cut(std::string_view text);
// "a, b et c" with `word` = "et".
std::string natural_list_text(const std::vector<std::string>& items, std::string_view word);
// A, NUL, B.
std::string pair_key(std::string_view a, std::string_view b);
// "<number> <unique id> ..." of a UIDL listing, read as the POP3 reader
// reads it.
std::optional<std::pair<std::uint32_t, std::string>> parse_uidl_line(std::string_view line);
// Whether a short text carries content: more than five characters, a
// digit (any script), or more than two letters or digits; "ok" and "!!!"
// say nothing, "abc" and "2" do.
bool says_something(std::string_view line);
// The first line, without its leading ">" and trimmed, that says something.
std::optional<std::string> first_meaningful_line(std::string_view text);
// The text without its leading quote markers (each ">" with the white
// space before it), trimmed.
std::string strip_quote_markers(std::string_view text);
// The address of a "Name <address>" text, else its first word holding an
// "@" (without angle brackets at its ends); none when there is no "@".
std::optional<std::string> first_address_in_text(const std::optional<std::string>& text);
std::string_view sent_copy_outcome_name(core::records::SentCopyOutcome outcome);

}  // namespace kelv::app::helpers
