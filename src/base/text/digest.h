// RFC 1153 digest text from the messages of a multipart/digest, and the
// small header functions used to describe attached messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::base::text {

struct DigestEntry {
  std::vector<std::string> references;
  std::string body;
  std::optional<std::string> from;
  std::optional<std::string> date;
  std::optional<std::string> subject;
  std::optional<std::string> message_id;
};

// At most this many messages of a digest are listed.
inline constexpr std::size_t kMaxDigestParts = 1000;

std::string digest_text(const std::optional<std::string>& preamble, const std::vector<DigestEntry>& entries);
std::string digest_body_text(std::string_view text);
std::string fold_header_value(std::string_view text);
std::optional<std::string> bracket_bare_id(std::string_view text);

// The last 50 bracketed ids of a References header value, or of the
// In-Reply-To value when References yields none.
std::vector<std::string> references_tail(std::string_view references, std::string_view in_reply_to);

}  // namespace kelv::base::text
