#include "core/sync/folder_refresh.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>


#include "core/log_targets.h"
#include "core/collections/watcher_lists.h"
#include "core/commands/mailbox/folder_rows.h"
#include "core/commands/shared/mail_routines.h"
#include "core/oauth/session_credentials.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/fetches.h"
#include "core/mail/imap/protocol/parser.h"
#include "core/mail/imap/protocol/selected_folder.h"
#include "core/mail/imap/summary.h"
#include "core/commands/pop3/sync.h"
#include "core/net/mail_error.h"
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
#include "core/sync/folder_sightings.h"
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
// The flags of a first page's folder: within the limit of the page's own
// fetch, as the user waits for both. The same for its UIDs.
constexpr auto kFlagsOfPage = 60s;
constexpr auto kFolderUids = 60s;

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
    const std::optional<std::uint32_t> uid = r && r->size() == 1 ? r->front().uid : std::nullopt;
    if (uid) out.unreadable_uids.insert(*uid);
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

// Whether page 0 must list every UID of the folder for its clean-up (its
// rows stored under the server's UIDVALIDITY, without which the list could
// not prove anything): the page does not reach the folder's first message,
// the cache holds rows of the folder, and the flag pass could not vouch for
// the expunges below the page. Even when it could, a cache holding more rows than the server has
// messages has kept some gone before the expunges were followed: the
// folder is compared whole again.
bool needs_folder_uids(storage::CacheDb& db, const std::string& account_id, const std::string& folder,
                       std::uint32_t exists, bool expunges_followed) {
  if (exists <= kRefreshPageSize) return false;
  auto cached = commands::mailbox::cached_row_count(db, account_id, folder);
  if (!cached) return !expunges_followed;
  return *cached > 0 && (!expunges_followed || *cached > exists);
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
// folder on one session with a known UIDVALIDITY is compared with the whole
// cached folder: the folder's UIDs when they were asked for and their count
// is the folder's, else the page when it reaches the first message. Any
// other listing only from its smallest UID upwards: the page is the top of
// the folder, while a UID list that fails its proof may lack any part of it
// and counts for nothing. Messages the server could not describe stay;
// when one of them could not even be named nothing is deleted.
void clean_up_page_zero(storage::CacheDb& db, const std::string& account_id, const std::string& folder,
                        const ListedPage& listed) {
  auto log = log::get(log_targets::kEmailCommands);
  if (listed.unknown_unreadable) {
    log->warn("nettoyage du cache de {} remis : un message illisible n'a pas pu être identifié", folder);
    return;
  }
  std::vector<std::uint32_t> page_uids = collections::summary_uids(listed.items);
  page_uids.insert(page_uids.end(), listed.unreadable_uids.begin(), listed.unreadable_uids.end());
  const auto key = folder_uidvalidity_key(account_id, folder);
  std::optional<storage::CompleteListing> proof;
  if (listed.uidvalidity) {
    const auto cached = static_cast<std::uint32_t>(commands::mailbox::folder_number_get(db, key));
    proof = storage::CompleteListing{cached, *listed.uidvalidity, *listed.uidvalidity, listed.exists};
  }
  const std::vector<std::uint32_t>* server_uids = &page_uids;
  std::vector<std::uint32_t> whole;
  if (const auto& all = listed.folder_uids; all && proof) {
    whole = page_uids;
    whole.insert(whole.end(), all->begin(), all->end());
    if (storage::listing_is_complete(*proof, whole)) server_uids = &whole;
  }
  if (server_uids == &page_uids && !listed.reaches_start) proof.reset();
  auto missing = storage::cached_uids_missing(db, account_id, folder, *server_uids, proof);
  if (!missing) {
    log->warn("nettoyage du cache impossible pour {} : {}", folder, missing.error().text());
    return;
  }
  if (auto dropped = drop_cached_among(db, account_id, folder, *missing); !dropped)
    log->warn("nettoyage du cache de {} interrompu : {}", folder, dropped.error().text());
  else if (*dropped > 0)
    log->info("{} : {} message(s) absent(s) du serveur retiré(s) du cache", folder, *dropped);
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
                                                   std::uint32_t page, std::optional<FlagsOf> flags_of) {
  auto session = co_await mail::imap::connect_imap(target, credential);
  if (!session) co_return fail(std::move(session.error()));
  const bool follow = flags_of && page == 0;
  // With QRESYNC the flag pass reports the expunges too.
  bool qresync = false;
  if (follow && session->has_capability("QRESYNC")) {
    auto enabled = co_await session->enable("QRESYNC", kSelect);
    qresync = enabled && *enabled;
  }
  const std::uint64_t change_mark = flags_of ? folder_change_mark(flags_of->account_id, folder) : 0;
  auto info = co_await session->select(folder, kSelect, follow && session->has_capability("CONDSTORE"));
  if (!info) co_return fail(mail::imap::imap_error_text(info.error()));
  if (flags_of)
    folder_seen(flags_of->account_id, folder, change_mark, FolderSighting{info->uid_validity, info->uid_next, info->exists});
  const auto& uid_validity = info->uid_validity;
  // The rows were stored under the UIDVALIDITY the server gives: only then
  // do the flags and the expunges it reports name the cached messages.
  const bool same_validity =
      follow && uid_validity &&
      commands::mailbox::folder_number_get(flags_of->db, folder_uidvalidity_key(flags_of->account_id, folder)) ==
          *uid_validity;
  bool expunges_followed = false;
  if (same_validity) {
    auto followed =
        co_await follow_server_flags(*session, flags_of->db, flags_of->account_id, folder, *info, qresync, kFlagsOfPage);
    if (!followed) {
      log::get(log_targets::kImap)->warn("drapeaux de {} non suivis : {}", folder, followed.error().text());
      if (session->broken()) co_return fail(std::move(followed.error()));
    } else {
      expunges_followed = followed->expunges_followed;
    }
  }
  const mail::imap::SelectedFolder selected = mail::imap::selected_folder(folder, *info, *session);
  ListedPage out;
  out.exists = selected.exists;
  out.uidvalidity = selected.uid_validity;
  if (same_validity &&
      needs_folder_uids(flags_of->db, flags_of->account_id, folder, selected.exists, expunges_followed)) {
    auto all = co_await session->uid_search("ALL", kFolderUids);
    if (all) {
      out.folder_uids = std::move(*all);
    } else {
      auto e = mail::imap::imap_error_text(all.error());
      if (session->broken()) co_return fail(std::move(e));
      log::get(log_targets::kImap)->warn("UID de {} non relevés : {}", folder, e.text());
    }
  }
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
  else credential = co_await oauth::session_credentials(*account);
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
  // Named before the co_await: g++ 12 mishandles temporaries inside a
  // co_await expression.
  std::optional<FlagsOf> flags_of{FlagsOf{**db, account_id}};
  auto listed = co_await imap_list_page(target, *credential, folder, page, std::move(flags_of));
  if (!listed) co_return fail(std::move(listed.error()));
  drop_rows_of_another_validity(**db, account_id, folder, listed->uidvalidity);
  co_await store_and_decorate(*db, account_id, folder, *listed);
  auto missing = uids_without_body(**db, account_id, folder, listed->items);
  if (page == 0) clean_up_page_zero(**db, account_id, folder, *listed);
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
