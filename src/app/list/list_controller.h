// The message list's handlers on the user-interface thread: showing a
// folder or the combined inbox, loading it from the cache and then from the
// server (results of an older load are dropped by generation), loading
// further pages into the same model without a reset, following what the
// server reports on the shown view in place (new mail, expunges, flags),
// showing which messages have actions waiting for their server, and the
// row clicks, check box and whole-list selection of the `MailList` global.
#pragma once

#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/list/list_state.h"
#include "app/ui/row_model.h"
#include "core/error.h"
#include "core/records/mail.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::sidebar {
struct MoveMenuChoice;
}

namespace kelv::app::list {

struct Findings;
struct ListPrefs;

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
  // Reload the current view from the cache, then from the server.
  void request_list_reload();
  // The server reported a change of the shown view (new mail, expunges,
  // flags): its first page is read again and merged into the loaded rows,
  // which keep their selection and further pages. A change during a load
  // reads the view again once that load ends.
  void live_reload();
  // An account's inbox changed (its watcher, a pass, a command): the list
  // follows when it shows that account or a combined inbox holding it.
  void on_inbox_changed(const std::string& account_id);
  // The smart sorting put cached messages in other categories: the shown
  // view is read again from the cache, keeping its rows and selection
  // (not during a search, whose results stay as they were found).
  void categories_changed_event();
  // A message's read mark or star changed (here, in the reader, or taken
  // back after a refusal): its row shows it at once. `mark` names the mark,
  // "seen" or "flagged" (apply_seen_to_ui, apply_starred_to_ui); any other
  // mark is not one the list shows.
  void message_marked(const std::string& account_id, const std::string& folder, std::uint32_t uid,
                      const std::string& mark, bool value);
  // One message's read state or star in the list state and on its row (the
  // row of its conversation when that holds it), and its folder's unread
  // figure when its read state changed. A message the list does not hold
  // changes nothing.
  void apply_seen_to_ui(const std::string& account_id, const std::string& folder, std::uint32_t uid, bool seen);
  void apply_starred_to_ui(const std::string& account_id, const std::string& folder, std::uint32_t uid,
                           bool starred);
  // Where a mark the core announced ("seen" or "flagged") is shown besides
  // the list: the reader's cards of that message. Marks set here or in the
  // reader reach the other side by their own hooks.
  using MarkShownHook = std::function<void(const std::string& account_id, const std::string& folder,
                                           std::uint32_t uid, const std::string& mark, bool value)>;
  void set_mark_shown_hook(MarkShownHook hook) { mark_shown_ = std::move(hook); }
  // Reads which listed messages have actions waiting for their server.
  void refresh_pending();
  void receive_pending(PendingByKey pending);
  // The user's refresh: the reload, and, when a POP3 mailbox of the view
  // was fetched less than a minute ago (it is not fetched again sooner), a
  // toast saying when the next fetch can run.
  void refresh_by_user();
  // The shown folder (or the combined view's folders) read again from the
  // server, and nothing else.
  void request_server_refresh();
  // A message marked read elsewhere (the reader): its row shows it at once.
  void apply_read_to_ui(const std::string& account_id, const std::string& folder, std::uint32_t uid);
  // A message left the account: a list showing that account's Sent folder
  // (alone or among the combined ones) reads again now; mail sent to one's
  // own address is looked for a moment later, once it can have arrived.
  void message_sent(const std::string& account_id, bool to_own_address);
  // The next page of the shown folder or view. Asked for by the user
  // (`by_user`, "Load more messages"), the rows it adds come into view.
  void request_more_messages(bool by_user = false);

  // A search of the cached mail (the shown account's, or every account's
  // in the combined inbox); an empty text ends the search. A search
  // started or left shows other mail: the open message closes with the
  // rows it was opened from (message_list_reset).
  void submit_search(const std::string& text);
  void leave_search();
  // The search shown runs again (a reload while it is shown, a failed
  // action): the same search, so the open message stays.
  void search_again();

