// The message list as the user-interface thread keeps it: the view shown
// (one account's folder or the combined inbox of several accounts), the
// loaded messages with their accounts, the visible rows after grouping and
// filtering, the checked rows and the guard against late results. Rows are
// found again by their row key (account, folder, UID), never by position,
// and the selected account is kept by id.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/list/conversation_heads.h"
#include "app/list/conversations.h"
#include <QColor>

#include "app/ui/records.h"
#include "core/records/account.h"
#include "core/records/message.h"

namespace kelv::app::list {

struct ListEntry {
  std::string account_id;
  core::records::MailListItem item;
};

// What a live reload of one folder's list asks for: everything that
// arrived since the list last saw the folder (UIDs above `seen_uid`), and
// the listed range read again down to its oldest row, `oldest`.
struct ReloadSince {
  std::uint32_t seen_uid = 0;
  core::records::MailListItem oldest;
  std::size_t listed = 0;  // rows of the folder listed
};
// Where the live reload of each listed folder (account, folder) starts.
using ReloadPoints = std::map<std::pair<std::string, std::string>, ReloadSince>;
// A label of the user's: its id, name and colour ("#RRGGBB").
struct ListLabel {
  std::string id;
  std::string name;
  std::string color;
  bool operator==(const ListLabel&) const = default;
};

// The four inbox categories, in the order of their tabs.
inline constexpr std::string_view kCategories[] = {"primary", "newsletters", "promotions", "notifications"};

// Narrowing of the visible rows. `category` applies only in an inbox and
// outside a search.
struct ListFilters {
  std::optional<std::string> category;
  std::optional<std::string> label;  // a label id
  bool unread_only = false;
  bool expired_only = false;
};

// A label's colour: its colour text, "#" and six hex digits, opaque; any
// other text gives the default label blue #2563eb, the same everywhere the
// label shows.
QColor label_color(std::string_view text);

// The ids a message refers to in its conversation: In-Reply-To first,
// then References.
std::vector<std::string> thread_references(const core::records::MailListItem& item);

// The message category for filtering: the three bulk categories, else
// "primary".
std::string normalise_category(const core::records::MailListItem& item);

// A category's number in kCategories (0 primary, 1 newsletters,
// 2 promotions, 3 notifications); -1 for none or any other id.
int smart_category_number(std::string_view id);

// What the actions waiting for a server set on one message: its read mark,
// its star (none: not touched).
struct PendingMarks {
  std::optional<bool> seen, flagged;
  bool operator==(const PendingMarks&) const = default;
};
using PendingByKey = std::map<std::string, PendingMarks, std::less<>>;

class ListState {
 public:
  // What is shown.
  std::optional<std::string> account_id;
  std::optional<std::string> folder;
  bool folder_is_inbox = false;
  // The folder (or the combined view's kind) is a Sent or Drafts one: its
  // rows name the recipients rather than the user as the sender.
  bool folder_lists_recipients = false;
  bool unified = false;
  std::string search_query;  // not empty while search results are shown
  bool conversations = true;
  // Unread figures count conversations (else messages) in the grouped list.
  bool count_conversations = true;
  // The combined view's folder kind ("inbox", "sent", ...) and its accounts.
  std::string combined_kind = "inbox";
  std::vector<std::string> view_accounts;
  std::vector<ListLabel> labels;
  // The sender of the last message filed under another category on its
  // own, whose other mail the list offers to file there too; empty when
  // none.
  std::string sender_rule_sender;
  ListFilters filters;
  // Whether the expired-only filter was switched off for want of expired
  // messages.
  bool expired_filter_dropped = false;
  // While searching: per row key of a group's first hit, how it matched and
  // how many messages of its conversation were found.
  std::map<std::string, std::pair<int, std::uint32_t>, std::less<>> search_counts;
  // Role texts ("inbox", "sent", ...) by account, NUL, folder name.
  std::map<std::string, std::string, std::less<>> folder_roles;
  // The folders' names as the folder list shows them, by the same key.
  std::map<std::string, std::string, std::less<>> folder_display_names;
  // The user's own addresses, named "me" among a conversation's senders.
  std::vector<std::string> own_addresses;
  std::string self_word = "moi";  // the window's word for the user
  std::set<std::string, std::less<>> muted_ids;
  std::map<std::string, std::int64_t, std::less<>> muted_since;
  // By account id, the label and colour the sidebar shows for the account:
  // the tag of a row in the view of all accounts (an account not listed
  // gets none).
  struct AccountTag {
    std::string label;
    QColor color;
    bool operator==(const AccountTag&) const = default;
  };
  std::map<std::string, AccountTag, std::less<>> account_tags;
  // The ids of the accounts as last read with the navigation; none before
  // the first read.
  std::optional<std::set<std::string, std::less<>>> listed_accounts;

