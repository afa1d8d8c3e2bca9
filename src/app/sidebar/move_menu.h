// The "move to" menu of the messages the user acts on: its rows, and the
// target each row stands for (a folder of the one account the messages
// come from, or a role resolved in each account). Pure functions.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/sidebar/navigation_data.h"
#include "core/records/mail.h"

namespace kelv::app::sidebar {

// A listed message the user acts on.
struct MessageRef {
  std::string account_id;
  std::string folder;
  std::uint32_t uid = 0;
  bool operator==(const MessageRef&) const = default;
};

struct MoveTarget {
  enum class Kind { Folder, Role };
  Kind kind = Kind::Folder;
  // The folder's name, or a role word ("inbox", "archive", "spam", "trash"
  // in the menu; any role word of a folder row).
  std::string text;
  bool operator==(const MoveTarget&) const = default;
};

struct MoveMenuRow {
  std::string role;   // role word, for the icon and the translated name
  std::string label;  // the folder as named (folder_path_label); empty for a role row
  bool operator==(const MoveMenuRow&) const = default;
};

struct MoveMenu {
  std::vector<MoveMenuRow> rows;
  std::vector<MoveTarget> targets;  // one per row, same order
};

// Messages of one account: the selectable folders of its cached list but
// the drafts and, when they all lie in one folder, that folder; inbox,
// archive, then sent and the other folders in list order, spam, trash.
// Messages of several accounts: inbox, archive, spam and trash, each only
// when every one of the accounts has a selectable folder of that role.
// Without any account every role row is offered.
MoveMenu move_menu(const std::set<std::string>& account_ids, const std::set<std::string>& source_folders,
                   const FolderCache& folders);

// Where a target lands in one account: the folder itself, or the account's
// first selectable folder of the role; empty when it has none.
std::string move_destination(const MoveTarget& target, const std::vector<core::records::Folder>& account_folders);

}  // namespace kelv::app::sidebar
