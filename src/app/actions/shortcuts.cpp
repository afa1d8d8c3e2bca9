/*
 * Matches a key's whole text against fixed strings, and computes the neighbouring row from the
 * count and selection alone, keeping no state between calls.
 */
#include "app/actions/shortcuts.h"

#include <algorithm>

namespace kelv::app::actions {

ShortcutAction shortcut_action(std::string_view text) {
  if (text == "#" || text == "\x7f") return ShortcutAction::Trash;
  if (text == "e") return ShortcutAction::Archive;
  if (text == "u") return ShortcutAction::Seen;
  if (text == "j") return ShortcutAction::Next;
  if (text == "k") return ShortcutAction::Previous;
  if (text == "r") return ShortcutAction::Reply;
  if (text == "a") return ShortcutAction::ReplyAll;
  if (text == "l") return ShortcutAction::ReplyList;
  if (text == "f") return ShortcutAction::Forward;
  if (text == "s") return ShortcutAction::Star;
  if (text == "c") return ShortcutAction::Compose;
  return ShortcutAction::None;
}

std::optional<int> next_row(int count, int selected) {
  if (count <= 0) return std::nullopt;
  // With no selection the first row is taken; a selection left past a shortened list is pulled
  // back, so count 3 and selected 7 give 2.
  const int target = selected < 0 ? 0 : std::min(selected + 1, count - 1);
  if (target == selected) return std::nullopt;
  return target;
}

std::optional<int> previous_row(int count, int selected) {
  if (count <= 0) return std::nullopt;
  // Without a selection, moving up enters at the last row; row 0 stays put and so yields nullopt
  // below.
  const int target = selected < 0 ? count - 1 : selected == 0 ? 0 : std::min(selected - 1, count - 1);
  if (target == selected) return std::nullopt;
  return target;
}

}  // namespace kelv::app::actions
