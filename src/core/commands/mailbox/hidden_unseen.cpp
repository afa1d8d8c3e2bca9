/*
 * Corrects the unread counts of an account's folders using what the cache knows and what the
 * server answers. hidden_unseen_counts lists the folders on one session, closes it, then hands the
 * list to correct_hidden_unseen together with a way to open a second session. That step asks the
 * server about remembered hidden messages, scans the candidate folders for unread mail outside the
 * cache and stores the answers. adjust_folder_unread then reads the totals back from the database,
 * so the storing has to come first. Once the listing has succeeded, later server failures are
 * logged and the folders are still returned.
 */
#include "core/commands/mailbox/hidden_unseen.h"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/log_targets.h"
#include "core/commands/mailbox/gone_folders.h"
#include "core/commands/mailbox/local_folders.h"
#include "core/commands/shared/blocking_job.h"
#include "core/oauth/session_credentials.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/folders.h"
#include "core/mail/mime/notice_selection.h"
#include "core/state/app_state.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/uncached_unseen.h"
#include "core/storage/db/accounts.h"
#include "core/storage/features/reply_drafts.h"
#include "shim/clock.h"
#include "shim/log.h"

namespace kelv::core::commands::mailbox {

namespace {

using namespace boost::asio::experimental::awaitable_operators;

using KindMap = std::unordered_map<std::uint32_t, std::optional<std::string>>;

// Limit for one STATUS or LIST command, not for the whole search: follow_gone_folders passes it to
// each command it sends.
constexpr std::chrono::seconds kGoneFolderStep{15};
constexpr std::chrono::seconds kListLogout{5};

// Keeps the UIDs and drops their kinds, since the scan only asks whether a message is cached. A
// failed lookup gives an empty set, which reads as "none of these is cached".
boost::asio::awaitable<std::set<std::uint32_t>> cached_uid_set(std::shared_ptr<storage::CacheDb> db,
                                                               std::string account_id, std::string folder,
                                                               std::vector<std::uint32_t> uids) {
  // Named: g++ 12 destroys temporaries of a co_await expression twice.
  auto lookup = cached_kinds_or_empty(std::move(db), std::move(account_id), std::move(folder), std::move(uids));
  const auto kinds = co_await std::move(lookup);
  std::set<std::uint32_t> out;
  for (const auto& [uid, kind] : kinds) out.insert(uid);
  co_return out;
}

}  // namespace

boost::asio::awaitable<KindMap> cached_kinds_or_empty(std::shared_ptr<storage::CacheDb> db, std::string account_id,
                                                      std::string folder, std::vector<std::uint32_t> uids) {
  // The job owns what it reads: it may outlive a caller that gave up on it.
  auto job = [db = std::move(db), account_id = std::move(account_id), folder = std::move(folder),
              uids = std::move(uids)]() -> KindMap {
    auto kinds = storage::cached_uids_with_kind(*db, account_id, folder, uids);
    if (!kinds) return {};
    // A UID missing from the map is not cached, while a UID present without a kind is cached
    // ordinary mail. Callers must therefore test for the key, not for the value.
    return {kinds->begin(), kinds->end()};
  };
  auto looked_up = co_await on_blocking_pool<KindMap>(std::move(job));
  if (!looked_up) co_return KindMap{};
  co_return std::move(*looked_up);
}

void adjust_folder_unread(storage::CacheDb& db, std::string_view account_id, std::vector<records::Folder>& folders) {
  auto cached = storage::hidden_unread_counts(db, account_id);
  // Without the cached counts nothing is subtracted at all, whereas a failed read of the uncached
  // ones below still lets the cached ones be subtracted.
  if (!cached) return;
  // Only the hidden ones: ordinary unread mail outside the cache still
  // counts as unread.
  auto uncached = storage::hidden_uncached_unread_counts(db, account_id);
  mail::imap::subtract_hidden_unread(folders, *cached, uncached ? *uncached : std::map<std::string, std::uint32_t>{});
}

// Has no error result: each failing step falls back to what is already known. With the default
// budgets the waits on the server add up to about 33 seconds: 10 to connect, 15 to verify, 6 for
// all scans together and 2 to log out.
boost::asio::awaitable<std::vector<records::Folder>> correct_hidden_unseen(std::shared_ptr<storage::CacheDb> cache,
                                                                           records::Account account,
                                                                           std::vector<records::Folder> folders,
                                                                           SessionOpener open,
                                                                           HiddenUnseenBudgets budgets) {
  auto log = log::get(log_targets::kImap);
  auto& clock = shim::clock();
  storage::CacheDb& db = *cache;
  // Stored before the correction at the end, so the remembered list keeps the counts as they were
  // received. A list stored after it would lose the hidden messages twice if it were adjusted
  // again.
  if (auto r = storage::folders_cache_put(db, account.id, folders); !r)
    log->warn("liste de dossiers non mémorisée pour {} : {}", account.id, r.error().text());
  // Hidden UIDs to ask the server about, by folder. If the list cannot be read this stays empty:
  // verification is skipped, but the scan can still run.
  std::map<std::string, std::vector<std::uint32_t>> hidden;
  if (auto list = storage::hidden_unread_list(db, account.id)) {
    for (const auto& [folder, pairs] : *list)
      for (const auto& [uid, seen] : pairs) hidden[folder].push_back(uid);
  } else {
    log->warn("non-lus masqués illisibles : {}", list.error().text());
  }
  auto cached_unseen =
      storage::unread_counts_by_folder(db, account.id).value_or(std::map<std::string, std::uint32_t>{});
  const auto candidates = mail::imap::folders_to_recheck(folders, cached_unseen);

  // Filled by reference while the verification runs, so a timeout keeps the folders already
  // answered. A folder absent from it is left as stored; one present with an empty set has no
  // hidden message still unread.
  std::map<std::string, std::set<std::uint32_t>> verified;
  // What each folder's scan established, kept even when the scan was cut:
  // the next pass reads only the headers not read yet.
  std::map<std::string, mail::imap::UncachedScan> scanned;
  const auto validity = storage::uncached_unseen_validity(db, account.id);
  auto remembered = storage::uncached_unseen_load(db, account.id).value_or(storage::UncachedUnseenMap{});
  // `store` starts true so that a pass with nothing to ask the server still prunes: with no
  // candidates, every remembered UIDVALIDITY is erased below. `learnt` only turns true once a
  // session is open.
  bool learnt = false, store = true;
  if (!hidden.empty() || !candidates.empty()) {
    // Both sides run at once and the loser is cancelled. Index 0 means the connection attempt
    // ended first, in success or error; index 1 means the budget ran out.
    auto opened = co_await (open() || clock.sleep_for(budgets.connect));
    std::optional<mail::imap::ImapClient> session;
    if (opened.index() == 1) {
      // The log is French, as every line of it: no word of the interface.
      log->warn("non-lus masqués non vérifiés pour {} : délai dépassé", account.id);
    } else if (!std::get<0>(opened)) {
      log->warn("non-lus masqués non vérifiés pour {} : {}", account.id, std::get<0>(opened).error().text());
    } else {
      session.emplace(std::move(*std::get<0>(opened)));
    }
    store = session.has_value();  // no session: nothing is stored this time
    if (session) {
      learnt = true;
      bool go_on = true;
      if (!hidden.empty()) {
        auto done =
            co_await (mail::imap::verify_hidden_unseen(*session, hidden, verified) || clock.sleep_for(budgets.verify));
        if (done.index() == 1) {
          log->warn("non-lus masqués : délai dépassé, {} dossier(s) vérifié(s)", verified.size());
          // The cancelled command may still have a reply on its way, so this session is used
          // neither for the scan nor for a LOGOUT.
          go_on = false;
        }
      }
      if (go_on) {
        const auto deadline = clock.now() + budgets.scan;
        // Holds its own reference to the cache and a copy of the account id. cached_uid_set takes
        // its arguments by value, so the lookup does not depend on the scan keeping `folder` and
        // `uids` alive.
        mail::imap::CachedUids cached = [cache, account_id = account.id](const std::string& folder,
                                                                          const std::vector<std::uint32_t>& uids) {
          return cached_uid_set(cache, account_id, folder, uids);
        };
        for (const auto& folder : candidates) {
          const auto left = deadline - clock.now();
          if (left <= shim::Clock::Duration::zero()) {
            log->warn("non-lus hors cache : temps imparti écoulé avant {}", folder);
            // No command is in flight here, so `go_on` stays true and the session is still closed
            // with a LOGOUT.
            break;
          }
          // The folder limit applies within what is left of the common deadline. With 6 s overall
          // and 5 s per folder, a first folder that takes 4 s leaves 2 s for the second.
          const auto limit = std::min<shim::Clock::Duration>(left, budgets.scan_folder);
          // UIDs whose headers an earlier pass already read. They count only if a UIDVALIDITY was
          // stored with them, because a UID identifies a message only under its UIDVALIDITY.
          std::unordered_set<std::uint32_t> known;
          const auto v = validity.find(folder);
          if (auto it = remembered.find(folder); it != remembered.end() && v != validity.end())
            for (const auto& e : it->second) known.insert(e.uid);
          auto& scan = scanned[folder];
          const auto began = clock.now();
          auto r = co_await (mail::imap::scan_uncached_unseen(*session, folder, cached, std::move(known),
                                                              v == validity.end() ? 0 : v->second, scan) ||
                             clock.sleep_for(limit));
          if (r.index() == 1) {
            log->warn("non-lus hors cache de {} : délai dépassé, {} en-tête(s) lu(s)", folder, scan.read.size());
            // A timeout ends the whole loop because the session was cut in mid-command. An error
            // reported by the scan itself, just below, only skips to the next folder.
            go_on = false;
            break;
          }
          if (auto& done = std::get<0>(r); !done)
            log->warn("non-lus hors cache de {} non relevés : {}", folder, done.error().text());
          else
            log->info("non-lus hors cache de {} : {} en-tête(s) lu(s) en {} ms", folder, scan.read.size(),
                      std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - began).count());
        }
      }
      if (go_on) (void)co_await (session->logout(budgets.logout) || clock.sleep_for(budgets.logout));
    }
  }

