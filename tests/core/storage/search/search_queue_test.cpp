// Index upkeep: reset, the pending batch, vector storage, and the walk that
// queues again the messages indexed without a vector.
#include <gtest/gtest.h>

#include <set>

#include "core/storage/search/search_queue.h"
#include "core/storage/cache/search_backfill.h"
#include "core/storage/search/search_fixture.h"

namespace kelv::core::storage {
namespace {

using test::search::Msg;
using test::search::SearchStoreTest;

class SearchQueueTest : public SearchStoreTest {};

TEST_F(SearchQueueTest, ResetEmptiesTheIndexThenRunsTheBackfill) {
  int calls = 0;
  auto none = search_index_reset(*db, [&](CacheDb&) -> Result<std::int64_t> {
    ++calls;
    return 0;
  });
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_search_meta"), 0);

  cache({.uid = 1, .subject = "Budget", .body_text = "mots"});
  cache({.uid = 2, .subject = "Autre", .body_text = "texte"});
  ASSERT_TRUE(search_vector_store(*db, "acc:INBOX:1", vector_blob("Budget")));
  auto n = search_index_reset(*db, [&](CacheDb& d) -> Result<std::int64_t> {
    ++calls;
    // The lock is free again when the backfill runs.
    auto g = d.try_lock();
    EXPECT_TRUE(g.has_value());
    return 7;
  });
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 7);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_search_meta"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_vec"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_fts WHERE emails_fts MATCH 'budget'"), 0);
}

// The rebuild of a cache larger than a few backfill batches: every message
// with a body gets exactly one full-text row, found again by its words, and
// a message without a body none.
TEST_F(SearchQueueTest, RebuildIndexesEachBodiedMessageOnceAcrossBatches) {
  const std::int64_t n = 2 * kSearchBackfillBatch + 500;
  exec("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(n) +
       ") INSERT INTO emails_cache(id, account_id, folder, uid, subject, body_text, received_at, body_cached_at) "
       "SELECT 'acc:INBOX:' || i, 'acc', 'INBOX', i, 'Objet', 'mot' || (i % 3) || ' commun', i, "
       "CASE WHEN i % 10 = 0 THEN NULL ELSE 1 END FROM k");
  const std::int64_t bodied = n - n / 10;
  auto backfill = [](CacheDb& d) -> Result<std::int64_t> {
    auto r = search_index_backfill(d);
    if (!r) return std::unexpected(r.error());
    return static_cast<std::int64_t>(*r);
  };
  ASSERT_EQ(*backfill(*db), bodied);
  ASSERT_TRUE(search_vector_store(*db, "acc:INBOX:1", vector_blob("Objet")));
  for (int round = 0; round < 2; ++round) {
    auto again = search_index_reset(*db, backfill);
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(*again, bodied);
    EXPECT_EQ(scalar("SELECT count(*) FROM emails_search_meta"), bodied);
    EXPECT_EQ(scalar("SELECT count(*) FROM emails_fts WHERE emails_fts MATCH 'commun'"), bodied);
    // i % 3 == 1 and i % 10 != 0, for i from 1 to n.
    EXPECT_EQ(scalar("SELECT count(*) FROM emails_fts WHERE emails_fts MATCH 'mot1'"),
              scalar("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(n) +
                     ") SELECT count(*) FROM k WHERE i % 3 = 1 AND i % 10 != 0"));
    EXPECT_EQ(scalar("SELECT count(*) FROM emails_search_meta m JOIN emails_cache c ON c.id = m.cache_id "
                     "WHERE c.body_cached_at IS NULL"),
              0);
    EXPECT_EQ(scalar("SELECT count(*) FROM emails_vec"), 0);
  }
}

// A reset that fails half-way leaves the index as it was: the full-text
// row and the vector stay with their queue row, none goes alone.
TEST_F(SearchQueueTest, ResetFailureSkipsTheBackfillAndKeepsTheIndex) {
  exec("CREATE TRIGGER keep_meta BEFORE DELETE ON emails_search_meta BEGIN SELECT RAISE(ABORT, 'garde'); END");
  cache({.uid = 1, .subject = "Budget", .body_text = "mots"});
  ASSERT_TRUE(search_vector_store(*db, "acc:INBOX:1", vector_blob("Budget")));
  bool ran = false;
  auto r = search_index_reset(*db, [&](CacheDb&) -> Result<std::int64_t> {
    ran = true;
    return 0;
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Database);
  EXPECT_FALSE(ran);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_search_meta"), 1);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_fts WHERE emails_fts MATCH 'budget'"), 1);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_vec"), 1);
  // The connection is out of the failed transaction: it writes again.
  exec("DROP TRIGGER keep_meta");
  ASSERT_TRUE(search_index_reset(*db, {}));
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_vec"), 0);
}

