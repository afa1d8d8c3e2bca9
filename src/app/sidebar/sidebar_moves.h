// Moving messages from the list or the reader to a folder: the move menu of
// the messages acted on (its rows and the targets they stand for), a row of
// it chosen, or messages dropped on a folder row of the sidebar; the move
// runs in the background and its toast says where they went. Owns the
// targets of the last move menu, kept in the navigation state. Calls the
// folder lists to refresh the accounts touched and the window's
// `callbacks().navigation` to have the list read again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/sidebar/move_menu.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::sidebar {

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

}  // namespace kelv::app::sidebar
