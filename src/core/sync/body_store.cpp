#include "core/sync/body_store.h"


#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

#include "core/mail/imap/detail.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::core::sync {

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

constexpr auto kSelect = 30s;
constexpr auto kFetch = 120s;
constexpr auto kLogout = 5s;

// The prefetches waiting for their account's turn, and the accounts whose
// turn is being run.
struct Prefetch {
  std::shared_ptr<storage::CacheDb> db;
  // The account's address, for the log lines.
  std::string address;
  mail::imap::ImapTarget target;
  mail::imap::SessionCredential credential;
  std::string folder;
  std::vector<std::uint32_t> uids;
};
// The page listings of an account under way, and when the last one ended.
struct Listings {
  int running = 0;
  std::chrono::steady_clock::time_point ended{};
};
struct PrefetchTurns {
  std::mutex mutex;
  std::map<std::string, std::deque<Prefetch>, std::less<>> waiting;
  std::map<std::string, Listings, std::less<>> listings;
};
PrefetchTurns& turns() {
  static PrefetchTurns t;
  return t;
}

// How long the account's next turn still waits for its listings to go
// quiet; zero once they have. The listings' entry goes with the last one
// that ends quiet.
std::chrono::steady_clock::duration listing_wait(PrefetchTurns& t, const std::string& account_id) {
  auto it = t.listings.find(account_id);
  if (it == t.listings.end()) return {};
  // A listing under way: looked at again a quiet period later.
  if (it->second.running > 0) return kListingQuiet;
  const auto since = std::chrono::steady_clock::now() - it->second.ended;
  if (since < kListingQuiet) return kListingQuiet - since;
  t.listings.erase(it);
  return {};
}

// At most this many queued prefetches share one turn.
constexpr std::size_t kTurnPrefetches = 20;

bool same_place(const Prefetch& a, const Prefetch& b) {
  return a.db == b.db && a.folder == b.folder && a.target.host == b.target.host && a.target.port == b.target.port &&
         a.target.security == b.target.security && a.target.user == b.target.user &&
         a.target.pinned_cert_sha256 == b.target.pinned_cert_sha256;
}

// Runs the prefetches of one turn (the same folder); how many of them it
// is done with: all of them, or up to and with the one that failed (no
// session, a failed fetch or write), as each would have ended on its own.
asio::awaitable<std::size_t> prefetch_turn(const std::string& account_id, std::vector<Prefetch>& run);

asio::awaitable<void> run_turns(std::string account_id) {
  for (;;) {
    // The wait is in real time whatever the core clock: it gives way to
    // work under way, it schedules nothing.
    for (;;) {
      std::chrono::steady_clock::duration wait;
      {
        auto& t = turns();
        std::lock_guard lock(t.mutex);
        wait = listing_wait(t, account_id);
      }
      if (wait <= std::chrono::steady_clock::duration::zero()) break;
      asio::steady_timer timer(co_await asio::this_coro::executor, wait);
      co_await timer.async_wait(asio::use_awaitable);
    }
    // The prefetches queued one after another for the same folder run as
    // one turn: one session taken, and their bodies written through one
    // batch, each still asked for with a FETCH of its own.
    std::vector<Prefetch> run;
    {
      auto& t = turns();
      std::lock_guard lock(t.mutex);
      auto it = t.waiting.find(account_id);
      if (it == t.waiting.end() || it->second.empty()) {
        if (it != t.waiting.end()) t.waiting.erase(it);
        co_return;
      }
      auto& q = it->second;
      run.push_back(std::move(q.front()));
      q.pop_front();
      while (!q.empty() && run.size() < kTurnPrefetches && same_place(q.front(), run.front())) {
        run.push_back(std::move(q.front()));
        q.pop_front();
      }
    }
    auto left = co_await prefetch_turn(account_id, run);
    // What a failed fetch left goes back to the head of the queue, each as
    // it came, for a turn of its own on another session.
    if (left < run.size()) {
      auto& t = turns();
      std::lock_guard lock(t.mutex);
      auto& q = t.waiting[account_id];
      for (std::size_t i = run.size(); i > left; --i) q.push_front(std::move(run[i - 1]));
    }
  }
}

}  // namespace

