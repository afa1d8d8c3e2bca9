// The inbox groups: the group editor's open, check, save and removal (with
// the toast's undo), a group's move in the picker, and the stored groups
// written in the order of the edits. Owns the order of the group saves.
// Calls the rows it publishes, the views to show a group or the default
// view, and the store of the navigation.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/common/account_groups.h"

namespace kelv::app::shell {
class MainWindow;
}
namespace kelv::app::ui {
class RowModelBase;
}

namespace kelv::app::sidebar {

void open_group_editor(shell::MainWindow& window, const std::optional<std::string>& id);
// The rule the input breaks, as validate_account_group tells it (-1 when
// valid); the editor shows the error kind one above it. `members` holds one
// tick per account, in the accounts' order.
int validate_group_editor(shell::MainWindow& window, const std::string& name, ui::RowModelBase* members);
void save_group_editor(shell::MainWindow& window, const std::string& name, ui::RowModelBase* members);
void remove_account_group(shell::MainWindow& window, const std::string& id);
bool undo_group_removal(shell::MainWindow& window);
void move_account_group(shell::MainWindow& window, const std::string& id, int offset);

// The undo record of a group removal in the toast.
inline constexpr std::string_view kGroupRemovedUndo = "group-removed";
// The groups as they are now: the navigation takes them, the store writes
// them, the picker shows them.
void apply_account_groups(shell::MainWindow& w, common::AccountGroups groups);
// The group picker's and the group editor's eight handlers.
void install_inbox_group_callbacks(shell::MainWindow& w);

}  // namespace kelv::app::sidebar
