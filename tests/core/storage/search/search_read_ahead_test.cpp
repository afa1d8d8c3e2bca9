// The read-ahead of the pages a first search reads, run once the cache is
// open: it goes through the newest rows only, stops when asked, and
// never leaves its read open on the connection (an open read would keep
// the log from being copied back and started again).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "core/storage/db/cache_db.h"
#include "core/storage/db/search_read_ahead.h"
#include "core/storage/search/search_fixture.h"

namespace kelv::core::storage {
namespace {

using test::search::Msg;
using test::search::SearchStoreTest;

class SearchReadAheadTest : public SearchStoreTest {
 protected:
  void cache_many(int n) {
    for (int i = 1; i <= n; ++i)
      cache(Msg{.uid = i, .subject = "Lettre " + std::to_string(i), .body_text = "texte du message"});
  }
  Connection second() {
    auto c = db_connect_keyed(db_path, test::store::kKey);
    EXPECT_TRUE(c) << (c ? "" : c.error().text());
    return c ? std::move(*c) : Connection{};
  }
};

TEST_F(SearchReadAheadTest, ReadsTheNewestRowsAndEndsItsRead) {
  cache_many(600);
  struct Case {
    const char* name;
    std::int64_t rows;
    bool stop;
    std::int64_t expected_rows;
  };
  const Case cases[] = {
      {"fewer rows than the cache holds", 10, false, 10},
      {"more rows than the cache holds", 5000, false, 600},
      // Stopped before it starts: the first look at the flag ends it.
      {"stopped", 5000, true, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = second();
    ASSERT_TRUE(c.valid());
    std::atomic<bool> stop{k.stop};
    auto r = search_read_ahead(c, k.rows, stop);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->rows, k.expected_rows);
    EXPECT_EQ(r->stopped, k.stop);
    if (!k.stop) {
      EXPECT_GT(r->pages, 0);
    }
    EXPECT_FALSE(c.in_transaction());
  }
  // Its connection's reads never kept the writer out.
  cache(Msg{.uid = 601, .subject = "Après"});
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_search_meta"), 601);
}

TEST_F(SearchReadAheadTest, AFailedReadEndsItsRead) {
  cache_many(3);
  auto c = second();
  ASSERT_TRUE(c.valid());
  // A cache whose search tables are gone (an older file in the middle of
  // its migration): the read fails, and nothing stays open.
  exec("DROP INDEX idx_emails_owner");
  std::atomic<bool> stop{false};
  auto r = search_read_ahead(c, 100, stop);
  EXPECT_FALSE(r);
  EXPECT_FALSE(c.in_transaction());
}

TEST_F(SearchReadAheadTest, TheCacheStopsItsReadAheadWhenItCloses) {
  cache_many(600);
  // Started as the program starts it, once the file is open; closing at
  // once stops and waits for it, and the file opens again.
  db.reset();
  auto again = test::store::open_db(db_path);
  ASSERT_TRUE(again);
  again->read_ahead_search(std::string(test::store::kKey));
  again.reset();
  EXPECT_TRUE(test::store::open_db(db_path));
}

}  // namespace
}  // namespace kelv::core::storage
