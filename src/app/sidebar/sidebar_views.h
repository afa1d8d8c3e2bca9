// Which view the navigation chooses for the list: an account (its folders
// asked for, its inbox opened once they come), one of its folders or a
// folder kind of the combined view, all inboxes, a group's inbox, the
// default view, an inbox category, the account of a row chosen in the
// combined view, and the conversation grouping. Owns nothing beyond the
// navigation state's view. Calls the rows it publishes, the folder lists
// to refresh an account's, and the window's `callbacks().navigation`.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::sidebar {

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

// A changed preference object was stored: the conversation view and the
// unread counting follow it; when either changed, the list and the folder
// rows are rebuilt once each.
void apply_conversation_prefs(shell::MainWindow& window, const nlohmann::json& prefs);

// Switches to a group's combined inbox, or to all inboxes for "".
void show_group_view(shell::MainWindow& w, const std::string& group_id);
// The default view: the first account, or all inboxes without one.
void reset_to_default_view(shell::MainWindow& w);

}  // namespace kelv::app::sidebar
