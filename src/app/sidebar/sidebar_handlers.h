// The handlers behind the navigation sidebar and the inbox-group editor:
// which view the list shows (one account, all inboxes, a group), the open
// folder, the group editor's open, check, save and removal, the rows the
// sidebar shows and the 700 ms step that keeps its figures current and
// remembers the view. All run on the user-interface thread.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/sidebar/move_menu.h"
#include "app/sidebar/navigation_data.h"
#include "app/sidebar/unread_adjustment.h"
#include "core/state/db_cell.h"

namespace kelv::app::shell {
class MainWindow;
}
namespace kelv::app::ui {
class RowModelBase;
}

namespace kelv::app::sidebar {

// Installs every handler of the sidebar's callbacks, the 700 ms step and
// the folder events. `db` is where the groups and the view are stored.
// What the sidebar tells the features that follow it goes through the
// window's `callbacks().navigation`.
void install_sidebar_handlers(shell::MainWindow& window, std::shared_ptr<core::state::DbCell> db);

// Waits until the groups, view and box settings handed to the store are
// written (before the database closes); false when the limit passed first.
bool wait_for_navigation_writes(std::chrono::milliseconds limit);

// The one reader of the stored accounts for the window: loads the
// accounts, groups, remembered view and cached folders in the background
// (at start and whenever the accounts may have changed) and applies them
// on the user-interface thread. The account rows, the shared selection
// record and the message list all take the accounts from here. With an id,
// that account is shown (the first one when it is gone); a failed read
// leaves the rows and tells why above the list.
void load_navigation_async(std::shared_ptr<core::state::DbCell> db,
                           std::optional<std::string> select_account_id = std::nullopt);
// The accounts changed behind the window (a synchronisation between the
// devices): the same read, and the view shown stays when its account or
// group is still there.
void reload_navigation_keeping_view(std::shared_ptr<core::state::DbCell> db);
// The same read on the calling thread (not the user-interface thread),
// for the start-up work that already holds the open database.
void read_navigation(core::storage::CacheDb& db, std::optional<std::string> select_account_id = std::nullopt,
                     bool keep_shown_view = false);
void apply_navigation(shell::MainWindow& window, NavigationData data);
// Installs the rows of what the navigation holds now (empty lists before
// the store is read).
void show_navigation(shell::MainWindow& window);

// Lists the account's folders on the server in the background, then shows
// them (what the folder events do; nothing without the core's handle).
void refresh_account_folders(const std::string& account_id);

// A folder list of one account arrived (refresh or event), with the
// conversation adjustment of its unread figures when it could be read.
void apply_folder_list(shell::MainWindow& window, const std::string& account_id,
                       std::vector<core::records::Folder> folders,
                       std::optional<UnreadAdjustment> adjustment = std::nullopt);
// The folder lists of several accounts at once (a page of the combined
// view brings one per account), each replacing the account's previous
// list, then the combined folder rows and the unread total.
void store_folders_of_accounts(shell::MainWindow& window,
                               std::vector<std::pair<std::string, std::vector<core::records::Folder>>> lists);
// The unread total of the list from each account's inbox figure, and in
// the combined view its fixed folder rows, from what the navigation holds.
void refresh_combined_folders(shell::MainWindow& window);
// The same step under the name the account handlers call it by.
inline void apply_account_folders(shell::MainWindow& window, const std::string& account_id,
                                  std::vector<core::records::Folder> folders,
                                  std::optional<UnreadAdjustment> adjustment = std::nullopt) {
  apply_folder_list(window, account_id, std::move(folders), std::move(adjustment));
}

// The move menu of messages the user acts on: its rows, remembered so that
// a chosen row can be mapped to its target.
std::vector<MoveMenuRow> offer_move_menu(const std::vector<MessageRef>& messages);
// Moves the messages to the target of that row of the last move menu.
void move_to_menu_row(shell::MainWindow& window, int position, std::vector<MessageRef> messages);
// The row of the last move menu at `position` for messages of `account_id`:
// its target, the destination's role word ("other" for a plain folder) and
// the name a toast shows; none for a position the menu does not have.
struct MoveMenuChoice {
  MoveTarget target;
  std::string role;
  std::string shown;
};
std::optional<MoveMenuChoice> move_menu_choice(int position, const std::string& account_id);
// Moves the messages to a row of the move menu already looked up.
void move_to_menu_choice(shell::MainWindow& window, MoveMenuChoice choice, std::vector<MessageRef> messages);
// Messages dropped on a folder row of the sidebar: the folder of the shown
// account, or in the all-accounts view the folder of that role in each
// message's account. Drafts take no message.
void move_to_folder_row(shell::MainWindow& window, int index, std::vector<MessageRef> messages);

// A changed preference object was stored: the conversation view and the
// unread counting follow it; when either changed, the list and the folder
// rows are rebuilt once each.
void apply_conversation_prefs(shell::MainWindow& window, const nlohmann::json& prefs);

// The 700 ms step: the unread total, the group rows, the remembered view.
void ui_tick_700ms(shell::MainWindow& window);

// A server refused the account's sign-in (or it works again): its row is
// marked at once, without reading the accounts again.
void mark_sign_in_refused(shell::MainWindow& window, const std::string& account_id, bool refused);

// An address was removed: its inbox figure leaves the unread counts at
// once, before the accounts are read again.
void forget_account_unread(shell::MainWindow& window, const std::string& account_id);

// One account was stored again with a changed field (its name, colour,
// POP3 options or servers): the listed record with the same id takes its
// place and the account rows are rebuilt; the view shown, its folder and
// the list stay as they are. An account not listed yet has the accounts
// read again, keeping the view.
void replace_account_record(shell::MainWindow& window, const core::records::Account& account);

// Read marks changed or unread messages left a folder on this device: the
// folder's unread figure moves by `delta` at once (never below 0), and the
// folder rows, the inbox figures and the account rows follow. The next
// listing of the account's folders replaces the figure with the server's.
// Figures counted in conversations are left to that listing: a message
// more or less read does not tell how many conversations changed.
struct UnreadShift {
  std::string account_id;
  std::string folder;
  std::int64_t delta = 0;
};
void shift_folder_unread(shell::MainWindow& window, const std::vector<UnreadShift>& shifts);

// The actions behind the sidebar's rows.
// Shows the account at `index`: its folder list and its message list start
// empty (no folder shown, no list read) and its folders are asked for;
// they open the inbox when they come. A place past the end changes nothing.
void mailbox_entry_select(shell::MainWindow& window, int index);
// In the all-accounts view, a message selected in the list makes its
// account the selected one: its cached folders become the current ones
// (none when none are cached) and the message's folder the current folder,
// so that the reader, the folder actions and a new draft work on that
// account. The sidebar goes on showing the all-accounts view. False when
// the view is not the all-accounts one or no account has that id.
bool select_account_of_row(const std::string& account_id, const std::string& folder);
// Opens the folder at `index` of the shown account (in the all-accounts
// view, the folder kind at that place), the list narrowed to the account
// given (none: not narrowed); the list's account id becomes that account,
// the empty text for none. A place past the end changes nothing.
void view_select_by_index(shell::MainWindow& window, int index,
                          std::optional<std::string> account_filter = std::nullopt);
void show_all_inboxes(shell::MainWindow& window);
void select_account_group(shell::MainWindow& window, const std::string& id);
void leave_group_view(shell::MainWindow& window);
void select_category(shell::MainWindow& window, const std::string& id);

// The counts of the inbox categories under the inbox row, in the
// sidebar's order of the four categories.
void show_category_counts(shell::MainWindow& window, const std::map<std::string, int>& counts);

// The inbox-group editor.
void open_group_editor(shell::MainWindow& window, const std::optional<std::string>& id);
// The rule the input breaks, as validate_account_group tells it (-1 when
// valid); the editor shows the error kind one above it. `members` holds one
// tick per account, in the accounts' order.
int validate_group_editor(shell::MainWindow& window, const std::string& name, ui::RowModelBase* members);
void save_group_editor(shell::MainWindow& window, const std::string& name, ui::RowModelBase* members);
void remove_account_group(shell::MainWindow& window, const std::string& id);
bool undo_group_removal(shell::MainWindow& window);
void move_account_group(shell::MainWindow& window, const std::string& id, int offset);

}  // namespace kelv::app::sidebar
