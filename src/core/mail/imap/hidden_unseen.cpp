// g++ 12 reports asio's coroutine frame allocator as mismatched once frames
// are inlined; a known false positive of that compiler with coroutines.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "core/mail/imap/hidden_unseen.h"

#include <algorithm>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/mail/imap/collections.h"
#include "core/mail/imap/credentials.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/folders.h"
#include "core/mail/imap/local_folders.h"
#include "core/mail/imap/sequence_set.h"
#include "core/mail/imap/summary.h"
#include "core/mail/mime/kinds.h"
#include "core/state/app_state.h"
#include "core/state/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/features/reply_drafts.h"
#include "core/storage/cache/uncached_unseen.h"
#include "shim/clock.h"
#include "shim/log.h"

namespace kelv::core::mail::imap {

namespace {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;
constexpr auto kCommand = 60s;
const char* const kHeaderFields =
    "(UID BODY.PEEK[HEADER.FIELDS (FROM SUBJECT MESSAGE-ID IN-REPLY-TO REFERENCES CONTENT-TYPE AUTO-SUBMITTED "
    "X-AUTOREPLY X-AUTORESPOND PRECEDENCE)])";

std::string timed_out() { return std::string(state::tr("délai dépassé", "timed out", "Zeitüberschreitung")); }

std::vector<std::vector<std::uint32_t>> chunks_of(std::vector<std::uint32_t> uids) {
  std::sort(uids.begin(), uids.end());
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
  std::vector<std::vector<std::uint32_t>> out;
  for (std::size_t i = 0; i < uids.size(); i += kUidChunk)
    out.emplace_back(uids.begin() + i, uids.begin() + std::min(uids.size(), i + kUidChunk));
  return out;
}

std::optional<std::string> one_id(std::string_view header_block, std::string_view name) {
  auto ids = collect_message_ids(lossy_utf8(header_value(header_block, name)));
  if (ids.empty()) return std::nullopt;
  return ids.front();
}

}  // namespace

records::Uncached uncached_from_headers(std::uint32_t uid, std::string_view header_block) {
  records::Uncached u;
  u.uid = uid;
  const std::string subject = decode_header_words(header_value(header_block, "Subject"));
  u.hidden = mime::is_disposition_notification(header_block) || mime::has_autoreply_headers(header_block) ||
             mime::is_autoreply_subject(subject);
  u.message_id = one_id(header_block, "Message-ID");
  u.in_reply_to = one_id(header_block, "In-Reply-To");
  u.references = collect_message_ids(lossy_utf8(header_value(header_block, "References")));
  return u;
}

boost::asio::awaitable<void> verify_hidden_unseen(ImapClient& session,
                                                  std::map<std::string, std::vector<std::uint32_t>> folders,
                                                  std::map<std::string, std::set<std::uint32_t>>& out) {
  auto log = log::get("imap");
  for (auto& [folder, uids] : folders) {
    if (session.broken()) co_return;
    if (!co_await session.examine(folder, kCommand)) continue;
    std::set<std::uint32_t> unseen;
    bool failed = false;
    for (const auto& chunk : chunks_of(std::move(uids))) {
      auto found = co_await session.uid_search("UNSEEN UID " + join_uids(chunk), kCommand);
      if (!found) {
        log->warn("non-lus masqués de {} non vérifiés : {}", folder, imap_error_text(found.error()).text());
        failed = true;
        break;
      }
      unseen_in_chunk(*found, chunk, unseen);
    }
    if (!failed) out[folder] = std::move(unseen);
  }
}

boost::asio::awaitable<Result<std::vector<records::Uncached>>> scan_uncached_unseen(ImapClient& session,
                                                                                    std::string folder,
                                                                                    CachedUids cached) {
  auto opened = co_await session.examine(folder, kCommand);
  if (!opened) co_return fail(imap_error_text(opened.error(), state::ui_lang()));
  auto unseen = co_await session.uid_search("UNSEEN", kCommand);
  if (!unseen) co_return fail(imap_error_text(unseen.error(), state::ui_lang()));
  auto known = cached(folder, *unseen);
  std::vector<std::uint32_t> rest;
  for (auto uid : *unseen)
    if (uid != 0 && !known.contains(uid)) rest.push_back(uid);
  std::vector<records::Uncached> out;
  for (const auto& chunk : chunks_of(std::move(rest))) {
    auto r = co_await session.uid_fetch(chunk, kHeaderFields, kCommand);
    if (!r) co_return fail(imap_error_text(r.error(), state::ui_lang()));
    auto items = collect_fetch_stream(std::move(*r));
    if (!items) co_return fail(items.error());
    for (const auto& [uid, block] : header_blocks_by_uid(*items)) out.push_back(uncached_from_headers(uid, block));
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.uid < b.uid; });
  co_return out;
}

std::vector<std::string> folders_to_recheck(const std::vector<records::Folder>& folders,
                                         const std::map<std::string, std::uint32_t>& cached_unseen) {
  std::vector<const records::Folder*> picked;
  for (const auto& f : folders) {
    if (!f.selectable) continue;
    if (f.role != records::FolderRole::Inbox && f.role != records::FolderRole::Archive &&
        f.role != records::FolderRole::Other)
      continue;
    auto it = cached_unseen.find(f.name);
    if (f.unread > (it == cached_unseen.end() ? 0u : it->second)) picked.push_back(&f);
  }
  std::stable_sort(picked.begin(), picked.end(), [](const auto* a, const auto* b) { return a->unread > b->unread; });
  if (picked.size() > kScanFolders) picked.resize(kScanFolders);
  std::vector<std::string> out;
  for (const auto* f : picked) out.push_back(f->name);
  return out;
}

