// The cache's read-only connection: the look-ups a folder refresh makes for
// every page read what was last committed without waiting for a writer's
// transaction, never write, and fall back to the connection when the
// read-only one cannot be opened.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "core/storage/db/cache_db.h"
#include "store_fixture.h"

namespace kelv::test::store {
namespace {

using core::storage::CacheDb;

std::int64_t count_on(CacheDb::Guard& g) {
  auto r = core::storage::query_int64(g.conn(), "SELECT COUNT(*) FROM t");
  EXPECT_TRUE(r) << (r ? "" : r.error().text());
  return r ? *r : -1;
}

class ReadConnectionTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    exec("CREATE TABLE t(v INTEGER)");
    exec("INSERT INTO t(v) VALUES (1)");
  }
};

TEST_F(ReadConnectionTest, AReadDoesNotWaitForAWritersTransactionAndSeesWhatWasLastCommitted) {
  ASSERT_TRUE(db->has_reader());
  std::promise<void> written, read_done;
  auto writer = std::async(std::launch::async, [&] {
    auto g = db->lock();
    auto r = g->exec("BEGIN IMMEDIATE; INSERT INTO t(v) VALUES (2);");
    EXPECT_TRUE(r) << r.error().text();
    written.set_value();
    // The transaction stays open until the reader is done, or gives up
    // after a while so that a read that waits fails instead of hanging.
    (void)read_done.get_future().wait_for(std::chrono::seconds(10));
    EXPECT_TRUE(g->exec("COMMIT;"));
  });
  written.get_future().wait();
  std::int64_t seen = 0;
  auto reading = std::async(std::launch::async, [&] {
    auto g = db->read_lock();
    seen = count_on(g);
  });
  ASSERT_EQ(reading.wait_for(std::chrono::seconds(5)), std::future_status::ready)
      << "the read waited for the writer's transaction";
  EXPECT_EQ(seen, 1) << "the uncommitted row is not seen";
  read_done.set_value();
  writer.get();
  auto g = db->read_lock();
  EXPECT_EQ(count_on(g), 2) << "a read after the commit sees it";
}

TEST_F(ReadConnectionTest, TheReadOnlyConnectionRefusesWrites) {
  {
    auto g = db->read_lock();
    EXPECT_FALSE(g->exec("INSERT INTO t(v) VALUES (3)"));
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM t"), 1);
}

TEST_F(ReadConnectionTest, WithoutAReadOnlyConnectionReadsUseTheConnection) {
  auto conn = core::storage::db_connect(db_path);
  ASSERT_TRUE(conn);
  ASSERT_TRUE(core::storage::db_apply_key(*conn, kKey));
  CacheDb own(db_path, std::move(*conn));
  own.open_reader(kOtherKey);
  EXPECT_FALSE(own.has_reader()) << "a key that does not open the file gives no reader";
  auto g = own.read_lock();
  EXPECT_EQ(count_on(g), 1);
}

// An idle program gives back the pages its connections read: a connection
// is emptied once it has rested a whole period (nothing more than a few
// small reads), and never while someone holds it.
class IdlePagesTest : public StoreTest {
 protected:
  static constexpr std::int64_t kRows = 30000, kBytes = 400;
  void SetUp() override {
    StoreTest::SetUp();
    exec("CREATE TABLE big(v BLOB)");
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
         "INSERT INTO big(v) SELECT randomblob(400) FROM n");
  }
  // A scan: thousands of pages on each connection.
  void scan_both() {
    {
      auto g = db->lock();
      ASSERT_TRUE(core::storage::query_int64(g.conn(), "SELECT sum(length(v)) FROM big"));
    }
    auto g = db->read_lock();
    ASSERT_TRUE(core::storage::query_int64(g.conn(), "SELECT sum(length(v)) FROM big"));
  }
  // What an idle program reads now and then.
  void small_reads() {
    for (int i = 0; i < 5; ++i) {
      auto g = db->lock();
      ASSERT_TRUE(core::storage::query_int64(g.conn(), "SELECT count(*) FROM t"));
    }
  }
};

TEST_F(IdlePagesTest, OnlyConnectionsThatRestedSinceTheLastLookAreEmptied) {
  ASSERT_TRUE(db->has_reader());
  exec("CREATE TABLE t(v INTEGER)");
  scan_both();
  EXPECT_EQ(db->release_idle_pages(), 0) << "the first look only takes note";
  scan_both();
  EXPECT_EQ(db->release_idle_pages(), 0) << "both scanned since the last look";
  small_reads();
  EXPECT_GT(db->release_idle_pages(), kRows * kBytes) << "a few small reads are rest: both caches go";
  EXPECT_EQ(db->release_idle_pages(), 0) << "nothing is left to let go";
  scan_both();
  EXPECT_EQ(db->release_idle_pages(), 0) << "a scan after the release is use again";
}

TEST_F(IdlePagesTest, AHeldConnectionKeepsItsPages) {
  ASSERT_TRUE(db->has_reader());
  scan_both();
  (void)db->release_idle_pages();
  auto held = db->read_lock();
  const std::int64_t released = db->release_idle_pages();
  EXPECT_GT(released, kRows * kBytes) << "the connection rested: the whole table's pages go";
  EXPECT_LT(released, kRows * kBytes * 3 / 2) << "the held read-only connection keeps its own";
  auto rows = core::storage::query_int64(held.conn(), "SELECT count(*) FROM big");
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, kRows);
}

}  // namespace
}  // namespace kelv::test::store
