#include "app/sidebar/navigation_store.h"

#include <mutex>
#include <utility>

#include "app/helpers/collectors.h"
#include "app/common/prefs_edit_queue.h"
#include "core/commands/mailbox/hidden_unseen.h"
#include "core/commands/messages/mail_lists.h"
#include "core/commands/settings/prefs_commands.h"
#include "core/state/app_state.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/storage/db/accounts.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/features/local_prefs.h"
#include "core/storage/db/settings.h"
#include "core/sync/account_status.h"
#include "shim/log.h"

namespace kelv::app::sidebar {

namespace {

// The stored text of the remembered view. A store written by an earlier
// release holds it under the earlier key only: that text is taken and
// written under the current key, so that it is read from there from now
// on. The earlier row stays for a release that still reads it. A read
// failure counts as no remembered view.
std::optional<std::string> remembered_view_text(core::storage::CacheDb& db) {
  auto text = core::storage::kv_setting_get(db, kLastViewKey);
  if (!text) return std::nullopt;
  if (auto& current = *text) return std::move(*current);
  auto earlier_read = core::storage::kv_setting_get(db, kEarlierLastViewKey);
  if (!earlier_read) return std::nullopt;
  auto& earlier = *earlier_read;
  if (!earlier) return std::nullopt;
  if (auto copied = core::storage::kv_setting_set(db, kLastViewKey, *earlier); !copied) {
    kelv::log::get("app")->warn("vue mémorisée : {}", copied.error().text());
  }
  return std::move(*earlier);
}

}  // namespace

core::Result<NavigationData> load_navigation(core::storage::CacheDb& db) {
  NavigationData out;
  auto accounts = core::storage::account_list(db);
  if (!accounts) return std::unexpected(std::move(accounts.error()));
  out.accounts = std::move(*accounts);
  const std::vector<std::string> ids = helpers::account_ids(out.accounts);

  auto prefs = core::storage::load_local_prefs(db);
  if (!prefs) return std::unexpected(std::move(prefs.error()));
  common::AccountGroups stored;
  if (const auto& read = *prefs) {
    out.prefs = *read;
    if (auto it = read->find("accountGroups"); it != read->end()) stored = common::parse_account_groups(*it);
  }
  // Without any account there is nothing to prune against: the accounts
  // may not be in yet while the synchronised groups already are.
  auto pruned = ids.empty() ? common::PrunedGroups{stored, false} : common::prune_account_groups(stored, ids);
  if (pruned.changed) {
    kelv::log::get("app")->info("groupes : adresses disparues retirées ({} -> {} groupes)", stored.size(),
                                pruned.groups.size());
  }
  out.groups = std::move(pruned.groups);
  out.groups_pruned = pruned.changed;

  if (auto text = remembered_view_text(db)) out.view = common::parse_last_view(*text);
  if (auto open = core::storage::kv_setting_get(db, kBoxesOpenKey); open) {
    if (const auto& value = *open) out.boxes_open = *value != "0";
  }
  // A read failure counts as not seen: the tour shows again.
  if (auto seen = core::storage::kv_setting_get(db, kWelcomeSeenKey); seen) {
    if (const auto& value = *seen) out.welcome_seen = *value == "1";
  }
  for (const auto& id : ids) {
    auto cached = core::storage::folders_cache_get(db, id);
    if (!cached) continue;
    if (auto& folders = *cached) {
      // Shown until the first listing: without the hidden unread messages,
      // as every list of folders shows its counts.
      core::commands::mailbox::adjust_folder_unread(db, id, *folders);
      out.folders[id] = std::move(*folders);
      if (auto counts = core::storage::unread_threads_by_folder(db, id))
        out.adjustments[id] = UnreadAdjustment(counts->begin(), counts->end());
    }
  }
  return out;
}

core::Result<void> save_account_groups(core::storage::CacheDb& db, const common::AccountGroups& groups,
                                       const std::function<void()>& request_sync) {
  // The lock every edit of the preference record holds from its read to
  // its write: an edit made meanwhile elsewhere is not written over.
  std::lock_guard lock(common::prefs_edit_lock());
  auto prefs = core::commands::settings::load_prefs_command(db);
  if (!prefs) return std::unexpected(std::move(prefs.error()));
  auto& stored = *prefs;
  nlohmann::json object = stored ? std::move(*stored) : nlohmann::json::object();
  object["accountGroups"] = common::account_groups_json(groups);
  return core::commands::settings::save_prefs_command(db, object, nullptr, request_sync);
}

core::Result<void> save_last_view(core::storage::CacheDb& db, std::string_view text) {
  return core::storage::kv_setting_set(db, kLastViewKey, text);
}

// None when they cannot be read: the folders then show message counts.
std::optional<UnreadAdjustment> conversation_adjustment(shim::AppHandle& handle, const std::string& account_id) {
  auto* state = handle.state_lookup<core::state::AppState>();
  auto db = state ? state->db->cache_db() : nullptr;
  if (!db) return std::nullopt;
  auto counts = core::storage::unread_threads_by_folder(*db, account_id);
  if (!counts) return std::nullopt;
  return UnreadAdjustment(counts->begin(), counts->end());
}

boost::asio::awaitable<core::Result<FolderRefresh>> refresh_folders(shim::AppHandle handle, std::string account_id) {
  auto folders = co_await core::commands::mailbox::hidden_unseen_counts(handle, account_id);
  if (!folders) co_return std::unexpected(std::move(folders.error()));
  // The server listed its folders: a notice that it could not be reached
  // goes now (after a replay of the queue, which reads them, too).
  core::sync::report_account_answered(handle, account_id);
  co_return FolderRefresh{std::move(*folders), conversation_adjustment(handle, account_id)};
}

boost::asio::awaitable<std::optional<FolderRefresh>> cached_folders(shim::AppHandle handle, std::string account_id) {
  auto* state = handle.state_lookup<core::state::AppState>();
  if (!state) co_return std::nullopt;
  auto folders = co_await core::commands::messages::list_folders(*state, account_id);
  if (!folders) co_return std::nullopt;
  auto& listed = *folders;
  if (!listed) co_return std::nullopt;
  co_return FolderRefresh{std::move(*listed), conversation_adjustment(handle, account_id)};
}

}  // namespace kelv::app::sidebar
