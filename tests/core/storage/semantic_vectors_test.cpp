// The smart categories' semantic vectors.
#include <gtest/gtest.h>

#include "cache_fixture.h"
#include "core/storage/messages.h"
#include "core/storage/semantic_vectors.h"

namespace kelv::test::cache {
namespace {

using namespace core::storage;

// Checks the vector store against rows written straight into the cache by SQL, so each expected
// figure follows from what the test inserted. One test covers which messages still lack a vector
// and how a batch is written; the other covers label states, progress counts and what a reset
// clears. Both call fill first, since the ids they use are the ones it builds.
class SemanticVectors : public CacheTest {
 protected:
  // Messages 1 and 2 get a NULL date and the others use their number as date, so with n = 700 the
  // newest is acc:F:700.
  void fill(int n) {
    exec("BEGIN");
    for (int i = 1; i <= n; ++i)
      exec("INSERT INTO emails_cache (id, account_id, folder, uid, received_at, category_model) VALUES ('acc:F:" +
           std::to_string(i) + "', 'acc', 'F', " + std::to_string(i) + ", " +
           (i <= 2 ? std::string("NULL") : std::to_string(i)) + ", 'promotions')");
    exec("COMMIT");
  }
};

TEST_F(SemanticVectors, MissingNewestFirstAndBatchesAllOrNothing) {
  fill(700);
  auto batch = sem_missing_messages(*db, 500);
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->size(), 500u);
  EXPECT_EQ(batch->front().cache_id, "acc:F:700");
  auto all = sem_missing_messages(*db, 1000);
  EXPECT_EQ(all->back().cache_id.substr(0, 6), "acc:F:");  // undated ones last
  // Both undated messages tie, so either may come last.
  EXPECT_TRUE(all->back().cache_id == "acc:F:1" || all->back().cache_id == "acc:F:2");

  ASSERT_TRUE(sem_vectors_store(*db, {{"acc:F:700", std::string(1024, '\1')}}));
  ASSERT_TRUE(sem_vectors_store(*db, {{"acc:F:700", std::string(1024, '\2')}}));  // replaced
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM email_sem WHERE hex(substr(vec, 1, 1)) = '02'"), 1);
  exec("CREATE TRIGGER no_sem BEFORE INSERT ON email_sem WHEN NEW.cache_id = 'bad' BEGIN SELECT RAISE(ABORT, 'x'); END");
  // The first row is valid and the trigger aborts the second; the count staying at 1 shows that
  // acc:F:1 was rolled back too.
  ASSERT_FALSE(sem_vectors_store(*db, {{"acc:F:1", "v"}, {"bad", "v"}}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM email_sem"), 1);
}

TEST_F(SemanticVectors, LabelStatesCountsAndReset) {
  fill(10);
  std::vector<std::pair<std::string, std::string>> v;
  for (int i = 1; i <= 4; ++i) v.emplace_back("acc:F:" + std::to_string(i), "vec");
  // Vectors whose ids have no row in emails_cache; the label query below must leave them out.
  v.emplace_back("gone:1", "vec");
  v.emplace_back("gone:2", "vec");
  ASSERT_TRUE(sem_vectors_store(*db, v));
  exec("INSERT INTO email_labels (cache_id, label_id, source) VALUES ('acc:F:1', 'L', 'model'), "
       "('acc:F:2', 'L', 'off'), ('acc:F:3', 'L', 'user'), ('acc:F:3', 'M', 'model')");
  auto counts = sem_progress_counts(*db);
  ASSERT_TRUE(counts);
  EXPECT_EQ(*counts, (std::pair<std::int64_t, std::int64_t>{4, 6}));
  auto labelled = sem_vectors_for_label(*db, "L");
  ASSERT_TRUE(labelled);
  ASSERT_EQ(labelled->size(), 4u);
  std::map<std::string, LabelState> states;
  for (const auto& l : *labelled) states[l.cache_id] = l.label_state;
  // A 'model' label reads as None, just like no label at all, and message 3's M row has no bearing
  // on L.
  EXPECT_EQ(states, (std::map<std::string, LabelState>{{"acc:F:1", LabelState::None}, {"acc:F:2", LabelState::Off},
                                                       {"acc:F:3", LabelState::User}, {"acc:F:4", LabelState::None}}));
  ASSERT_TRUE(sem_reset(*db));
  EXPECT_EQ(sem_missing_messages(*db, 100)->size(), 10u);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_cache WHERE category_model IS NOT NULL"), 0);
  // Of four label rows the two from 'model' go; 'off' and 'user' remain.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM email_labels"), 2);  // the user's rows stay
}

}  // namespace
}  // namespace kelv::test::cache
