#include "core/sync/folder_refresh.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/log_targets.h"
#include "core/collections/watcher_lists.h"
#include "core/commands/mailbox/folder_rows.h"
#include "core/commands/shared/mail_routines.h"
#include "core/mail/imap/credentials.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/fetches.h"
#include "core/mail/imap/parser.h"
#include "core/mail/imap/selected_folder.h"
#include "core/mail/imap/summary.h"
#include "core/commands/pop3/sync.h"
#include "core/net/mail_error.h"
#include "core/state/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/folder_pages.h"
#include "core/storage/cache/row_marks.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/storage/cache/messages_batch.h"
#include "core/storage/cache/effective_category.h"
#include "core/storage/db/settings.h"
#include "core/sync/body_store.h"
#include "core/sync/folder_state.h"
#include "core/sync/memory_trim.h"
#include "shim/runtime.h"
#include "shim/log.h"

namespace kelv::core::sync {

#define KELV_PAGE_HEADERS                                                                                           \
  "BODY.PEEK[HEADER.FIELDS (CONTENT-TYPE CONTENT-DISPOSITION REFERENCES LIST-UNSUBSCRIBE LIST-ID PRECEDENCE "    \
  "AUTO-SUBMITTED X-MAILER X-CAMPAIGN X-CAMPAIGNID X-MC-USER X-MAILCHIMP-CAMPAIGN X-SG-EID X-MAILGUN-TAG "         \
  "X-MAILIN-CAMPAIGN X-KLAVIYO X-HS-CAMPAIGN X-MARKETING X-AUTOREPLY X-AUTORESPOND IMPORTANCE PRIORITY X-PRIORITY " \
  "EXPIRES)])"
const std::string_view kPageItemsWithPreview =
    "(UID FLAGS ENVELOPE RFC822.SIZE BODYSTRUCTURE BODY.PEEK[1]<0.1024> " KELV_PAGE_HEADERS;
const std::string_view kPageItemsWithoutPreview = "(UID FLAGS ENVELOPE RFC822.SIZE BODYSTRUCTURE " KELV_PAGE_HEADERS;
const std::string_view kPageItemsMinimal = "(UID FLAGS ENVELOPE RFC822.SIZE)";
#undef KELV_PAGE_HEADERS

std::vector<storage::GmailIds> stored_gmail_ids(const std::vector<mail::imap::GmailIds>& ids) {
  std::vector<storage::GmailIds> out;
  out.reserve(ids.size());
  for (const auto& g : ids) out.push_back({g.uid, g.gmMsgId, g.gmThrId});
  return out;
}

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using mail::imap::FetchItem;
using Items = std::vector<FetchItem>;

constexpr auto kSelect = 30s;
constexpr auto kLogout = 5s;

struct Fetcher {
  mail::imap::LazyFolderSession& lazy;
  const std::string& folder;
  ListedPage& out;
  bool reconnected = false;
  std::shared_ptr<spdlog::logger> log = log::get(log_targets::kImap);

  asio::awaitable<Result<Items>> fetch(std::string set, std::string_view items) {
    const bool had = lazy.session.has_value();
    auto r = co_await mail::imap::fetch_by_sequence(lazy, std::move(set), std::string(items));
    if (!had) reconnected = true;
    co_return r;
  }

  // Sequence number n unreadable twice: its UID alone, so that the clean-up
  // knows not to delete its cached copy.
  asio::awaitable<void> name_unreadable(std::uint32_t n) {
    auto r = co_await fetch(std::to_string(n), "(UID)");
    if (r && r->size() == 1 && r->front().uid) out.unreadable_uids.insert(*r->front().uid);
    else out.unknown_unreadable = true;
  }

  asio::awaitable<Result<Items>> fetch_page_items(PageRange range) {
    const std::string set = std::to_string(range.start) + ":" + std::to_string(range.end);
    auto first = co_await fetch(set, kPageItemsWithPreview);
    if (first || !net::is_unreadable(first.error())) co_return first;
    log->warn("aperçus illisibles pour {}, nouvel essai sans extrait", folder);
    auto second = co_await fetch(set, kPageItemsWithoutPreview);
    if (second || !net::is_unreadable(second.error())) co_return second;
    log->warn("aperçus de {} encore illisibles : message par message", folder);
    Items all;
    for (std::uint32_t n = range.start; n <= range.end; ++n) {
      auto one = co_await fetch(std::to_string(n), kPageItemsWithPreview);
      if (!one && net::is_unreadable(one.error())) one = co_await fetch(std::to_string(n), kPageItemsMinimal);
      if (!one && net::is_unreadable(one.error())) {
        log->warn("message n°{} de {} illisible : ignoré", n, folder);
        co_await name_unreadable(n);
        continue;
      }
      if (!one) co_return fail(std::move(one.error()));
      for (auto& it : *one) all.push_back(std::move(it));
    }
    co_return all;
  }
};

void sort_newest_first(std::vector<records::MailListItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const records::MailListItem& a, const records::MailListItem& b) {
    if (a.receivedAt && b.receivedAt) return *a.receivedAt > *b.receivedAt;
    return a.receivedAt.has_value() && !b.receivedAt.has_value();
  });
}

void log_unassigned(const CoreError& e) {
  log::get(log_targets::kEmailCommands)->warn("fils de discussion non recalculés : {}", e.text());
}
void log_gmail_unstored(const CoreError& e) {
  log::get(log_targets::kEmailCommands)->warn("identifiants Gmail non mémorisés : {}", e.text());
}

// Each summary on its own, so that one row the cache refuses leaves the
// others stored; then the Gmail ids and the conversations, each in its own
// transaction.
void store_page_row_by_row(storage::CacheDb& db, const std::string& account_id, const std::string& folder,
                           const std::vector<records::MailListItem>& items,
                           const std::vector<storage::GmailIds>& gmail) {
  for (const auto& it : items) (void)storage::envelopes_upsert(db, account_id, folder, it);
  if (!gmail.empty())
    if (auto r = storage::gmail_ids_store(db, account_id, folder, gmail); !r) log_gmail_unstored(r.error());
  if (auto r = storage::assign_conversations(db, account_id); !r) log_unassigned(r.error());
}

