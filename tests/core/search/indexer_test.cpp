// The embedding indexer on a real store: draining a large queue, stopping
// when cancelled, a row that always fails, the wake-up, the document text,
// and the start-up steps that re-index cached mail and start the task.
#include "core/search/indexer.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/search/hashed.h"
#include "core/startup/db_open_thread.h"
#include "core/state/db_cell.h"
#include "core/storage/cache/messages.h"
#include "core/storage/cache/row_readers.h"
#include "core/storage/search/search_fixture.h"
#include "shim/clock.h"
#include "support/log_capture.h"

namespace kelv::core::search {
namespace {

using namespace std::chrono_literals;
using test::search::Msg;

// Polls (in real time) until `done` holds; false after `limit`.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = 5s) {
  for (auto i = 0 * limit; i < limit; i += 5ms) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

class IndexerTest : public test::search::SearchStoreTest {
 protected:
  std::int64_t count(const std::string& sql) {
    auto g = db->lock();
    auto st = g->prepare(sql);
    EXPECT_TRUE(st);
    auto more = st->step();
    EXPECT_TRUE(more && *more);
    return *st->int64(0);
  }
  std::int64_t queued() { return count("SELECT COUNT(*) FROM emails_search_meta WHERE indexed_at IS NULL"); }
  std::int64_t vectors() { return count("SELECT COUNT(*) FROM emails_vec"); }

  // `n` cached messages, each queued, in one statement.
  void cache_many(int n) {
    exec("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(n) +
         ") INSERT INTO emails_cache(id, account_id, folder, uid, subject, body_text, from_name, from_addr, "
         "received_at, body_cached_at) SELECT 'acc:INBOX:' || i, 'acc', 'INBOX', i, 'Objet ' || i, "
         "'corps du message ' || (i * 7919 % 1000), 'Nom', 'n@example.org', i, 1 FROM k");
    exec("INSERT INTO emails_search_meta(cache_id, rowid, indexed_at, queued_at) "
         "SELECT id, uid, NULL, uid FROM emails_cache WHERE account_id = 'acc'");
  }

