// What the user picks in the message list and what its rows show of each
// message's state: a row's click (opening it, or checking it with the
// check box, Control or Shift), the whole-list check, Shift with the arrow
// keys, Escape, the open message and what opens after it left the list,
// and the marks shown on the rows (read, starred, actions waiting for
// their server). The open and checked rows live in the list state. Owns the
// hook that shows a mark beside the list. Calls the rows to rewrite, the
// loads to leave a search or read the view again, and the window's
// `callbacks().message_list` when a message opens or closes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/list/list_shared.h"

namespace kelv::app::list {

class ListLoader;
class ListRows;

class ListSelection {
 public:
  ListSelection(ListShared& shared, ListRows& rows, ListLoader& loader) : s_(shared), rows_(rows), loader_(loader) {}

  void row_clicked(int index, bool toggle, bool extend);
  // Opens the row at `index` as a plain click does when nothing is checked;
  // checked rows keep their checks. False when there is no such row.
  bool message_row_select(int index);
  // Opens the row at `index` for a caller outside the list (a clicked
  // desktop notification): unlike a click, checked rows neither stop it nor
  // change. False when there is no such row or it cannot open.
  bool select_row_and_show(int index);
  void select_all_rows();
  // Shift with Down (+1) or Up (-1): the row of the cursor and the next one
  // that way are checked, and the cursor moves onto it (the open message
  // stays as it is).
  void extend_selection_by_key(int step);
  void clear_checked_rows();
  // Escape in the main view, the first case that applies: checked rows are
  // unchecked; a search is left, and the message open beside its results
  // closes with them; outside a search, text in the search field is
  // emptied, or else the open message is closed.
  void escape();
  // No row selected and the reader empty: the list's open message and
  // selected row go, and the reader lets its entries, its PDF viewer and
  // its panels go (the message close hook). Run whenever the shown
  // folder, account, group or search changes, and when Escape or a
  // removal leaves nothing open.
  void message_list_reset();
  // The open row, at `position`, has just left the rows: the row the
  // "afterRemove" preference names opens, or none and the reader empties.
  void open_after_removal(int position);
  // The reader archived or removed a message: its row leaves the list at
  // once (the one that opens next follows the preference when it was the
  // open one), then the view is read again.
  void message_removed(const std::string& account_id, const std::string& folder, std::uint32_t uid);

  // A message's read mark or star changed (here, in the reader, or taken
  // back after a refusal): its row shows it at once. `mark` names the mark,
  // "seen" or "flagged" (apply_seen_to_ui, apply_starred_to_ui); any other
  // mark is not one the list shows.
  void message_marked(const std::string& account_id, const std::string& folder, std::uint32_t uid,
                      const std::string& mark, bool value);
  // One message's read state or star in the list state and on its row (the
  // row of its conversation when that holds it), its folder's unread
  // figure when its read state changed, and, when it is the open message,
  // the window's two marks of the open message. A message the list does not
  // hold changes nothing. `apply_unread_to_ui` takes the unread mark, the
  // negation of the seen one.
  void apply_seen_to_ui(const std::string& account_id, const std::string& folder, std::uint32_t uid, bool seen);
  void apply_unread_to_ui(const std::string& account_id, const std::string& folder, std::uint32_t uid, bool unread) {
    apply_seen_to_ui(account_id, folder, uid, !unread);
  }
  void apply_starred_to_ui(const std::string& account_id, const std::string& folder, std::uint32_t uid,
                           bool starred);
  // A message marked read elsewhere (the reader): its row shows it at once.
  void apply_read_to_ui(const std::string& account_id, const std::string& folder, std::uint32_t uid);
  // Where a mark the core announced ("seen" or "flagged") is shown besides
  // the list: the reader's cards of that message. Marks set here or in the
  // reader reach the other side by their own hooks.
  using MarkShownHook = std::function<void(const std::string& account_id, const std::string& folder,
                                           std::uint32_t uid, const std::string& mark, bool value)>;
  void set_mark_shown_hook(MarkShownHook hook) { mark_shown_ = std::move(hook); }
  // A mark the core announced, shown beside the list through that hook.
  void show_mark_beside(const std::string& account_id, const std::string& folder, std::uint32_t uid,
                        const std::string& mark, bool value) {
    if (mark_shown_) mark_shown_(account_id, folder, uid, mark, value);
  }
  // Reads which listed messages have actions waiting for their server.
  void refresh_pending();
  void receive_pending(PendingByKey pending);

 private:
  // A read mark set here moves its folder's unread figure when the message
  // is loaded and its mark changes.
  void shift_unread_for_mark(const std::string& account_id, const std::string& folder, std::uint32_t uid, bool seen);
  // The open message's marks on the window, when the message of `key` is
  // the open one.
  void show_open_marks(const std::string& key);

  ListShared& s_;
  ListRows& rows_;
  ListLoader& loader_;
  MarkShownHook mark_shown_;
};

}  // namespace kelv::app::list