  // Loading.
  std::uint64_t generation = 0;
  std::uint32_t extra_pages = 0;
  bool more_available = false;

  // Conversations looked up for the load of `fetched_generation`, and the
  // heads found for them (by head key).
  std::set<std::string, std::less<>> fetched;
  std::uint64_t fetched_generation = 0;
  std::map<std::string, ConversationHead, std::less<>> heads;

  // Selection.
  std::set<std::string, std::less<>> checked;
  std::optional<std::string> anchor;
  std::optional<std::string> open_key;  // the message shown in the reader
  std::optional<std::string> menu_target;  // the row the row menu acts on
  // The row menu opens on the row at `position`: a row outside the checked
  // ones becomes the menu's own target; a checked row (or none there) lets
  // the menu act on every checked row.
  void set_menu_targets(int position);

  const std::vector<ListEntry>& entries() const { return entries_; }
  const std::vector<ConversationGroup>& visible() const { return visible_; }
  const std::vector<std::size_t>& expired() const { return expired_; }
  std::size_t visible_count() const { return visible_.size(); }

  // Replaces the loaded messages (duplicates by row key dropped) and
  // rebuilds the visible rows.
  void replace_entries(std::vector<ListEntry> entries, std::int64_t now);
  // Adds a further page; messages already listed are skipped. Returns how
  // many were added.
  std::size_t append_entries(std::vector<ListEntry> entries, std::int64_t now);
  // Recomputes grouping and filters over the loaded messages.
  void compute_visible_rows(std::int64_t now);

  std::string entry_key(std::size_t entry) const;
  // Whether a loaded message has this row key, shown or filtered out.
  bool holds_key(std::string_view key) const;
  // The row key of a visible row, none beyond the rows.
  std::optional<std::string> row_key(int index) const;
  // The visible row this message heads, by its key: the row a row key
  // (a checked key, the anchor just set) names. A message standing inside
  // a conversation another message heads is not found here.
  std::optional<int> row_of_key(std::string_view key) const;
  // The visible row that holds this message, as its head or as one of its
  // members: where a message is shown (the open message, the anchor after
  // a regrouping), which a newer message may have come to lead.
  std::optional<int> row_holding_key(std::string_view key) const;
  // The lead key of the row that holds the open message, when it is shown.
  std::optional<std::string> open_row_lead() const;
  ui::MessageRow build_message_list_rows(int index, std::uint8_t lang, std::int64_t now) const;
  // Whether the row led by this entry names its recipients (a Sent or
  // Drafts folder) rather than its sender.
  bool row_lists_recipients(std::size_t entry) const;

  // The partly loaded visible conversations not looked up yet for this
  // load; none with conversations off or during a search. Moving to a new
  // load forgets what was looked up and the heads found.
  HeadsRequest conversations_to_fetch();
  void mark_conversations_fetched(const HeadsRequest& request);
  // Heads of an older load are dropped; whether they were taken.
  bool store_heads(std::uint64_t for_generation, std::vector<std::pair<std::string, ConversationHead>> found);

  // Whether the list shows an inbox (the combined view's kind "inbox", or
  // the folder of inbox role).
  bool is_inbox_view() const;
  // The unread figure of the list header over every listed message, whatever
  // the category, label, unread or expiry filters hide: unread
  // conversations while they are grouped and counted as such (outside a
  // search), else unread messages. With a folder, only messages of that
  // folder (compared byte for byte) count.
  std::uint32_t listed_unread_count(const std::optional<std::string>& folder) const;
  // The category tabs with their unread figures, in tab order; none outside
  // an inbox or during a search.
  std::vector<std::pair<std::string, int>> category_tab_rows() const;
  // An inbox (one category of it or all of it, outside a search) showing
  // 14 rows or fewer while older mail exists: the next page is to be
  // loaded at once.
  bool needs_next_page() const;
  // The same for a category tab: only while a category narrows the inbox,
  // so that a tab with few matching messages is filled from older pages.
  bool needs_more_for_category() const;
  // The label rows and the position of the label filter (-1 when none);
  // a filter naming no label any more is cleared.
  int label_rows();

