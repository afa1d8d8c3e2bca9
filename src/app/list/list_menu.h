// The list's menu and what it does to the messages it acts on (the checked
// rows, or the row the menu was opened on): the move page with the folders
// they can go to, the label page with each label's mark and its toggle, and
// putting every expired offer away (archive, else trash). Owns nothing
// beyond the list state's menu row. Calls the rows to rewrite, the
// navigation's move menu, the loads to read the view again, and the
// selection to open a row after the open one went.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/list/list_shared.h"
#include "base/error.h"

namespace kelv::app::sidebar {
struct MoveMenuChoice;
}

namespace kelv::app::list {

class ListLoader;
class ListRows;
class ListSelection;

class ListMenu {
 public:
  ListMenu(ListShared& shared, ListRows& rows, ListLoader& loader, ListSelection& selection)
      : s_(shared), rows_(rows), loader_(loader), selection_(selection) {}

  // The move and label pages of the list menu for the checked rows: the
  // folders they can go to (those of their account) and each label with
  // whether all (2), some (1) or none (0) of them carry it.
  void prepare_list_menu();
  // The checked rows, or the menu's row, go to the move menu's row at
  // `folder_index` (nothing changes for a row the menu does not have), or
  // to a row already looked up.
  void move_checked_to(int folder_index);
  void move_checked_to(const sidebar::MoveMenuChoice& choice);
  void toggle_label_on_checked(int label_index);
  // Moves every expired offer of the list to its archive folder, else its
  // trash.
  void put_away_expired_offers();
  // The outcome of putting the expired offers away: the messages that left
  // the folder (their number is the notice that says it was done), and the
  // first failure (shown as the list's notice).
  void receive_batch(std::uint64_t generation, std::set<std::string, std::less<>> gone,
                     std::optional<core::CoreError> failure);

 private:
  // The messages the list menus (labels, folders) act on.
  std::vector<ListEntry> menu_entries() const;
  // Moves the messages (to the folder given, or when none to their
  // archive folder) in the background; those moved leave the list.
  void start_moves(std::vector<std::pair<ListEntry, std::optional<std::string>>> moves);

  ListShared& s_;
  ListRows& rows_;
  ListLoader& loader_;
  ListSelection& selection_;
};

}  // namespace kelv::app::list
