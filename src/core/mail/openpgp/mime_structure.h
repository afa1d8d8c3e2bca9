// MIME structure read on raw bytes, as the security code needs it:
// signatures are checked over the exact bytes that were signed, so the
// message is split here rather than through the general MIME parser (which
// normalises). Pure functions over byte slices.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "shim/lifetimebound.h"

namespace kelv::core::mail::openpgp {

struct ContentType {
  std::string mime_type;  // trimmed, ASCII lower case
  std::vector<std::pair<std::string, std::string>> params;  // lower-case names, unquoted values
};

// (header block, body), both slices of `raw`.
std::pair<std::string_view, std::string_view> split_header_body(std::string_view raw KELV_LIFETIMEBOUND);
std::vector<std::string> header_values(std::string_view header_block, std::string_view name);
ContentType parse_content_type(std::string_view value);
std::optional<std::string> content_type_param(const ContentType& ct, std::string_view name);
// The parts between the delimiter lines, up to the closing delimiter.
std::vector<std::string_view> split_multipart_body(std::string_view body KELV_LIFETIMEBOUND, std::string_view boundary);
std::string base64_decode_lenient(std::string_view bytes);

// The body decoded by the first Content-Transfer-Encoding of `header_block`:
// base64 (lenient), quoted-printable, anything else as it is. Both come from
// the text foundations.
std::string decode_transfer_encoding(std::string_view header_block, std::string_view body);

// Every bare LF becomes CR LF; existing CR LF pairs stay.
std::string canonicalize_crlf(std::string_view text);

}  // namespace kelv::core::mail::openpgp