// The page's summaries, the folder's Gmail ids and the account's
// conversations in one transaction (envelopes_upsert_page); when it fails
// as a whole, row by row. Long database work: it runs on the blocking pool
// while the task waits, on copies of the rows, which the job may outlive.
asio::awaitable<void> store_page(std::shared_ptr<storage::CacheDb> db, const std::string& account_id,
                                 const std::string& folder, const ListedPage& listed) {
  auto gmail = stored_gmail_ids(listed.gmail);
  auto job = shim::spawn_blocking([db, account_id, folder, items = listed.items, gmail = std::move(gmail)]() {
    auto written = storage::envelopes_upsert_page(*db, account_id, folder, items, gmail);
    if (!written) {
      store_page_row_by_row(*db, account_id, folder, items, gmail);
      return;
    }
    if (!written->gmail) log_gmail_unstored(written->gmail.error());
    if (!written->assigned) log_unassigned(written->assigned.error());
  });
  if (auto done = co_await job.join(); !done)
    log::get(log_targets::kEmailCommands)->warn("fils de discussion non recalculés : {}", done.error().text());
}

// Rows stored under another UIDVALIDITY name other messages: they go
// before a page's rows are written or read back. A failed check is logged.
void drop_rows_of_another_validity(storage::CacheDb& db, const std::string& account_id, const std::string& folder,
                                   std::optional<std::uint32_t> uidvalidity) {
  if (auto v = folder_validity_check(db, account_id, folder, uidvalidity, false); !v)
    log::get(log_targets::kEmailCommands)->warn("UIDVALIDITY de {} non vérifiée : {}", folder, v.error().text());
}

// What the cache knows of the page's stored rows, on the rows.
void decorate(storage::CacheDb& db, const std::string& account_id, const std::string& folder,
              std::vector<records::MailListItem>& items) {
  // Before the cached kinds: a row the cache already knows keeps its own.
  storage::delivery_notice_check(db, account_id, items);
  const std::vector<std::uint32_t> uids = collections::summary_uids(items);
  if (auto kinds = storage::cached_uids_with_kind(db, account_id, folder, uids))
    for (auto& it : items)
      if (auto k = kinds->find(it.uid); k != kinds->end()) it.kind = k->second;
  if (auto categories = storage::message_categories_for_uids(db, account_id, folder, uids))
    for (auto& it : items)
      if (auto c = categories->find(it.uid); c != categories->end()) it.category = c->second;
  if (auto labels = storage::message_labels(db, account_id, folder, uids))
    for (auto& it : items) {
      auto l = labels->find(it.uid);
      it.labels = l != labels->end() ? l->second : std::vector<std::string>{};
    }
  (void)commands::thread_sizes_for_messages(db, account_id, folder, items);
}

asio::awaitable<void> store_and_decorate(std::shared_ptr<storage::CacheDb> db, const std::string& account_id,
                                         const std::string& folder, ListedPage& listed) {
  message_ids_as_stored(listed.items);
  co_await store_page(db, account_id, folder, listed);
  decorate(*db, account_id, folder, listed.items);
}

// The UIDs of the page whose body is not cached, in page order.
std::vector<std::uint32_t> uids_without_body(storage::CacheDb& db, const std::string& account_id,
                                             const std::string& folder,
                                             const std::vector<records::MailListItem>& items) {
  auto cached = storage::cached_body_uids(db, account_id, folder, collections::summary_uids(items));
  return collections::uids_not_in_set(items, cached ? *cached : collections::UidSet{});
}

}  // namespace

// Page 0: cached messages the server no longer has. A listing of the whole
// folder (it reaches the first message) on one session with a known
// UIDVALIDITY is compared with the whole cached folder; anything else only
// from its smallest UID upwards. Messages the server could not describe
// stay; when one of them could not even be named nothing is deleted.
void clean_up_page_zero(storage::CacheDb& db, const std::string& account_id, const std::string& folder,
                        const ListedPage& listed) {
  auto log = log::get(log_targets::kEmailCommands);
  if (listed.unknown_unreadable) {
    log->warn("nettoyage du cache de {} remis : un message illisible n'a pas pu être identifié", folder);
    return;
  }
  std::vector<std::uint32_t> server_uids = collections::summary_uids(listed.items);
  server_uids.insert(server_uids.end(), listed.unreadable_uids.begin(), listed.unreadable_uids.end());
  std::optional<storage::CompleteListing> proof;
  const auto key = folder_uidvalidity_key(account_id, folder);
  if (listed.reaches_start && listed.uidvalidity) {
    std::uint32_t cached = 0;
    if (auto stored = storage::kv_setting_get(db, key); stored && *stored) {
      try {
        cached = static_cast<std::uint32_t>(std::stoul(**stored));
      } catch (...) {
        cached = 0;
      }
    }
    proof = storage::CompleteListing{cached, *listed.uidvalidity, *listed.uidvalidity, listed.exists};
  }
  auto missing = storage::cached_uids_missing(db, account_id, folder, server_uids, proof);
  if (!missing) {
    log->warn("nettoyage du cache impossible pour {} : {}", folder, missing.error().text());
    return;
  }
  for (auto uid : *missing) (void)storage::messages_delete(db, account_id, folder, uid);
  if (listed.uidvalidity && *listed.uidvalidity != 0)
    (void)storage::kv_setting_set(db, key, std::to_string(*listed.uidvalidity));
}

std::string folder_uidvalidity_key(std::string_view account_id, std::string_view folder) {
  return commands::mailbox::folder_uidvalidity_key(account_id, folder);
}

std::optional<PageRange> page_range(std::uint32_t exists, std::uint32_t page) {
  const std::uint64_t skipped = std::uint64_t{kRefreshPageSize} * page;
  if (exists == 0 || exists <= skipped) return std::nullopt;
  const auto end = static_cast<std::uint32_t>(exists - skipped);
  const std::uint64_t before = skipped + kRefreshPageSize;
  const std::uint32_t start = exists > before ? static_cast<std::uint32_t>(exists - before) + 1 : 1;
  return PageRange{start, end};
}

