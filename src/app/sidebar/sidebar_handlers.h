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
#include <vector>

#include "app/sidebar/navigation_data.h"
#include "app/ui/callback.h"
#include "core/state/db_cell.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::sidebar {

// What the message list installs to follow the navigation: the view or
// the open folder changed, the list must be reloaded.
struct NavigationHooks {
  ui::Callback<void()> view_changed;
};
NavigationHooks& navigation_hooks();

// Installs every handler of the sidebar's callbacks, the 700 ms step and
// the folder events. `db` is where the groups and the view are stored.
void install_sidebar_handlers(shell::MainWindow& window, std::shared_ptr<core::state::DbCell> db);

// Waits until the groups, view and box settings handed to the store are
// written (before the database closes); false when the limit passed first.
bool wait_for_navigation_writes(std::chrono::milliseconds limit);

// Loads the accounts, groups, remembered view and cached folders in the
// background and applies them on the user-interface thread.
void load_navigation_async(std::shared_ptr<core::state::DbCell> db);
void apply_navigation(shell::MainWindow& window, NavigationData data);

// Lists the account's folders on the server in the background, then shows
// them (what the folder events do; nothing without the core's handle).
void refresh_account_folders(const std::string& account_id);

// A folder list of one account arrived (refresh or event).
void apply_account_folders(shell::MainWindow& window, const std::string& account_id,
                           std::vector<core::records::Folder> folders);

// A changed preference object was stored: the conversation view and the
// unread counting follow it; when either changed, the list and the folder
// rows are rebuilt once each.
void apply_conversation_prefs(shell::MainWindow& window, const nlohmann::json& prefs);

// The 700 ms step: the unread total, the group rows, the remembered view.
void navigation_tick(shell::MainWindow& window);

// The actions behind the sidebar's rows.
void select_account(shell::MainWindow& window, int index);
void select_folder(shell::MainWindow& window, int index);
void show_all_inboxes(shell::MainWindow& window);
void select_group(shell::MainWindow& window, const std::string& id);
void leave_group_view(shell::MainWindow& window);
void select_category(shell::MainWindow& window, const std::string& id);

// The counts of the inbox categories under the inbox row, in the
// sidebar's order of the four categories.
void show_category_counts(shell::MainWindow& window, const std::map<std::string, int>& counts);

// The ids of the accounts the all-accounts view covers now (the shown
// group's members, or every account).
std::vector<std::string> account_ids_in_scope();

// The inbox-group editor.
void open_group_editor(shell::MainWindow& window, const std::optional<std::string>& id);
int validate_group_editor(shell::MainWindow& window, const std::string& name);
void save_group_editor(shell::MainWindow& window, const std::string& name);
void remove_group(shell::MainWindow& window, const std::string& id);
bool undo_group_removal(shell::MainWindow& window);
void move_group(shell::MainWindow& window, const std::string& id, int offset);

}  // namespace kelv::app::sidebar
