// The navigation sidebar's handlers, installed on the main window: the one
// reader of the stored accounts (accounts, groups, remembered view and
// cached folders, read in the background and applied on the user-interface
// thread), the view shown again over accounts read anew, an account's
// record or refused sign-in shown at once, the 700 ms step that keeps the
// figures current and remembers the view, and the install of every handler
// of the sidebar's callbacks and folder events. All run on the
// user-interface thread. The sidebar's other concerns have their own files,
// included here for the features that call them:
// - sidebar_views.h: the view the navigation chooses;
// - folder_lists.h: the accounts' folder lists and unread figures;
// - sidebar_moves.h: the move menu and the moves;
// - group_editor.h: the inbox groups and their editor;
// - sidebar_publish.h: the rows and records published from the navigation;
// - navigation_writes.h: what the sidebar stores, and the wait for it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/sidebar/folder_lists.h"
#include "app/sidebar/group_editor.h"
#include "app/sidebar/navigation_data.h"
#include "app/sidebar/navigation_writes.h"
#include "app/sidebar/sidebar_moves.h"
#include "app/sidebar/sidebar_publish.h"
#include "app/sidebar/sidebar_views.h"
#include "core/state/db_cell.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::sidebar {

// Installs every handler of the sidebar's callbacks, the 700 ms step and
// the folder events. `db` is where the groups and the view are stored.
// What the sidebar tells the features that follow it goes through the
// window's `callbacks().navigation`.
void install_sidebar_handlers(shell::MainWindow& window, std::shared_ptr<core::state::DbCell> db);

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

// The 700 ms step: the unread total, the group rows, the remembered view.
void ui_tick_700ms(shell::MainWindow& window);

// A server refused the account's sign-in (or it works again): its row is
// marked at once, without reading the accounts again.
void mark_sign_in_refused(shell::MainWindow& window, const std::string& account_id, bool refused);

// An address was removed: it leaves the shared record of the accounts (the
// addresses drafts are written from, the account a new one takes) and its
// inbox figure the unread counts at once, before the accounts are read
// again.
void forget_removed_account(shell::MainWindow& window, const std::string& account_id);

// One account was stored again with a changed field (its name, colour,
// POP3 options or servers): the listed record with the same id takes its
// place and the account rows are rebuilt; the view shown, its folder and
// the list stay as they are. An account not listed yet has the accounts
// read again, keeping the view.
void replace_account_record(shell::MainWindow& window, const core::records::Account& account);

}  // namespace kelv::app::sidebar