  // The filter chips: 0 every message, 1 unread only, 2 expired offers.
  void set_filter(int segment);
  // The inbox category shown (none: every category).
  void set_category(std::optional<std::string> category);
  // The label the list is narrowed to, by its position among the labels
  // (negative: none).
  void set_label_filter(int index);
  // Grouping into conversations and how unread mail is counted.
  void set_conversation_view(bool conversations, bool count_conversations);

  // Starts following the shown folder live, or stops when it is followed.
  void toggle_live_following();
  // The (account, folder) pairs the list shows now.
  std::vector<std::pair<std::string, std::string>> current_view_sources() const;
  // A folder changed on a server, or live following ended by itself.
  void on_live_folder_changed(const std::string& account_id, const std::string& folder);
  // Live following ended on the server's side; "auth" when the
  // credentials were refused.
  void on_live_ended(const std::string& account_id, const std::string& folder, const std::string& reason);
  // Another view was opened while following live: following goes on with
  // the new view, quietly. A combined view's folders are known once its
  // load has read each account's folder list; its restart waits for them.
  void follow_live_after_view_change();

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

  // Results of the background loads (public for the posting closures).
  // `merged`: a live reload's rows already merged into the listed ones.
  void receive_rows(std::uint64_t generation, std::vector<ListEntry> rows, bool from_server, bool merged = false);
  void receive_error(std::uint64_t generation, const core::CoreError& error);
  void apply_preferences(ListPrefs prefs);
  void receive_search(std::uint64_t generation, core::Result<Findings> findings);
  void receive_more(std::uint64_t generation, std::uint32_t page, core::Result<std::vector<ListEntry>> rows);
  void reveal_added_rows(int before);
  // The folder lists a combined page carries, one per account that gave
  // one: stored under each account (whatever the page's generation), then
  // the combined folder rows and the unread total follow.
  using AccountFolderLists = std::vector<std::pair<std::string, std::vector<core::records::Folder>>>;
  void store_folders_of_accounts(AccountFolderLists lists);
  // `merged`: the rows were already merged into the listed ones.
  void receive_combined(std::uint64_t generation, std::vector<ListEntry> rows, bool final_page, bool more,
                        std::optional<bool> no_folder, bool merged = false);
  void apply_thread_heads(HeadsResult result);
  // A live start's outcome: one "unavailable" flag per target whose start
  // succeeded, in the targets' order (the failed ones were logged and left
  // out), and whether the start was a quiet restart.
  void complete_live_start(std::uint64_t live_generation, std::vector<bool> unavailable, bool quiet);
  // The outcome of putting the expired offers away: the messages that left
  // the folder (their number is the notice that says it was done), and the
  // first failure (shown as the list's notice).
  void receive_batch(std::uint64_t generation, std::set<std::string, std::less<>> gone,
                     std::optional<core::CoreError> failure);

  // Repeats while the shown view is followed live: the view is read again
  // every ten seconds (also when the server reports nothing), unless it is
  // loading or shows a search. None while nothing is followed.
  QTimer* live_refresh_timer() { return live_refresh_timer_.get(); }

  const ListState& state() const { return state_; }
  ListState& state() { return state_; }
  ui::RowModel<ui::MessageRow>& model() { return *model_; }
  // Rebuilds the visible rows and brings the model in line (in place when
  // the shown rows only grew).
  void refresh_message_list();
  // Once per process: logs the first page of rows once it is on screen and
  // opens the start-up's gate for the work that waits for it.
  void note_first_painted_page();
  // The header's figure: the unread figure of the view's folders (as the
  // sidebar and the tray count), or during a search the rows found.
  void publish_unread_figure();

