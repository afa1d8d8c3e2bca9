#include "app/sidebar/folder_lists.h"

#include "app/sidebar/navigation_store.h"

#include <algorithm>
#include <cstdint>

#include "app/shell/main_window.h"
#include "app/sidebar/navigation_state.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "app/common/folder_rows.h"
#include "app/shell/notices.h"
#include "app/sidebar/sidebar_publish.h"
#include "app/sidebar/sidebar_views.h"
#include "app/state/model_rows.h"
#include "app/texts/status_texts.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::sidebar {

using core::records::Folder;
using shell::MainWindow;

namespace {

// A failed folder refresh shows above the list only for the account shown.
// A refresh the user asks for reads the folders and the list's page at the
// same time; when the server is out of reach both fail, and the list's own
// failure, which says the refresh failed, stays whichever answer came last.
void complete_folder_list_error(MainWindow& w, const std::string& account_id, const core::CoreError& error) {
  const bool shown = navigation_state().with([&](const NavigationState& s) {
    return !s.all_accounts_view && s.selected_account && *s.selected_account < s.accounts.size() &&
           s.accounts[*s.selected_account].id == account_id;
  });
  if (!shown) return;
  if (w.property_value("list_notice").value<ui::Notice>().kind == static_cast<int>(texts::NoticeKind::RefreshFailed))
    return;
  w.set_property("list_notice",
                 QVariant::fromValue(shell::notice_from_error(static_cast<int>(texts::NoticeKind::FoldersUnavailable), error)));
}

// The account's folders as the cache holds them, then as the server lists
// them; each list, or the failure, goes to the main window.
boost::asio::awaitable<void> refresh_folder_list_task(std::string account_id) {
  // The counts the cache has now (after a move, a deletion, a live
  // change) show while the server is asked; no cached list shows nothing.
  if (auto cached = co_await cached_folders(shim::app_handle(), account_id)) {
    shell::main_window_cell().post([account_id, r = std::move(*cached)](MainWindow& w) mutable {
      apply_folder_list(w, account_id, std::move(r.folders), std::move(r.adjustment));
    });
  }
  auto refreshed = co_await refresh_folders(shim::app_handle(), account_id);
  if (!refreshed) {
    kelv::log::get("app")->warn("dossiers : {}", refreshed.error().text());
    shell::main_window_cell().post([account_id, error = std::move(refreshed.error())](MainWindow& w) {
      complete_folder_list_error(w, account_id, error);
    });
    co_return;
  }
  kelv::log::get("app")->info("dossiers reçus : {}", refreshed->folders.size());
  shell::main_window_cell().post([account_id, r = std::move(*refreshed)](MainWindow& w) mutable {
    apply_folder_list(w, account_id, std::move(r.folders), std::move(r.adjustment));
  });
}

}  // namespace

// Without the application's handle (no core) nothing is asked.
void spawn_folder_refresh(const std::string& account_id) {
  if (!shim::app_handle_is_set()) return;
  shim::spawn_detached([account_id]() { return refresh_folder_list_task(account_id); });
}

void refresh_account_folders(const std::string& account_id) { spawn_folder_refresh(account_id); }

void apply_folder_list(MainWindow& w, const std::string& account_id, std::vector<Folder> folders,
                       std::optional<UnreadAdjustment> adjustment) {
  // Set when no folder of the shown account was open (the account was just
  // chosen): the place of the folder to open, chosen as any folder is.
  std::optional<int> to_open;
  navigation_state().with_mut([&](NavigationState& s) {
    remember_listed_unread(s, account_id, folders);
    if (adjustment) s.unread_adjustment.insert_or_assign(account_id, std::move(*adjustment));
    if (auto it = s.unread_adjustment.find(account_id); it != s.unread_adjustment.end()) {
      apply_unread_adjustment(folders, it->second, s.conversation_view, s.unread_by_conversation);
    }
    s.inbox_unread[account_id] = common::inbox_unread(folders);
    s.folder_cache[account_id] = folders;
    if (s.all_accounts_view || !s.selected_account || *s.selected_account >= s.accounts.size() ||
        s.accounts[*s.selected_account].id != account_id)
      return;
    // A folder that cannot be opened (\Noselect) gets no row.
    s.current_folders = state::sidebar_folders(std::move(folders));
    if (s.current_folder || s.current_folders.empty()) return;
    // An account chosen before its folders were listed (just chosen, or
    // just added): its inbox opens, else its first folder.
    const auto inbox = std::find_if(s.current_folders.begin(), s.current_folders.end(),
                                    [](const Folder& f) { return f.role == core::records::FolderRole::Inbox; });
    to_open = inbox != s.current_folders.end() ? static_cast<int>(inbox - s.current_folders.begin()) : 0;
  });
  // An account's first folder list (one just added) arrives after its view
  // was mirrored: the shared record learns its folders here.
  mirror_folders(w);
  accounts_model_refresh(w);
  refresh_folder_sidebar(w);
  publish_accounts(w);
  w.callbacks().navigation.figures_changed.run();
  // Its inbox (else its first folder) opens and its list is read.
  if (to_open) view_select_by_index(w, *to_open);
}

