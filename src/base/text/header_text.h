// Small readers and writers of header text: raw header lookup, Message-ID
// brackets, encoded-word output, ASCII trimming and case. Pure functions
// that never fail.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "shim/lifetimebound.h"

namespace kelv::base::text {

std::string_view trim_ascii_space(std::string_view s KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(trim_ascii_space)
std::string ascii_lower(std::string_view s);
std::string ascii_upper(std::string_view s);
// Inline: the IMAP reader compares every atom with it.
inline bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}
// Whether `needle` occurs in `hay`, ASCII letters compared in any case.
bool ascii_icontains(std::string_view hay, std::string_view needle);

// Values of every header of that name in a raw header block (read as UTF-8,
// invalid sequences replaced), in order, each trimmed. Continuation lines
// (starting with space or tab) belong to the header above; the name is
// trimmed and compared ASCII case-insensitively.
std::vector<std::string> raw_header_values(std::string_view raw_headers, std::string_view name);

// The first header of that name, continuation lines joined with one space,
// trimmed; empty when absent.
std::string header_value(std::string_view raw_headers, std::string_view name);

// Printable ASCII unchanged; otherwise one "=?UTF-8?B?...?=" word.
std::string header_encode_word(std::string_view text);

// Trims Unicode white space, removes every leading "<" and trailing ">",
// trims again.
std::string strip_angle_brackets(std::string_view text);

// "<" + stripped id + ">", none when nothing is left.
std::optional<std::string> bracket_message_id(std::string_view text);

// True for "DKIM-Signature" in any ASCII case.
bool is_dkim_signature_name(std::string_view name);

}  // namespace kelv::base::text
