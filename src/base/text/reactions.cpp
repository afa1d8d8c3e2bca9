/*
 * Reduces stored reactions to the deciding one for each sender and message: a newest-first pass
 * lets the first row claim its key, and a second stable sort restores time order.
 */
#include "base/text/reactions.h"

#include <algorithm>
#include <unordered_set>

#include "base/text/header_text.h"
#include "base/text/unicode.h"

namespace kelv::base::text {

std::vector<ReactionRow> latest_reactions(std::vector<ReactionRow> rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ReactionRow& a, const ReactionRow& b) { return a.received_at > b.received_at; });
  std::unordered_set<std::string> claimed;
  std::vector<ReactionRow> kept;
  for (auto& r : rows) {
    auto key = strip_angle_brackets(r.target_id) + '\n' + lower_full(trim_unicode_space(r.from_addr));
    // The key is claimed before the empty list is tested. A withdrawal thus blocks the sender's
    // older reactions, which would otherwise reappear.
    if (!claimed.insert(std::move(key)).second) continue;
    if (r.emoji_list.empty()) continue;
    kept.push_back(std::move(r));
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const ReactionRow& a, const ReactionRow& b) { return a.received_at < b.received_at; });
  return kept;
}

}  // namespace kelv::base::text