  struct Running {
    shim::CancelToken token;
    shim::JoinHandle<void> task;
    void stop() {
      token.fire();
      EXPECT_TRUE(task.wait());
    }
  };
  Running start(std::shared_ptr<shim::WakeSignal> wake = std::make_shared<shim::WakeSignal>()) {
    auto t = spawn_indexer(db, std::move(wake));
    return Running{t.cancel, std::move(t.task)};
  }
  // The indexer woken by the store's own signal, its outcomes counted.
  Running start_counted(const std::shared_ptr<storage::IndexCounter>& counter) {
    auto wake = std::make_shared<shim::WakeSignal>();
    storage::db_set_index_signal(*db, wake);
    storage::register_index_counter(*db, counter);
    return start(wake);
  }
};

TEST(IndexDocumentText, SubjectTwiceThenSenderThenBody) {
  struct Case {
    std::optional<std::string> subject, body;
    std::string from, text;
  };
  const Case cases[] = {
      {"S", std::nullopt, "N", "S\nS\nN\n"},
      {std::nullopt, std::nullopt, "", "\n"},
      {std::nullopt, "corps", "Nom a@b.c", "Nom a@b.c\ncorps"},
      {"S", "B", "N", "S\nS\nN\nB"},
  };
  for (const auto& c : cases) {
    storage::PendingIndexItem row{"id", c.subject, c.body, c.from};
    EXPECT_EQ(index_document_text(row), c.text);
  }
}

TEST_F(IndexerTest, DrainsTenThousandMessagesWithOneVectorEach) {
  cache_many(10'000);
  // One message indexed twice still has one vector.
  exec("INSERT INTO emails_vec(rowid, embedding) VALUES (5, zeroblob(1024))");
  auto run = start();
  ASSERT_TRUE(eventually([&] { return queued() == 0; }, 60s));
  run.stop();
  EXPECT_EQ(vectors(), 10'000);
  EXPECT_EQ(count("SELECT COUNT(*) FROM emails_search_meta m JOIN emails_vec v ON v.rowid = m.rowid"), 10'000);

  auto g = db->lock();
  auto st = g->prepare("SELECT embedding FROM emails_vec WHERE rowid = 42");
  ASSERT_TRUE(st && *st->step());
  const auto blob = *st->blob(0);
  storage::PendingIndexItem row{"acc:INBOX:42", "Objet 42",
                                "corps du message " + std::to_string(42 * 7919 % 1000), "Nom n@example.org"};
  EXPECT_EQ(std::string(blob.begin(), blob.end()),
            storage::rows::floats_to_le_bytes(embed_text_hashed(index_document_text(row))));
}

// A cache whose messages were marked indexed but hold no vector (a vector
// table emptied or made again) gets every vector from the running task, in
// the walk of its idle turns, without a wake-up.
TEST_F(IndexerTest, AnExistingCacheGetsTheVectorsItsMessagesLack) {
  cache_many(5'000);
  exec("UPDATE emails_search_meta SET indexed_at = 1");
  ASSERT_EQ(queued(), 0);
  auto run = start();
  ASSERT_TRUE(eventually([&] { return vectors() == 5'000 && queued() == 0; }, 60s));
  run.stop();
  EXPECT_EQ(count("SELECT COUNT(*) FROM emails_search_meta m JOIN emails_vec v ON v.rowid = m.rowid"), 5'000);
}

TEST_F(IndexerTest, CancelLeavesTheRestQueued) {
  cache_many(5'000);
  test::LogCapture log("kelvaran_core::search::indexer", spdlog::level::debug);
  auto run = start();
  ASSERT_TRUE(eventually([&] { return queued() < 4'990; }));
  run.stop();
  EXPECT_TRUE(log.wait_for("embedding indexer stopped"));
  const auto left = queued();
  EXPECT_GT(left, 0) << "cancelled before the end";
  EXPECT_EQ(vectors() + left, 5'000);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(queued(), left) << "nothing runs after the stop";
}

TEST_F(IndexerTest, RowThatAlwaysFailsIsSetAsideWithoutSpinning) {
  shim::ScopedManualClock clock;
  for (int i = 1; i <= 4; ++i) cache(Msg{.uid = i, .subject = "m" + std::to_string(i)}, true, i);
  // The vector write of message 1 is always refused; setting it aside is not.
  exec("CREATE TEMP TRIGGER refuse_one BEFORE UPDATE ON emails_search_meta "
       "WHEN NEW.cache_id = 'acc:INBOX:1' AND NEW.indexed_at > 0 BEGIN SELECT RAISE(ABORT, 'refusé'); END");
  test::LogCapture log("kelvaran_core::search::indexer", spdlog::level::info);
  auto counter = std::make_shared<storage::IndexCounter>();
  auto run = start_counted(counter);

  // First batch: three written, one failure; the second batch (the bad row
  // alone) fails again and the task pauses instead of looping.
  ASSERT_TRUE(eventually([&] { return counter->failures == 2 && clock->pending() > 0; }));
  EXPECT_EQ(counter->indexed, 3u);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(counter->failures, 2u) << "no retry before the pause ends";
  EXPECT_TRUE(log.wait_for("indexer: failed to write embedding acc:INBOX:1: "));

  clock->advance(kIndexRetryDelay);
  ASSERT_TRUE(eventually([&] { return counter->set_aside == 1; }));
  EXPECT_EQ(counter->failures, 3u);
  EXPECT_TRUE(log.wait_for("indexer: giving up on acc:INBOX:1 after 3 failed attempts"));
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(count("SELECT indexed_at FROM emails_search_meta WHERE cache_id = 'acc:INBOX:1'"), 0);
  EXPECT_EQ(vectors(), 3);
  run.stop();
}

// A turn takes the sixteen oldest waiting messages and tries each in a
// write of its own: with every write refused, the first turn counts sixteen
// failures and pauses, the newer messages untouched.
TEST_F(IndexerTest, TakesSixteenMessagesPerTurnEachWrittenOnItsOwn) {
  shim::ScopedManualClock clock;
  cache_many(20);
  exec("CREATE TEMP TRIGGER refuse_all BEFORE UPDATE ON emails_search_meta "
       "WHEN NEW.indexed_at > 0 BEGIN SELECT RAISE(ABORT, 'refusé'); END");
  test::LogCapture log("kelvaran_core::search::indexer", spdlog::level::info);
  auto counter = std::make_shared<storage::IndexCounter>();
  auto run = start_counted(counter);

  ASSERT_TRUE(eventually([&] { return clock->pending() > 0; }));
  EXPECT_EQ(counter->failures, kIndexBatch);
  EXPECT_EQ(kIndexBatch, 16u);
  for (int i = 1; i <= 16; ++i)
    EXPECT_TRUE(log.wait_for("indexer: failed to write embedding acc:INBOX:" + std::to_string(i) + ": ")) << i;
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("acc:INBOX:17"), std::string::npos) << line;
  EXPECT_EQ(vectors(), 0);

  // With the refusal gone, the next turn writes its messages one by one.
  exec("DROP TRIGGER refuse_all");
  clock->advance(kIndexRetryDelay);
  EXPECT_TRUE(eventually([&] { return queued() == 0; }));
  EXPECT_EQ(vectors(), 20);
  run.stop();
}

TEST_F(IndexerTest, WakeUpEndsTheIdleWait) {
  shim::ScopedManualClock clock;
  auto counter = std::make_shared<storage::IndexCounter>();
  auto run = start_counted(counter);
  ASSERT_TRUE(eventually([&] { return clock->pending() > 0; })) << "idle: waiting on the clock";
  EXPECT_EQ(clock->next_due_in(), kIndexIdleWait);

  cache(Msg{.uid = 7, .subject = "réveil"});
  db->notify_indexer();
  EXPECT_EQ(counter->wakeups, 1u);
  EXPECT_TRUE(eventually([&] { return queued() == 0 && vectors() == 1; }));
  run.stop();
}

// The full-text index's segments that the writes leave are merged on the
// idle turn, and only once no write has been seen for kIndexMergeQuiet: not
// between the batches of a download.
TEST_F(IndexerTest, MergesTheFullTextIndexOnceTheWritesAreQuiet) {
  shim::ScopedManualClock clock;
  // Each message's full-text row in a transaction of its own, a segment each.
  for (int i = 1; i <= 12; ++i) cache(Msg{.uid = i, .subject = "fusion " + std::to_string(i)}, true, i);
  const auto segments = [&] { return count("SELECT count(DISTINCT segid) FROM emails_fts_idx"); };
  auto counter = std::make_shared<storage::IndexCounter>();
  auto run = start_counted(counter);

  ASSERT_TRUE(eventually([&] { return queued() == 0 && clock->pending() > 0; }));
  EXPECT_EQ(clock->next_due_in(), kIndexMergeQuiet) << "waiting for the writes to be quiet";
  const auto written = segments();
  ASSERT_GE(written, 12);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(segments(), written) << "nothing merged right after the writes";

  clock->advance(kIndexMergeQuiet);
  EXPECT_TRUE(eventually([&] { return segments() < 4; })) << segments();
  ASSERT_TRUE(eventually([&] { return clock->pending() > 0 && clock->next_due_in() == kIndexIdleWait; }));
  run.stop();
  EXPECT_EQ(count("SELECT count(*) FROM emails_fts WHERE emails_fts MATCH 'fusion'"), 12) << "every message found";
}

TEST(IndexerStartup, ReindexPicksUpCachedMailAndTheIndexerIndexesIt) {
  test::TempDir dir;
  const auto path = dir / "kelv-mails.sqlite";
  {
    auto db = test::store::open_db(path);
    ASSERT_TRUE(db);
    auto g = db->lock();
    ASSERT_TRUE(g->exec("INSERT INTO accounts(id, email, imap_host, imap_port, imap_security, smtp_host, smtp_port, "
                        "smtp_security, created_at) VALUES ('acc', 'a@example.org', 'h', 993, 'tls', 'h', 465, 'tls', 0)"));
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(g->exec("INSERT INTO emails_cache(id, account_id, folder, uid, subject, body_text, received_at, "
                          "body_cached_at) VALUES ('acc:INBOX:" + std::to_string(i) + "', 'acc', 'INBOX', " +
                          std::to_string(i) + ", 'sujet', 'corps', 1, 1)"));
    }
  }
  state::AppState app(dir.path());
  startup::DbOpenPlan plan = startup::db_open_plan_for(app);
  plan.read_key = [](bool) -> Result<std::string> { return test::store::kKey; };
  plan.integrity_check = false;
  plan.start_indexer = [&app](std::shared_ptr<storage::CacheDb> db, std::shared_ptr<shim::WakeSignal> s) {
    start_indexer_into(app, std::move(db), std::move(s));
  };
  plan.startup_reindex = storage::search_index_backfill;
  test::LogCapture log("startup", spdlog::level::info);
  startup::db_open_and_startup_tasks(std::move(plan));
  EXPECT_TRUE(log.wait_for("startup reindex picked up 3 emails"));
  EXPECT_TRUE(log.wait_for("démarrage : mails sans index cherchés en "));

  auto db = app.db->cache_db();
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->index_counter()) << "the counter is shared with the database";
  EXPECT_TRUE(eventually([&] { return db->index_counter()->indexed == 3; }));
  ASSERT_TRUE(app.indexer);
  app.indexer->cancel.fire();
  EXPECT_TRUE(app.indexer->task.wait());
}

}  // namespace
}  // namespace kelv::core::search
