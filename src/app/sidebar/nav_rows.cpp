/*
 * Totals unread mail into the int figures the navigation shows, per group and for a whole account
 * list. Both totals walk the account records, look each id up in the unread map, add in 64 bits
 * and narrow once at the end.
 */
#include "app/sidebar/nav_rows.h"

#include <algorithm>

namespace kelv::app::sidebar {
namespace {

// Two accounts with 2,000,000,000 unread each come out as 2147483647, not as a negative int.
int clamp_sum(std::uint64_t n) { return static_cast<int>(std::min<std::uint64_t>(n, 0x7fffffff)); }

std::uint32_t unread_of(const UnreadByAccount& unread, const std::string& id) {
  auto it = unread.find(id);
  return it == unread.end() ? 0 : it->second;
}

}  // namespace

std::vector<GroupEntry> group_picker_rows(const common::AccountGroups& groups,
                                          const std::vector<core::records::Account>& accounts,
                                          const UnreadByAccount& unread) {
  std::vector<GroupEntry> rows;
  rows.reserve(groups.size());
  for (const auto& g : groups) {
    std::uint64_t sum = 0;
    // Stored ids {a, a, gone} with 5 unread in a give count 5 but address count 3.
    for (const auto& a : accounts) {
      if (std::find(g.account_ids.begin(), g.account_ids.end(), a.id) != g.account_ids.end()) {
        sum += unread_of(unread, a.id);
      }
    }
    rows.push_back(GroupEntry{g.id, common::group_initial(g.name), g.name, clamp_sum(sum),
                              clamp_sum(g.account_ids.size())});
  }
  return rows;
}

int sum_account_counters(const std::vector<core::records::Account>& accounts, const UnreadByAccount& unread) {
  std::uint64_t sum = 0;
  for (const auto& a : accounts) sum += unread_of(unread, a.id);
  return clamp_sum(sum);
}

}  // namespace kelv::app::sidebar