  if (learnt) {
    for (const auto& [folder, still_unseen] : verified) {
      // Every remembered hidden UID is unread in the cache; the server's
      // answer tells which of them were read elsewhere since.
      const auto& uids = hidden[folder];
      const std::unordered_set<std::uint32_t> remembered_unread(uids.begin(), uids.end());
      std::vector<std::pair<std::uint32_t, bool>> states;
      // The flag is "seen", the reverse of the server's answer. With remembered UIDs 4, 7 and 9
      // and only 7 still unseen, the states are (4, true), (7, false) and (9, true).
      for (auto uid : uids) states.emplace_back(uid, !still_unseen.contains(uid));
      std::vector<storage::UidSeen> now_seen;
      for (const auto& [uid, unread] : mail::mime::unseen_changes(states, remembered_unread))
        now_seen.emplace_back(uid, !unread);
      if (now_seen.empty()) continue;
      if (auto r = storage::hidden_unread_set_seen(db, account.id, folder, now_seen); !r)
        log->warn("non-lus masqués de {} non mémorisés : {}", folder, r.error().text());
    }
  }
  // With no session nothing is stored this time; otherwise the remembered
  // records follow the candidates. A folder whose unread UIDs the server
  // gave keeps the remembered records of those UIDs (when read under the
  // same UIDVALIDITY) and adds the ones just read; other candidates keep
  // theirs; folders no longer candidates are dropped.
  if (store) {
    std::set<std::string> rechecked;
    auto next_validity = validity;
    for (const auto& [folder, scan] : scanned) {
      // A scan that never obtained the unread UIDs proves nothing about the folder, so its stored
      // records and UIDVALIDITY stay as they are.
      if (!scan.unseen) continue;
      rechecked.insert(folder);
      next_validity[folder] = scan.uid_validity;
    }
    std::erase_if(next_validity, [&](const auto& v) {
      return std::find(candidates.begin(), candidates.end(), v.first) == candidates.end();
    });
    // The callback edits the map it is handed, not `remembered`, which was loaded before the
    // server steps and may be out of date. The new UIDVALIDITY values go in the same call as the
    // records they belong to.
    auto r = storage::uncached_unseen_update(
        db, account.id,
        [&](storage::UncachedUnseenMap& map) {
          auto next = mail::mime::carry_over_folder_entries(map, candidates, rechecked);
          for (const auto& folder : rechecked) {
            auto& scan = scanned[folder];
            const std::unordered_set<std::uint32_t> unseen(scan.unseen->begin(), scan.unseen->end());
            std::unordered_set<std::uint32_t> read;
            for (const auto& e : scan.read) read.insert(e.uid);
            // Example under an unchanged UIDVALIDITY: stored 3, 5, 8, unread on the server 5, 8,
            // 12, just read 8, 12. UID 3 is dropped, 5 is kept from the store, and 8 and 12 come
            // from the scan, so no UID appears twice.
            std::vector<records::Uncached> entries;
            // The stored ones, unless the server's UIDVALIDITY changed since.
            if (auto it = map.find(folder); it != map.end() && validity.contains(folder) &&
                                            validity.at(folder) == scan.uid_validity)
              for (auto& e : it->second)
                if (unseen.contains(e.uid) && !read.contains(e.uid)) entries.push_back(std::move(e));
            for (const auto& e : scan.read)
              if (unseen.contains(e.uid)) entries.push_back(e);
            std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.uid < b.uid; });
            if (!entries.empty()) next[folder] = std::move(entries);
          }
          map = std::move(next);
        },
        &next_validity);
    if (!r) log->warn("non-lus hors cache non mémorisés : {}", r.error().text());
  }
  // Runs even when no session could be opened, and then uses what earlier passes remembered.
  adjust_folder_unread(db, account.id, folders);
  co_return folders;
}

