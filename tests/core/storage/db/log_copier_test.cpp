// The write-ahead log copied back into the file by the copier's thread: the
// log stays bounded under a writer that never pauses, what was written is
// all in the file, and a copier that cannot open the file hands the copy
// back to the commits.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/storage/db/cache_db.h"
#include "core/storage/db/log_copier.h"
#include "store_fixture.h"

namespace kelv::test::store {
namespace {

using core::storage::CacheDb;
using core::storage::LogCopier;

std::uintmax_t wal_size(const std::filesystem::path& db) {
  std::error_code ec;
  auto n = std::filesystem::file_size(db.string() + "-wal", ec);
  return ec ? 0 : n;
}

// `commits` transactions of `pages` pages of new rows each, one right after
// the other, as a download's writer runs them; the largest log seen.
std::uintmax_t write_without_pause(CacheDb& db, const std::filesystem::path& path, int commits, int pages) {
  std::uintmax_t largest = 0;
  for (int i = 0; i < commits; ++i) {
    auto g = db.lock();
    auto r = g->exec("BEGIN IMMEDIATE; WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < " +
                     std::to_string(pages) + ") INSERT INTO t(b) SELECT randomblob(3500) FROM n; COMMIT;");
    EXPECT_TRUE(r) << r.error().text();
    largest = std::max(largest, wal_size(path));
  }
  return largest;
}

constexpr std::uintmax_t kPage = 4096;

// An opened cache with a table of blobs to fill.
class LogCopierTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    exec("CREATE TABLE t(b BLOB)");
  }
  std::uintmax_t write(int commits, int pages) { return write_without_pause(*db, db_path, commits, pages); }
};

TEST_F(LogCopierTest, TheLogIsCopiedByItsOwnThreadAndStaysBoundedUnderAWriterThatNeverPauses) {
  ASSERT_NE(db->log_copier(), nullptr);
  // 60 commits of 400 pages: 24,000 pages, three times the most the log
  // may reach before a commit finishes the copy.
  const auto largest = write(60, 400);
  EXPECT_GT(db->log_copier()->copies(), 0u);
  EXPECT_FALSE(db->log_copier()->fell_back());
  // The most, plus the commit that passed it and the frames' headers.
  EXPECT_LT(largest, (core::storage::kLogCopyMostPages + 2 * 400) * (kPage + 24) + 32);
  EXPECT_EQ(scalar("SELECT count(*) FROM t"), 60 * 400);
}

TEST_F(LogCopierTest, EverythingWrittenIsInTheFileOnceTheDatabaseIsClosedAndOpenedAgain) {
  // Closed while the copier may still be copying.
  (void)write(12, 300);
  db.reset();
  EXPECT_EQ(wal_size(db_path), 0u);  // the last connection copied it all and removed it
  db = open_db(db_path);
  ASSERT_TRUE(db);
  EXPECT_EQ(scalar("SELECT count(*) FROM t"), 12 * 300);
  EXPECT_EQ(scalar("SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = 'ok'"), 1);
}

TEST_F(LogCopierTest, ACopierThatCannotOpenTheFileLeavesTheCopyToTheCommits) {
  // The copier's key is not the file's: its connection cannot read it.
  db->copy_log_in_background(kOtherKey);
  (void)write(5, 300);
  for (int i = 0; i < 500 && !db->log_copier()->fell_back(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(db->log_copier()->fell_back());
  EXPECT_EQ(db->log_copier()->copies(), 0u);
  // The commits then copy at SQLite's own size: another 9,000 pages
  // written, a log that never passes the 1,500 already there and one more
  // commit.
  const auto largest = write(30, 300);
  EXPECT_LT(largest, (5 * 300 + 300 + 1) * (kPage + 24) + 32);
  EXPECT_EQ(scalar("SELECT count(*) FROM t"), 35 * 300);
}

}  // namespace
}  // namespace kelv::test::store