// The vectors a search had loaded before a reset are gone with it: the
// nearest neighbours afterwards are only the vectors written since.
TEST_F(SearchQueueTest, SearchAfterResetSeesOnlyNewVectors) {
  cache({.uid = 1, .subject = "Budget", .body_text = "mots"});
  cache({.uid = 2, .subject = "Autre", .body_text = "texte"});
  ASSERT_TRUE(search_vector_store(*db, "acc:INBOX:1", vector_blob("Budget")));
  ASSERT_TRUE(search_vector_store(*db, "acc:INBOX:2", vector_blob("Autre")));
  auto nearest = [&]() {
    std::vector<std::int64_t> out;
    auto g = db->lock();
    auto st = g->prepare("SELECT rowid FROM emails_vec WHERE embedding MATCH ?1 AND k = 10 ORDER BY distance");
    EXPECT_TRUE(st);
    EXPECT_TRUE(st->bind_blob(1, std::span(reinterpret_cast<const std::uint8_t*>(vector_blob("Budget").data()),
                                           vector_blob("Budget").size())));
    for (;;) {
      auto more = st->step();
      EXPECT_TRUE(more);
      if (!more || !*more) break;
      out.push_back(*st->int64(0));
    }
    return out;
  };
  EXPECT_EQ(nearest().size(), 2u);
  auto backfill = [](CacheDb& d) -> Result<std::int64_t> {
    auto r = search_index_backfill(d);
    if (!r) return std::unexpected(r.error());
    return static_cast<std::int64_t>(*r);
  };
  ASSERT_TRUE(search_index_reset(*db, backfill));
  EXPECT_TRUE(nearest().empty());
  ASSERT_TRUE(search_vector_store(*db, "acc:INBOX:2", vector_blob("Autre")));
  EXPECT_EQ(nearest(), std::vector<std::int64_t>{scalar("SELECT rowid FROM emails_search_meta WHERE cache_id = 'acc:INBOX:2'")});
}

TEST_F(SearchQueueTest, PendingBatchOldestFirstWithBodyRules) {
  // Queued at 30, 10, 20: a batch of 2 gives the ones queued at 10 and 20.
  cache({.uid = 1, .subject = "Un", .body_text = "texte", .from_addr = "a@x"}, true, 30);
  cache({.uid = 2, .subject = std::nullopt, .from_name = "Bea"}, true, 10);
  cache({.uid = 3, .subject = "Trois", .body_html = "<p>Prix&nbsp;: 12&euro;</p>", .from_name = "C",
         .from_addr = "c@x"},
        true, 20);
  auto b = search_pending_batch(*db, 2);
  ASSERT_TRUE(b) << b.error().text();
  const std::vector<PendingIndexItem> want = {
      {"acc:INBOX:2", std::nullopt, std::nullopt, "Bea"},
      {"acc:INBOX:3", "Trois", "Prix : 12 euros", "C c@x"},
  };
  EXPECT_EQ(*b, want);

  // An HTML body that gives no text counts as no body.
  exec("UPDATE emails_cache SET body_html = '<script>x</script>' WHERE uid = 3");
  b = search_pending_batch(*db, 16);
  ASSERT_TRUE(b);
  ASSERT_EQ(b->size(), 3u);
  EXPECT_EQ((*b)[1].body, std::nullopt);
  EXPECT_EQ((*b)[2].body, "texte");

  // Indexed messages are no longer pending; a re-stored one is again.
  ASSERT_TRUE(search_vector_store(*db, "acc:INBOX:2", vector_blob("Bea")));
  b = search_pending_batch(*db, 16);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->size(), 2u);
}

