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

}  // namespace
}  // namespace kelv::test::store
