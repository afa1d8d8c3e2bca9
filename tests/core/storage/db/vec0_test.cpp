// The vec0 module: k-nearest-neighbour answers against a brute-force
// oracle and, with the block index, against the table's own exact scan
// (through every kind of write, another connection's and a table made
// before the index), the share of the table a search reads, writes inside
// transactions, deletes, joins and bad input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include <sqlite3.h>

#include "core/storage/db/vec0.h"
#include "core/storage/db/store_fixture.h"

namespace kelv::test::store {
namespace {

using namespace core::storage;
using core::Result;
using core::fail;

std::vector<float> random_vec(std::mt19937& rng, int dims) {
  std::normal_distribution<float> d(0.0f, 1.0f);
  std::vector<float> v(dims);
  for (auto& x : v) x = d(rng);
  return v;
}

std::span<const std::uint8_t> bytes_of(const std::vector<float>& v) {
  return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(float)};
}

Result<void> insert(Connection& c, std::string_view table, std::int64_t rowid, const std::vector<float>& v) {
  auto st = c.prepare("INSERT INTO " + std::string(table) + "(rowid, embedding) VALUES (?1, ?2)");
  if (!st) return fail(st.error());
  if (auto b = st->bind(1, rowid); !b) return b;
  if (auto b = st->bind_blob(2, bytes_of(v)); !b) return b;
  return st->run();
}

// (rowid, distance) of a search, in the order returned.
Result<std::vector<std::pair<std::int64_t, double>>> knn_search(Connection& c, std::string_view sql,
                                                            const std::vector<float>& q, std::int64_t k) {
  auto st = c.prepare(sql);
  if (!st) return fail(st.error());
  if (auto b = st->bind_blob(1, bytes_of(q)); !b) return fail(b.error());
  if (auto b = st->bind(2, k); !b) return fail(b.error());
  std::vector<std::pair<std::int64_t, double>> out;
  while (true) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    out.emplace_back(*st->int64(0), *st->real(1));
  }
  return out;
}

constexpr std::string_view kKnn =
    "SELECT rowid, distance FROM emails_vec WHERE embedding MATCH ?1 AND k = ?2 ORDER BY distance";

class Vec0Test : public StoreTest {};

// Unit vectors shaped as the hashed embedder makes them: a message's spread
// over every component, a query's over a few of them.
std::vector<float> unit(std::vector<float> v) {
  double n = 0;
  for (float x : v) n += double(x) * x;
  for (float& x : v) x = static_cast<float>(x / std::sqrt(n));
  return v;
}
std::vector<float> message_vec(std::mt19937& rng) { return unit(random_vec(rng, 256)); }
// `nonzero` components of `near` (or random ones), the rest zero.
std::vector<float> query_vec(std::mt19937& rng, int nonzero, const std::vector<float>* near = nullptr) {
  std::vector<float> v(256, 0.0f);
  std::uniform_int_distribution<int> dim(0, 255);
  std::normal_distribution<float> d(0.0f, 1.0f);
  for (int i = 0; i < nonzero; ++i) {
    const int at = dim(rng);
    v[at] = near ? (*near)[at] : d(rng);
  }
  return unit(v);
}

// The exact pass: every vector measured by the table's own distance, nearest
// first, ties by row id.
Result<std::vector<std::pair<std::int64_t, double>>> exact_scan(Connection& c, const std::vector<float>& q,
                                                                std::int64_t k) {
  return knn_search(c,
                    "SELECT rowid, vec_distance_l2(embedding, ?1) AS d FROM emails_vec ORDER BY d, rowid LIMIT ?2",
                    q, k);
}

constexpr std::int64_t kBlock = 4096;

// Searches of every shape (a few components to all of them, near a stored
// row or not, small and large k) answer as the exact scan does, row for row
// and distance for distance.
void expect_exact(Connection& c, std::mt19937& rng, const std::vector<std::vector<float>>& stored,
                  const std::string& when) {
  std::uniform_int_distribution<std::size_t> pick(0, stored.size() - 1);
  for (int qi = 0; qi < 24; ++qi) {
    const auto& near = stored[pick(rng)];
    const std::vector<float> q = qi % 6 == 5 ? message_vec(rng) : query_vec(rng, 3 + qi * 3, qi % 2 ? &near : nullptr);
    for (std::int64_t k : {1, 40, 320}) {
      auto got = knn_search(c, kKnn, q, k);
      auto want = exact_scan(c, q, k);
      ASSERT_TRUE(got && want) << when;
      EXPECT_EQ(*got, *want) << when << ", query " << qi << ", k " << k;
    }
  }
}