TEST_F(SearchQueueTest, UnreadableRowFailsTheBatch) {
  cache({.uid = 1, .subject = "Un", .body_text = "texte"}, true, 1);
  cache({.uid = 2, .subject = "Deux", .body_text = "texte"}, true, 2);
  exec("UPDATE emails_cache SET subject = x'00ff' WHERE uid = 2");
  auto b = search_pending_batch(*db, 16);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().kind, ErrorKind::Database);
}

TEST_F(SearchQueueTest, VectorStoreReplacesAndMarksIndexed) {
  cache({.uid = 1, .subject = "Budget", .body_text = "annuel"});
  ASSERT_TRUE(search_vector_store(*db, "acc:INBOX:1", vector_blob("premier")));
  exec("UPDATE emails_search_meta SET indexed_at = 5");
  ASSERT_TRUE(search_vector_store(*db, "acc:INBOX:1", vector_blob("second")));
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_vec"), 1);
  EXPECT_GT(scalar("SELECT indexed_at FROM emails_search_meta"), 5);
  auto g = db->lock();
  auto st = g->prepare("SELECT embedding FROM emails_vec");
  ASSERT_TRUE(st);
  ASSERT_TRUE(*st->step());
  EXPECT_EQ(*st->blob(0), vector_blob("second"));
}

TEST_F(SearchQueueTest, VectorStoreRefusalsChangeNothing) {
  cache({.uid = 1, .subject = "Budget", .body_text = "annuel"});
  ASSERT_TRUE(search_vector_store(*db, "acc:INBOX:1", vector_blob("premier")));
  struct Case {
    const char* name;
    std::string id;
    std::string blob;
    bool no_rows;
  };
  const Case cases[] = {
      {"unknown message", "acc:INBOX:99", vector_blob("x"), true},
      {"short vector", "acc:INBOX:1", std::string(1020, '\0'), false},
      {"long vector", "acc:INBOX:1", std::string(1028, '\0'), false},
  };
  for (const auto& c : cases) {
    auto r = search_vector_store(*db, c.id, c.blob);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, ErrorKind::Database) << c.name;
    EXPECT_EQ(is_no_rows(r.error()), c.no_rows) << c.name << ": " << r.error().text();
    EXPECT_EQ(scalar("SELECT count(*) FROM emails_vec"), 1) << c.name;
    auto g = db->lock();
    EXPECT_FALSE(g->in_transaction()) << c.name;
  }
}

// The indexer stores a whole batch in one transaction: a message the store
// refuses leaves every vector of the batch out and every message queued, so
// that the indexer can go over the batch again one at a time.
TEST_F(SearchQueueTest, ABatchOfVectorsIsStoredWholeOrNotAtAll) {
  cache({.uid = 1, .subject = "Budget", .body_text = "annuel"});
  cache({.uid = 2, .subject = "Voyage", .body_text = "train"});
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"acc:INBOX:1", vector_blob("premier")}, {"acc:INBOX:2", std::string(1020, '\0')}};
  ASSERT_FALSE(search_vectors_store(*db, refused));
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_vec"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_search_meta WHERE indexed_at IS NULL"), 2);
  EXPECT_FALSE(db->lock()->in_transaction());

  ASSERT_TRUE(search_vectors_store(*db, {{"acc:INBOX:1", vector_blob("premier")}, {"acc:INBOX:2", vector_blob("second")}}));
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_vec"), 2);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_search_meta WHERE indexed_at IS NULL"), 0);
}

