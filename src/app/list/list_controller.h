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
// The members below that belong to a piece hand the call to it, under the
// names the program and the other features call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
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
  std::vector<std::pair<std::string, std::string>> current_view_sources() const { return s_.current_view_sources(); }

  // ListRows.
  void refresh_message_list() { rows_.refresh_message_list(); }
  void note_first_painted_page() { rows_.note_first_painted_page(); }
  void publish_unread_figure() { rows_.publish_unread_figure(); }
  void apply_thread_heads(HeadsResult result) { rows_.apply_thread_heads(std::move(result)); }

  // ListLoader.
  void request_list_reload() { loader_.request_list_reload(); }
  void request_more_messages(bool by_user = false) { loader_.request_more_messages(by_user); }
  void submit_search(const std::string& text) { loader_.submit_search(text); }
  void leave_search() { loader_.leave_search(); }
  void search_again() { loader_.search_again(); }
  void receive_rows(std::uint64_t generation, std::vector<ListEntry> rows, bool from_server, bool merged = false) {
    loader_.receive_rows(generation, std::move(rows), from_server, merged);
  }
  void receive_error(std::uint64_t generation, const core::CoreError& error) {
    loader_.receive_error(generation, error);
  }
  void apply_preferences(ListPrefs prefs);
  void receive_search(std::uint64_t generation, core::Result<Findings> findings);
  void receive_more(std::uint64_t generation, std::uint32_t page, core::Result<std::vector<ListEntry>> rows) {
    loader_.receive_more(generation, page, std::move(rows));
  }
  void reveal_added_rows(int before) { loader_.reveal_added_rows(before); }
  using AccountFolderLists = ListLoader::AccountFolderLists;
  void store_folders_of_accounts(AccountFolderLists lists) { loader_.store_folders_of_accounts(std::move(lists)); }
  void receive_combined(std::uint64_t generation, std::vector<ListEntry> rows, bool final_page, bool more,
                        std::optional<bool> no_folder, bool merged = false) {
    loader_.receive_combined(generation, std::move(rows), final_page, more, no_folder, merged);
  }

  // LiveFollowing.
  void toggle_live_following() { live_.toggle_live_following(); }
  void on_live_folder_changed(const std::string& account_id, const std::string& folder) {
    live_.on_live_folder_changed(account_id, folder);
  }
  void on_live_ended(const std::string& account_id, const std::string& folder, const std::string& reason) {
    live_.on_live_ended(account_id, folder, reason);
  }
  void follow_live_after_view_change() { live_.follow_live_after_view_change(); }
  void complete_live_start(std::uint64_t live_generation, std::vector<bool> unavailable, bool quiet) {
    live_.complete_live_start(live_generation, std::move(unavailable), quiet);
  }
  void live_reload() { live_.live_reload(); }
  void on_inbox_changed(const std::string& account_id) { live_.on_inbox_changed(account_id); }
  void categories_changed_event() { live_.categories_changed_event(); }
  void refresh_by_user() { live_.refresh_by_user(); }
  void request_server_refresh() { live_.request_server_refresh(); }
  void message_sent(const std::string& account_id, bool to_own_address) {
    live_.message_sent(account_id, to_own_address);
  }
  QTimer* live_refresh_timer() { return live_.live_refresh_timer(); }

  // ListSelection.
  void row_clicked(int index, bool toggle, bool extend) { selection_.row_clicked(index, toggle, extend); }
  bool message_row_select(int index) { return selection_.message_row_select(index); }
  bool select_row_and_show(int index) { return selection_.select_row_and_show(index); }
  void select_all_rows() { selection_.select_all_rows(); }
  void extend_selection_by_key(int step) { selection_.extend_selection_by_key(step); }
  void clear_checked_rows() { selection_.clear_checked_rows(); }
  void escape() { selection_.escape(); }
  void message_list_reset() { selection_.message_list_reset(); }
  void open_after_removal(int position) { selection_.open_after_removal(position); }
  void message_removed(const std::string& account_id, const std::string& folder, std::uint32_t uid) {
    selection_.message_removed(account_id, folder, uid);
  }
  void message_marked(const std::string& account_id, const std::string& folder, std::uint32_t uid,
                      const std::string& mark, bool value) {
    selection_.message_marked(account_id, folder, uid, mark, value);
  }
  void apply_seen_to_ui(const std::string& account_id, const std::string& folder, std::uint32_t uid, bool seen) {
    selection_.apply_seen_to_ui(account_id, folder, uid, seen);
  }
  void apply_starred_to_ui(const std::string& account_id, const std::string& folder, std::uint32_t uid,
                           bool starred) {
    selection_.apply_starred_to_ui(account_id, folder, uid, starred);
  }
  void apply_read_to_ui(const std::string& account_id, const std::string& folder, std::uint32_t uid) {
    selection_.apply_read_to_ui(account_id, folder, uid);
  }
  using MarkShownHook = ListSelection::MarkShownHook;
  void set_mark_shown_hook(MarkShownHook hook) { selection_.set_mark_shown_hook(std::move(hook)); }
  void refresh_pending() { selection_.refresh_pending(); }
  void receive_pending(PendingByKey pending) { selection_.receive_pending(std::move(pending)); }

  // ListMenu.
  void prepare_list_menu() { menu_.prepare_list_menu(); }
  void move_checked_to(int folder_index) { menu_.move_checked_to(folder_index); }
  void move_checked_to(const sidebar::MoveMenuChoice& choice) { menu_.move_checked_to(choice); }
  void toggle_label_on_checked(int label_index) { menu_.toggle_label_on_checked(label_index); }
  void put_away_expired_offers() { menu_.put_away_expired_offers(); }
  void receive_batch(std::uint64_t generation, std::set<std::string, std::less<>> gone,
                     std::optional<core::CoreError> failure) {
    menu_.receive_batch(generation, std::move(gone), std::move(failure));
  }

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