std::int64_t count_of(Connection& c, const std::string& sql) { return *query_int64(c, sql); }

TEST_F(Vec0Test, IndexedSearchEqualsTheExactScan) {
  std::mt19937 rng(7);
  std::vector<std::vector<float>> stored;
  auto g = db->lock();
  ASSERT_TRUE(g->exec("BEGIN"));
  for (std::int64_t r = 1; r <= 3 * kBlock + 700; ++r) {
    // Some rows repeat the one before: equal distances go by row id.
    stored.push_back(r % 997 == 0 ? stored.back() : message_vec(rng));
    ASSERT_TRUE(insert(g.conn(), "emails_vec", r, stored.back()));
  }
  ASSERT_TRUE(g->exec("COMMIT"));
  // The three closed blocks are built; the last one, still growing, is not.
  EXPECT_EQ(count_of(g.conn(), "SELECT count(*) FROM emails_vec_heads"), 3);
  EXPECT_EQ(count_of(g.conn(), "SELECT count(*) FROM emails_vec_cols"), 3 * 256);
  expect_exact(g.conn(), rng, stored, "built");

  // Writes into built blocks: rows removed, a vector replaced, a removed
  // row id written again, a row with an infinite value, a row moved to
  // another id; then a rolled-back write.
  ASSERT_TRUE(g->exec("BEGIN"));
  ASSERT_TRUE(g->exec("DELETE FROM emails_vec WHERE rowid IN (5, 4100, 9000, 12000)"));
  auto up = g->prepare("UPDATE emails_vec SET embedding = ?1 WHERE rowid = 100");
  stored.push_back(message_vec(rng));
  ASSERT_TRUE(up->bind_blob(1, bytes_of(stored.back())));
  ASSERT_TRUE(up->run());
  stored.push_back(message_vec(rng));
  ASSERT_TRUE(insert(g.conn(), "emails_vec", 4100, stored.back()));
  std::vector<float> infinite = message_vec(rng);
  infinite[17] = std::numeric_limits<float>::infinity();
  ASSERT_TRUE(g->exec("DELETE FROM emails_vec WHERE rowid = 200"));
  ASSERT_TRUE(insert(g.conn(), "emails_vec", 200, infinite));
  ASSERT_TRUE(g->exec("UPDATE emails_vec SET rowid = 3 * 4096 + 5000 WHERE rowid = 300"));
  ASSERT_TRUE(g->exec("COMMIT"));
  expect_exact(g.conn(), rng, stored, "after writes");
  ASSERT_TRUE(g->exec("BEGIN"));
  ASSERT_TRUE(g->exec("DELETE FROM emails_vec WHERE rowid < 2000"));
  expect_exact(g.conn(), rng, stored, "inside a transaction");
  ASSERT_TRUE(g->exec("ROLLBACK"));
  expect_exact(g.conn(), rng, stored, "after a rollback");

  // Another connection writes into a built block and closes the last one.
  auto other = db_connect(db_path);
  ASSERT_TRUE(other && db_apply_key(*other, kKey));
  ASSERT_TRUE(other->exec("DELETE FROM emails_vec WHERE rowid BETWEEN 6000 AND 6100"));
  stored.push_back(message_vec(rng));
  ASSERT_TRUE(insert(*other, "emails_vec", 6050, stored.back()));
  ASSERT_TRUE(insert(*other, "emails_vec", 5 * kBlock, message_vec(rng)));
  expect_exact(g.conn(), rng, stored, "after another connection's writes");
  EXPECT_EQ(count_of(g.conn(), "SELECT count(*) FROM emails_vec_heads"), 4);
  // Rows gone behind the index's back (its bounds still count them): the
  // search notices too few rows within its cut and measures every row.
  ASSERT_TRUE(g->exec("DELETE FROM emails_vec_rows WHERE rowid % 3 = 0 AND rowid < 3 * 4096"));
  expect_exact(g.conn(), rng, stored, "after rows went behind the index's back");
}