void store_folders_of_accounts(MainWindow& w, std::vector<std::pair<std::string, std::vector<Folder>>> lists) {
  for (auto& [account_id, folders] : lists) apply_folder_list(w, account_id, std::move(folders));
  refresh_combined_folders(w);
}

void refresh_combined_folders(MainWindow& w) {
  publish_unread_total(w);
  const bool all = navigation_state().with([](const NavigationState& s) { return s.all_accounts_view; });
  if (all) refresh_folder_sidebar(w);
}

void remember_listed_unread(NavigationState& s, const std::string& account_id,
                            const std::vector<Folder>& folders) {
  auto& listed = s.listed_unread[account_id];
  listed.clear();
  for (const auto& f : folders) listed[f.name] = f.unread;
}

void recount_unread_conversations(const std::string& account_id) {
  const bool counted = navigation_state().with([&](const NavigationState& s) {
    return s.conversation_view && s.unread_by_conversation && s.listed_unread.contains(account_id) &&
           s.folder_cache.contains(account_id);
  });
  if (!counted || !shim::app_handle_is_set()) return;
  (void)shim::spawn_blocking([account_id] {
    auto handle = shim::app_handle();
    auto adjustment = conversation_adjustment(handle, account_id);
    if (!adjustment) return;
    shell::main_window_cell().post([account_id, adjustment = std::move(*adjustment)](MainWindow& w) mutable {
      // The folders as listed, each with its figure before the adjustment.
      std::optional<std::vector<Folder>> folders = navigation_state().with([&](const NavigationState& s) {
        const auto cached = s.folder_cache.find(account_id);
        const auto listed = s.listed_unread.find(account_id);
        if (!s.conversation_view || !s.unread_by_conversation || cached == s.folder_cache.end() ||
            listed == s.listed_unread.end())
          return std::optional<std::vector<Folder>>{};
        std::vector<Folder> out = cached->second;
        for (auto& f : out)
          if (const auto it = listed->second.find(f.name); it != listed->second.end())
            f.unread = static_cast<std::uint32_t>(std::clamp<std::int64_t>(it->second, 0, UINT32_MAX));
        return std::optional(std::move(out));
      });
      if (folders) apply_folder_list(w, account_id, std::move(*folders), std::move(adjustment));
    });
  });
}

void shift_folder_unread(MainWindow& w, const std::vector<UnreadShift>& shifts) {
  bool any = false;
  // An inbox figure of a listed account moved: its account row follows.
  bool listed_inbox_moved = false;
  navigation_state().with_mut([&](NavigationState& s) {
    for (const auto& shift : shifts) {
      auto listed = s.listed_unread.find(shift.account_id);
      if (listed == s.listed_unread.end()) continue;
      if (auto f = listed->second.find(shift.folder); f != listed->second.end())
        f->second = std::max<std::int64_t>(0, f->second + shift.delta);
    }
    if (s.conversation_view && s.unread_by_conversation) return;
    const auto shifted = [](core::records::Folder& f, std::int64_t delta) {
      const std::int64_t now = static_cast<std::int64_t>(f.unread) + delta;
      f.unread = static_cast<std::uint32_t>(std::clamp<std::int64_t>(now, 0, UINT32_MAX));
    };
    const std::string* selected =
        s.selected_account && *s.selected_account < s.accounts.size() ? &s.accounts[*s.selected_account].id : nullptr;
    for (const auto& shift : shifts) {
      if (shift.delta == 0) continue;
      auto cached = s.folder_cache.find(shift.account_id);
      if (cached == s.folder_cache.end()) continue;
      for (auto& f : cached->second)
        if (f.name == shift.folder) {
          shifted(f, shift.delta);
          any = true;
        }
      const std::uint32_t inbox = common::inbox_unread(cached->second);
      auto& shown = s.inbox_unread[shift.account_id];
      if (shown != inbox) {
        shown = inbox;
        listed_inbox_moved = listed_inbox_moved || std::any_of(s.accounts.begin(), s.accounts.end(), [&](const auto& a) {
                         return a.id == shift.account_id;
                       });
      }
      if (!s.all_accounts_view && selected && *selected == shift.account_id) {
        for (auto& f : s.current_folders)
          if (f.name == shift.folder) shifted(f, shift.delta);
      }
    }
  });
  if (!any) return;
  // Only the figures: the accounts and their folders stay what the list
  // knows.
  mirror_folders(w);
  if (listed_inbox_moved) accounts_model_refresh(w);
  refresh_folder_sidebar(w);
  w.callbacks().navigation.figures_changed.run();
}

void forget_account_unread(MainWindow& w, const std::string& account_id) {
  const bool changed = navigation_state().with_mut([&](NavigationState& s) { return s.inbox_unread.erase(account_id) > 0; });
  if (!changed) return;
  mirror_folders(w);
  accounts_model_refresh(w);
  refresh_folder_sidebar(w);
  w.callbacks().navigation.figures_changed.run();
}

}  // namespace kelv::app::sidebar
