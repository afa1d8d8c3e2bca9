// What the navigation loads from the store at start: the accounts, the
// inbox groups, the remembered view, the open state of the "Inboxes" box
// and the cached folders; and the settings keys it keeps.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/sidebar/account_groups.h"
#include "core/records/account.h"
#include "core/records/mail.h"

namespace kelv::app::sidebar {

// The settings key of the remembered list view.
inline constexpr std::string_view kLastViewKey = "lastListView";
// The settings key of the open state of the sidebar's "Inboxes" box.
inline constexpr std::string_view kBoxesOpenKey = "sidebarBoxesOpen";

struct NavigationData {
  std::vector<core::records::Account> accounts;
  AccountGroups groups;
  // The stored groups named accounts that are gone: the pruned list must
  // be written back.
  bool groups_pruned = false;
  std::optional<ListView> view;
  std::optional<bool> boxes_open;
  // The stored preference object (an empty object when none).
  nlohmann::json prefs = nlohmann::json::object();
  std::map<std::string, std::vector<core::records::Folder>> folders;
};

}  // namespace kelv::app::sidebar