// A mailbox holding the same message many times: each block measures the
// first of its copies of a vector and checks the copies that reach the
// answer, which stays the exact scan's, ties by row id, whatever the last
// block holds and whatever was written since, through the table or behind
// its back.
TEST_F(Vec0Test, CopiesOfAVectorAnswerAsTheExactScan) {
  struct Shape {
    const char* name;
    std::int64_t rows;      // row ids 1 … rows
    bool empty_last_block;  // the rows of the last block removed
  };
  for (const Shape& shape : {Shape{"a short last block", 2 * kBlock + 37, false},
                             Shape{"a last block of one row", 2 * kBlock, false},
                             Shape{"no row past the built blocks", 2 * kBlock - 1, false},
                             Shape{"an emptied last block", 2 * kBlock + 300, true}}) {
    SCOPED_TRACE(shape.name);
    std::mt19937 rng(11);
    std::vector<std::vector<float>> distinct;
    for (int i = 0; i < 40; ++i) distinct.push_back(message_vec(rng));
    std::vector<std::vector<float>> stored;
    auto g = db->lock();
    ASSERT_TRUE(g->exec("DELETE FROM emails_vec"));
    ASSERT_TRUE(g->exec("BEGIN"));
    for (std::int64_t r = 1; r <= shape.rows; ++r) {
      stored.push_back(r % 11 == 0 ? message_vec(rng) : distinct[static_cast<std::size_t>(r * 7 % 40)]);
      ASSERT_TRUE(insert(g.conn(), "emails_vec", r, stored.back()));
    }
    if (shape.empty_last_block) {
      ASSERT_TRUE(g->exec("DELETE FROM emails_vec WHERE rowid >= " + std::to_string(2 * kBlock)));
    }
    ASSERT_TRUE(g->exec("COMMIT"));
    ASSERT_TRUE(g->exec("SELECT vec_index_step('emails_vec', 10)"));
    {
      auto st = g->prepare("SELECT data FROM emails_vec_heads WHERE block = 0");
      ASSERT_TRUE(st && *st->step());
      const auto* p = static_cast<const float*>(sqlite3_column_blob(st->raw(), 0));
      int copies = 0;
      for (std::int64_t i = 0; i < kBlock; ++i) copies += p[2 * i] <= -4.0f;
      EXPECT_GT(copies, kBlock / 2);
    }
    expect_exact(g.conn(), rng, stored, "built");

    // Through the table: the first rows of some vectors removed or given
    // another vector, copies removed, one written again.
    ASSERT_TRUE(g->exec("DELETE FROM emails_vec WHERE rowid IN (1, 2, 3, 4100, 4101, 4200)"));
    auto up = g->prepare("UPDATE emails_vec SET embedding = ?1 WHERE rowid IN (5, 6, 4102)");
    ASSERT_TRUE(up && up->bind_blob(1, bytes_of(distinct[9])) && up->run());
    ASSERT_TRUE(insert(g.conn(), "emails_vec", 4200, distinct[3]));
    expect_exact(g.conn(), rng, stored, "after writes through the table");

    // Behind the table's back: a third of the rows removed, copies among
    // them, and copies of row 7's vector (47, 127, 4207: row 7 and row 4127
    // are the first of it in their blocks) given another vector.
    ASSERT_TRUE(g->exec("DELETE FROM emails_vec_rows WHERE rowid % 3 = 0 AND rowid < 2 * 4096"));
    auto behind = g->prepare("UPDATE emails_vec_rows SET embedding = ?1 WHERE rowid IN (47, 127, 4207)");
    ASSERT_TRUE(behind && behind->bind_blob(1, bytes_of(distinct[0])) && behind->run());
    const std::vector<std::vector<float>> touched{distinct[0], distinct[7 * 7 % 40], distinct[3], distinct[9]};
    expect_exact(g.conn(), rng, touched, "after writes behind the table's back");
    expect_exact(g.conn(), rng, stored, "after writes behind the table's back");
  }
}

