#include <gtest/gtest.h>

#include <cstring>

#include "core/collections/similar_ranking.h"
#include "core/storage/features/features_fixture.h"

namespace kelv::test::features {
namespace {

using core::collections::rank_similar_messages;

class SimilarStoreTest : public FeaturesTest {
 protected:
  void vector_of(const std::string& id, const std::vector<float>& v) {
    std::string bytes(v.size() * 4, '\0');
    std::memcpy(bytes.data(), v.data(), bytes.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
      hex += kHex[b >> 4];
      hex += kHex[b & 15];
    }
    sql("INSERT INTO email_sem (cache_id, vec) VALUES (?1, unhex(?2))", id, hex);
  }
};

TEST_F(SimilarStoreTest, RanksStoredCandidatesAndReportsErrors) {
  const auto open = add({.uid = 1, .message_id = "<o@x>", .from_addr = "ann@corp.test", .subject = "Budget"});
  const auto copy = add({.folder = "Archive", .uid = 7, .message_id = "<o@x>"});
  const auto near = add({.uid = 2, .from_addr = "ANN@corp.test "});
  const auto far = add({.uid = 3});
  add({.uid = 4, .from_addr = "eve@shop.test", .from_name = "Eve", .subject = "no vector", .snippet = "text"});
  vector_of(open, {1, 0});
  vector_of(copy, {1, 0});
  vector_of(near, {0.6f, 0.8f});
  vector_of(far, {0, 1});

  auto items = rank_similar_messages(*db, "a1", "INBOX", 1, 10, {});
  ASSERT_TRUE(items) << items.error().text();
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0].uid, 2u);
  EXPECT_FLOAT_EQ((*items)[0].score, 0.65f);
  EXPECT_EQ((*items)[1].uid, 3u);

  auto missing = rank_similar_messages(*db, "a1", "INBOX", 99, 10, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), core::CoreError::not_found("mail"));

  // Without a stored vector the model is asked; without a model the ranking is off.
  auto off = rank_similar_messages(*db, "a1", "INBOX", 4, 10, {});
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error().text(), "similar:smart_off");
  std::string asked;
  auto computed = rank_similar_messages(*db, "a1", "INBOX", 4, 1, [&](std::string_view text) {
    asked = text;
    return std::optional<std::vector<float>>({0, 1});
  });
  ASSERT_TRUE(computed);
  // The same text the stored vectors were made from: subject, sender and
  // snippet.
  EXPECT_EQ(asked, "no vector\nEve\nshop.test\ntext");
  ASSERT_EQ(computed->size(), 1u);
  EXPECT_EQ((*computed)[0].uid, 3u);
}

// A message kept in two folders is one similar message: the panel lists it
// once, as the copy that carries the user's labels, in the newer copy's
// place. The same Message-ID under another account, or rows without one,
// are other messages.
TEST_F(SimilarStoreTest, CopiesOfOneMessageAreListedOnce) {
  const auto open = add({.uid = 1, .message_id = "<o@x>", .received_at = 100});
  const auto inbox = add({.uid = 2, .message_id = "<dup@x>", .received_at = 90});
  const auto archive = add({.folder = "Archive", .uid = 3, .message_id = "<dup@x>", .received_at = 10});
  add_account("a2", "other@example.org");
  const auto other = add({.account = "a2", .uid = 4, .message_id = "<dup@x>", .received_at = 50});
  const auto bare1 = add({.uid = 5, .received_at = 40});
  const auto bare2 = add({.uid = 6, .received_at = 30});
  for (const auto& id : {open, inbox, archive, other, bare1, bare2}) vector_of(id, {1, 0});
  sql("INSERT INTO email_labels (cache_id, label_id, source) VALUES (?1, 'work', 'user')", archive);

  auto items = rank_similar_messages(*db, "a1", "INBOX", 1, 10, {});
  ASSERT_TRUE(items) << items.error().text();
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& i : *items) got.emplace_back(i.account_id, i.folder + ":" + std::to_string(i.uid));
  const std::vector<std::pair<std::string, std::string>> want = {
      {"a1", "Archive:3"}, {"a2", "INBOX:4"}, {"a1", "INBOX:5"}, {"a1", "INBOX:6"}};
  EXPECT_EQ(got, want);
  ASSERT_FALSE(items->empty());
  EXPECT_EQ((*items)[0].labels, std::vector<std::string>{"work"});
}

}  // namespace
}  // namespace kelv::test::features
