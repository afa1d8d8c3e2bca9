// Semantic vectors of the smart categories: batches, all-or-nothing stores,
// label states, progress counts and the reset.
#include <gtest/gtest.h>

#include "core/storage/search/search_semantic.h"
#include "core/storage/search/search_fixture.h"

namespace kelv::core::storage {
namespace {

using test::search::Msg;
using test::search::SearchStoreTest;

// Each test fills the cache through the shared fixture, writes vectors with sem_vectors_store,
// then checks what the read side makes of them. Storing a vector is what takes a message off the
// missing list and counts it as done in the progress. Vectors are keyed by message id alone, so a
// vector may exist for a message that is not cached, and the readers have to leave it out. Some
// states are set up by direct SQL on the cache and label tables.
class SemanticTest : public SearchStoreTest {};

TEST_F(SemanticTest, MissingMessagesNewestFirstUndatedLast) {
  for (std::int64_t u = 1; u <= 700; ++u)
    cache({.uid = u, .subject = "s", .received_at = u == 5 ? std::nullopt : std::optional<std::int64_t>(u)}, false);
  // With 700 messages the batch stops at 500, so it runs from uid 700 down to 201.
  auto b = sem_missing_messages(*db, kSemBatch);
  ASSERT_TRUE(b) << b.error().text();
  ASSERT_EQ(b->size(), 500u);
  EXPECT_EQ(b->front().cache_id, "acc:INBOX:700");
  EXPECT_EQ(b->back().cache_id, "acc:INBOX:201");
  // The limit exceeds the 700 messages, so all come back; uid 5, which has no date, falls behind
  // uid 1.
  auto all = sem_missing_messages(*db, 1000);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->back().cache_id, "acc:INBOX:5");

  // No position is kept between batches: once these 500 have vectors, the same call moves on to
  // the remaining 200, starting at uid 200.
  std::vector<std::pair<std::string, std::string>> vecs;
  for (const auto& s : *b) vecs.emplace_back(s.cache_id, std::string(1024, '\0'));
  ASSERT_TRUE(sem_vectors_store(*db, vecs));
  b = sem_missing_messages(*db, kSemBatch);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->size(), 200u);
  EXPECT_EQ(b->front().cache_id, "acc:INBOX:200");
}

TEST_F(SemanticTest, SourceFields) {
  cache({.uid = 1, .subject = "Sujet", .from_name = "Ana", .from_addr = "ana@x", .received_at = 1}, false);
  exec("UPDATE emails_cache SET snippet = 'début'");
  auto b = sem_missing_messages(*db, 10);
  ASSERT_TRUE(b);
  ASSERT_EQ(b->size(), 1u);
  EXPECT_EQ((*b)[0], (SemSource{"acc:INBOX:1", "Ana", "ana@x", "Sujet", "début"}));
}