namespace {

// The slices in turn, one FETCH each, their messages written through one
// batch. `failed_at` is the slice whose fetch or write failed (what
// arrived before a failed fetch is stored), the number of slices when none
// did.
asio::awaitable<Result<StoredBodies>> store_slices_on(mail::imap::ImapClient& session, storage::CacheDb& db,
                                                      const std::string& account_id, const std::string& folder,
                                                      const std::vector<std::span<const std::uint32_t>>& slices,
                                                      storage::BatchLimits limits, WriteFailure on_write_failure,
                                                      std::size_t& failed_at) {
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
  failed_at = slices.size();
  for (std::size_t i = 0; i < slices.size(); ++i) {
    auto fetched = co_await mail::imap::fetch_full_bodies_on(
        session, folder, slices[i],
        [&](records::MailDetail&& d) -> Result<void> {
          auto r = batch.add(std::move(d));
          if (!r) write_error = r.error();
          return r;
        },
        kFetch);
    // A failed write stops the fetch with that error; the message already
    // handed over in the failed batch is fetched again on the next run.
    if (write_error) {
      failed_at = i;
      co_return fail(std::move(*write_error));
    }
    if (!fetched) {
      out.fetch_error = std::move(fetched.error());
      failed_at = i;
      break;
    }
  }
  if (auto r = batch.flush(); !r) co_return fail(std::move(r.error()));
  co_return out;
}

// The two lines each prefetch ends with, in English like the rest of the
// store's background jobs: the count is that of the UIDs asked for.
void log_prefetched(const Prefetch& p) {
  log::get("prefetch")->debug("prefetched {} bodies into cache for {}/{}", p.uids.size(), p.address, p.folder);
}
void log_prefetch_failed(const Prefetch& p, const CoreError& e) {
  log::get("prefetch")->warn("body prefetch failed ({} uids) for {}/{}: {}", p.uids.size(), p.address, p.folder,
                             e.text());
}

asio::awaitable<std::size_t> prefetch_turn(const std::string& account_id, std::vector<Prefetch>& run) {
  if (run.empty()) co_return 0;
  const auto& first = run.front();
  const std::string& folder = first.folder;
  // The newest secret the turn was given signs in.
  const auto& credential = run.back().credential;
  auto session = co_await mail::imap::connect_imap(first.target, credential);
  if (!session) {
    log_prefetch_failed(first, session.error());
    co_return 1;
  }
  if (auto selected = co_await session->select(folder, kSelect); !selected) {
    log_prefetch_failed(first, mail::imap::imap_error_text(selected.error()));
    co_return 1;
  }
  std::vector<std::span<const std::uint32_t>> slices;
  for (const auto& p : run) slices.emplace_back(p.uids);
  std::size_t failed_at = run.size();
  // A message the cache refuses is left out; it is fetched again when it is
  // opened.
  auto stored = co_await store_slices_on(*session, *first.db, account_id, folder, slices, {},
                                         WriteFailure::SkipMessage, failed_at);
  std::size_t left = run.size();
  std::optional<CoreError> failure;
  if (!stored) {
    failure = std::move(stored.error());
    left = std::min(run.size(), failed_at + 1);
  } else {
    auto& written = *stored;
    if (written.write_error)
      log::get("prefetch")->warn("corps de {} : {} non enregistrés : {}", folder, written.skipped,
                                 written.write_error->text());
    if (written.fetch_error) {
      failure = std::move(*written.fetch_error);
      left = failed_at + 1;
    }
  }
  // The prefetches before the failed one are done; the failed one ends
  // with its error; those after it go back to the queue.
  for (std::size_t i = 0; i < left; ++i) {
    if (failure && i + 1 == left) log_prefetch_failed(run[i], *failure);
    else log_prefetched(run[i]);
  }
  // The session ends with the turn: a LOGOUT after success, whose answer
  // changes nothing; after a failure it is dropped.
  if (!failure) (void)co_await session->logout(kLogout);
  co_return left;
}

}  // namespace

asio::awaitable<Result<StoredBodies>> store_bodies_on(mail::imap::ImapClient& session, storage::CacheDb& db,
                                                      std::string account_id, std::string folder,
                                                      std::span<const std::uint32_t> uids,
                                                      storage::BatchLimits limits, WriteFailure on_write_failure) {
  const std::vector<std::span<const std::uint32_t>> one{uids};
  std::size_t failed_at = 0;
  co_return co_await store_slices_on(session, db, account_id, folder, one, limits, on_write_failure, failed_at);
}

asio::awaitable<void> prefetch_bodies(std::shared_ptr<storage::CacheDb> db, std::string account_id,
                                      std::string address, mail::imap::ImapTarget target,
                                      mail::imap::SessionCredential credential, std::string folder,
                                      std::vector<std::uint32_t> uids) {
  if (!db || uids.empty()) co_return;
  std::vector<Prefetch> run;
  run.push_back(Prefetch{std::move(db), std::move(address), std::move(target), std::move(credential),
                         std::move(folder), std::move(uids)});
  (void)co_await prefetch_turn(account_id, run);
}

void prefetch_bodies_in_turn(std::shared_ptr<storage::CacheDb> db, std::string account_id, std::string address,
                             mail::imap::ImapTarget target, mail::imap::SessionCredential credential,
                             std::string folder, std::vector<std::uint32_t> uids) {
  if (!db || uids.empty()) return;
  bool start = false;
  {
    auto& t = turns();
    std::lock_guard lock(t.mutex);
    auto [it, added] = t.waiting.try_emplace(account_id);
    start = added;
    it->second.push_back(Prefetch{std::move(db), std::move(address), std::move(target), std::move(credential),
                                  std::move(folder), std::move(uids)});
  }
  // The account's queue was empty: nothing runs its turns yet.
  if (start) shim::spawn_detached([account_id = std::move(account_id)]() { return run_turns(account_id); });
}

PageListing::PageListing(std::string account_id) : account_id_(std::move(account_id)) {
  auto& t = turns();
  std::lock_guard lock(t.mutex);
  ++t.listings[account_id_].running;
}

PageListing::~PageListing() {
  auto& t = turns();
  std::lock_guard lock(t.mutex);
  auto& l = t.listings[account_id_];
  if (l.running > 0) --l.running;
  l.ended = std::chrono::steady_clock::now();
}

}  // namespace kelv::core::sync