boost::asio::awaitable<std::vector<records::Folder>> correct_hidden_unseen(storage::CacheDb& db,
                                                                          records::Account account,
                                                                          std::vector<records::Folder> folders,
                                                                          SessionOpener open,
                                                                          HiddenUnseenBudgets budgets) {
  auto log = log::get("imap");
  auto& clock = shim::clock();
  if (auto r = storage::folders_cache_put(db, account.id, folders); !r)
    log->warn("liste de dossiers non mémorisée pour {} : {}", account.id, r.error().text());
  std::map<std::string, std::vector<std::uint32_t>> hidden;
  if (auto list = storage::hidden_unread_list(db, account.id)) {
    for (const auto& [folder, pairs] : *list)
      for (const auto& [uid, seen] : pairs) hidden[folder].push_back(uid);
  } else {
    log->warn("non-lus masqués illisibles : {}", list.error().text());
  }
  auto cached_unseen = storage::unread_counts_by_folder(db, account.id).value_or(std::map<std::string, std::uint32_t>{});
  const auto candidates = folders_to_recheck(folders, cached_unseen);

  std::map<std::string, std::set<std::uint32_t>> verified;
  std::map<std::string, std::vector<records::Uncached>> scanned;
  bool learnt = false, store = true;
  if (!hidden.empty() || !candidates.empty()) {
    auto opened = co_await (open() || clock.sleep_for(budgets.connect));
    std::optional<ImapClient> session;
    if (opened.index() == 1) {
      log->warn("non-lus masqués non vérifiés pour {} : {}", account.id, timed_out());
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
        auto done = co_await (verify_hidden_unseen(*session, hidden, verified) || clock.sleep_for(budgets.verify));
        if (done.index() == 1) {
          log->warn("non-lus masqués : délai dépassé, {} dossier(s) vérifié(s)", verified.size());
          go_on = false;
        }
      }
      if (go_on) {
        const auto deadline = clock.now() + budgets.scan;
        CachedUids cached = [&db, &account](const std::string& folder, const std::vector<std::uint32_t>& uids) {
          std::set<std::uint32_t> out;
          if (auto r = storage::cached_uids_with_kind(db, account.id, folder, uids))
            for (const auto& [uid, kind] : *r) out.insert(uid);
          return out;
        };
        for (const auto& folder : candidates) {
          const auto left = deadline - clock.now();
          if (left <= shim::Clock::Duration::zero()) {
            log->warn("non-lus hors cache : temps imparti écoulé avant {}", folder);
            break;
          }
          const auto limit = std::min<shim::Clock::Duration>(left, budgets.scan_folder);
          auto r = co_await (scan_uncached_unseen(*session, folder, cached) || clock.sleep_for(limit));
          if (r.index() == 1) {
            log->warn("non-lus hors cache de {} : délai dépassé", folder);
            go_on = false;
            break;
          }
          auto& records = std::get<0>(r);
          if (!records) log->warn("non-lus hors cache de {} non relevés : {}", folder, records.error().text());
          else scanned[folder] = std::move(*records);
        }
      }
      if (go_on) (void)co_await (session->logout(budgets.logout) || clock.sleep_for(budgets.logout));
    }
  }

  if (learnt) {
    for (const auto& [folder, still_unseen] : verified) {
      std::vector<storage::UidSeen> now_seen;
      for (auto uid : hidden[folder])
        if (!still_unseen.contains(uid)) now_seen.emplace_back(uid, true);
      if (now_seen.empty()) continue;
      if (auto r = storage::hidden_unread_set_seen(db, account.id, folder, now_seen); !r)
        log->warn("non-lus masqués de {} non mémorisés : {}", folder, r.error().text());
    }
  }
  // With no session nothing is stored this time; otherwise the remembered
  // records follow the candidates: scanned ones replaced, others kept,
  // folders no longer candidates dropped.
  if (store) {
    auto r = storage::uncached_unseen_update(db, account.id, [&](storage::UncachedUnseenMap& map) {
      storage::UncachedUnseenMap next;
      for (const auto& folder : candidates) {
        if (auto s = scanned.find(folder); s != scanned.end()) next[folder] = s->second;
        else if (auto old = map.find(folder); old != map.end()) next[folder] = old->second;
      }
      map = std::move(next);
    });
    if (!r) log->warn("non-lus hors cache non mémorisés : {}", r.error().text());
  }
  adjust_folder_unread(db, account.id, folders);
  co_return folders;
}

boost::asio::awaitable<Result<std::vector<records::Folder>>> hidden_unseen_counts(shim::AppHandle handle,
                                                                                 std::string account_id) {
  auto& app = handle.state<state::AppState>();
  auto db = state::database_handle(app);
  if (!db) co_return fail(std::move(db.error()));
  auto account = storage::account_get(**db, account_id);
  if (!account) co_return fail(std::move(account.error()));
  if (account->protocol == records::IncomingProtocol::Pop3) co_return local_folder_list(**db, account_id);
  auto credential = co_await session_credentials(*account);
  if (!credential) co_return fail(std::move(credential.error()));
  const ImapTarget target = imap_target_of(*account);
  auto folders = co_await list_imap_folders(target, *credential);
  if (!folders) co_return fail(std::move(folders.error()));
  SessionOpener open = [target, credential = *credential]() { return connect_imap(target, credential); };
  co_return co_await correct_hidden_unseen(**db, *account, std::move(*folders), std::move(open));
}

}  // namespace kelv::core::mail::imap