// A cache whose messages are indexed but lack their vectors gets them
// queued again, a step of rows at a time; the walk keeps the row it reached
// in the settings, so a later step (or the next start) goes on after it
// rather than from the start; a message set aside stays aside, and once the
// walk is done further steps change nothing.
TEST_F(SearchQueueTest, MessagesWithoutTheirVectorAreQueuedAgainInResumableSteps) {
  for (std::int64_t u = 1; u <= 7; ++u) {
    cache({.uid = u, .subject = "sujet " + std::to_string(u), .body_text = "corps"});
    ASSERT_TRUE(search_vector_store(*db, "acc:INBOX:" + std::to_string(u), vector_blob("corps")));
  }
  const auto row_of = [&](int uid) {
    return scalar("SELECT rowid FROM emails_search_meta WHERE cache_id = 'acc:INBOX:" + std::to_string(uid) + "'");
  };
  const auto drop_vector = [&](int uid) { exec("DELETE FROM emails_vec WHERE rowid = " + std::to_string(row_of(uid))); };
  const auto queued = [&] {
    std::set<std::string> out;
    auto batch = search_pending_batch(*db, 100);
    EXPECT_TRUE(batch);
    if (batch)
      for (const auto& p : *batch) out.insert(p.cache_id);
    return out;
  };
  const auto reached = [&] {
    auto g = db->lock();
    auto st = g->prepare("SELECT value FROM kvpf_settings WHERE key = ?1");
    EXPECT_TRUE(st && st->bind(1, kSearchVectorCheckKey));
    return st && *st->step() ? *st->text(0) : std::string("-");
  };
  drop_vector(1);
  drop_vector(4);
  drop_vector(6);
  exec("UPDATE emails_search_meta SET indexed_at = 0 WHERE cache_id = 'acc:INBOX:6'");  // set aside
  EXPECT_EQ(reached(), "-");

  auto more = search_vector_backfill_step(*db, 3);
  ASSERT_TRUE(more) << more.error().text();
  EXPECT_TRUE(*more);
  EXPECT_EQ(queued(), (std::set<std::string>{"acc:INBOX:1"}));
  EXPECT_EQ(reached(), std::to_string(row_of(3)));
  // Lost behind the walk: left to the indexer's own upkeep, not walked again.
  drop_vector(2);
  EXPECT_TRUE(*search_vector_backfill_step(*db, 3));
  EXPECT_EQ(queued(), (std::set<std::string>{"acc:INBOX:1", "acc:INBOX:4"}));
  EXPECT_FALSE(*search_vector_backfill_step(*db, 3));
  EXPECT_EQ(reached(), "done");
  EXPECT_EQ(scalar("SELECT indexed_at FROM emails_search_meta WHERE cache_id = 'acc:INBOX:6'"), 0);
  // The indexer gives them their vectors; the walk stays done.
  ASSERT_TRUE(search_vector_store(*db, "acc:INBOX:1", vector_blob("corps")));
  ASSERT_TRUE(search_vector_store(*db, "acc:INBOX:4", vector_blob("corps")));
  drop_vector(5);
  EXPECT_FALSE(*search_vector_backfill_step(*db, 3));
  EXPECT_TRUE(queued().empty());
  EXPECT_FALSE(db->lock()->in_transaction());
}

TEST_F(SearchQueueTest, TheVectorWalkOfAnEmptyIndexEndsAtOnce) {
  auto more = search_vector_backfill_step(*db);
  ASSERT_TRUE(more) << more.error().text();
  EXPECT_FALSE(*more);
  EXPECT_EQ(scalar("SELECT count(*) FROM kvpf_settings WHERE key = 'search_vectors_checked' AND value = 'done'"), 1);
}

}  // namespace
}  // namespace kelv::core::storage