// A search on a connection of its own reads the index and a few rows, not
// the table.
TEST_F(Vec0Test, SearchReadsAFractionOfTheVectors) {
  std::mt19937 rng(8);
  std::vector<std::vector<float>> stored;
  {
    auto g = db->lock();
    ASSERT_TRUE(g->exec("BEGIN"));
    for (std::int64_t r = 1; r <= 4 * kBlock + 100; ++r) {
      stored.push_back(message_vec(rng));
      ASSERT_TRUE(insert(g.conn(), "emails_vec", r, stored.back()));
    }
    ASSERT_TRUE(g->exec("COMMIT"));
  }
  auto fresh = db_connect(db_path);
  ASSERT_TRUE(fresh && db_apply_key(*fresh, kKey));
  const std::int64_t pages = *query_int64(*fresh, "PRAGMA page_count");
  int misses = 0, high = 0;
  sqlite3_db_status(fresh->raw(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &high, 0);
  const int before = misses;
  const auto q = query_vec(rng, 12, &stored[1234]);
  auto got = knn_search(*fresh, kKnn, q, 320);
  ASSERT_TRUE(got) << got.error().text();
  sqlite3_db_status(fresh->raw(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &high, 0);
  EXPECT_LT(misses - before, pages / 4) << "of " << pages << " pages";
  EXPECT_EQ(*got, *exact_scan(*fresh, q, 320));
}

// A table whose vectors were stored before the index: its searches read the
// vectors whole until the index steps built its closed blocks, one at a
// time, the last block left to grow.
TEST_F(Vec0Test, ATableMadeBeforeTheIndexGetsItStepByStep) {
  std::mt19937 rng(9);
  std::vector<std::vector<float>> stored;
  auto g = db->lock();
  ASSERT_TRUE(g->exec("BEGIN"));
  for (std::int64_t r = 1; r <= 3 * kBlock + 10; ++r) {
    stored.push_back(message_vec(rng));
    ASSERT_TRUE(insert(g.conn(), "emails_vec", r, stored.back()));
  }
  ASSERT_TRUE(g->exec("COMMIT"));
  ASSERT_TRUE(g->exec("DROP TABLE emails_vec_heads; DROP TABLE emails_vec_cols"));
  expect_exact(g.conn(), rng, stored, "without the index");
  // Writes go on without the index tables.
  stored.push_back(message_vec(rng));
  ASSERT_TRUE(insert(g.conn(), "emails_vec", 4 * kBlock + 1, stored.back()));
  ASSERT_TRUE(g->exec("DELETE FROM emails_vec WHERE rowid = 7"));
  // The step refuses a table without its index tables, or no vector table.
  EXPECT_FALSE(g->exec("SELECT vec_index_step('emails_vec', 1)"));
  EXPECT_FALSE(g->exec("SELECT vec_index_step('emails_search_meta', 1)"));
  ASSERT_TRUE(g->exec(vec0_index_tables_sql("emails_vec")));
  // Four closed blocks now that a row opened a fifth.
  for (std::int64_t left : {3, 2, 1, 0, 0}) {
    EXPECT_EQ(count_of(g.conn(), "SELECT vec_index_step('emails_vec', 1)"), left);
    expect_exact(g.conn(), rng, stored, "with " + std::to_string(left) + " blocks left");
  }
  EXPECT_EQ(count_of(g.conn(), "SELECT count(*) FROM emails_vec_heads"), 4);
  // Rows written again into a built block are measured exactly; past a
  // sixteenth of the block, a step builds it again.
  auto exact_slots = [&](std::int64_t block) {
    auto st = g->prepare("SELECT data FROM emails_vec_heads WHERE block = ?1");
    EXPECT_TRUE(st && st->bind(1, block) && *st->step());
    const auto* p = static_cast<const float*>(sqlite3_column_blob(st->raw(), 0));
    int n = 0;
    for (std::int64_t i = 0; i < kBlock; ++i) n += p[2 * i] == -2.0f;
    return n;
  };
  for (const auto& [rows, left] : {std::pair{100, 0}, std::pair{300, 1}}) {
    ASSERT_TRUE(g->exec("BEGIN"));
    for (std::int64_t r = 4096 + 1; r <= 4096 + rows; ++r) {
      ASSERT_TRUE(g->exec("DELETE FROM emails_vec WHERE rowid = " + std::to_string(r)));
      stored.push_back(message_vec(rng));
      ASSERT_TRUE(insert(g.conn(), "emails_vec", r, stored.back()));
    }
    ASSERT_TRUE(g->exec("COMMIT"));
    EXPECT_EQ(count_of(g.conn(), "SELECT vec_index_step('emails_vec', 0)"), left) << rows;
  }
  EXPECT_EQ(exact_slots(1), 300);
  EXPECT_EQ(count_of(g.conn(), "SELECT vec_index_step('emails_vec', 1)"), 0);
  EXPECT_EQ(exact_slots(1), 0);
  expect_exact(g.conn(), rng, stored, "after a block was built again");
  // Renamed, the table keeps its rows and its index.
  ASSERT_TRUE(g->exec("ALTER TABLE emails_vec RENAME TO vectors"));
  EXPECT_EQ(count_of(g.conn(), "SELECT count(*) FROM vectors_heads"), 4);
  const auto q = query_vec(rng, 10, &stored[20]);
  auto got = knn_search(g.conn(), "SELECT rowid, distance FROM vectors WHERE embedding MATCH ?1 AND k = ?2", q, 40);
  auto want = knn_search(g.conn(),
                         "SELECT rowid, vec_distance_l2(embedding, ?1) AS d FROM vectors ORDER BY d, rowid LIMIT ?2",
                         q, 40);
  ASSERT_TRUE(got && want);
  EXPECT_EQ(*got, *want);
}

TEST_F(Vec0Test, TopKEqualsBruteForceOracle) {
  constexpr int kDims = 256, kRows = 20000, kQueries = 50, kK = 20;
  std::mt19937 rng(42);
  std::vector<std::vector<float>> rows;
  auto g = db->lock();
  ASSERT_TRUE(g->exec("BEGIN"));
  for (int i = 0; i < kRows; ++i) {
    rows.push_back(random_vec(rng, kDims));
    ASSERT_TRUE(insert(g.conn(), "emails_vec", i + 1, rows.back()));
  }
  ASSERT_TRUE(g->exec("COMMIT"));
  for (int qi = 0; qi < kQueries; ++qi) {
    auto q = random_vec(rng, kDims);
    std::vector<std::pair<double, std::int64_t>> oracle;
    for (int i = 0; i < kRows; ++i) {
      double s = 0;
      for (int j = 0; j < kDims; ++j) s += double(rows[i][j] - q[j]) * double(rows[i][j] - q[j]);
      oracle.emplace_back(std::sqrt(s), i + 1);
    }
    std::partial_sort(oracle.begin(), oracle.begin() + kK, oracle.end());
    auto got = knn_search(g.conn(), kKnn, q, kK);
    ASSERT_TRUE(got) << got.error().text();
    ASSERT_EQ(got->size(), std::size_t(kK));
    for (int i = 0; i < kK; ++i) {
      EXPECT_EQ((*got)[i].first, oracle[i].second) << "query " << qi << " rank " << i;
      EXPECT_NEAR((*got)[i].second, oracle[i].first, 1e-3);
    }
  }
}

TEST_F(Vec0Test, RolledBackInsertLeavesNoRow) {
  std::mt19937 rng(1);
  auto v = random_vec(rng, 256);
  auto g = db->lock();
  ASSERT_TRUE(insert(g.conn(), "emails_vec", 1, v));
  // Load the in-memory copy, then write and roll back.
  ASSERT_EQ(knn_search(g.conn(), kKnn, v, 5)->size(), 1u);
  ASSERT_TRUE(g->exec("BEGIN IMMEDIATE"));
  ASSERT_TRUE(insert(g.conn(), "emails_vec", 2, v));
  ASSERT_TRUE(g->exec("DELETE FROM emails_vec WHERE rowid = 1"));
  EXPECT_EQ(knn_search(g.conn(), kKnn, v, 5)->size(), 1u);
  EXPECT_EQ((*knn_search(g.conn(), kKnn, v, 5))[0].first, 2);
  ASSERT_TRUE(g->exec("ROLLBACK"));
  auto after = knn_search(g.conn(), kKnn, v, 5);
  ASSERT_EQ(after->size(), 1u);
  EXPECT_EQ((*after)[0].first, 1);
  EXPECT_EQ(*query_int64(g.conn(), "SELECT count(*) FROM emails_vec"), 1);

  // A failing statement inside a transaction undoes only its own rows.
  ASSERT_TRUE(g->exec("BEGIN IMMEDIATE"));
  ASSERT_TRUE(insert(g.conn(), "emails_vec", 3, v));
  EXPECT_FALSE(insert(g.conn(), "emails_vec", 3, v));  // duplicate rowid
  // The same writes work again after one failed.
  ASSERT_TRUE(insert(g.conn(), "emails_vec", 4, v));
  ASSERT_TRUE(g->exec("UPDATE emails_vec SET rowid = 5 WHERE rowid = 4"));
  ASSERT_TRUE(g->exec("COMMIT"));
  EXPECT_EQ(knn_search(g.conn(), kKnn, v, 5)->size(), 3u);
  EXPECT_EQ(*query_int64(g.conn(), "SELECT count(*) FROM emails_vec WHERE rowid = 5"), 1);
}

TEST_F(Vec0Test, DeletesByRowidSubqueryAndAll) {
  std::mt19937 rng(2);
  auto g = db->lock();
  for (int i = 1; i <= 10; ++i) ASSERT_TRUE(insert(g.conn(), "emails_vec", i, random_vec(rng, 256)));
  ASSERT_TRUE(g->exec("CREATE TABLE gone(r INTEGER)"));
  ASSERT_TRUE(g->exec("INSERT INTO gone VALUES (2), (4), (6)"));
  ASSERT_TRUE(g->exec("DELETE FROM emails_vec WHERE rowid = 1"));
  ASSERT_TRUE(g->exec("DELETE FROM emails_vec WHERE rowid IN (SELECT r FROM gone)"));
  auto q = random_vec(rng, 256);
  auto left = knn_search(g.conn(), kKnn, q, 100);
  std::vector<std::int64_t> ids;
  for (auto& [id, d] : *left) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  EXPECT_THAT(ids, testing::ElementsAre(3, 5, 7, 8, 9, 10));
  ASSERT_TRUE(g->exec("DELETE FROM emails_vec"));
  EXPECT_EQ(*query_int64(g.conn(), "SELECT count(*) FROM emails_vec"), 0);
  EXPECT_TRUE(knn_search(g.conn(), kKnn, q, 5)->empty());
  ASSERT_TRUE(g->exec("DROP TABLE emails_vec"));
  EXPECT_EQ(*query_int64(g.conn(), "SELECT count(*) FROM sqlite_master WHERE name LIKE 'emails_vec%'"), 0);
}

TEST_F(Vec0Test, SearchSeesUpdatesAndOtherConnectionsWrites) {
  std::vector<float> zero(256, 0.0f), one(256, 1.0f), two(256, 2.0f);
  auto g = db->lock();
  ASSERT_TRUE(insert(g.conn(), "emails_vec", 1, one));
  ASSERT_TRUE(insert(g.conn(), "emails_vec", 2, two));
  EXPECT_EQ((*knn_search(g.conn(), kKnn, zero, 1))[0].first, 1);
  // An update in place moves the row.
  auto up = g->prepare("UPDATE emails_vec SET embedding = ?1 WHERE rowid = 2");
  ASSERT_TRUE(up->bind_blob(1, bytes_of(zero)));
  ASSERT_TRUE(up->run());
  EXPECT_EQ((*knn_search(g.conn(), kKnn, zero, 1))[0].first, 2);
  // Another connection (another process, say) writes: the next search sees it.
  auto other = db_connect(db_path);
  ASSERT_TRUE(other && db_apply_key(*other, kKey));
  std::vector<float> near(256, 0.01f);
  ASSERT_TRUE(insert(*other, "emails_vec", 3, near));
  ASSERT_TRUE(other->exec("DELETE FROM emails_vec WHERE rowid = 2"));
  auto got = knn_search(g.conn(), kKnn, zero, 5);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].first, 3);
  EXPECT_EQ((*got)[1].first, 1);
}