// Errors up to and including the folder listing are returned to the caller. From there on, a
// failure to follow gone folders is only logged, and the counts are still corrected.
boost::asio::awaitable<Result<std::vector<records::Folder>>> hidden_unseen_counts(shim::AppHandle handle,
                                                                                  std::string account_id) {
  auto& app = handle.state<state::AppState>();
  auto db = state::database_handle(app);
  if (!db) co_return fail(std::move(db.error()));
  auto account = storage::account_get(**db, account_id);
  if (!account) co_return fail(std::move(account.error()));
  if (account->protocol == records::IncomingProtocol::Pop3) co_return local_folder_list(**db, account_id);
  auto credential = co_await oauth::session_credentials(*account);
  if (!credential) co_return fail(std::move(credential.error()));
  const mail::imap::ImapTarget target = mail::imap::imap_target_of(*account);
  auto session = co_await mail::imap::connect_imap(target, *credential);
  if (!session) co_return fail(std::move(session.error()));
  // After a failure the session is dropped without a LOGOUT: a server that
  // stopped answering would only hold the error back.
  auto folders = co_await mail::imap::list_folders_on(*session);
  if (!folders) co_return fail(std::move(folders.error()));
  // Folders renamed or deleted elsewhere take their rows along before the
  // counts are read from the cache.
  if (auto gone = co_await follow_gone_folders(*session, **db, account->id, *folders, kGoneFolderStep); !gone)
    log::get(log_targets::kImap)->warn("dossiers absents non suivis pour {} : {}", account->id, gone.error().text());
  (void)co_await session->logout(kListLogout);
  // Copies the target and credential so that the second connection needs nothing from the
  // listing's session. It is called only if there are hidden messages or candidate folders to
  // check; otherwise no second connection is made.
  SessionOpener open = [target, credential = *credential]() { return mail::imap::connect_imap(target, credential); };
  co_return co_await correct_hidden_unseen(*db, *account, std::move(*folders), std::move(open));
}

}  // namespace kelv::core::commands::mailbox
