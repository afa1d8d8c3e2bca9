// What the navigation loads from the store at start: the accounts, the
// inbox groups, the remembered view, the open state of the "Inboxes" box,
// the cached folders and whether the first-run tour was seen; and the
// settings keys it keeps.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/account_groups.h"
#include "app/sidebar/unread_adjustment.h"
#include "core/records/account.h"
#include "core/records/mail.h"

namespace kelv::app::sidebar {

// The settings key of the remembered list view: internal state, so lower
// case with underscores, as every key the program keeps for itself.
inline constexpr std::string_view kLastViewKey = "last_list_view";
// The key under which earlier releases kept it: read once, when the
// current key has no row yet, and copied to the current key.
inline constexpr std::string_view kEarlierLastViewKey = "lastListView";
// The settings key of the open state of the sidebar's "Inboxes" box.
inline constexpr std::string_view kBoxesOpenKey = "sidebarBoxesOpen";
// Holds "1" once the first-run tour was seen.
inline constexpr std::string_view kWelcomeSeenKey = "kelvaran.welcome.v1";

// Account id to that account's last folder list.
using FolderCache = std::map<std::string, std::vector<core::records::Folder>, std::less<>>;

struct NavigationData {
  std::vector<core::records::Account> accounts;
  common::AccountGroups groups;
  // The stored groups named accounts that are gone: the pruned list must
  // be written back.
  bool groups_pruned = false;
  std::optional<common::ListView> view;
  std::optional<bool> boxes_open;
  // The stored preference object (an empty object when none).
  nlohmann::json prefs = nlohmann::json::object();
  FolderCache folders;
  // Account id to how many unread messages of each cached folder repeat a
  // conversation, as a folder refresh reads them: the figures shown before
  // the first refresh count what the refreshed ones count. An account
  // whose counts cannot be read has none (its folders show messages).
  std::map<std::string, UnreadAdjustment, std::less<>> adjustments;
  // The first-run tour was seen (the setting holds exactly "1").
  bool welcome_seen = false;
  // The account to show instead of the remembered view (one just added);
  // the first one when it is not in the list.
  std::optional<std::string> select_account_id;
  // Read again because the accounts changed elsewhere: the view shown
  // stays when it still exists, in place of the remembered one.
  bool keep_shown_view = false;
};

}  // namespace kelv::app::sidebar