// The page listed on a session of its own: signed in, the folder selected,
// the page fetched, then a LOGOUT (its answer changes nothing). After a
// failure the session is dropped without one.
asio::awaitable<Result<ListedPage>> imap_list_page(mail::imap::ImapTarget target,
                                                   mail::imap::SessionCredential credential, std::string folder,
                                                   std::uint32_t page) {
  auto session = co_await mail::imap::connect_imap(target, credential);
  if (!session) co_return fail(std::move(session.error()));
  auto info = co_await session->select(folder, kSelect);
  if (!info) co_return fail(mail::imap::imap_error_text(info.error(), state::ui_lang()));
  const mail::imap::SelectedFolder selected = mail::imap::selected_folder(folder, *info, *session);
  ListedPage out;
  out.exists = selected.exists;
  out.uidvalidity = selected.uid_validity;
  auto range = page_range(selected.exists, page);
  if (!range) {
    (void)co_await session->logout(kLogout);
    co_return out;
  }
  mail::imap::LazyFolderSession lazy{target, credential, folder, std::move(*session)};
  Fetcher fetcher{lazy, folder, out};
  auto answers = co_await fetcher.fetch_page_items(*range);
  if (!answers) co_return fail(std::move(answers.error()));
  if (fetcher.reconnected) out.uidvalidity.reset();
  for (const auto& a : *answers) out.items.push_back(mail::imap::list_row_from_fetch(folder, a));
  sort_newest_first(out.items);
  out.reaches_start = range->start < 2;
  if (lazy.session) {
    const std::vector<std::uint32_t> uids = collections::summary_uids(out.items);
    auto ids = co_await mail::imap::fetch_gmail_ids(*lazy.session, uids);
    if (ids) out.gmail = std::move(*ids);
    else log::get(log_targets::kImap)->warn("identifiants Gmail non relevés : {}", ids.error().text());
    (void)co_await lazy.session->logout(kLogout);
  } else {
    out.uidvalidity.reset();
  }
  co_return out;
}

namespace {

// The summaries a read-ahead brought in, by sequence number, with the
// folder as the server showed it just before they were fetched.
struct Stretch {
  std::string account_id, folder, key;
  shim::JoinHandle<void> reading;  // the read-ahead, until a listing waits for it
  bool ready = false;              // read and stored in full
  bool dropped = false;            // forgotten: a read still running takes its rows out again
  // Its FETCH is answered in full (the rows may still be being stored): the
  // stretch below may be asked for. Or the read gave up.
  bool fetched = false;
  bool gave_up = false;
  std::uint32_t lowest_uid = 0;  // once fetched
  // Sequence numbers first..last of `exists` messages, from the start.
  std::uint32_t first = 0, last = 0;
  std::uint32_t exists = 0;
  std::optional<std::uint32_t> uidvalidity;
  std::uint64_t modseq = 0;
  std::vector<records::MailListItem> items;  // items[n - first]: sequence number n
  std::vector<mail::imap::GmailIds> gmail;
  // By sequence number: a row the stretch wrote where the cache had none,
  // and a row a page has been answered with.
  std::vector<bool> added, answered;
  // Its store ended (written or not): the next stretch's store waits for
  // it, so that the two are written, and their conversations worked out,
  // in turn.
  std::shared_future<void> stored;