TEST_F(Vec0Test, SearchInsideJoinsAndFunctions) {
  std::mt19937 rng(3);
  auto g = db->lock();
  ASSERT_TRUE(g->exec("INSERT INTO emails_search_meta (cache_id, rowid, queued_at) VALUES ('a:1', 1, 0), ('a:2', 2, 0),"
                      " ('a:3', 3, 0)"));
  std::vector<float> near(256, 0.0f), mid(256, 0.5f), far(256, 3.0f);
  ASSERT_TRUE(insert(g.conn(), "emails_vec", 1, far));
  ASSERT_TRUE(insert(g.conn(), "emails_vec", 2, near));
  ASSERT_TRUE(insert(g.conn(), "emails_vec", 3, mid));
  auto got = knn_search(g.conn(),
                    "SELECT v.rowid, v.distance, m.cache_id FROM emails_vec v "
                    "JOIN emails_search_meta m ON m.rowid = v.rowid "
                    "WHERE v.embedding MATCH ?1 AND k = ?2 ORDER BY v.distance",
                    near, 2);
  ASSERT_TRUE(got) << got.error().text();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].first, 2);
  EXPECT_DOUBLE_EQ((*got)[0].second, 0.0);
  EXPECT_EQ((*got)[1].first, 3);
  EXPECT_NEAR((*got)[1].second, std::sqrt(256 * 0.25), 1e-4);

  // JSON vectors, the functions and the limit form of k.
  ASSERT_TRUE(g->exec("CREATE VIRTUAL TABLE small USING vec0(embedding float[3])"));
  ASSERT_TRUE(g->exec("INSERT INTO small(rowid, embedding) VALUES (1, '[0, 0, 0]'), (2, '[1, 1, 1]')"));
  auto st = g->prepare("SELECT rowid, distance FROM small WHERE embedding MATCH '[1,1,1.5]' LIMIT 1");
  ASSERT_TRUE(st && *st->step());
  EXPECT_EQ(*st->int64(0), 2);
  st = g->prepare("SELECT vec_version(), vec_debug() LIKE 'Version: v%', vec_length('[1,2]'), "
                  "vec_distance_l2('[0,0]', '[3,4]')");
  ASSERT_TRUE(st && *st->step());
  EXPECT_EQ(*st->text(0), std::string(kVecVersion));
  EXPECT_EQ(*st->int64(1), 1);
  EXPECT_EQ(*st->int64(2), 2);
  EXPECT_DOUBLE_EQ(*st->real(3), 5.0);
  // A point lookup reads the stored bytes back, also with another lookup of
  // the same table open at the same time, and again after both ended.
  st = g->prepare("SELECT vec_length(embedding) FROM small WHERE rowid = 2");
  ASSERT_TRUE(st && *st->step());
  EXPECT_EQ(*st->int64(0), 3);
  for (int round = 0; round < 2; ++round) {
    st = g->prepare("SELECT a.rowid, b.rowid, vec_length(b.embedding) FROM small a, small b "
                    "WHERE a.rowid = 1 AND b.rowid = 2");
    ASSERT_TRUE(st && *st->step());
    EXPECT_EQ(*st->int64(0), 1);
    EXPECT_EQ(*st->int64(1), 2);
    EXPECT_EQ(*st->int64(2), 3);
    EXPECT_FALSE(*st->step());
  }
}

