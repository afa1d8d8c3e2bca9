// Inbox groups: named sets of accounts whose inboxes the list shows as one.
// Their stored form (the `accountGroups` member of the synchronised
// preferences), the editor's checks and the list operations the handlers
// apply before storing the result. Pure functions, any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "shim/lifetimebound.h"

namespace kelv::app::common {

inline constexpr std::size_t kMaxGroups = 20;
inline constexpr std::size_t kMaxGroupNameChars = 40;
inline constexpr std::size_t kMaxGroupIdChars = 64;

struct AccountGroup {
  std::string id;
  std::string name;
  std::vector<std::string> account_ids;
  bool operator==(const AccountGroup&) const = default;
};
using AccountGroups = std::vector<AccountGroup>;

// Lenient reading, element by element: bad elements are skipped, a repeated
// id keeps the first, names are trimmed and cut to 40 characters, member
// ids are the non-empty strings without repeats, and a group left without
// one is skipped; at most 20 groups.
AccountGroups parse_account_groups(const nlohmann::json& value);
// The stored array: objects with exactly "accountIds", "id" and "name".
nlohmann::json account_groups_json(const AccountGroups& groups);

// Keeps only the member ids that name an existing account; a group left
// without members goes. `changed` tells whether any group lost a member or
// went, and so whether the stored list needs writing again.
struct PrunedGroups {
  AccountGroups groups;
  bool changed = false;
};
PrunedGroups prune_account_groups(const AccountGroups& groups, const std::vector<std::string>& account_ids);

// Which rule the editor's input breaks: 0 name empty or longer than 40
// characters, 1 no account ticked, 2 another group has the name (letter
// case ignored); -1 when it is valid. The editor shows the error kind one
// above it (0 valid). `edited_id` is empty for a new group.
int validate_account_group(const AccountGroups& groups, std::string_view edited_id, std::string_view name,
                        const std::vector<std::string>& selected_ids);

// The first character of the trimmed name in upper case, "?" when empty.
std::string group_initial(std::string_view name);

const AccountGroup* account_group_by_id(const AccountGroups& groups KELV_LIFETIMEBOUND, std::string_view id);

// A copy with the group at p swapped with the one at p + offset; the same
// order when either lies outside.
AccountGroups move_account_group_in_list(const AccountGroups& groups, std::string_view id, int offset);
// A copy with the group inserted at `position` (last when past the end);
// unchanged when its id is already present.
AccountGroups insert_account_group(const AccountGroups& groups, AccountGroup group, std::size_t position);

// The accounts the all-accounts view covers, in account order: the members
// of the selected group when it exists (none for a group without members),
// else every account.
std::vector<std::string> accounts_in_view_scope(const std::vector<std::string>& account_ids,
                                                const AccountGroups& groups, std::string_view selected_group);

// A fresh random identifier for a new group.
std::string new_group_id();

// The remembered list view: all accounts, one account, one group.
struct ListView {
  enum class Kind { All, Account, Group };
  Kind kind = Kind::All;
  std::string id;
  bool operator==(const ListView&) const = default;
};
// {"kind":"all"} or {"id":"…","kind":"account"|"group"}, compact.
std::string last_view_json(const ListView& view);
std::optional<ListView> parse_last_view(std::string_view text);
// Whether a remembered view may be restored: the account or group must
// exist; all accounts needs at least two accounts.
bool validate_last_view(const ListView& view, const std::vector<std::string>& account_ids,
                        const AccountGroups& groups);

}  // namespace kelv::app::common
