// Emoji reactions (RFC 9078): reading one from a message, and keeping the
// latest reaction per sender and target.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/mime/parsed.h"
#include "core/mail/text/header_text.h"
#include "core/mail/text/neighbour_helpers.h"

namespace kelv::core::mail::mime {

struct ParsedReaction {
  std::vector<std::string> emoji_list;
  std::optional<std::string> target;
};

struct ReactionRow {
  std::string target_id;
  std::vector<std::string> emoji_list;
  std::string from_addr;
  std::optional<std::string> from_name;
  std::int64_t received_at = 0;
};

using text::is_emoji_token;
std::optional<ParsedReaction> reaction_from_message(const ParsedMessage& m);
std::optional<std::vector<std::string>> reaction_emojis(std::string_view text);
std::vector<std::string> split_emoji_tokens(std::string_view line);
std::vector<ReactionRow> latest_reactions(std::vector<ReactionRow> rows);
using text::strip_angle_brackets;

}  // namespace kelv::core::mail::mime
