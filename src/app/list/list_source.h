// Where the message list takes its rows from: the mail commands for the
// cached pages, folder lists, conversations, flags and moves, and the
// folder refresh of the synchronisation for the server's page. The list
// handlers call only these, so that what lies behind them can change in
// this one spot.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

// The core's headers go before any Qt header.
#include "core/commands/messages/action_queue.h"
#include "base/error.h"
#include "core/records/mail.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/sync/folder_refresh.h"
#include "shim/runtime.h"

#include "app/list/conversation_heads.h"
#include "app/list/list_state.h"
#include "app/list/search_groups.h"

namespace kelv::app::list {

template <class T>
using Task = boost::asio::awaitable<core::Result<T>>;

// Runs every load as a task of its own, all at the same time, then waits
// for them in the given order, so the answers keep that order whichever
// ends first; a task that ended without an answer (interrupted) gives none.
template <class T>
boost::asio::awaitable<std::vector<std::optional<T>>> gather_in_order(
    std::vector<std::function<boost::asio::awaitable<T>()>> loads) {
  std::vector<shim::JoinHandle<T>> running;
  running.reserve(loads.size());
  for (auto& load : loads) running.push_back(shim::spawn(std::move(load)));
  std::vector<std::optional<T>> out;
  out.reserve(running.size());
  for (auto& task : running) {
    auto got = co_await task.join();
    if (got) out.emplace_back(std::move(*got));
    else out.emplace_back();
  }
  co_return out;
}

struct ReloadedRows {
  std::vector<core::records::MailListItem> items;  // newest first
  // The rows reach the oldest listed row (or the folder's end): listed
  // rows missing from them are gone.
  bool covers_listed = false;
};
// The folders of the listed rows (account, folder), each with where its
// live reload starts: the highest UID listed, the oldest listed row and
// how many rows of it are listed.
ReloadPoints reload_points(const std::vector<ListEntry>& listed);

// The server's new mail of the folder stored (refresh_folder_since), then
// every cached row of the folder from the newest down to `since.oldest`,
// each with its conversation; rows older than it are left to scrolling.
Task<ReloadedRows> server_rows_since(std::string account_id, std::string folder, ReloadSince since);
// The same rows from the cache alone, for a reload that need not ask the
// server (what it holds was seen a moment ago).
Task<ReloadedRows> cached_rows_since(std::string account_id, std::string folder, ReloadSince since);

// Page `page` (50 rows, newest first) of the folder as the cache holds it,
// each row with its conversation.
Task<std::vector<core::records::MailListItem>> cached_folder_page(std::string account_id, std::string folder,
                                                                 std::uint32_t page);
// How many cached pages cached_folder_page has been asked for in this
// process: what the start costs the store, for the tests and the logs.
std::uint64_t cached_page_reads();
// How many times the list has gone to a server for a folder's rows
// (server_folder_page, server_rows_since) in this process.
std::uint64_t server_listings();
// The folder's page after a refresh from the server.
Task<std::vector<core::records::MailListItem>> server_folder_page(std::string account_id, std::string folder,
                                                                 std::uint32_t page);
// Page `page` of each (account, folder) source from its server, all asked
// for at the same time and given in the sources' order; a load that ended
// without an answer counts as interrupted.
boost::asio::awaitable<std::vector<core::Result<std::vector<core::records::MailListItem>>>> server_folder_pages(
    std::vector<std::pair<std::string, std::string>> sources, std::uint32_t page);
// The account's folder list as last stored (none when never listed).
Task<std::optional<std::vector<core::records::Folder>>> account_folders(std::string account_id);
// The account's folder list as its server gives it now, unread figures
// corrected (an account never listed yet).
Task<std::vector<core::records::Folder>> server_folder_list(std::string account_id);
// Whether a combined view finds no folder of its kind: some account gave
// its folder list and none of them has one.
bool combined_kind_missing(std::size_t accounts_listed, std::size_t accounts_with_kind);
// Every cached message of one conversation of the account, oldest first,
// each with the folders of its copies.
core::Result<std::vector<HeadSource>> conversation_messages(const std::string& account_id,
                                                            const std::string& thread_id);
// The same messages with each copy's folder and UID.
core::Result<std::vector<core::storage::ConversationMessage>> conversation_copies(const std::string& account_id,
                                                                                  const std::string& thread_id);

// Every stored account id, in the stored order.
core::Result<std::vector<std::string>> stored_account_ids();

// The folder of `role` ("sent", "drafts", "trash", "spam", "archive"; any
// other word is the inbox) in a folder list: the first selectable folder of
// that role; for the inbox else the first selectable folder, or "INBOX" when
// the list is empty (never listed). None when the account has no such folder.
std::optional<std::string> find_folder_of_kind(const std::vector<core::records::Folder>& folders, std::string_view role);
// The kind of a folder for its display name: "inbox", "sent", "drafts",
// "trash", "spam", "archive", or "" for any other folder. Without a
// folder list, "INBOX" is the inbox.
std::string folder_kind_in(const std::vector<core::records::Folder>& folders, const std::string& folder);
// The shown folder's name in the list header, written as the sidebar and the
// move menu write a folder's path ("Lists / Kernel" for "Lists/Kernel" or
// "Lists.Kernel"). A folder missing from the list is written the same way.
std::string folder_shown_name(const std::vector<core::records::Folder>& folders, const std::string& folder);

// Merges the pages of several accounts: newest first (received time
// descending, rows without a time last), one row per row key. Rows of the
// same time follow the accounts' order in `account_order` (the view's
// accounts; an account not named comes after those named), then the higher
// UID, whichever page brought them.
std::vector<ListEntry> merge_account_pages(std::vector<std::vector<ListEntry>> pages,
                                           const std::vector<std::string>& account_order = {});
// The list's order: newer first (no date last), then the higher UID.
bool listed_before(const ListEntry& a, const ListEntry& b);

// A folder's first page read again merged into the rows already loaded:
// the page's rows replace, per account and folder, every loaded row as new
// as its oldest row (all of them when the page is shorter than a page, the
// whole folder then), and the older loaded rows stay; newest first, once
// each.
std::vector<ListEntry> merge_first_page(const std::vector<ListEntry>& loaded, std::vector<ListEntry> page,
                                        const std::vector<std::string>& account_order = {});
// One folder's rows read again (server_rows_since) merged into the rows
// listed: they replace the folder's listed rows as new as the oldest of
// them, or all of the folder's listed rows when `covers_listed`; other
// rows stay; newest first, once each.
std::vector<ListEntry> merge_reread(const std::vector<ListEntry>& loaded, const std::string& account_id,
                                    const std::string& folder, std::vector<ListEntry> reread, bool covers_listed,
                                    const std::vector<std::string>& account_order = {});

// The messages that have actions waiting for their server, by row key,
// with the marks those actions set (the last one of each wins).
core::Result<PendingByKey> pending_row_keys();

// The list's preferences: the user's addresses, the muted conversations (normalised Message-IDs)
// and when each was muted (seconds since the epoch).
struct ListPrefs {
  std::set<std::string, std::less<>> muted_ids;
  std::map<std::string, std::int64_t, std::less<>> muted_since;
  std::vector<std::string> own_addresses;  // of every stored account
  // The user's labels, in their order.
  std::vector<ListLabel> labels;
  // The inbox's smart categories are listed under it.
  bool inbox_categories = true;
};
// Unreadable preferences give none muted.
ListPrefs list_preferences();

// At most this many hits are asked of a search.
inline constexpr std::uint32_t kSearchHitLimit = 80;

struct Findings {
  std::vector<FoundHit> hits;  // best first
  // Role texts by account, NUL, folder name, for the folders of the hits.
  std::map<std::string, std::string, std::less<>> folder_roles;
  // The folders' shown names (a server name decoded, a hierarchy cut), same key.
  std::map<std::string, std::string, std::less<>> folder_display_names;
};
// The cached mail matching the text, of one account or (none) of all.
core::Result<Findings> search_messages(const std::string& query, const std::optional<std::string>& account_id);

// The batch actions' steps on one message: done, or kept in the queue of
// actions waiting for the server (out of reach, or older actions of the
// account wait); a refusal is the error.
using core::commands::messages::ActionOutcome;
Task<ActionOutcome> set_message_seen(std::string account_id, std::string folder, std::uint32_t uid, bool seen);
Task<ActionOutcome> set_message_flagged(std::string account_id, std::string folder, std::uint32_t uid, bool flagged);
Task<ActionOutcome> move_message(std::string account_id, std::string folder, std::uint32_t uid, std::string target);
Task<ActionOutcome> delete_message(std::string account_id, std::string folder, std::uint32_t uid);
// Puts a label on a cached message, or takes it off.
core::Result<void> set_message_label(const ListEntry& e, const std::string& label_id, bool on);
// Where a message of `folder` is archived (none: it stays).
Task<std::optional<std::string>> archive_folder_for(std::string account_id, std::string folder);
// The muted conversations of a preference record: normalised Message-IDs
// and their muting times (ids of another type, and times that are no whole
// number, are skipped).
struct ListMutes {
  std::set<std::string, std::less<>> ids;
  std::map<std::string, std::int64_t, std::less<>> since;
};
ListMutes list_mutes(const nlohmann::json& prefs);
// One entry of the "labels" preference: its id and name must be texts
// (anything else is no label), its colour is kept as written when it is a
// text, else the default blue "#2563eb".
std::optional<ListLabel> label_from_json(const nlohmann::json& item);
// Whether the preferences split the inbox into categories: yes unless the
// user chose not to ("inboxCategoriesChosen" and "inboxCategories" false).
bool inbox_categories_on(const nlohmann::json& prefs);

// The list pane's width as stored: whole logical pixels, rounded half away
// from zero (360.5 is "361"); read back within 280..640, none when the text
// is no number.
std::string pane_width_text(double width);
std::optional<double> pane_width_of(std::string_view text);
core::Result<void> store_pane_width(double width);
std::optional<double> stored_pane_width();

// Follows one folder live (a change emits mail:folder_changed); true when
// live following is unavailable there (the inbox, POP3, no IDLE). Stopping
// waits for the session's end.
Task<bool> start_live_task(std::string account_id, std::string folder);
boost::asio::awaitable<void> stop_live_task();

// Server settings for the refresh (and live following): the account's own unless set (a test
// points them at its server).
void set_refresh_options(core::sync::RefreshOptions options);

}  // namespace kelv::app::list
