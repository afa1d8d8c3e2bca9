// The message list on the user-interface thread, as the program and the
// other features reach it: what view it shows (one account's folder, the
// combined inbox or a folder kind of several accounts, an account whose
// folders are not there yet) and how its rows are narrowed (unread, expired
// offers, category, label, conversations). It owns the pieces of the list
// and the state they share, made and joined by `install`:
// - `ListRows` (list_rows.h): the rows model and the figures of each rebuild;
// - `ListLoader` (list_loader.h): the loads from the cache and the server,
//   further pages and the search;
// - `LiveFollowing` (live_following.h): following the view live and the
//   reloads that changes ask for;
// - `ListSelection` (list_selection.h): clicks, checks, the open message and
//   the marks on the rows;
// - `ListMenu` (list_menu.h): the list menu's moves and labels, and putting
//   expired offers away.
// The members below that belong to a piece hand the call to it: they are
// the ones the program and the other features call. The install function
// and the tests reach a piece's other members through the piece.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/list/list_loader.h"
#include "app/list/list_menu.h"
#include "app/list/list_rows.h"
#include "app/list/list_selection.h"
#include "app/list/list_shared.h"
#include "app/list/live_following.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::list {

class ListController : public std::enable_shared_from_this<ListController> {
 public:
  // Installs the handlers on the window and its `MailList` global and gives
  // the window its message model. A message opened or closed in the list is
  // told to the window's `callbacks().message_list`.
  static std::shared_ptr<ListController> install(shell::MainWindow& window);

  // The selection of the navigation: one account's folder.
  void show_folder(const std::string& account_id, const std::string& folder);
  // The inboxes of every account, merged.
  void show_unified_inbox();
  // The folders of one kind ("inbox", "sent", "drafts", "archive", "spam",
  // "trash") of several accounts (none: every stored account), merged.
  void show_combined(const std::string& kind, std::vector<std::string> account_ids);
  // Shows what the navigation has chosen (its view, folder and grouping).
  void follow_navigation();
  // One account is shown whose folder list is not there yet: the list
  // empties (no rows, search, notice, title or figure, the reader closed)
  // and reads nothing until a folder of it opens.
  void show_account_awaiting_folders(const std::string& account_id);
  // The view at start: the only account's inbox, or the combined inbox
  // when there are several accounts.
  void show_start_view();
  // The stored accounts changed: checked rows are dropped, and a view of an
  // account that is gone gives way to the start view.
  void accounts_changed(const std::vector<std::string>& account_ids);

  // The filter chips: 0 every message, 1 unread only, 2 expired offers.
  void set_filter(int segment);
  // The inbox category shown (none: every category).
  void set_category(std::optional<std::string> category);
  // The label the list is narrowed to, by its position among the labels
  // (negative: none).
  void set_label_filter(int index);
  // Grouping into conversations and how unread mail is counted.
  void set_conversation_view(bool conversations, bool count_conversations);

  // The pieces.
  ListRows& rows() { return rows_; }
  ListLoader& loader() { return loader_; }
  LiveFollowing& live() { return live_; }
  ListSelection& selection() { return selection_; }
  ListMenu& menu() { return menu_; }
  const ListState& state() const { return s_.state; }
  ListState& state() { return s_.state; }
  ui::RowModel<ui::MessageRow>& model() { return *s_.model; }

  // ListRows.
  void refresh_message_list() { rows_.refresh_message_list(); }

  // ListLoader.
  void request_list_reload() { loader_.request_list_reload(); }
  void search_again() { loader_.search_again(); }

  // LiveFollowing.
  void on_inbox_changed(const std::string& account_id) { live_.on_inbox_changed(account_id); }
  void message_sent(const std::string& account_id, bool to_own_address) {
    live_.message_sent(account_id, to_own_address);
  }

  // ListSelection.
  bool message_row_select(int index) { return selection_.message_row_select(index); }
  void select_all_rows() { selection_.select_all_rows(); }
  void extend_selection_by_key(int step) { selection_.extend_selection_by_key(step); }
  void message_list_reset() { selection_.message_list_reset(); }
  void open_after_removal(int position) { selection_.open_after_removal(position); }
  void message_removed(const std::string& account_id, const std::string& folder, std::uint32_t uid) {
    selection_.message_removed(account_id, folder, uid);
  }
  void message_marked(const std::string& account_id, const std::string& folder, std::uint32_t uid,
                      const std::string& mark, bool value) {
    selection_.message_marked(account_id, folder, uid, mark, value);
  }
  void apply_read_to_ui(const std::string& account_id, const std::string& folder, std::uint32_t uid) {
    selection_.apply_read_to_ui(account_id, folder, uid);
  }
  void apply_unread_to_ui(const std::string& account_id, const std::string& folder, std::uint32_t uid, bool unread) {
    selection_.apply_unread_to_ui(account_id, folder, uid, unread);
  }
  using MarkShownHook = ListSelection::MarkShownHook;
  void set_mark_shown_hook(MarkShownHook hook) { selection_.set_mark_shown_hook(std::move(hook)); }
  void refresh_pending() { selection_.refresh_pending(); }

  // ListMenu.
  void prepare_list_menu() { menu_.prepare_list_menu(); }
  void move_checked_to(const sidebar::MoveMenuChoice& choice) { menu_.move_checked_to(choice); }

 private:
  explicit ListController(shell::MainWindow& window);
  // A new view starts empty, unsearched and unchecked, and loads.
  void open_view();
  // The search, checks, open message, rows and further pages of the view
  // left, emptied as another view takes the list.
  void empty_view_left();

  ListShared s_;
  ListRows rows_;
  ListLoader loader_;
  LiveFollowing live_;
  ListSelection selection_;
  ListMenu menu_;
  std::vector<std::string> known_accounts_;  // as last read from the store
  bool width_restored_ = false;
};

}  // namespace kelv::app::list
