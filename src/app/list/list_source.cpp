/*
 * Gives the message list its data and carries out its actions: folder pages from the cache or the
 * server, conversations, search hits, preferences, and marks, moves and deletions. A server read
 * refreshes the cache first, then assigns conversations, then reads the rows back from the cache,
 * so that both kinds of read give rows of the same form. Nothing is read before the application
 * handle is set; until then calls return an error, defaults or no value. The refresh options are
 * shared under a mutex and copied out before a load awaits. The merge functions fit newly read
 * rows into the loaded ones and all end in merge_account_pages, which fixes the order and removes
 * repeated rows.
 */
#include "app/list/list_source.h"

#include <unordered_map>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include "app/common/folder_rows.h"
#include "app/helpers/list_filters.h"
#include "app/list/conversations.h"
#include "app/helpers/collectors.h"
#include "core/search/hashed.h"
#include "core/records/codec.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/pending_actions.h"
#include "core/storage/cache/folder_pages.h"
#include "core/storage/db/settings.h"
#include "core/commands/mailbox/hidden_unseen.h"
#include "core/commands/messages/mail_lists.h"
#include "core/commands/shared/mail_routines.h"
#include "core/commands/messages/message_flags.h"
#include "core/commands/messages/message_moves.h"
#include "core/commands/smart/smart_commands.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/features/local_prefs.h"
#include "core/storage/search/search_hybrid.h"
#include "core/sync/account_status.h"
#include "core/sync/live_mode.h"
#include "shim/app_handle.h"
#include "shim/log.h"

