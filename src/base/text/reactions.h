// The reactions shown under a message: each sender's latest reaction to
// each message, the newest one deciding (an empty one withdraws).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelv::base::text {

// One stored reaction: received (its sender and arrival time) or sent from
// here (the account's own address and the time it was sent).
struct ReactionRow {
  std::string target_id;
  std::vector<std::string> emoji_list;
  std::string from_addr;
  std::optional<std::string> from_name;
  std::int64_t received_at = 0;
};

// Newest first (equal times in given order), the first row of each target
// (angle brackets stripped) and sender (trimmed, fully lower-cased, so
// that "Élise@…" and "élise@…" are one sender) is kept unless its
// emoji list is empty; later rows of that key are dropped. The result is
// oldest first, equal times in given order.
std::vector<ReactionRow> latest_reactions(std::vector<ReactionRow> rows);

}  // namespace kelv::base::text
