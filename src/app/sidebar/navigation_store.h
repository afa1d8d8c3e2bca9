// What the navigation reads from and writes to the core: the accounts, the
// inbox groups kept in the synchronised preferences, the remembered view
// and the cached folders, and a folder refresh from the server. The one
// place the sidebar's handlers reach the store, so that it can later go
// through the mail commands instead. Runs off the user-interface thread.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/account_groups.h"
#include "app/sidebar/navigation_data.h"
#include "app/sidebar/unread_adjustment.h"
#include "base/error.h"
#include "core/api/settings_sync/run.h"
#include "core/records/account.h"
#include "core/records/mail.h"
#include "core/storage/db/cache_db.h"
#include "shim/app_handle.h"

namespace kelv::app::sidebar {

core::Result<NavigationData> load_navigation(core::storage::CacheDb& db);

// Read-modify-write of the preferences, one save at a time, so that other
// preference changes made meanwhile survive. The saved record wakes the
// settings synchronisation through `request_sync`.
core::Result<void> save_account_groups(
    core::storage::CacheDb& db, const common::AccountGroups& groups,
    const std::function<void()>& request_sync = core::api::settings_sync::request_settings_sync);

core::Result<void> save_last_view(core::storage::CacheDb& db, std::string_view text);

struct FolderRefresh {
  std::vector<core::records::Folder> folders;
  // Absent when the conversation counts could not be read.
  std::optional<UnreadAdjustment> adjustment;
};

// The account's folders as the server lists them now, with the unread
// counts of what the list shows (stored in the folder cache), and how many
// unread messages of each folder repeat a conversation.
boost::asio::awaitable<core::Result<FolderRefresh>> refresh_folders(shim::AppHandle handle, std::string account_id);

// How many unread messages of each of the account's folders repeat a
// conversation, as the cache holds them now; none when it cannot be read.
std::optional<UnreadAdjustment> conversation_adjustment(shim::AppHandle& handle, const std::string& account_id);

// The account's folders as the cache holds them (the local folders of a
// POP3 account), with the same conversation counts; none when the cache
// has no list or cannot be read. Shown before the server answers.
boost::asio::awaitable<std::optional<FolderRefresh>> cached_folders(shim::AppHandle handle, std::string account_id);

}  // namespace kelv::app::sidebar