TEST_F(SemanticTest, StoreReplacesAndIsAllOrNothing) {
  cache({.uid = 1, .received_at = 1}, false);
  cache({.uid = 2, .received_at = 2}, false);
  ASSERT_TRUE(sem_vectors_store(*db, {{"acc:INBOX:1", "aaaa"}}));
  ASSERT_TRUE(sem_vectors_store(*db, {{"acc:INBOX:1", "bbbb"}}));
  EXPECT_EQ(scalar("SELECT count(*) FROM email_sem"), 1);
  // SQLite never finds a text value equal to a blob, hence the cast.
  EXPECT_EQ(scalar("SELECT vec = CAST('bbbb' AS BLOB) FROM email_sem"), 1);
  ASSERT_TRUE(sem_vectors_store(*db, {}));

  // The trigger refuses the second message only, so the replacement of the first one's vector by
  // 'cccc' must not survive either.
  exec("CREATE TRIGGER refuse BEFORE INSERT ON email_sem WHEN NEW.cache_id = 'acc:INBOX:2' BEGIN "
       "SELECT RAISE(ABORT, 'refus'); END");
  auto r = sem_vectors_store(*db, {{"acc:INBOX:1", "cccc"}, {"acc:INBOX:2", "dddd"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Database);
  EXPECT_EQ(scalar("SELECT count(*) FROM email_sem"), 1);
  EXPECT_EQ(scalar("SELECT vec = CAST('bbbb' AS BLOB) FROM email_sem"), 1);
  auto g = db->lock();
  EXPECT_FALSE(g->in_transaction());
}

TEST_F(SemanticTest, LabelStates) {
  struct Case {
    std::int64_t uid;
    const char* source;  // null: no label row
    LabelState state;
  };
  // A label put there by the model reads the same as no label row, and the source is matched by
  // exact case, so "USER" gives None.
  const Case cases[] = {{1, "model", LabelState::None}, {2, "off", LabelState::Off}, {3, nullptr, LabelState::None},
                        {4, "user", LabelState::User},  {5, "USER", LabelState::None}};
  std::vector<std::pair<std::string, std::string>> vecs;
  for (const auto& c : cases) {
    Msg m{.uid = c.uid, .received_at = c.uid};
    cache(m, false);
    // The bytes repeat the uid, so a vector paired with the wrong message would show.
    vecs.emplace_back(m.id(), std::string(8, static_cast<char>(c.uid)));
    if (c.source)
      exec("INSERT INTO email_labels(cache_id, label_id, source) VALUES ('" + m.id() + "', 'work', '" + c.source +
           "')");
    // A read that ignored the label id would pick up this user row and report the wrong state or
    // extra hits.
    exec("INSERT INTO email_labels(cache_id, label_id, source) VALUES ('" + m.id() + "', 'other', 'user')");
  }
  // The store accepts this sixth vector; the read below still returns five.
  vecs.emplace_back("gone:INBOX:1", "xxxx");  // a message no longer cached
  ASSERT_TRUE(sem_vectors_store(*db, vecs));
  auto r = sem_vectors_for_label(*db, "work");
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    // Dates equal uids, so the order is reversed: i = 0 is cases[4], uid 5.
    const auto& c = cases[4 - i];  // newest first
    EXPECT_EQ((*r)[i].cache_id, "acc:INBOX:" + std::to_string(c.uid));
    EXPECT_EQ((*r)[i].vec, std::string(8, static_cast<char>(c.uid)));
    EXPECT_EQ((*r)[i].label_state, c.state) << c.uid;
  }
}

TEST_F(SemanticTest, ProgressCountsIgnoreMessagesNoLongerCached) {
  std::vector<std::pair<std::string, std::string>> vecs;
  for (std::int64_t u = 1; u <= 10; ++u) {
    Msg m{.uid = u};
    cache(m, false);
    if (u <= 4) vecs.emplace_back(m.id(), "v");
  }
  vecs.emplace_back("gone:INBOX:1", "v");
  vecs.emplace_back("gone:INBOX:2", "v");
  ASSERT_TRUE(sem_vectors_store(*db, vecs));
  auto p = sem_progress_counts(*db);
  ASSERT_TRUE(p);
  // Four of the ten cached messages have vectors, leaving six; counting the raw vector rows would
  // give 6 and 4.
  EXPECT_EQ(*p, (SemProgress{4, 6}));
}

TEST_F(SemanticTest, ResetForgetsTheModelOnly) {
  for (std::int64_t u = 1; u <= 3; ++u) cache({.uid = u, .received_at = u}, false);
  exec("UPDATE emails_cache SET category_model = 'social', category_user = 'primary'");
  exec("INSERT INTO email_labels(cache_id, label_id, source) VALUES ('acc:INBOX:1', 'a', 'model'), "
       "('acc:INBOX:1', 'b', 'user'), ('acc:INBOX:2', 'a', 'off')");
  ASSERT_TRUE(sem_vectors_store(*db, {{"acc:INBOX:1", "v"}, {"acc:INBOX:2", "v"}}));
  ASSERT_TRUE(sem_reset(*db));
  auto m = sem_missing_messages(*db, 10);
  ASSERT_TRUE(m);
  // Two of the three had vectors, so all three being missing again shows that the vectors went.
  EXPECT_EQ(m->size(), 3u);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_cache WHERE category_model IS NOT NULL"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_cache WHERE category_user = 'primary'"), 3);
  // Of the three label rows only the 'model' one goes; 'user' and 'off' stay.
  EXPECT_EQ(scalar("SELECT count(*) FROM email_labels"), 2);
  EXPECT_EQ(scalar("SELECT count(*) FROM email_labels WHERE source = 'model'"), 0);
}

}  // namespace
}  // namespace kelv::core::storage