  // The messages of the checked rows (every listed member of a checked
  // conversation), in list order.
  std::vector<ListEntry> checked_row_messages() const;
  // The messages of the visible rows whose lead has one of these keys.
  std::vector<ListEntry> entries_of_rows(const std::set<std::string, std::less<>>& row_keys) const;
  // The checked rows in the order they are shown, each with its key and
  // the messages it covers.
  std::vector<std::pair<std::string, std::vector<ListEntry>>> checked_rows() const;
  // A row an action reaches: its key, the account its messages are acted
  // on in, and the messages it covers in list order.
  struct ActionRow {
    std::string key;
    std::string account_id;
    std::vector<ListEntry> members;
  };
  // The shown rows whose key is in `row_keys`, in display order. The
  // account is the row's own in the view of all accounts (a row without
  // one is left out) and the shown account in a single account's view
  // (none shown: no row at all).
  std::vector<ActionRow> action_rows(const std::set<std::string, std::less<>>& row_keys) const;
  // The account of the selected row (the one holding the open message),
  // taken as `action_rows` takes it; none while no row is selected.
  std::optional<std::string> selected_row_account() const;
  // Takes the messages of these row keys out of the list after an action
  // moved them away: they leave the checked rows, the row menu's target
  // goes, and the anchor stays (a range from a row gone starts elsewhere).
  // Whether the open message was among them; it stays open, for the caller
  // to close. The visible rows are stale until recomputed.
  bool batch_touches_open_message(const std::set<std::string, std::less<>>& keys);
  // The same, with the visible rows recomputed at once.
  void remove_entries(const std::set<std::string, std::less<>>& keys, std::int64_t now);
  // Puts a label on listed messages by row key, or takes it off.
  void set_label_for_keys(const std::set<std::string, std::less<>>& keys, const std::string& label_id, bool on,
                          std::int64_t now);
  // Files listed messages by row key under an inbox category (none: the
  // model's own choice again).
  void set_category_for_messages(const std::set<std::string, std::less<>>& keys,
                                 const std::optional<std::string>& category, std::int64_t now);
  // Files every listed message from `sender` (its address, ASCII case
  // ignored) under an inbox category: a rule for a sender covers the
  // sender's other listed messages too.
  void set_category_of_sender(std::string_view sender, const std::optional<std::string>& category, std::int64_t now);
  // Sets the read mark of listed messages by row key.
  void set_seen_for_keys(const std::set<std::string, std::less<>>& keys, bool seen, std::int64_t now);
  // Sets the star of listed messages by row key.
  void set_flagged(const std::set<std::string, std::less<>>& keys, bool flagged, std::int64_t now);
  // The messages with actions waiting for their server, by row key: their
  // rows show it, and the marks those actions set show over what a load
  // brought from the server meanwhile.
  PendingByKey pending;
  void set_pending(PendingByKey by_key, std::int64_t now);

  // Live following: the (account, folder) followed, and a counter moved by
  // every start and stop so that a late answer of an earlier run is told
  // apart.
  std::optional<std::pair<std::string, std::string>> live_folder;
  std::uint64_t live_generation = 0;
  // Follows the first of the sources (none: stops following); the new
  // live generation.
  std::uint64_t start_live_folder(const std::vector<std::pair<std::string, std::string>>& sources);
  void stop_live_folder();
  // Whether a folder change concerns the followed folder: the same pair,
  // or any account's inbox (by name, ASCII case ignored) in the combined
  // view.
  bool is_live_folder_event(std::string_view account_id, std::string_view folder) const;
  // Whether the end of a live session concerns the followed folder: the
  // same pair, or any session at all in the combined view, which follows
  // several accounts at once.
  bool is_live_account_event(std::string_view account_id, std::string_view folder) const;

  // Single selection: whether the row exists (it becomes the open one). In
  // the view of all accounts the row's account and folder become the ones
  // shown; a row whose account the account list no longer names is refused.
  bool select_row_at(int index);
  // Toggle (extend false) or range-extend (extend true) of the checked
  // rows; the positions whose checked state changed.
  std::vector<int> toggle_or_extend_checked(int index, bool extend);
  // Checks the row at `first`, then the one at `second` (each only when it
  // is a visible row); the anchor moves to the last of them that exists,
  // and the positions newly checked are appended to `changed`.
  void check_positions(int first, int second, std::vector<int>& changed);
  // The visible rows become exactly the checked ones; previously checked
  // keys outside them are dropped.
  void check_all_visible();
  // Drops the checked rows, the anchor and the row menu's own target;
  // whether any row was checked.
  bool clear_checks();
  // The row menu acts on the checked rows again.
  void clear_menu_targets() { menu_target.reset(); }

  struct Summary {
    int checked = 0;
    int visible = 0;
    bool all_read = false;
    bool any_message_id = false;
    bool all_muted = false;
  };
  Summary check_summary() const;

  // One conversation key per entry, in list order: what the grouping and
  // the placement of muted conversations work from.
  std::vector<ConversationKey> conversation_key_records() const;

 private:
  void apply_pending();
  void retain_visible_checked();

  std::vector<ListEntry> entries_;
  std::vector<ConversationGroup> visible_;
  std::vector<std::size_t> expired_;
};

// The account tags of the view of all accounts: each account's address, in
// the colour its sidebar row has (its own colour, else the palette's for
// the address).
std::map<std::string, ListState::AccountTag, std::less<>> account_tags_of(
    const std::vector<core::records::Account>& accounts);

}  // namespace kelv::app::list