  bool covers(std::uint32_t page) const {
    auto r = page_range(exists, page);
    return r && r->start >= first && r->end <= last;
  }
};

// A folder's stretches, from its newest messages down: each one's `first`
// follows the `last` of the one after it in the list. While fewer than
// kStretchesAhead stretches follow the one the list's pages are in, the
// last one has the stretch below it read as soon as its own FETCH is in, so
// that the server sends the next stretch while this one is stored and its
// pages are answered; the next page asked for starts a read the limit held
// back, without waiting for the stores.
struct FolderStretches {
  std::vector<std::shared_ptr<Stretch>> chain;
  std::optional<std::uint32_t> asked;  // the last page asked for
};

// Folders with stretches kept at once: each holds up to kStretchesAhead + 1
// stretches of kReadAheadRows summaries in memory.
constexpr std::size_t kStretchesKept = 4;

struct Stretches {
  std::mutex mutex;
  std::map<std::string, FolderStretches> by_folder;
  std::set<std::string> without_condstore;  // servers that cannot vouch for a stretch
};
Stretches& stretches() {
  static Stretches s;
  return s;
}

std::string server_key(const mail::imap::ImapTarget& t) { return t.user + "\n" + t.host + "\n" + std::to_string(t.port); }
std::string stretch_key(const mail::imap::ImapTarget& t, const std::string& account_id, const std::string& folder) {
  return server_key(t) + "\n" + account_id + "\n" + folder;
}

void delete_unvouched(storage::CacheDb& db, const std::string& account_id, const std::string& folder,
                      const std::vector<std::uint32_t>& uids) {
  // In one transaction: a stretch's rows go together or stay together.
  if (uids.empty()) return;
  if (auto d = storage::messages_delete_uids(db, account_id, folder, uids); !d)
    log::get(log_targets::kEmailCommands)
        ->warn("résumés lus d'avance de {} non retirés : {}", folder, d.error().text());
}

// Drops a stretch (from its folder's list, if still there) and, from the
// cache, the rows it added that no page was answered with: the server may
// have changed them since, and until their page is listed the cache holds
// what it held before the read-ahead. A stretch still being read takes its
// rows out itself once stored.
void forget_stretch(storage::CacheDb& db, const std::shared_ptr<Stretch>& stretch) {
  std::vector<std::uint32_t> unseen;
  {
    auto& s = stretches();
    std::lock_guard lock(s.mutex);
    if (auto it = s.by_folder.find(stretch->key); it != s.by_folder.end()) {
      std::erase(it->second.chain, stretch);
      if (it->second.chain.empty()) s.by_folder.erase(it);
    }
    stretch->dropped = true;
    if (!stretch->ready) return;
    for (std::size_t i = 0; i < stretch->items.size(); ++i)
      if (stretch->added[i] && !stretch->answered[i]) unseen.push_back(stretch->items[i].uid);
    // Once only, whoever drops it first.
    stretch->ready = false;
  }
  delete_unvouched(db, stretch->account_id, stretch->folder, unseen);
}

void close_watch(const std::string& key);

// Every stretch of the folder.
void forget_folder(storage::CacheDb& db, const std::string& key) {
  std::vector<std::shared_ptr<Stretch>> all;
  {
    auto& s = stretches();
    std::lock_guard lock(s.mutex);
    if (auto it = s.by_folder.find(key); it != s.by_folder.end()) all = it->second.chain;
  }
  for (const auto& st : all) forget_stretch(db, st);
  close_watch(key);
}

// A page listed from the server stored its rows as the server has them
// now: those of them a stretch holds count as answered, and stay when the
// stretch goes.
void note_listed(const mail::imap::ImapTarget& target, const std::string& account_id, const std::string& folder,
                 const std::vector<records::MailListItem>& items) {
  auto& s = stretches();
  std::lock_guard lock(s.mutex);
  auto it = s.by_folder.find(stretch_key(target, account_id, folder));
  if (it == s.by_folder.end()) return;
  std::set<std::uint32_t> uids;
  for (const auto& i : items) uids.insert(i.uid);
  for (const auto& stp : it->second.chain) {
    auto& st = *stp;
    if (!st.ready) continue;
    for (std::size_t i = 0; i < st.items.size(); ++i)
      if (uids.contains(st.items[i].uid)) st.answered[i] = true;
  }
}

constexpr auto kStatusCheck = 10s;

struct FolderShown {
  std::uint32_t exists = 0;
  std::optional<std::uint32_t> uidvalidity;
  std::uint64_t modseq = 0;
};

// The folder that `client` has selected as its STATUS shows it, where the
// server can vouch for every change by its mod-sequence; none without
// CONDSTORE, for a folder without mod-sequences, or when the server
// reports a change of the folder (or its answers were lost) meanwhile.
// With `sync_numbers`, a NOOP after the STATUS has the server tell the
// session of every change until then: when it tells of none, the session
// numbers the messages as they were when the STATUS answered.
asio::awaitable<std::optional<FolderShown>> folder_shown(mail::imap::ImapClient& client,
                                                         mail::imap::SelectedFolder& selected, bool sync_numbers,
                                                         bool& no_condstore) {
  if (client.capabilities().empty()) (void)co_await client.capability(kStatusCheck);
  if (!client.has_capability("CONDSTORE")) {
    no_condstore = !client.broken() && !client.capabilities().empty();
    co_return std::nullopt;
  }
  auto status = co_await client.status(selected.name, "(UIDVALIDITY MESSAGES HIGHESTMODSEQ)", kStatusCheck);
  if (!status || client.broken()) co_return std::nullopt;
  if (sync_numbers) {
    auto noop = co_await client.execute("NOOP", kStatusCheck);
    if (!noop || noop->status.status != mail::imap::Status::Ok || client.broken()) co_return std::nullopt;
  }
  const auto& answers = client.unsolicited();
  const bool changed = std::any_of(answers.begin(), answers.end(), mail::imap::changes_mailbox);
  if (changed || !mail::imap::follow_selected(selected, answers, client.dropped_unsolicited())) co_return std::nullopt;
  client.unsolicited().clear();
  FolderShown out;
  std::optional<std::uint64_t> messages, validity, modseq;
  for (const auto& [item, value] : status->items) {
    if (item == "MESSAGES") messages = value;
    else if (item == "UIDVALIDITY") validity = value;
    else if (item == "HIGHESTMODSEQ") modseq = value;
  }
  if (!messages || !validity || !modseq || *modseq == 0 || *messages > 0xffffffffull || *validity > 0xffffffffull)
    co_return std::nullopt;
  out.exists = static_cast<std::uint32_t>(*messages);
  out.uidvalidity = static_cast<std::uint32_t>(*validity);
  out.modseq = *modseq;
  if (out.exists != selected.exists || out.uidvalidity != selected.uid_validity) co_return std::nullopt;
  co_return out;
}

// A session of its own with the folder selected; none when it cannot be
// had.
struct FolderSession {
  mail::imap::ImapClient client;
  mail::imap::SelectedFolder selected;
};
asio::awaitable<std::optional<FolderSession>> session_on_folder(const mail::imap::ImapTarget& target,
                                                                const mail::imap::SessionCredential& credential,
                                                                const std::string& folder) {
  auto session = co_await mail::imap::connect_imap(target, credential);
  if (!session) co_return std::nullopt;
  auto info = co_await session->select(folder, kSelect);
  if (!info) co_return std::nullopt;
  auto selected = mail::imap::selected_folder(folder, *info, *session);
  co_return FolderSession{std::move(*session), std::move(selected)};
}

// The folder's read-ahead keeps a session of its own with the folder
// selected while the list scrolls through its stretches: each page that a
// stretch answers is vouched for on it (STATUS, then a NOOP that has the
// server tell of any change) instead of on a new sign-in every page. One
// folder at a time keeps it; it logs out when its stretches go, when another
// folder's pages are checked, or after kWatchIdle without a check. A check
// that finds it taken by another check signs in on its own.
constexpr auto kWatchIdle = 10s;

struct FolderWatch {
  std::string key;
  std::unique_ptr<FolderSession> session;  // none while a check has it
  // When the kept session logs out unless a check takes it first; every
  // hand-back moves it on. One timer serves it, started when none runs.
  std::chrono::steady_clock::time_point idle_at;
  bool timer_running = false;
};
// Never destroyed: a session kept at exit is dropped with the process, not
// closed after the runtime that serves its socket.
FolderWatch& folder_watch() {
  static auto* w = new FolderWatch;
  return *w;
}

// The kept session of the folder, taken out for one check; none when the
// folder keeps none or a check has it. Under the read-aheads' lock.
std::unique_ptr<FolderSession> take_watch(const std::string& key) {
  auto& w = folder_watch();
  if (w.key != key || !w.session) return nullptr;
  return std::move(w.session);
}

asio::awaitable<void> close_session(std::unique_ptr<FolderSession> session) {
  if (session && !session->client.broken()) (void)co_await session->client.logout(kLogout);
}

// The same on a task of its own, for callers that cannot wait for it.
void close_session_later(std::unique_ptr<FolderSession> session) {
  if (session) shim::spawn_detached([session = std::move(session)]() mutable { return close_session(std::move(session)); });
}

// Logs out the kept session of `key`, if it keeps one. Under no lock.
void close_watch(const std::string& key) {
  std::unique_ptr<FolderSession> session;
  {
    auto& s = stretches();
    std::lock_guard lock(s.mutex);
    auto& w = folder_watch();
    if (w.key != key) return;
    session = std::move(w.session);
    w.key.clear();
  }
  close_session_later(std::move(session));
}

// The kept session's idle timer: it sleeps until the deadline, sleeps again
// while hand-backs have moved it on, and then logs the session out. It ends
// when the folder keeps no session (closed, or taken by a check, whose
// hand-back starts it again).
asio::awaitable<void> watch_idle_timer() {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    std::unique_ptr<FolderSession> idle;
    {
      auto& s = stretches();
      std::lock_guard lock(s.mutex);
      auto& w = folder_watch();
      if (w.key.empty() || !w.session) {
        w.timer_running = false;
        co_return;
      }
      if (std::chrono::steady_clock::now() < w.idle_at) {
        timer.expires_at(w.idle_at);
      } else {
        idle = std::move(w.session);
        w.key.clear();
        w.timer_running = false;
      }
    }
    if (idle) {
      co_await close_session(std::move(idle));
      co_return;
    }
    (void)co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

// A checked session handed back to be kept for the folder's next page; the
// session kept for another folder logs out, and this one does after
// kWatchIdle unless a check takes it first.
void keep_watch(const std::string& key, std::unique_ptr<FolderSession> session) {
  std::unique_ptr<FolderSession> other;
  bool start_timer = false;
  {
    auto& s = stretches();
    std::lock_guard lock(s.mutex);
    auto& w = folder_watch();
    if (!s.by_folder.contains(key) || (w.key == key && w.session)) {
      // Its stretches went meanwhile, or a check beside it kept one first.
      other = std::move(session);
    } else {
      if (w.key != key) other = std::move(w.session);
      w.session = std::move(session);
      w.key = key;
      w.idle_at = std::chrono::steady_clock::now() + kWatchIdle;
      start_timer = !std::exchange(w.timer_running, true);
    }
  }
  close_session_later(std::move(other));
  if (start_timer) shim::spawn_detached([]() { return watch_idle_timer(); });
}

constexpr std::uint32_t kAlmostNone = kReadAheadRows / 20;

void start_stretch(std::shared_ptr<storage::CacheDb> db, const std::string& account_id,
                   const mail::imap::ImapTarget& target, const mail::imap::SessionCredential& credential,
                   const std::string& folder, std::uint32_t last, std::uint32_t exists,
                   const std::shared_ptr<Stretch>& after);

// How many stretches a folder reads beyond the one its last page asked for
// lies in (or beyond that page, before it reaches the first stretch). The
// stores of the stretches follow each other and are what a scroll through
// a folder the cache lacks waits for: with four read ahead, the next store
// always has its rows, even while one FETCH is slower than a store.
constexpr std::size_t kStretchesAhead = 4;

// Whether the folder's last stretch, `st`, has the one below it read now:
// fewer than kStretchesAhead stretches follow the one its last page asked
// for lies in, and the folder goes on below it. The cache held (almost)
// none of the folder below the page the first stretch was read after, and
// the stretches since are what it has of it. Under the lock.
bool reads_on(const Stretch& st) {
  if (st.first < 2 || st.dropped) return false;
  auto& s = stretches();
  auto it = s.by_folder.find(st.key);
  if (it == s.by_folder.end() || it->second.chain.empty() || it->second.chain.back().get() != &st) return false;
  const auto& chain = it->second.chain;
  // Before any page is asked for from the stretches, the page they were
  // read after counts: it lies above the first.
  std::size_t at = 0;
  bool above = !it->second.asked;
  if (it->second.asked) {
    const auto asked = page_range(st.exists, *it->second.asked);
    if (!asked) return false;
    above = asked->start > chain.front()->last;
    if (!above) {
      while (at < chain.size() && !chain[at]->covers(*it->second.asked)) ++at;
      if (at == chain.size()) return false;
    }
  }
  const std::size_t following = above ? chain.size() : chain.size() - 1 - at;
  return following < kStretchesAhead;
}

// Sequence numbers `first`..`last` of the folder read and stored as one
// stretch, on a session that has the folder selected; `exists` the count
// the page before saw, with which the stretch was planned. Anything
// unexpected (another count, a change reported, a failure, a message that
// cannot be read) leaves `out` not ready: the pages are then listed as
// usual. `before` is the store of the stretch above, which this one's waits
// for.
asio::awaitable<void> read_stretch(std::shared_ptr<storage::CacheDb> db, std::string account_id,
                                   mail::imap::ImapTarget target, mail::imap::SessionCredential credential,
                                   std::string folder, std::shared_ptr<Stretch> out,
                                   std::shared_future<void> before_stored, std::shared_ptr<std::promise<void>> stored,
                                   std::shared_ptr<PageListing> /*held while it reads*/) {
  auto log = log::get(log_targets::kImap);
  // Whatever happens, the next stretch's store need not wait for this one.
  struct Done {
    std::shared_ptr<std::promise<void>> p;
    bool set = false;
    void operator()() {
      if (!set) p->set_value();
      set = true;
    }
    ~Done() { (*this)(); }
  } store_done{stored};
  // It may be started under the read-aheads' lock: nothing runs before it
  // is let go.
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  const auto give_up = [&](std::string_view why) {
    {
      auto& s = stretches();
      std::lock_guard lock(s.mutex);
      out->gave_up = true;
    }
    log->info("lecture anticipée de {} abandonnée : {}", folder, why);
  };
  const std::uint32_t first = out->first, last = out->last, exists = out->exists;
  // The read's own session; it logs out whatever the read found, unless a
  // command failed (then it is dropped).
  auto taken = co_await session_on_folder(target, credential, folder);
  if (!taken) co_return give_up("pas de session");
  if (taken->selected.exists != exists) {
    (void)co_await taken->client.logout(kLogout);
    co_return give_up("dossier changé");
  }
  auto selected = taken->selected;
  bool no_condstore = false;
  auto shown = co_await folder_shown(taken->client, selected, true, no_condstore);
  if (no_condstore) {
    auto& s = stretches();
    std::lock_guard lock(s.mutex);
    s.without_condstore.insert(server_key(target));
  }
  if (!shown || shown->exists != exists) {
    if (!taken->client.broken()) (void)co_await taken->client.logout(kLogout);
    co_return give_up("état du dossier non garanti");
  }
  mail::imap::LazyFolderSession lazy{target, credential, folder, std::move(taken->client)};
  auto answers = co_await mail::imap::fetch_by_sequence(lazy, std::to_string(first) + ":" + std::to_string(last),
                                                        std::string(kPageItemsWithPreview));
  if (!answers || !lazy.session) {
    co_return give_up(answers ? "session perdue" : answers.error().text());
  }
  auto& client = *lazy.session;
  const auto& told = client.unsolicited();
  if (std::any_of(told.begin(), told.end(), mail::imap::changes_mailbox) ||
      client.dropped_unsolicited() != selected.dropped) {
    (void)co_await client.logout(kLogout);
    co_return give_up("dossier changé pendant la lecture");
  }
  const std::size_t count = std::size_t{last} - first + 1;
  std::vector<const mail::imap::FetchItem*> by_number(count, nullptr);
  for (const auto& a : *answers)
    if (a.seq >= first && a.seq <= last && a.uid) by_number[a.seq - first] = &a;
  if (std::find(by_number.begin(), by_number.end(), nullptr) != by_number.end()) {
    (void)co_await client.logout(kLogout);
    co_return give_up("résumés incomplets");
  }
  std::vector<std::uint32_t> uids;
  uids.reserve(count);
  for (const auto* a : by_number) uids.push_back(*a->uid);
  auto ids = co_await mail::imap::fetch_gmail_ids(client, uids);
  if (!ids) co_return give_up(ids.error().text());
  (void)co_await client.logout(kLogout);
  // The stretch below asked for now, while this one's rows are made and
  // stored: the server sends it meanwhile.
  {
    bool on = false;
    {
      auto& s = stretches();
      std::lock_guard lock(s.mutex);
      out->fetched = true;
      out->lowest_uid = uids.front();
      on = reads_on(*out);
    }
    if (on) start_stretch(db, account_id, target, credential, folder, first - 1, exists, out);
  }
  // The answers move with their addresses: `by_number` still points into them.
  auto fetched = std::make_shared<std::vector<mail::imap::FetchItem>>(std::move(*answers));
  auto rows = std::make_shared<std::vector<records::MailListItem>>();
  std::vector<storage::GmailIds> gmail = stored_gmail_ids(*ids);
  // The rows made from the answers, then which of them the stretch adds and
  // the store, on the blocking pool: the rows while the stretch above is
  // still stored, the store after it. The task's thread never waits for the
  // cache while a stretch is written, and reads the answers of the stretch
  // below meanwhile instead of making rows first (a thousand rows took it a
  // third to a half of the time the server's answer to the next read
  // takes). On rows and answers the job owns with the task: it may outlive
  // a task that is stopped.
  struct Written {
    bool ok = false;
    std::string why;
    std::vector<bool> added;
  };
  auto job = shim::spawn_blocking([db, account_id, folder, rows, fetched, by_number = std::move(by_number),
                                   gmail = std::move(gmail), before_stored, uidvalidity = shown->uidvalidity,
                                   uids]() -> Written {
    rows->reserve(by_number.size());
    for (const auto* a : by_number) rows->push_back(mail::imap::list_row_from_fetch(folder, *a));
    fetched->clear();
    message_ids_as_stored(*rows);
    if (before_stored.valid()) before_stored.wait();
    Written w;
    // The page before checked the folder's UIDVALIDITY; a change since
    // would have dropped its rows.
    auto dropped = folder_validity_check(*db, account_id, folder, uidvalidity, false);
    if (!dropped || *dropped) {
      w.why = "UIDVALIDITY changée";
      return w;
    }
    auto before = storage::cached_uids_with_kind(*db, account_id, folder, uids);
    if (!before) {
      w.why = before.error().text();
      return w;
    }
    auto written = storage::envelopes_upsert_page(*db, account_id, folder, *rows, gmail);
    if (!written) {
      w.why = "résumés non enregistrés";
      return w;
    }
    if (!written->gmail) log_gmail_unstored(written->gmail.error());
    if (!written->assigned) log_unassigned(written->assigned.error());
    w.added.reserve(uids.size());
    for (auto uid : uids) w.added.push_back(!before->contains(uid));
    w.ok = true;
    return w;
  });
  auto written = co_await job.join();
  store_done();
  if (!written) co_return give_up("résumés non enregistrés");
  if (!written->ok) co_return give_up(written->why);
  std::vector<std::uint32_t> unvouched;
  {
    auto& s = stretches();
    std::lock_guard lock(s.mutex);
    if (out->dropped) {
      for (std::size_t i = 0; i < rows->size(); ++i)
        if (written->added[i]) unvouched.push_back((*rows)[i].uid);
    } else {
      out->uidvalidity = shown->uidvalidity;
      out->modseq = shown->modseq;
      out->items = std::move(*rows);
      out->gmail = std::move(*ids);
      out->added = std::move(written->added);
      out->answered.assign(count, false);
      out->ready = true;
    }
  }
  // Forgotten while it was read: what it added goes again.
  delete_unvouched(*db, account_id, folder, unvouched);
}

// A stretch ending at sequence number `last` of `exists`, read on its own
// task and put at the end of the folder's list (after `after`, which must
// still end it; none: the list is empty).
void start_stretch(std::shared_ptr<storage::CacheDb> db, const std::string& account_id,
                   const mail::imap::ImapTarget& target, const mail::imap::SessionCredential& credential,
                   const std::string& folder, std::uint32_t last, std::uint32_t exists,
                   const std::shared_ptr<Stretch>& after) {
  const auto key = stretch_key(target, account_id, folder);
  auto stretch = std::make_shared<Stretch>();
  stretch->account_id = account_id;
  stretch->folder = folder;
  stretch->key = key;
  stretch->last = last;
  stretch->first = last > kReadAheadRows ? last - kReadAheadRows + 1 : 1;
  stretch->exists = exists;
  auto stored = std::make_shared<std::promise<void>>();
  stretch->stored = stored->get_future().share();
  std::shared_future<void> before_stored;
  std::vector<std::shared_ptr<Stretch>> evicted;
  {
    auto& s = stretches();
    std::lock_guard lock(s.mutex);
    auto& f = s.by_folder[key];
    if (after ? (f.chain.empty() || f.chain.back() != after) : !f.chain.empty()) {
      if (f.chain.empty()) s.by_folder.erase(key);
      return;
    }
    if (after) before_stored = after->stored;
    f.chain.push_back(stretch);
    // The account's body prefetches wait behind the read-ahead as behind a page.
    auto listing = std::make_shared<PageListing>(account_id);
    stretch->reading = shim::spawn([db, account_id, target, credential, folder, stretch, before_stored, stored,
                                    listing]() {
      return read_stretch(db, account_id, target, credential, folder, stretch, before_stored, stored, listing);
    });
    // The other folders whose reads have ended, beyond the few kept.
    std::size_t kept = s.by_folder.size();
    for (auto it = s.by_folder.begin(); it != s.by_folder.end() && kept > kStretchesKept; ++it) {
      if (it->first == key) continue;
      const auto& chain = it->second.chain;
      if (std::all_of(chain.begin(), chain.end(), [](const auto& st) {
            return !st->reading.valid() || st->reading.is_finished();
          })) {
        evicted.insert(evicted.end(), chain.begin(), chain.end());
        --kept;
      }
    }
  }
  for (const auto& st : evicted) forget_stretch(*db, st);
}

// The page from the folder's stretch when the server shows the folder as
// it was when the stretch was read; none otherwise (the page is then
// listed as usual, and a stretch the server no longer vouches for goes
// with those below it). The stretches above the page's go: the list has
// scrolled past them.
asio::awaitable<std::optional<ListedPage>> page_from_stretch(storage::CacheDb& db,
                                                             const mail::imap::ImapTarget& target,
                                                             const mail::imap::SessionCredential& credential,
                                                             const std::string& account_id, const std::string& folder,
                                                             std::uint32_t page, const RefreshOptions& options) {
  if (!options.read_ahead || page == 0) co_return std::nullopt;
  const auto key = stretch_key(target, account_id, folder);
  std::shared_ptr<Stretch> stretch;
  std::vector<std::shared_ptr<Stretch>> above;
  shim::JoinHandle<void> reading;
  {
    auto& s = stretches();
    std::lock_guard lock(s.mutex);
    auto it = s.by_folder.find(key);
    if (it == s.by_folder.end()) co_return std::nullopt;
    it->second.asked = page;
    for (const auto& st : it->second.chain) {
      if (st->covers(page)) {
        stretch = st;
        break;
      }
      above.push_back(st);
    }
    if (!stretch) co_return std::nullopt;
    reading = std::move(stretch->reading);
  }
  for (const auto& st : above) forget_stretch(db, st);
  if (reading.valid()) (void)co_await reading.join();
  ListedPage out;
  std::uint64_t modseq = 0;
  PageRange range;
  {
    auto& s = stretches();
    std::unique_lock lock(s.mutex);
    if (!stretch->ready) {
      lock.unlock();
      if (reading.valid()) forget_stretch(db, stretch);
      co_return std::nullopt;
    }
    range = *page_range(stretch->exists, page);
    out.items.assign(stretch->items.begin() + (range.start - stretch->first),
                     stretch->items.begin() + (range.end - stretch->first + 1));
    std::set<std::uint32_t> uids;
    for (const auto& it : out.items) uids.insert(it.uid);
    for (const auto& g : stretch->gmail)
      if (uids.contains(g.uid)) out.gmail.push_back(g);
    out.reaches_start = range.start < 2;
    out.uidvalidity = stretch->uidvalidity;
    out.exists = stretch->exists;
    modseq = stretch->modseq;
  }
  // The check runs on the session the folder's read-ahead keeps, else on a
  // session of its own that selects the folder, which is kept after it. A
  // NOOP follows the STATUS, so that the server has told the session of
  // every change until then (and the next check finds only the ones since).
  std::unique_ptr<FolderSession> taken;
  {
    auto& s = stretches();
    std::lock_guard lock(s.mutex);
    taken = take_watch(key);
  }
  bool same = false;
  // A kept session the server has hung up on meanwhile (an idle limit, a
  // restart) proves nothing either way: the check runs again on a new one.
  for (bool kept = taken != nullptr;; kept = false) {
    if (!taken) {
      auto fresh = co_await session_on_folder(target, credential, folder);
      if (!fresh) co_return std::nullopt;
      taken = std::make_unique<FolderSession>(std::move(*fresh));
    }
    same = taken->selected.exists == out.exists && taken->selected.uid_validity == out.uidvalidity;
    if (same) {
      bool no_condstore = false;
      auto shown = co_await folder_shown(taken->client, taken->selected, true, no_condstore);
      same = shown && shown->exists == out.exists && shown->uidvalidity == out.uidvalidity && shown->modseq == modseq;
    }
    if (!kept || !taken->client.broken()) break;
    taken.reset();
  }
  if (!same || taken->client.broken()) {
    co_await close_session(std::move(taken));
    forget_folder(db, key);
    co_return std::nullopt;
  }
  keep_watch(key, std::move(taken));
  {
    auto& s = stretches();
    std::lock_guard lock(s.mutex);
    // Dropped meanwhile by a listing beside this one: its rows may be gone.
    if (!stretch->ready) co_return std::nullopt;
    for (auto n = range.start; n <= range.end; ++n) stretch->answered[n - stretch->first] = true;
  }
  sort_newest_first(out.items);
  co_return out;
}

// After a page listed at `page`: the stretch beyond it read ahead when the
// cache holds (almost) none of it and no stretch already covers the next
// page; after a page answered from the folder's last stretch, the stretch
// below that one, if it is not read yet. Returns at once; the read-ahead
// runs on its own task.
void read_ahead_after(std::shared_ptr<storage::CacheDb> db, const std::string& account_id,
                      const mail::imap::ImapTarget& target, const mail::imap::SessionCredential& credential,
                      const std::string& folder, std::uint32_t page, const ListedPage& listed,
                      const RefreshOptions& options) {
  if (!options.read_ahead) return;
  if (!listed.uidvalidity || listed.reaches_start || listed.items.empty()) return;
  const auto range = page_range(listed.exists, page);
  if (!range || range->start < 2) return;
  const auto key = stretch_key(target, account_id, folder);
  std::shared_ptr<Stretch> below;  // the last stretch, when it holds this page and is read
  std::uint32_t below_lowest = 0;   // its smallest UID
  bool replace = false;
  {
    auto& s = stretches();
    std::lock_guard lock(s.mutex);
    if (s.without_condstore.contains(server_key(target))) return;
    if (auto it = s.by_folder.find(key); it != s.by_folder.end()) {
      const auto& chain = it->second.chain;
      // One FETCH at a time; a stretch still being stored does not hold
      // the next one back (the stores wait for each other).
      for (const auto& st : chain)
        if (!st->fetched && !st->gave_up && !st->ready) return;
      const bool same = std::all_of(chain.begin(), chain.end(), [&](const auto& st) { return st->exists == listed.exists; });
      const auto& last = chain.back();
      const bool in_chain = std::any_of(chain.begin(), chain.end(), [&](const auto& st) { return st->covers(page); });
      // Read, or read and still being stored.
      const auto holds = [](const Stretch& st) { return st.ready || (st.fetched && !st.gave_up && !st.dropped); };
      if (same && in_chain && holds(*last) && reads_on(*last)) {
        below = last;
        below_lowest = last->ready ? last->items.front().uid : last->lowest_uid;
      }
      else if (same && std::any_of(chain.begin(), chain.end(), [&](const auto& st) { return holds(*st) && st->covers(page + 1); }))
        return;
      else replace = true;
    }
  }
  if (replace) forget_folder(*db, key);
  const std::uint32_t top = below ? below->first : range->start;
  const auto lowest = below ? below_lowest
                            : std::min_element(listed.items.begin(), listed.items.end(),
                                               [](const auto& a, const auto& b) { return a.uid < b.uid; })->uid;
  auto cached = storage::cached_uid_count_below(*db, account_id, folder, lowest, kAlmostNone + 1);
  if (!cached || *cached > kAlmostNone) return;
  start_stretch(db, account_id, target, credential, folder, top - 1, listed.exists, below);
}

}  // namespace

asio::awaitable<Result<std::vector<records::MailListItem>>> refresh_folder(state::AppState& state,
                                                                           std::string account_id,
                                                                           std::string folder, std::uint32_t page,
                                                                           RefreshOptions options) {
  auto db = state::database_handle(state);
  if (!db) co_return fail(std::move(db.error()));
  auto account = storage::account_get(**db, account_id);
  if (!account) co_return fail(std::move(account.error()));
  Result<mail::imap::SessionCredential> credential = fail(CoreError::message(""));
  if (options.credentials) credential = co_await options.credentials(*account);
  else credential = co_await mail::imap::session_credentials(*account);
  if (account->protocol == records::IncomingProtocol::Pop3) {
    std::optional<mail::imap::SessionCredential> secret;
    if (credential) secret = std::move(*credential);
    else log::get(log_targets::kEmailCommands)
        ->warn("identifiants POP3 indisponibles pour {} : {}", account->email, credential.error().text());
    co_return co_await commands::pop3::local_folder_page(**db, *account, std::move(secret), folder, page);
  }
  if (!credential) co_return fail(std::move(credential.error()));
  const auto target = options.target ? *options.target : mail::imap::imap_target_of(*account);
  // The account's queued body prefetches wait behind this page.
  PageListing listing(account_id);
  Result<ListedPage> listed = fail(CoreError::message(""));
  auto ahead = co_await page_from_stretch(**db, target, *credential, account_id, folder, page, options);
  if (ahead) listed = std::move(*ahead);
  else listed = co_await imap_list_page(target, *credential, folder, page);
  if (!listed) co_return fail(std::move(listed.error()));
  std::vector<std::uint32_t> missing;
  if (ahead) {
    // A page from the stretch was stored with it. Its look-ups on the
    // blocking pool: a stretch being stored below it holds the cache, and
    // the task's thread reads the next one from the server meanwhile.
    auto job = shim::spawn_blocking([db = *db, account_id, folder, uidvalidity = listed->uidvalidity,
                                     items = std::move(listed->items)]() mutable {
      drop_rows_of_another_validity(*db, account_id, folder, uidvalidity);
      decorate(*db, account_id, folder, items);
      auto without = uids_without_body(*db, account_id, folder, items);
      return std::make_pair(std::move(items), std::move(without));
    });
    auto done = co_await job.join();
    if (!done) co_return fail(CoreError::message(done.error().detail));
    listed->items = std::move(done->first);
    missing = std::move(done->second);
  } else {
    drop_rows_of_another_validity(**db, account_id, folder, listed->uidvalidity);
    co_await store_and_decorate(*db, account_id, folder, *listed);
    note_listed(target, account_id, folder, listed->items);
    missing = uids_without_body(**db, account_id, folder, listed->items);
  }
  if (page == 0) clean_up_page_zero(**db, account_id, folder, *listed);
  read_ahead_after(*db, account_id, target, *credential, folder, page, *listed, options);
  release_freed_memory();
  if (!missing.empty())
    prefetch_bodies_in_turn(*db, account_id, account->email, target, *credential, folder, std::move(missing));
  co_return std::move(listed->items);
}

asio::awaitable<Result<std::uint32_t>> refresh_folder_since(state::AppState& state, std::string account_id,
                                                            std::string folder, std::uint32_t seen_uid,
                                                            RefreshOptions options, std::uint32_t max_pages) {
  std::uint32_t page = 0;
  while (page < std::max<std::uint32_t>(max_pages, 1)) {
    auto rows = co_await refresh_folder(state, account_id, folder, page, options);
    if (!rows) {
      if (page == 0) co_return fail(std::move(rows.error()));
      // The pages already stored stay; the list finds the rest by scrolling.
      log::get(log_targets::kEmailCommands)->warn("page {} de {} non relevée : {}", page, folder, rows.error().text());
      break;
    }
    ++page;
    // A short page reaches the folder's first message.
    if (rows->size() < kRefreshPageSize) break;
    const auto lowest = std::min_element(rows->begin(), rows->end(), [](const auto& a, const auto& b) {
      return a.uid < b.uid;
    });
    if (seen_uid == 0 || lowest->uid <= seen_uid + 1) break;
  }
  co_return page;
}

}  // namespace kelv::core::sync
