#include "core/mail/session/sasl.h"

#include "core/records/base64.h"

namespace kelv::core::mail::session {

std::string base64_encode(std::string_view bytes) { return records::base64_encode(bytes); }

std::optional<std::string> base64_decode(std::string_view text) {
  auto decoded = records::base64_decode_text_padded(text);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

std::string xoauth2_payload(std::string_view user, std::string_view token) {
  std::string raw = "user=";
  raw += user;
  raw += '\x01';
  raw += "auth=Bearer ";
  raw += token;
  raw += "\x01\x01";
  return base64_encode(raw);
}

}  // namespace kelv::core::mail::session