TEST_F(Vec0Test, BadInputIsAnErrorNotACrash) {
  auto g = db->lock();
  ASSERT_TRUE(g->exec("CREATE VIRTUAL TABLE small USING vec0(embedding float[3])"));
  const char* bad[] = {
      "INSERT INTO small(rowid, embedding) VALUES (1, '[1, 2]')",
      "INSERT INTO small(rowid, embedding) VALUES (1, x'0000')",
      "INSERT INTO small(rowid, embedding) VALUES (1, '[1, 2, oops]')",
      "INSERT INTO small(rowid, embedding) VALUES (1, '[1, 2, 3] trailing')",
      "INSERT INTO small(rowid, embedding) VALUES (1, 42)",
      "INSERT INTO small(rowid, embedding) VALUES ('x', '[1,2,3]')",
      "SELECT rowid FROM small WHERE embedding MATCH '[1,2,3]' AND k = 5000",
      "SELECT rowid FROM small WHERE embedding MATCH '[1,2,3]' AND k = -1",
      "SELECT rowid FROM small WHERE embedding MATCH '[1,2]' AND k = 1",
      "SELECT rowid FROM small WHERE embedding MATCH '[1,2,3]'",
      "CREATE VIRTUAL TABLE t1 USING vec0(embedding int8[3])",
      "CREATE VIRTUAL TABLE t2 USING vec0(embedding float[0])",
      "CREATE VIRTUAL TABLE t3 USING vec0(embedding float[99999999999])",
      "CREATE VIRTUAL TABLE t4 USING vec0()",
      "CREATE VIRTUAL TABLE t5 USING vec0(embedding float[3], distance_metric=cosine)",
  };
  for (const char* sql : bad) {
    auto st = g->prepare(sql);
    if (!st) continue;  // refused at prepare time
    EXPECT_FALSE(st->run()) << sql;
  }
  EXPECT_EQ(*query_int64(g.conn(), "SELECT count(*) FROM small"), 0);
}

}  // namespace
}  // namespace kelv::test::store
