// The inbox-group rows and unread figures of the navigation, derived from the
// records the user-interface thread keeps. Pure functions.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/common/account_groups.h"
#include "core/records/account.h"

namespace kelv::app::sidebar {

struct GroupEntry {
  std::string id;
  std::string initial;
  std::string name;
  int count = 0;          // unread of the member accounts
  int address_count = 0;  // member ids stored in the group
  bool operator==(const GroupEntry&) const = default;
};

using UnreadByAccount = std::map<std::string, std::uint32_t>;

// One row per group; the count sums the unread of the member accounts
// that still exist.
std::vector<GroupEntry> group_picker_rows(const common::AccountGroups& groups,
                                          const std::vector<core::records::Account>& accounts,
                                          const UnreadByAccount& unread);

// The inbox unread of the listed accounts together, in list order; an
// account without a count adds 0, and a count left for an account no longer
// listed adds nothing.
int sum_account_counters(const std::vector<core::records::Account>& accounts, const UnreadByAccount& unread);

}  // namespace kelv::app::sidebar
