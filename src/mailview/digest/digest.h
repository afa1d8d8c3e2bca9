// Plain-text mailing-list digests (the RFC 1153 layout) split into their
// preamble, their messages with the main headers, and the trailer; and the
// sender and threading of one entry for a reply to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text/digest.h"

namespace kelv::mailview::digest {

using DigestMessage = base::text::DigestEntry;

struct ListDigest {
  std::string preamble;
  std::vector<DigestMessage> messages;  // 1 to 1,000
  std::string trailer;
};

std::optional<ListDigest> split_digest(const std::optional<std::string>& body);
std::string join_trimmed_lines(const std::vector<std::string>& lines);
// The "<…>" tokens of the text, brackets included; the last 50.
std::vector<std::string> extract_message_ids(const std::optional<std::string>& text);
// In-Reply-To and References for a reply to one entry.
std::pair<std::optional<std::string>, std::vector<std::string>> digest_reply_threading(const DigestMessage& m);
std::string digest_sender_name(const std::optional<std::string>& from);
std::optional<std::string> digest_sender_address(const std::optional<std::string>& from);

}  // namespace kelv::mailview::digest