 private:
  MarkShownHook mark_shown_;
  // A read mark set here moves its folder's unread figure when the message
  // is loaded and its mark changes.
  void shift_unread_for_mark(const std::string& account_id, const std::string& folder, std::uint32_t uid, bool seen);
  // The reload; the folders of `since` by arrival (a live reload of rows
  // already listed), the others from their first page.
  void request_list_reload(ReloadPoints since);
  // Shows `query`'s results in place of the rows: the list empties and
  // says that it searches until they come.
  void run_search(const std::string& query);
  explicit ListController(shell::MainWindow& window);
  // Follows the shown view live; `quiet` marks an automatic restart, which
  // starts as the user's switch does but says nothing once started.
  // `reload` reads the view again at once (not when the caller loads it).
  void start_live_following(bool quiet, bool reload = true);
  // The combined view's folders are known (or could not be had) for the
  // load of `generation`: a restart waiting for them starts now.
  void resume_live(std::uint64_t generation);
  // Live following of the view now shown, or its end with "live-failed"
  // when the view has nothing to follow.
  void restart_live_on_view();
  // Stops following, with the toast of that kind word when one is given.
  void stop_live_following(std::string_view toast);
  void live_toast(std::string_view kind);
  // A new view starts empty, unsearched and unchecked, and loads.
  void open_view();
  // The search, checks, open message, rows and further pages of the view
  // left, emptied as another view takes the list.
  void empty_view_left();
  // Puts a fresh empty rows model in the window's place; the one it
  // replaces goes once the views have let it go.
  void install_fresh_model();
  // Brings the model to the rows of `keys` by moves, inserts and removals;
  // false (nothing changed) when the rows are mostly others.
  bool reconcile_rows(const std::vector<std::string>& keys, std::uint8_t lang, std::int64_t now);
  void update_list_rows(const std::vector<int>& indices);
  void refresh_all_list_rows();
  void sync_selection_state();
  void set_loading(bool on);
  // The live-following state the list's switch shows (0: off).
  int current_live_state() const;
  // The messages the list menus (labels, folders) act on.
  std::vector<ListEntry> menu_entries() const;
  // Takes away a refresh failure's notice once the server answered.
  void clear_refresh_notice();
  // Asks the cache for the heads of the partly loaded conversations shown.
  void start_thread_heads_load();
  // The figures and counters that follow every rebuild: expired offers and
  // how they would be put away, the category figures, the labels.
  void update_list_counters();
  // Moves the messages (to the folder given, or when none to their
  // archive folder) in the background; those moved leave the list.
  void start_moves(std::vector<std::pair<ListEntry, std::optional<std::string>>> moves);
  // Where an expired offer goes: its account's archive folder, else its
  // trash (none when it lies there already or the account has neither).
  std::optional<std::string> put_away_target(const ListEntry& e) const;
  std::optional<std::string> folder_of_role(const std::string& account_id, std::string_view kind) const;
  // The account's folders as the navigation last read them (none known:
  // empty).
  std::vector<core::records::Folder> known_folders(const std::string& account_id) const;
  // Tells the navigation which account the list shows, without taking it
  // for a request to show that account.
  void publish_account(const std::string& account_id);
  std::uint8_t language() const;
  static std::int64_t now_seconds();

  shell::MainWindow* window_;
  ui::RowModel<ui::MessageRow>* model_;
  ListState state_;
  std::vector<std::string> shown_keys_;
  bool publishing_account_ = false;
  bool appending_ = false;
  // The page being loaded was asked for by the user: its first row is
  // scrolled to once it is listed.
  bool reveal_next_page_ = false;
  bool first_page_noted_ = false;
  bool width_restored_ = false;
  // Live following was on when a combined view opened: the load of that
  // generation tells which folders to follow, and the restart waits for it.
  std::optional<std::uint64_t> live_restart_generation_;
  // A change arrived while loading: the view is read again afterwards.
  bool reload_again_ = false;
  // The load whose server rows merge into the loaded ones (0: none).
  std::uint64_t merge_generation_ = 0;
  // Ends a load: a change that came meanwhile reads the view again.
  void load_finished();
  std::unique_ptr<QTimer> live_refresh_timer_;
  void start_live_refresh();
  void live_list_refresh();
  // A message sent to one of the user's own addresses has had time to
  // arrive: the watchers are woken, the shown account's folders and the
  // list are read again, as by the user's refresh.
  void live_update_followup();
  std::vector<std::string> known_accounts_;  // as last read from the store
  // The combined view's (account, folder) pairs of the current load.
  std::vector<std::pair<std::string, std::string>> combined_sources_;
  // The combined view's accounts in the view's order: rows of the same
  // time are listed in it.
  std::vector<std::string> view_account_order() const;
};

}  // namespace kelv::app::list
