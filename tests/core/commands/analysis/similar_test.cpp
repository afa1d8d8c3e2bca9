#include <gtest/gtest.h>

#include "core/commands/analysis/similar.h"
#include "core/storage/features/features_fixture.h"

namespace kelv::test::analysis {
namespace {

using namespace core::commands::analysis;
using core::storage::SimilarRow;

SimilarRow srow(std::string id, std::string account, std::optional<std::string> mid,
                std::vector<std::pair<std::string, bool>> labels = {}) {
  SimilarRow r;
  r.id = std::move(id);
  r.account_id = std::move(account);
  r.message_id = std::move(mid);
  r.labels = std::move(labels);
  return r;
}

TEST(Similar, Dedup) {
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
  const auto indexed = add({.folder = "a:b", .uid = 1, .message_id = "m1", .received_at = 2});
  add({.uid = 2, .snippet = "not indexed yet", .received_at = 3});
  sql("INSERT INTO email_sem (cache_id, vec) VALUES (?1, x'0000803f000000bfAAAA')", indexed);
  sql("INSERT INTO email_labels VALUES (?1, 'm', 'model'), (?1, 'u', 'user'), (?1, 'o', 'off')", indexed);
  auto all = core::storage::similar_rows_all(*db);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ((*all)[0].id, "a1:a:b:1");
  EXPECT_EQ((*all)[0].vector, (std::vector<float>{1.0f, -0.5f}));
  EXPECT_EQ((*all)[0].labels.size(), 2u);
  auto open = core::storage::similar_row_load(*db, "a1", "INBOX", 2);
  ASSERT_TRUE(open && *open);
  EXPECT_TRUE((*open)->row.vector.empty());
  EXPECT_EQ((*open)->snippet, "not indexed yet");
  EXPECT_FALSE(*core::storage::similar_row_load(*db, "a1", "INBOX", 99));
}

}  // namespace
}  // namespace kelv::test::analysis
