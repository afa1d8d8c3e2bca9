/*
 * Reduces message groups to one unread figure per category in a single pass, giving each group to
 * one category.
 */
#include "app/sidebar/category_counts.h"

#include <algorithm>

namespace kelv::app::sidebar {

std::map<std::string, int> count_unread_by_category(const std::vector<std::vector<CategorisedMessage>>& groups,
                                                    bool count_conversations) {
  std::map<std::string, int> out;
  for (const auto& group : groups) {
    const auto unread = std::count_if(group.begin(), group.end(), [](const CategorisedMessage& m) { return !m.seen; });
    if (unread == 0) continue;
    const bool primary =
        std::any_of(group.begin(), group.end(), [](const CategorisedMessage& m) { return m.category == "primary"; });
    // front() is valid here, since an unread message means the group is not empty. With unread
    // "promotions" and seen "primary", the group counts under "primary".
    const std::string category = primary ? std::string("primary") : group.front().category;
    out[category] += count_conversations ? 1 : static_cast<int>(std::min<long>(unread, 0x7fffffff));
  }
  return out;
}

}  // namespace kelv::app::sidebar
