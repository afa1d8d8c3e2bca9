/*
 * Wraps the shared base64 routines for SASL and builds the XOAUTH2 response from parts joined in
 * one buffer.
 */
#include "core/mail/session/sasl.h"

#include <string.h>

#include "base/text/base64.h"

namespace kelv::core::mail::session {

std::string base64_encode(std::string_view bytes) { return base::text::base64_encode(bytes); }

std::optional<std::string> base64_decode(std::string_view text) {
  auto decoded = base::text::base64_decode_text_padded(text);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

std::string xoauth2_payload(std::string_view user, std::string_view token) {
  // "\x01" stands apart from "auth" because a hex escape takes every hex digit that follows:
  // joined, it would swallow the "a".
  std::string raw = joined_line({"user=", user, "\x01", "auth=Bearer ", token, "\x01\x01"});
  std::string out = base64_encode(raw);
  wipe(raw);
  return out;
}

std::string joined_line(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view p : parts) size += p.size();
  std::string out;
  out.reserve(size);
  for (std::string_view p : parts) out.append(p);
  return out;
}

}  // namespace kelv::core::mail::session
