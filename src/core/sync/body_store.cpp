// g++ 12 reports asio's coroutine frame allocator as mismatched once frames
// are inlined; a known false positive of that compiler with coroutines.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "core/sync/body_store.h"

#include "core/mail/imap/session_pool.h"

#include <deque>
#include <map>
#include <mutex>

#include "core/mail/imap/detail.h"
#include "core/state/ui_lang.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::core::sync {

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

constexpr auto kSelect = 30s;
constexpr auto kFetch = 120s;

// The prefetches waiting for their account's turn, and the accounts whose
// turn is being run.
struct Prefetch {
  std::shared_ptr<storage::CacheDb> db;
  mail::imap::ImapTarget target;
  mail::imap::SessionCredential credential;
  std::string folder;
  std::vector<std::uint32_t> uids;
};
struct PrefetchTurns {
  std::mutex mutex;
  std::map<std::string, std::deque<Prefetch>, std::less<>> waiting;
};
PrefetchTurns& turns() {
  static PrefetchTurns t;
  return t;
}

asio::awaitable<void> run_turns(std::string account_id) {
  for (;;) {
    std::optional<Prefetch> next;
    {
      auto& t = turns();
      std::lock_guard lock(t.mutex);
      auto it = t.waiting.find(account_id);
      if (it == t.waiting.end() || it->second.empty()) {
        if (it != t.waiting.end()) t.waiting.erase(it);
        co_return;
      }
      next.emplace(std::move(it->second.front()));
      it->second.pop_front();
    }
    co_await prefetch_bodies(std::move(next->db), account_id, std::move(next->target), std::move(next->credential),
                             std::move(next->folder), std::move(next->uids));
  }
}

}  // namespace

asio::awaitable<Result<StoredBodies>> store_bodies_on(mail::imap::ImapClient& session, storage::CacheDb& db,
                                                      std::string account_id, std::string folder,
                                                      std::span<const std::uint32_t> uids,
                                                      storage::BatchLimits limits, WriteFailure on_write_failure) {
  StoredBodies out;
  std::optional<CoreError> write_error;
  storage::WriteBatch<records::MailDetail> batch(
      [&](std::span<const records::MailDetail> messages) -> Result<void> {
        auto r = storage::messages_store_full_batch(db, account_id, folder, messages);
        if (r) {
          out.stored += messages.size();
          return r;
        }
        if (on_write_failure == WriteFailure::Stop) return r;
        // The batch's transaction was rolled back as a whole: each of its
        // messages is stored on its own, and only those still refused are
        // left out.
        for (const auto& m : messages) {
          if (auto one = storage::messages_store_full_batch(db, account_id, folder, std::span(&m, 1)); one) {
            ++out.stored;
          } else {
            ++out.skipped;
            if (!out.write_error) out.write_error = std::move(one.error());
          }
        }
        return {};
      },
      limits);
  auto fetched = co_await mail::imap::fetch_full_bodies_on(
      session, folder, uids,
      [&](records::MailDetail&& d) -> Result<void> {
        auto r = batch.add(std::move(d));
        if (!r) write_error = r.error();
        return r;
      },
      kFetch);
  // A failed write stops the fetch with that error; the message already
  // handed over in the failed batch is fetched again on the next run.
  if (write_error) co_return fail(std::move(*write_error));
  if (auto r = batch.flush(); !r) co_return fail(std::move(r.error()));
  if (!fetched) out.fetch_error = std::move(fetched.error());
  co_return out;
}

asio::awaitable<void> prefetch_bodies(std::shared_ptr<storage::CacheDb> db, std::string account_id,
                                      mail::imap::ImapTarget target, mail::imap::SessionCredential credential,
                                      std::string folder, std::vector<std::uint32_t> uids) {
  auto log = log::get("prefetch");
  if (!db || uids.empty()) co_return;
  auto session = co_await mail::imap::take_session_for(target, credential, folder, mail::imap::SessionReuse::Waiting,
                                                       mail::imap::FolderAddressing::ByUid);
  if (!session) {
    log->warn("corps de {} non préchargés : {}", folder, session.error().text());
    co_return;
  }
  // A session the page refresh handed on with the folder still selected
  // needs no SELECT.
  if (!session->selected) {
    auto selected = co_await session->client.select(folder, kSelect);
    if (!selected) {
      log->warn("corps de {} non préchargés : {}", folder,
                mail::imap::imap_error_text(selected.error(), state::ui_lang()).text());
      co_return;
    }
    session->selected = mail::imap::selected_folder(folder, *selected, session->client);
  }
  // A message the cache refuses is left out; it is fetched again when it is
  // opened.
  auto stored = co_await store_bodies_on(session->client, *db, account_id, folder, uids, {},
                                         WriteFailure::SkipMessage);
  if (!stored) {
    log->warn("corps de {} non enregistrés : {}", folder, stored.error().text());
  } else {
    if (stored->write_error)
      log->warn("corps de {} : {} non enregistrés : {}", folder, stored->skipped, stored->write_error->text());
    if (stored->fetch_error) log->warn("corps de {} incomplets : {}", folder, stored->fetch_error->text());
  }
  co_await mail::imap::give_back_session(target, credential, std::move(session->client), std::move(session->selected));
}

void prefetch_bodies_in_turn(std::shared_ptr<storage::CacheDb> db, std::string account_id,
                             mail::imap::ImapTarget target, mail::imap::SessionCredential credential,
                             std::string folder, std::vector<std::uint32_t> uids) {
  if (!db || uids.empty()) return;
  bool start = false;
  {
    auto& t = turns();
    std::lock_guard lock(t.mutex);
    auto [it, added] = t.waiting.try_emplace(account_id);
    start = added;
    it->second.push_back(Prefetch{std::move(db), std::move(target), std::move(credential), std::move(folder),
                                  std::move(uids)});
  }
  // The account's queue was empty: nothing runs its turns yet.
  if (start) shim::spawn_detached([account_id = std::move(account_id)]() { return run_turns(account_id); });
}

}  // namespace kelv::core::sync
