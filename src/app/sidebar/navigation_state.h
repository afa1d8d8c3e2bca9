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
#include <string_view>
#include <utility>
#include <vector>

#include "app/runtime/ui_cell.h"
#include "app/common/account_groups.h"
#include "app/sidebar/move_menu.h"
#include "app/sidebar/nav_rows.h"
#include "app/sidebar/navigation_data.h"
#include "app/sidebar/unread_adjustment.h"
#include "core/records/account.h"
#include "core/records/mail.h"

namespace kelv::app::sidebar {

struct NavigationState {
  std::vector<core::records::Account> accounts;
  common::AccountGroups groups;
  // The all-accounts view (every account, or the group in current_group).
  bool all_accounts_view = false;
  std::string current_group;
  std::optional<std::size_t> selected_account;
  // The folders of the selected account in sidebar order, and the open one.
  std::vector<core::records::Folder> current_folders;
  std::optional<std::string> current_folder;
  // The account the list was narrowed to by the last folder choice (a
  // notification naming the account, say); none for a plain choice in the
  // sidebar. The list's account id shows it, the empty text for none.
  std::optional<std::string> account_filter;
  FolderCache folder_cache;
  UnreadByAccount inbox_unread;
  // Per account, the conversation adjustment of the last refresh that
  // brought one.
  std::map<std::string, UnreadAdjustment, std::less<>> unread_adjustment;
  // Per account, each folder's unread figure as listed, before that
  // adjustment, moved since by this device's own read marks: what a figure
  // counted in conversations is counted again from.
  std::map<std::string, std::map<std::string, std::int64_t, std::less<>>, std::less<>> listed_unread;
  // The accounts whose server refused the stored sign-in.
  std::set<std::string, std::less<>> refused_accounts;
  // The account list was empty at some point of this run (the first-run
  // tour follows the first account added).
  bool accounts_were_empty = false;
  // What the rows of the last move menu stand for.
  std::vector<MoveTarget> move_targets;
  // The list groups conversations; unread totals count conversations. Both
  // come from the preferences each time the navigation is read.
  bool conversation_view = false;
  bool unread_by_conversation = false;
  // The remembered view may be written only once the stored one was applied.
  bool startup_view_applied = false;
  std::optional<std::string> last_persisted_view;
  // The user chose an account or a folder: the list opens that view afresh
  // (search ended, rows emptied, reader closed, folder read) even when it
  // is the view already shown. Taken by the list as it follows the change.
  bool view_chosen = false;
  // A group's combined inbox (or that of all accounts) was switched to:
  // the list lifts its label filter as it follows. Taken by the list.
  bool label_filter_lifted = false;
  // Bumped by every change of view or groups; an undo made for an older
  // value no longer applies.
  std::uint64_t change_counter = 0;
  struct RemovedGroup {
    common::AccountGroup group;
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
std::optional<common::ListView> current_list_view(const NavigationState& s);

// Operations on the record of the calling thread. Each borrows it for its
// own run only and gives copies, so a caller may go on to the window or
// to another borrow with what it got.

// Marks the remembered view as applied. True only for the first call,
// with the group shown then.
struct StartupViewMark {
  bool first = false;
  std::optional<std::string> current_group;
};
StartupViewMark take_startup_view_mark();

// The groups become `groups` (moved in), or a copy of them.
void replace_account_groups(common::AccountGroups groups);
void set_account_groups(const common::AccountGroups& groups);
std::optional<common::AccountGroup> account_group_by_id(std::string_view id);
std::optional<std::pair<common::AccountGroup, std::size_t>> group_with_index(std::string_view id);
// The groups with `group` inserted at `position` (last when past the end),
// unchanged when its id is taken; the record keeps its own list.
common::AccountGroups groups_with_new_group(common::AccountGroup group, std::size_t position);

// The ids of the accounts the all-accounts view covers, in account order:
// the members of the current group when it names one, else every account.
std::vector<std::string> account_ids_in_scope();

// The picker's rows, and the group shown: only in the all-accounts view,
// with a current group that still exists.
struct GroupPickerState {
  std::vector<GroupEntry> entries;
  struct Shown {
    std::string id;
    std::string name;
  };
  std::optional<Shown> shown;
};
GroupPickerState group_picker_state();

}  // namespace kelv::app::sidebar
