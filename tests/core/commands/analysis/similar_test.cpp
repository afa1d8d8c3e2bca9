/*
 * Checks three stages of finding similar messages: collapsing rows that are copies of one message,
 * turning a stored row into a result item, and reading rows from the cache database. The first
 * tests use rows built in memory; the fixture tests insert messages, vectors and labels with SQL
 * and read them back through the storage functions. The row reader is also run on a literal
 * SELECT, so that one column at a time can hold an odd value.
 */
#include <gtest/gtest.h>

#include "core/commands/analysis/similar.h"
#include "core/storage/features/features_fixture.h"

namespace kelv::test::analysis {
namespace {

using namespace core::commands::analysis;
using core::storage::SimilarLabel;
using core::storage::SimilarRow;

SimilarRow srow(std::string id, std::string account, std::optional<std::string> mid,
                std::vector<SimilarLabel> labels = {}) {
  SimilarRow r;
  r.id = std::move(id);
  r.account_id = std::move(account);
  r.message_id = std::move(mid);
  r.labels = std::move(labels);
  return r;
}

TEST(Similar, Dedup) {
  // Copies are matched on account and message id together. "archive" carries a label and takes the
  // slot of "inbox", so it comes out first. The two rows without an id both stay, and "m1" in
  // account a2 is a separate message.
  auto out = dedup_similar_rows({
      srow("inbox", "a1", "m1"),
      srow("other", "a1", std::nullopt),
      srow("archive", "a1", "m1", {{"work", true}}),
      srow("again", "a1", std::nullopt),
      srow("second-account", "a2", "m1"),
      srow("empty-id", "a1", ""),
  });
  std::vector<std::string> ids;
  for (const auto& r : out) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"archive", "other", "again", "second-account", "empty-id"}));
}

TEST(Similar, ItemAndDomain) {
  // Labels split by their flag and keep their order: a and c are on, b is off.
  auto item = similar_item_of_row(srow("x", "a1", "m", {{"a", true}, {"b", false}, {"c", true}}), 0.5f);
  EXPECT_EQ(item.labels, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(item.labels_off, (std::vector<std::string>{"b"}));
  EXPECT_EQ(item.score, 0.5f);
  EXPECT_EQ(organisation_domain("a@b@corp.example"), "corp.example");
  EXPECT_EQ(organisation_domain("a@"), std::nullopt);
  EXPECT_EQ(organisation_domain("nobody"), std::nullopt);
  EXPECT_EQ(organisation_domain("x@gmail.com"), std::nullopt);
  EXPECT_EQ(similar_smart_off_error().text(), "similar:smart_off");
}

class SimilarRowsTest : public features::FeaturesTest {};

TEST_F(SimilarRowsTest, RowsWithAndWithoutVectors) {
  // The folder name holds a colon, so the row id becomes "a1:a:b:1" and cannot be split at its
  // first colon.
  const auto indexed = add({.folder = "a:b", .uid = 1, .message_id = "m1", .received_at = 2});
  add({.uid = 2, .snippet = "not indexed yet", .received_at = 3});
  // Ten bytes: two little-endian floats of four bytes each, 1.0 and -0.5, and two left over, which
  // the reader drops.
  sql("INSERT INTO email_sem (cache_id, vec) VALUES (?1, x'0000803f000000bfAAAA')", indexed);
  sql("INSERT INTO email_labels VALUES (?1, 'm', 'model'), (?1, 'u', 'user'), (?1, 'o', 'off')", indexed);
  auto all = core::storage::similar_rows_all(*db);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ((*all)[0].id, "a1:a:b:1");
  EXPECT_EQ((*all)[0].embedding, (std::vector<float>{1.0f, -0.5f}));
  // Three label rows were stored, and two come back.
  EXPECT_EQ((*all)[0].labels.size(), 2u);
  // Loading one message works without a vector and gives an empty embedding, while the list above
  // leaves such a message out.
  auto open = core::storage::similar_row_load(*db, "a1", "INBOX", 2);
  ASSERT_TRUE(open && *open);
  EXPECT_TRUE((*open)->row.embedding.empty());
  EXPECT_EQ((*open)->snippet, "not indexed yet");
  // The outer result succeeds and the inner optional is empty: an unknown UID is not an error.
  EXPECT_FALSE(*core::storage::similar_row_load(*db, "a1", "INBOX", 99));
}

// The labels column is taken whole or not at all: a text that is not an
// array of [label id, source] pairs, even one with a single odd entry, gives
// no labels and no error. The other columns fail the row with their error.
TEST_F(SimilarRowsTest, RowReaderTakesTheLabelsColumnWholeOrNotAtAll) {
  struct Case {
    const char* what;
    std::optional<std::string> labels;
    std::vector<SimilarLabel> want;
  };
  const Case cases[] = {
      {"no labels", std::nullopt, {}},
      {"an empty array", "[]", {}},
      {"two pairs, blanks around", " [[\"a\",\"user\"],[\"b\",\"off\"]]\n", {{"a", true}, {"b", false}}},
      {"not JSON", "a,user", {}},
      {"an object", "{\"a\":\"user\"}", {}},
      {"one entry short", "[[\"a\",\"user\"],[\"b\"]]", {}},
      {"one id not a text", "[[\"a\",\"user\"],[7,\"off\"]]", {}},
      {"one entry too long", "[[\"a\",\"user\",\"x\"],[\"b\",\"off\"]]", {}},
  };
  auto read = [&](std::optional<std::string> account, std::optional<std::string> labels) {
    auto g = db->lock();
    // The reader takes columns by position, so this list must keep the order of the real queries:
    // the account is second, the labels last.
    auto st = g->prepare("SELECT 'a1:F:7', ?1, 'F', 7, NULL, NULL, NULL, NULL, NULL, 1, ?2");
    EXPECT_TRUE(st);
    EXPECT_TRUE(st->bind_all(account, labels));
    EXPECT_TRUE(st->step().value_or(false));
    return core::storage::read_similar_row(*st, {0.5f});
  };
  for (const auto& c : cases) {
    auto r = read("a1", c.labels);
    ASSERT_TRUE(r) << c.what << ": " << r.error().text();
    EXPECT_EQ(r->labels, c.want) << c.what;
    EXPECT_EQ(r->uid, 7u) << c.what;
    EXPECT_EQ(r->subject, std::nullopt) << c.what;
    EXPECT_EQ(r->received_at, std::nullopt) << c.what;
    EXPECT_TRUE(r->has_attachments) << c.what;
    EXPECT_EQ(r->embedding, (std::vector<float>{0.5f})) << c.what;
  }
  // The labels are valid here, so the error can come from the null account alone.
  auto no_account = read(std::nullopt, "[]");
  ASSERT_FALSE(no_account);
  EXPECT_EQ(no_account.error().kind, core::ErrorKind::Database);
}

}  // namespace
}  // namespace kelv::test::analysis
