/*
 * Passes Base64 work to the records codec, turns its faults into text for callers, and adds a
 * lenient decoder that tries both strict forms in turn.
 */
#include "core/mail/text/base64.h"

#include <fmt/format.h>

#include "core/records/base64.h"

namespace kelv::core::mail::text {

namespace {

// Shared by both strict decoders; `error` is written only on failure, so after a success it keeps
// its old content.
std::optional<std::string> described(std::expected<std::string, records::Base64Fault> decoded, std::string* error) {
  if (decoded) return std::move(*decoded);
  if (error) {
    const records::Base64Fault& f = decoded.error();
    *error = f.kind == records::Base64Fault::Kind::Length
                 ? fmt::format("invalid length {}", f.at)
                 : fmt::format("invalid symbol {} at offset {}", static_cast<int>(f.symbol), f.at);
  }
  return std::nullopt;
}

}  // namespace

std::string base64_encode(std::string_view bytes) { return records::base64_encode(bytes); }

std::optional<std::string> base64_decode_padded(std::string_view text, std::string* error) {
  return described(records::base64_decode_text_padded(text), error);
}

std::optional<std::string> base64_decode_unpadded(std::string_view text, std::string* error) {
  return described(records::base64_decode_text_unpadded(text), error);
}

std::string base64_decode_lenient(std::string_view bytes) {
  std::string clean;
  clean.reserve(bytes.size());
  for (char c : bytes) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') clean.push_back(c);
  }
  if (auto d = base64_decode_padded(clean)) return std::move(*d);
  std::string_view v = clean;
  // Covers input with part of its padding lost: "QUJDRA=" has 7 characters and fails as padded,
  // then "QUJDRA" decodes to "ABCD".
  if (!v.empty() && v.back() == '=') v.remove_suffix(1);
  if (auto d = base64_decode_unpadded(v)) return std::move(*d);
  return {};
}

}  // namespace kelv::core::mail::text
