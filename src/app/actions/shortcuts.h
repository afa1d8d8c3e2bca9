// The main window's single-key shortcuts on messages: which action a key
// names, and which row the up and down keys move to.
#pragma once

#include <optional>
#include <string_view>

namespace kelv::app::actions {

enum class ShortcutAction { None, Trash, Archive, Seen, Next, Previous, Reply, ReplyAll, ReplyList, Forward, Star, Compose };

// Only lower-case letters are bound; Delete (U+007F) is "#".
ShortcutAction shortcut_action(std::string_view text);

// The row to select next among `count` rows from `selected` (negative:
// none); none when nothing would change.
std::optional<int> next_row(int count, int selected);
std::optional<int> previous_row(int count, int selected);

}  // namespace kelv::app::actions
