// Emoji reactions (RFC 9078): reading one from a message, and keeping the
// latest reaction per sender and target.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/mime/parsed.h"
#include "base/text/header_text.h"
#include "base/text/neighbour_helpers.h"
#include "base/text/reactions.h"

namespace kelv::core::mail::mime {

struct ParsedReaction {
  std::vector<std::string> emoji_list;
  std::optional<std::string> target;
};

using base::text::ReactionRow;

using base::text::is_emoji_token;
std::optional<ParsedReaction> reaction_from_message(const ParsedMessage& m);
std::optional<std::vector<std::string>> reaction_emojis(std::string_view text);
std::vector<std::string> split_emoji_tokens(std::string_view line);
using base::text::latest_reactions;
using base::text::strip_angle_brackets;

}  // namespace kelv::core::mail::mime
