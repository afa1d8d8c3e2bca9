// Small text functions the mail core shares: file-name safety, French
// accent folding, hexadecimal and percent encodings, line wrapping of
// encoded bodies, number chunks for server commands, mailbox header text,
// HTML escaping and a quick address check. Pure; only the mailbox writer
// can refuse its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kelv::base::text {

// Characters a file name cannot hold ("/", "\\", ":", controls...) become
// spaces; format characters (bidirectional controls, zero-width
// characters) are dropped; malformed UTF-8 becomes U+FFFD.
std::string file_name_spaces(std::string_view text);
std::string fold_french_accents(std::string_view text);
std::string hex_upper(std::string_view bytes);
std::string percent_encode(std::string_view text);
// "%XX" (either case) becomes that byte; every other byte, a lone "%"
// included, is copied. The result is bytes, not necessarily UTF-8.
std::string percent_decode_bytes(std::string_view text);
std::string crlf_wrap(std::string_view text, std::size_t line_length);
std::vector<std::string> join_number_chunks(const std::vector<std::uint32_t>& numbers, std::size_t chunk_size);

// "Name" <addr>, =?UTF-8?B?...?= <addr> or <addr>; a name too long for one
// encoded word becomes several, folded with CR LF and a space. The name
// loses "<", ">", "\\", CR, LF, '"', "," and ";" (each becomes a space)
// and runs of white space. An address holding CR,
// LF, another control character, white space, "<" or ">" is refused
// (it would end or forge the header).
Result<std::string> mailbox_header_text(const std::optional<std::string>& name, std::string_view address);

std::string escape_html(std::string_view text);
bool address_looks_valid(std::string_view address);

}  // namespace kelv::base::text
