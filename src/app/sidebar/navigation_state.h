// The user-interface thread's record of the navigation: the accounts, the
// inbox groups, which view the list shows, the folders of each account and
// the unread figures the sidebar shows. Reached only through
// `navigation_state()`, one borrow at a time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/runtime/ui_cell.h"
#include "app/sidebar/account_groups.h"
#include "app/sidebar/move_menu.h"
#include "app/sidebar/nav_rows.h"
#include "app/sidebar/navigation_data.h"
#include "app/sidebar/unread_adjustment.h"
#include "core/records/account.h"
#include "core/records/mail.h"

namespace kelv::app::sidebar {

struct NavigationState {
  std::vector<core::records::Account> accounts;
  AccountGroups groups;
  // The all-accounts view (every account, or the group in current_group).
  bool all_accounts_view = false;
  std::string current_group;
  std::optional<std::size_t> selected_account;
  // The folders of the selected account in sidebar order, and the open one.
  std::vector<core::records::Folder> current_folders;
  std::optional<std::string> current_folder;
  FolderCache folder_cache;
  UnreadByAccount inbox_unread;
  // Per account, the conversation adjustment of the last refresh that
  // brought one.
  std::map<std::string, UnreadAdjustment, std::less<>> unread_adjustment;
  // The accounts whose server refused the stored sign-in.
  std::set<std::string, std::less<>> refused_accounts;
  // The account list was empty at some point of this run (the first-run
  // tour follows the first account added).
  bool accounts_were_empty = false;
  // What the rows of the last move menu stand for.
  std::vector<MoveTarget> move_targets;
  // The list groups conversations; unread totals count conversations.
  bool conversation_view = true;
  bool unread_by_conversation = true;
  // The remembered view may be written only once the stored one was applied.
  bool startup_view_applied = false;
  std::optional<std::string> last_persisted_view;
  // Bumped by every change of view or groups; an undo made for an older
  // value no longer applies.
  std::uint64_t change_counter = 0;
  struct RemovedGroup {
    AccountGroup group;
    std::size_t position = 0;
    bool was_current = false;
    std::uint64_t counter = 0;
  };
  std::optional<RemovedGroup> removed_group;
};

inline runtime::UiCell<NavigationState>& navigation_state() {
  return runtime::thread_record<NavigationState>();
}

// The view to remember, once the stored one was applied.
std::optional<ViewSelection> current_view(const NavigationState& s);

}  // namespace kelv::app::sidebar
