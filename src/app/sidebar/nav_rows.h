// The account and inbox-group rows of the navigation, derived from the
// records the user-interface thread keeps. Pure functions.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/helpers/names.h"
#include "app/sidebar/account_groups.h"
#include "core/records/account.h"

namespace kelv::app::sidebar {

struct AccountEntry {
  std::string email;
  std::string id;
  std::string initials;
  helpers::Rgba color;
  int unread = 0;
  bool operator==(const AccountEntry&) const = default;
};

struct GroupEntry {
  std::string id;
  std::string initial;
  std::string name;
  int count = 0;          // unread of the member accounts
  int address_count = 0;  // member ids stored in the group
  bool operator==(const GroupEntry&) const = default;
};

using UnreadByAccount = std::map<std::string, std::uint32_t>;

// One row per account, in list order; initials from the display name or
// the address, the stored colour or one chosen from the address.
std::vector<AccountEntry> build_account_rows(const std::vector<core::records::Account>& accounts,
                                             const UnreadByAccount& unread);

// One row per group; the count sums the unread of the member accounts
// that still exist.
std::vector<GroupEntry> build_group_rows(const AccountGroups& groups,
                                         const std::vector<core::records::Account>& accounts,
                                         const UnreadByAccount& unread);

// The inbox unread of every account together.
int total_unread(const UnreadByAccount& unread);

}  // namespace kelv::app::sidebar