namespace kelv::app::list {

namespace {

namespace commands = core::commands::messages;

// Guards options_slot. It is held just for a copy and released before any co_await: a coroutine
// may resume on another thread, and a std::mutex must be unlocked by the thread that locked it.
std::mutex options_mutex;
// Plain counts that order no other data, so relaxed access is enough. They go up before the call
// is made and so count attempts, failed ones included.
std::atomic<std::uint64_t> g_cached_page_reads{0};
std::atomic<std::uint64_t> g_server_listings{0};
core::sync::RefreshOptions& options_slot() {
  static core::sync::RefreshOptions options;
  return options;
}

// Needs the application handle: callers test app_handle_is_set first, or go through database(),
// which does.
core::state::AppState& app() { return core::state::app_state(shim::app_handle()); }

// Without the core (no application handle yet) there is nothing to read.
core::CoreError no_core() { return core::CoreError::message("le cœur de l'application n'est pas prêt"); }

// The result wraps a pointer, hence the `**db` of the callers: the first star opens the result,
// the second the pointer. The result must be tested before either.
core::Result<core::state::DbCell::DbPtr> database() {
  if (!shim::app_handle_is_set()) return std::unexpected(no_core());
  return core::state::database_handle(app());
}

// "inbox", "sent", ... as the folder record names its roles.
std::string role_text(core::records::FolderRole role) { return std::string(core::records::enum_name(role)); }

}  // namespace

// Holds for loads that start afterwards; a load already running keeps the copy it took.
void set_refresh_options(core::sync::RefreshOptions options) {
  std::lock_guard lock(options_mutex);
  options_slot() = std::move(options);
}

std::uint64_t cached_page_reads() { return g_cached_page_reads.load(std::memory_order_relaxed); }
std::uint64_t server_listings() { return g_server_listings.load(std::memory_order_relaxed); }

// The strings are taken by value, as in the other tasks here: a coroutine can outlive the caller's
// arguments, and a reference would dangle after the first suspension.
Task<std::vector<core::records::MailListItem>> cached_folder_page(std::string account_id, std::string folder,
                                                                 std::uint32_t page) {
  if (!shim::app_handle_is_set()) co_return std::unexpected(no_core());
  g_cached_page_reads.fetch_add(1, std::memory_order_relaxed);
  co_return co_await commands::list_cached_emails(app(), std::move(account_id), std::move(folder), page);
}

Task<std::vector<core::records::MailListItem>> server_folder_page(std::string account_id, std::string folder,
                                                                 std::uint32_t page) {
  if (!shim::app_handle_is_set()) co_return std::unexpected(no_core());
  g_server_listings.fetch_add(1, std::memory_order_relaxed);
  core::sync::RefreshOptions options;
  {
    std::lock_guard lock(options_mutex);
    options = options_slot();
  }
  // The account and folder are passed without being moved, because the notices, the conversations
  // and the reading back below still need them.
  auto fresh = co_await core::sync::refresh_folder(app(), account_id, folder, page, std::move(options));
  if (!fresh) {
    // Refused for the server's certificate: the window hears of it as
    // from the watcher, so that the certificate can be looked at.
    if (auto refused = core::net::refused_certificate(fresh.error())) {
      // The notice is an extra: if the database or the account cannot be read it is left out, and
      // the caller still gets the refresh error below.
      if (auto db = database()) {
        if (auto account = core::storage::account_get(**db, account_id))
          core::sync::report_account_status(shim::app_handle(), *account, core::sync::AccountStatus::RefusedCertificate,
                                            fresh.error().text(), refused);
      }
    }
    co_return fresh;
  }
  // The server answered: a notice that it could not be reached goes now,
  // not at the watcher's next try.
  core::sync::report_account_answered(shim::app_handle(), account_id);
  // New messages join their conversations, then the page is read back from
  // the cache with the conversation of every row.
  if (auto db = database()) {
    // A failure here is only logged. The messages have arrived, and showing them ungrouped is
    // better than losing the page.
    if (auto assigned = core::storage::assign_conversations(**db, account_id); !assigned) {
      log::get("list")->warn("conversations : {}", assigned.error().text());
    }
  }
  auto cached = co_await commands::list_cached_emails(app(), account_id, folder, page);
  // The cache's rows are preferred for their conversations, but not at the cost of messages: if
  // the server gave 50 rows and the cache returns 48, or cannot be read, the server's 50 are used.
  if (!cached || cached->size() < fresh->size()) co_return fresh;
  co_return cached;
}

// Loads one page number from several folders together and gives one result per source, so that a
// folder that fails does not take the others with it.
boost::asio::awaitable<std::vector<core::Result<std::vector<core::records::MailListItem>>>> server_folder_pages(
    std::vector<std::pair<std::string, std::string>> sources, std::uint32_t page) {
  using Page = core::Result<std::vector<core::records::MailListItem>>;
  std::vector<std::function<boost::asio::awaitable<Page>()>> loads;
  loads.reserve(sources.size());
  for (auto& [account, folder] : sources) {
    // Each load owns its strings, moved out of `sources`. The inner call copies them into its own
    // coroutine, which then does not depend on this lambda staying alive.
    loads.push_back([account = std::move(account), folder = std::move(folder), page]() {
      return server_folder_page(account, folder, page);
    });
  }
  auto answers = co_await gather_in_order(std::move(loads));
  std::vector<Page> pages;
  pages.reserve(answers.size());
  // A load that ended without an answer becomes an error in its place, so the results still match
  // the sources one for one.
  for (auto& a : answers)
    pages.push_back(a ? std::move(*a) : Page(std::unexpected(core::CoreError::message("tâche interrompue"))));
  co_return pages;
}

// Sums up the listed rows per account and folder, as the starting point of a partial reload: the
// highest uid, the oldest row in list order and the number of rows.
ReloadPoints reload_points(const std::vector<ListEntry>& listed) {
  ReloadPoints out;
  for (const auto& e : listed) {
    // The first row of a folder starts the record with zeros and itself as the oldest; the lines
    // below then count it like any other row.
    auto [it, fresh] = out.try_emplace({e.account_id, e.item.folder}, ReloadSince{0, e.item, 0});
    auto& since = it->second;
    // The highest uid and the oldest row are sought apart, since uids need not follow the dates.
    // Rows with uid 12, 40 and 7 received at 300, 200 and 100 give seen_uid 40, uid 7 as the
    // oldest and listed 3.
    since.seen_uid = std::max(since.seen_uid, e.item.uid);
    if (listed_before(ListEntry{e.account_id, since.oldest}, e)) since.oldest = e.item;
    ++since.listed;
  }
  return out;
}

namespace {
// The cache's rows of the folder down to the oldest listed one, with room
// for `pages` pages the server added.
core::Result<ReloadedRows> cached_rows_since(core::storage::CacheDb& db, const std::string& account_id,
                                             const std::string& folder, const ReloadSince& since,
                                             std::uint32_t pages);
}  // namespace

Task<ReloadedRows> server_rows_since(std::string account_id, std::string folder, ReloadSince since) {
  if (!shim::app_handle_is_set()) co_return std::unexpected(no_core());
  core::sync::RefreshOptions options;
  {
    std::lock_guard lock(options_mutex);
    options = options_slot();
  }
  g_server_listings.fetch_add(1, std::memory_order_relaxed);
  // Asks only for what lies past the highest listed uid. The answer is a number of pages, not
  // rows: it sets how far the cache is read below.
  auto pages = co_await core::sync::refresh_folder_since(app(), account_id, folder, since.seen_uid, std::move(options));
  if (!pages) co_return std::unexpected(std::move(pages.error()));
  core::sync::report_account_answered(shim::app_handle(), account_id);
  auto db = database();
  if (!db) co_return std::unexpected(db.error());
  if (auto assigned = core::storage::assign_conversations(**db, account_id); !assigned)
    log::get("list")->warn("conversations : {}", assigned.error().text());
  co_return cached_rows_since(**db, account_id, folder, since, *pages);
}

// The same reading without the server: 0 pages were added, so the read starts from the listed
// count and two pages to spare.
Task<ReloadedRows> cached_rows_since(std::string account_id, std::string folder, ReloadSince since) {
  if (!shim::app_handle_is_set()) co_return std::unexpected(no_core());
  auto db = database();
  if (!db) co_return std::unexpected(db.error());
  co_return cached_rows_since(**db, account_id, folder, since, 0);
}

namespace {

core::Result<ReloadedRows> cached_rows_since(core::storage::CacheDb& db, const std::string& account_id,
                                             const std::string& folder, const ReloadSince& since,
                                             std::uint32_t pages) {
  // The cache's rows from the newest down, in one read, as many as the
  // listed range can hold with what the server added; read again larger
  // in the rare case that was not enough to reach the oldest listed row.
  const ListEntry oldest{account_id, since.oldest};
  // True only for rows strictly after the oldest listed one, so that row itself survives the
  // trimming below.
  const auto older_than_listed = [&](const core::records::MailListItem& item) {
    return listed_before(oldest, ListEntry{account_id, item});
  };
  // With 1 page added and 120 rows listed, the first read asks for three pages and 120 rows.
  std::uint64_t limit = std::uint64_t{pages + 2} * core::storage::kFolderPageSize + since.listed;
  while (true) {
    // The limit doubles in 64 bits and is cut to the 32 bits the query takes, so the doubling
    // cannot wrap round to a small number.
    const auto asked = static_cast<std::uint32_t>(std::min<std::uint64_t>(limit, UINT32_MAX));
    auto rows = core::storage::folder_page_list(db, account_id, folder, asked, 0);
    if (!rows) return std::unexpected(std::move(rows.error()));
    // The listed range is covered in two cases: the cache gave fewer rows than asked, so the
    // folder has no more, or the last row is already older than the oldest listed.
    const bool reached = rows->size() < asked || (!rows->empty() && older_than_listed(rows->back()));
    // At the largest limit the loop ends even if the range was not covered, and the result carries
    // `reached` as false to say so.
    if (reached || asked == UINT32_MAX) {
      // The read usually goes past the listed range. The surplus is dropped, so that a reload does
      // not lengthen the list.
      std::erase_if(*rows, older_than_listed);
      (void)core::commands::thread_sizes_for_messages(db, account_id, folder, *rows);
      return ReloadedRows{std::move(*rows), reached};
    }
    limit *= 2;
  }
}

}  // namespace

Task<std::optional<std::vector<core::records::Folder>>> account_folders(std::string account_id) {
  if (!shim::app_handle_is_set()) co_return std::unexpected(no_core());
  co_return co_await commands::list_folders(app(), std::move(account_id));
}

Task<std::vector<core::records::Folder>> server_folder_list(std::string account_id) {
  if (!shim::app_handle_is_set()) co_return std::unexpected(no_core());
  co_return co_await core::commands::mailbox::hidden_unseen_counts(shim::app_handle(), std::move(account_id));
}

// No accounts at all is not a missing kind: 0 listed gives false, 3 listed with 0 having the kind
// gives true, 3 with 1 gives false.
bool combined_kind_missing(std::size_t accounts_listed, std::size_t accounts_with_kind) {
  return accounts_listed > 0 && accounts_with_kind == 0;
}

core::Result<std::vector<HeadSource>> conversation_messages(const std::string& account_id,
                                                            const std::string& thread_id) {
  // The conversation command gives each message in one folder only; a head
  // must know every copy, so the cache's query is read directly.
  auto db = database();
  if (!db) return std::unexpected(db.error());
  auto messages = core::storage::thread_messages(**db, account_id, thread_id);
  if (!messages) return std::unexpected(messages.error());
  std::vector<HeadSource> out;
  out.reserve(messages->size());
  for (auto& m : *messages) {
    // The item is moved out of `m` here, so the folder used when there are no locations is read
    // from `h.item`.
    HeadSource h{std::move(m.item), {}};
    for (auto& l : m.locations) h.folders.push_back(std::move(l.folder));
    // Keeps `folders` from ever being empty: a message without recorded locations counts as lying
    // in its own folder.
    if (h.folders.empty()) h.folders.push_back(h.item.folder);
    out.push_back(std::move(h));
  }
  return out;
}

// Returns the cache's records unchanged, with the locations of each copy, where
// conversation_messages reduces them to folder names.
core::Result<std::vector<core::storage::ConversationMessage>> conversation_copies(const std::string& account_id,
                                                                                  const std::string& thread_id) {
  auto db = database();
  if (!db) return std::unexpected(db.error());
  return core::storage::thread_messages(**db, account_id, thread_id);
}

core::Result<std::vector<std::string>> stored_account_ids() {
  auto db = database();
  if (!db) return std::unexpected(db.error());
  auto accounts = core::storage::account_list(**db);
  if (!accounts) return std::unexpected(accounts.error());
  return helpers::account_ids(*accounts);
}

// The first selectable folder with the role wins, in the order of the list. Only the inbox has
// substitutes; an account without an archive yields none.
std::optional<std::string> find_folder_of_kind(const std::vector<core::records::Folder>& folders, std::string_view role) {
  // Any word but the five other roles names the inbox.
  static constexpr std::string_view kOtherRoles[] = {"sent", "drafts", "trash", "spam", "archive"};
  // "archive" is looked up as itself, while an unknown word such as "starred" is looked up as the
  // inbox.
  const bool inbox = std::find(std::begin(kOtherRoles), std::end(kOtherRoles), role) == std::end(kOtherRoles);
  const std::string_view wanted = inbox ? std::string_view("inbox") : role;
  for (const auto& f : folders) {
    if (f.selectable && role_text(f.role) == wanted) return f.name;
  }
  if (!inbox) return std::nullopt;
  // An account never listed still has its inbox under the standard name;
  // a list without the role offers its first selectable folder.
  if (folders.empty()) return std::string("INBOX");
  for (const auto& f : folders) {
    if (f.selectable) return f.name;
  }
  return std::nullopt;
}

// Gives an empty text for a folder without a role of its own. The role in the list comes first;
// the name is used only for a folder that is not listed, and it must match exactly: "Inbox" gives
// an empty text.
std::string folder_kind_in(const std::vector<core::records::Folder>& folders, const std::string& folder) {
  for (const auto& f : folders) {
    if (f.name != folder) continue;
    const std::string role = role_text(f.role);
    return role == "other" ? std::string() : role;
  }
  return folder == "INBOX" ? "inbox" : "";
}

std::string folder_shown_name(const std::vector<core::records::Folder>& folders, const std::string& folder) {
  for (const auto& f : folders) {
    if (f.name == folder) return common::folder_path_label(f);
  }
  // A folder missing from the list gets a temporary record with no special role, so its label is
  // made by the same function as the others.
  core::records::Folder unlisted;
  unlisted.name = folder;
  unlisted.role = core::records::FolderRole::Other;
  return common::folder_path_label(unlisted);
}

// Never fails: each step that cannot be read returns what was gathered so far. With unreadable
// preferences the account addresses are still there and the rest keeps its defaults.
ListPrefs list_preferences() {
  ListPrefs out;
  auto db = database();
  if (!db) return out;
  if (auto accounts = core::storage::account_list(**db)) {
    for (const auto& a : *accounts) out.own_addresses.push_back(a.email);
  }
  auto prefs = core::storage::load_local_prefs(**db);
  if (!prefs) return out;
  const auto& stored = *prefs;
  if (!stored || !stored->is_object()) return out;
  const auto& p = *stored;
  out.inbox_categories = inbox_categories_on(p);
  ListMutes mutes = list_mutes(p);
  out.muted_ids = std::move(mutes.ids);
  out.muted_since = std::move(mutes.since);
  if (auto l = p.find("labels"); l != p.end() && l->is_array()) {
    for (const auto& x : *l) {
      // A malformed label is skipped alone; the ones around it are kept.
      if (auto label = label_from_json(x)) out.labels.push_back(std::move(*label));
    }
  }

  return out;
}

// The categories are on unless both flags say otherwise: "inboxCategories" false counts only with
// "inboxCategoriesChosen" true. A lone false leaves them on, and a value that is not a boolean is
// taken as absent.
bool inbox_categories_on(const nlohmann::json& p) {
  if (!p.is_object()) return true;
  auto flag = [&](const char* key) -> std::optional<bool> {
    auto it = p.find(key);
    if (it == p.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
  };
  return !(flag("inboxCategoriesChosen") == std::optional<bool>(true) && flag("inboxCategories") == std::optional<bool>(false));
}

std::optional<ListLabel> label_from_json(const nlohmann::json& x) {
  if (!x.is_object()) return std::nullopt;
  // Returns a pointer into `x`, or null when the key is missing or not text; the texts are copied
  // into the label before the function ends.
  auto text = [&](const char* key) -> const std::string* {
    auto it = x.find(key);
    return it != x.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  const std::string* id = text("id");
  const std::string* name = text("name");
  // The id and the name are required, whereas a missing colour gets a default.
  if (!id || !name) return std::nullopt;
  const std::string* color = text("color");
  return ListLabel{*id, *name, color ? *color : std::string("#2563eb")};
}

// Reads two independent parts, the muted ids and the times since when they are muted; either may
// be missing or malformed without affecting the other.
ListMutes list_mutes(const nlohmann::json& p) {
  ListMutes out;
  if (!p.is_object()) return out;
  if (auto t = p.find("mutedThreads"); t != p.end() && t->is_array()) {
    for (const auto& id : *t) {
      if (!id.is_string()) continue;
      // Both parts pass their ids through the same normalisation, so an id in one can be matched
      // with the same id in the other. An id that comes out empty is dropped.
      std::string n = normalise_message_id(id.get<std::string>());
      if (!n.empty()) out.ids.insert(std::move(n));
    }
  }
  if (auto s = p.find("mutedSince"); s != p.end() && s->is_object()) {
    for (auto it = s->begin(); it != s->end(); ++it) {
      // Times must be whole numbers: 12.5 or "12" is skipped.
      if (!it->is_number_integer()) continue;
      std::string n = normalise_message_id(it.key());
      // If two keys normalise to the same id, the later one in the iteration replaces the earlier.
      if (!n.empty()) out.since[n] = it->get<std::int64_t>();
    }
  }
  return out;
}

// Collects the hits with their accounts, and the role and shown name of the folders they lie in,
// which a hit itself does not carry.
core::Result<Findings> search_messages(const std::string& query, const std::optional<std::string>& account_id) {
  auto db = database();
  if (!db) return std::unexpected(db.error());
  core::storage::SearchQuery q;
  q.query = query;
  q.account_id = account_id;
  q.limit = kSearchHitLimit;
  // The search command gives the rows without their account and how they
  // matched, which the combined search needs: the store's search is asked
  // directly, the query embedded like the stored vectors the indexer wrote.
  auto hits = core::storage::messages_search(**db, q, core::search::embed_text_hashed);
  if (!hits) return std::unexpected(hits.error());
  Findings out;
  std::map<std::string, std::optional<std::vector<core::records::Folder>>> folders;
  for (auto& h : *hits) {
    // 2 for a hit found both ways, 1 for one found by its vector alone, 0 for the rest.
    const int kind = h.matched_by == core::storage::MatchKind::Both  ? 2
                     : h.matched_by == core::storage::MatchKind::Vec ? 1
                                                                     : 0;
    // The folders are read once per account, at its first hit. A failed read leaves the empty
    // optional in the map, so it is not tried again for each further hit; those hits are returned
    // without a role or name.
    auto [it, fresh] = folders.try_emplace(h.account_id);
    if (fresh) {
      if (auto f = core::storage::folders_cache_get(**db, h.account_id); f) it->second = std::move(*f);
    }
    if (const auto& listed = it->second) {
      for (const auto& f : *listed) {
        if (f.name != h.item.folder) continue;
        std::string key = h.account_id;
        // The zero byte keeps the two parts of the key apart: without it, account "ab" with folder
        // "c" and account "a" with folder "bc" would share one key.
        key.push_back('\0');
        key.append(f.name);
        out.folder_roles[key] = role_text(f.role);
        out.folder_display_names[key] = f.displayName.empty() ? f.name : f.displayName;
      }
    }
    // Comes last in the loop, because it moves out the account and the item that the lines above
    // read.
    out.hits.push_back(FoundHit{ListEntry{std::move(h.account_id), std::move(h.item)}, kind});
  }
  return out;
}

Task<bool> start_live_task(std::string account_id, std::string folder) {
  if (!shim::app_handle_is_set()) co_return std::unexpected(no_core());
  core::sync::LiveOptions live;
  {
    // The live session takes just the target and the credentials from the shared options, both
    // under one lock so that they belong together.
    std::lock_guard lock(options_mutex);
    live.target = options_slot().target;
    live.credentials = options_slot().credentials;
  }
  co_return co_await core::sync::start_live(shim::app_handle(), std::move(account_id), std::move(folder),
                                            std::move(live));
}

boost::asio::awaitable<void> stop_live_task() { co_await core::sync::stop_live(); }

namespace {

// The common path of the marks, moves and deletions. `kind` decides which argument counts: the
// marks use `value` and pass an empty target, a move uses `target` and passes false, a deletion
// needs neither.
Task<ActionOutcome> run_action(std::string account_id, std::string folder, std::uint32_t uid, std::string kind,
                               bool value, std::string target) {
  if (!shim::app_handle_is_set()) co_return std::unexpected(no_core());
  auto action = commands::message_action(std::move(account_id), std::move(folder), uid, std::move(kind), value,
                                         std::move(target));
  co_return co_await commands::run_or_queue(shim::app_handle(), app(), std::move(action));
}

}  // namespace

Task<ActionOutcome> set_message_seen(std::string account_id, std::string folder, std::uint32_t uid, bool seen) {
  co_return co_await run_action(std::move(account_id), std::move(folder), uid, "seen", seen, {});
}

Task<ActionOutcome> set_message_flagged(std::string account_id, std::string folder, std::uint32_t uid, bool flagged) {
  co_return co_await run_action(std::move(account_id), std::move(folder), uid, "flagged", flagged, {});
}

Task<ActionOutcome> move_message(std::string account_id, std::string folder, std::uint32_t uid, std::string target) {
  co_return co_await run_action(std::move(account_id), std::move(folder), uid, "move", false, std::move(target));
}

Task<ActionOutcome> delete_message(std::string account_id, std::string folder, std::uint32_t uid) {
  co_return co_await run_action(std::move(account_id), std::move(folder), uid, "delete", false, {});
}

// Unlike the actions above this is a plain call, not a task: it has finished when it returns and
// does not go through run_or_queue.
core::Result<void> set_message_label(const ListEntry& e, const std::string& label_id, bool on) {
  if (!shim::app_handle_is_set()) return std::unexpected(no_core());
  return core::commands::smart::set_email_labels(app(), e.account_id, e.item.folder, e.item.uid, label_id, on);
}

Task<std::optional<std::string>> archive_folder_for(std::string account_id, std::string folder) {
  if (!shim::app_handle_is_set()) co_return std::unexpected(no_core());
  co_return co_await commands::archive_emails(app(), std::move(account_id), std::move(folder));
}

namespace {

// Shared by store_pane_width and stored_pane_width; a change would leave widths already stored
// under the old key unread.
constexpr std::string_view kPaneWidthSetting = "list_pane_width";

}  // namespace

std::string pane_width_text(double width) {
  // An infinite or undefined width is stored as "0", which pane_width_of reads back as the
  // narrowest pane, 280.
  if (!std::isfinite(width)) return "0";
  // The clamp comes before the cast, since converting a double outside the integer's range is
  // undefined. 312.5 is stored as "313".
  return std::to_string(static_cast<long long>(std::round(std::clamp(width, -1e9, 1e9))));
}

// The limits are applied on reading, not on storing: "9000" gives 640 and "100" gives 280.
std::optional<double> pane_width_of(std::string_view text) {
  // Any decimal number (a width written elsewhere need not be whole).
  double v = 0;
  const auto* end = text.data() + text.size();
  // from_chars ignores the locale, so the point is the decimal sign everywhere. The whole text
  // must be used up: "300.5" is taken, while "300px" and "1e3" stop early and give none. "inf"
  // does parse, hence the finite test.
  auto [p, ec] = std::from_chars(text.data(), end, v, std::chars_format::fixed);
  if (ec != std::errc() || p != end || text.empty() || !std::isfinite(v)) return std::nullopt;
  return std::clamp(v, 280.0, 640.0);
}

core::Result<void> store_pane_width(double width) {
  auto db = database();
  if (!db) return std::unexpected(db.error());
  return core::storage::kv_setting_set(**db, kPaneWidthSetting, pane_width_text(width));
}

// A failed read, a width never stored and an unreadable text all give none, so the caller needs
// only one default.
std::optional<double> stored_pane_width() {
  auto db = database();
  if (!db) return std::nullopt;
  auto text = core::storage::kv_setting_get(**db, kPaneWidthSetting);
  if (!text) return std::nullopt;
  const auto& stored = *text;
  if (!stored) return std::nullopt;
  return pane_width_of(*stored);
}

// The list's order: dated rows before undated ones, then the newest first, then the highest uid.
// Equal rows give false both ways, as sorting requires. The account is not compared, so rows of
// different accounts can tie.
bool listed_before(const ListEntry& a, const ListEntry& b) {
  if (a.item.receivedAt.has_value() != b.item.receivedAt.has_value()) return a.item.receivedAt.has_value();
  const auto ra = a.item.receivedAt.value_or(0), rb = b.item.receivedAt.value_or(0);
  if (ra != rb) return ra > rb;
  return a.item.uid > b.item.uid;
}

// Replaces the top of the list with a freshly read first page while keeping the further pages
// already loaded. Each account and folder is judged by its own rows in the page.
std::vector<ListEntry> merge_first_page(const std::vector<ListEntry>& loaded, std::vector<ListEntry> page,
                                        const std::vector<std::string>& account_order) {
  using Source = std::pair<std::string, std::string>;
  // The pointers refer to rows inside `page`, so the page may be handed on only after the loop
  // over `loaded` has used them.
  std::map<Source, std::pair<std::size_t, const ListEntry*>> oldest;  // rows of the page, and its oldest
  for (const auto& e : page) {
    auto& [count, last] = oldest[Source(e.account_id, e.item.folder)];
    ++count;
    if (!last || listed_before(*last, e)) last = &e;
  }
  std::vector<ListEntry> kept;
  for (const auto& e : loaded) {
    auto it = oldest.find(Source(e.account_id, e.item.folder));
    // A source the page does not hold stays as it was.
    if (it == oldest.end()) {
      kept.push_back(e);
      continue;
    }
    const auto& [count, last] = it->second;
    // A full page says nothing about rows older than its last, so those stay. If its oldest row is
    // dated 100, a loaded row of 90 is kept, but one of 150 that the page lacks has left the
    // folder and goes. A page that is not full holds the whole folder, so none of its loaded rows
    // is kept besides.
    if (count >= core::storage::kFolderPageSize && listed_before(*last, e)) kept.push_back(e);
  }
  std::vector<std::vector<ListEntry>> parts;
  parts.push_back(std::move(page));
  parts.push_back(std::move(kept));
  return merge_account_pages(std::move(parts), account_order);
}

// Replaces the loaded rows of one folder with those read again and leaves the other folders alone.
// `reread` must run from newest to oldest, since its last row is taken as the limit of what was
// looked at. With `covers_listed` false and nothing read, all the loaded rows stay.
std::vector<ListEntry> merge_reread(const std::vector<ListEntry>& loaded, const std::string& account_id,
                                    const std::string& folder, std::vector<ListEntry> reread, bool covers_listed,
                                    const std::vector<std::string>& account_order) {
  std::vector<ListEntry> kept;
  for (const auto& e : loaded) {
    const bool of_folder = e.account_id == account_id && e.item.folder == folder;
    // Listed rows older than what was read again were not looked at.
    if (!of_folder || (!covers_listed && (reread.empty() || listed_before(reread.back(), e)))) kept.push_back(e);
  }
  std::vector<std::vector<ListEntry>> parts;
  parts.push_back(std::move(reread));
  parts.push_back(std::move(kept));
  return merge_account_pages(std::move(parts), account_order);
}

core::Result<PendingByKey> pending_row_keys() {
  auto db = database();
  if (!db) return std::unexpected(db.error());
  auto actions = core::storage::pending_actions_list(**db);
  if (!actions) return std::unexpected(actions.error());
  PendingByKey out;
  for (const auto& a : *actions) {
    // The entry is made for any kind of action, so a waiting move or deletion also leaves its key
    // in the map, with neither mark set.
    auto& marks = out[helpers::message_row_key(a.account_id, a.folder, a.uid)];
    // Several actions on one message end in one entry, where the last one in the list decides:
    // seen true, then false, leaves false.
    if (a.kind == "seen") marks.seen = a.value;
    if (a.kind == "flagged") marks.flagged = a.value;
  }
  return out;
}

std::vector<ListEntry> merge_account_pages(std::vector<std::vector<ListEntry>> pages,
                                           const std::vector<std::string>& account_order) {
  std::vector<ListEntry> all;
  for (auto& p : pages) {
    for (auto& e : p) all.push_back(std::move(e));
  }
  // The keys are views of the strings in `account_order`, which outlives the map. emplace keeps
  // the first rank of an account that is named twice.
  std::unordered_map<std::string_view, std::size_t> rank;
  for (std::size_t i = 0; i < account_order.size(); ++i) rank.emplace(account_order[i], i);
  const auto rank_of = [&](const ListEntry& e) {
    const auto it = rank.find(e.account_id);
    // An account missing from the order ranks after all those in it.
    return it == rank.end() ? account_order.size() : it->second;
  };
  std::stable_sort(all.begin(), all.end(), [&](const ListEntry& a, const ListEntry& b) {
    // Rank counts only between different accounts at the same time. With A before B and both at
    // 500, A's uid 3 precedes B's uid 9, because uids of different accounts cannot be compared;
    // within A, uid 9 precedes uid 3.
    if (a.item.receivedAt != b.item.receivedAt || a.account_id == b.account_id) return listed_before(a, b);
    const auto ra = rank_of(a), rb = rank_of(b);
    if (ra != rb) return ra < rb;
    return listed_before(a, b);
  });
  // Runs after the sort, so what remains of repeated rows already stands in its sorted place. The
  // key joins account, folder and uid: the same uid in two folders is two rows.
  std::unordered_set<std::string> seen;
  helpers::dedup_by_row_key(all, seen, [](const ListEntry& e) {
    return helpers::message_row_key(e.account_id, e.item.folder, e.item.uid);
  });
  return all;
}

}  // namespace kelv::app::list
