// The program's end during a whole-mailbox download: the download and the
// core's tasks stop, the store's log is emptied into the database, and the
// store opens again at once with what was stored. Alone in its program:
// it stops the process's task runtime.
#include <filesystem>
#include <thread>

#include "core/startup/shutdown.h"
#include "core/state/offline_registry.h"
#include "core/sync/truth_fixture.h"

namespace kelv::core::sync {
namespace {

using namespace test_support;

TEST_F(DovecotTruth, ClosingDuringADownloadLeavesTheStoreReadyForTheNextStart) {
  start({}, [&](const std::filesystem::path& maildir) { prefill_inbox(maildir, 3000); });
  OfflineOptions opts;
  opts.target = target_;
  opts.credentials = [cred = cred_](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return cred;
  };
  auto job = start_offline_download(handle_, account_.id, opts);
  ASSERT_TRUE(job.valid());
  // Closed while it writes: some bodies stored, the log not empty.
  auto bodies = [&] {
    std::size_t n = 0;
    for (const auto& [uid, r] : cached("INBOX")) n += r.body;
    return n;
  };
  for (int i = 0; i < 3000 && (bodies() < 200 || storage::db_wal_size(*db_) == 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(bodies(), 200u);
  ASSERT_FALSE(job.is_finished()) << "the download is still under way";
  // Closed at a moment a write holds the store, as a close in the middle
  // of a download mostly is.
  for (int i = 0; i < 100000 && db_->try_lock(); ++i) std::this_thread::yield();

  const auto report = startup::stop_background_work(handle_.state<state::AppState>());
  EXPECT_TRUE(report.tasks_stopped);
  EXPECT_TRUE(report.checkpointed);
  EXPECT_EQ(storage::db_wal_size(*db_), 0u) << "the log is in the database";
  const auto stored = bodies();
  // The download's writer thread outlives the runtime's: a batch it was
  // given before the stop never lands after the log was emptied.
  EXPECT_FALSE(state::begin_offline_write()) << "a write may still start";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(storage::db_wal_size(*db_), 0u) << "a write landed after the log was emptied";
  EXPECT_EQ(bodies(), stored);

  // The next start: the store opens and holds what was stored.
  auto again = storage::db_open(db_->path(), std::string(64, 'a'), {}, {});
  ASSERT_TRUE(again) << again.error().text();
  auto g = (*again)->lock();
  auto st = g->prepare("SELECT count(*) FROM emails_cache WHERE folder = 'INBOX' AND body_cached_at IS NOT NULL");
  ASSERT_TRUE(st);
  ASSERT_TRUE(st->step());
  EXPECT_EQ(static_cast<std::size_t>(st->int64_or(0, 0)), stored);
}

}  // namespace
}  // namespace kelv::core::sync
