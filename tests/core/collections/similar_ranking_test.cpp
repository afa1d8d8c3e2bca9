#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/collections/similar_ranking.h"

namespace kelv::core::collections {
namespace {

storage::SimilarRow row(const char* id, std::vector<float> v, std::optional<std::string> from = std::nullopt,
                        const char* account = "acc", std::optional<std::string> mid = std::nullopt) {
  storage::SimilarRow r;
  r.id = id;
  r.account_id = account;
  r.embedding = std::move(v);
  r.from_addr = std::move(from);
  r.message_id = std::move(mid);
  return r;
}

std::string ids(const std::vector<ScoredCandidate>& s) {
  std::string out;
  for (const auto& c : s) out += c.candidate->id;
  return out;
}

TEST(SimilarRanking, ScoresBonusesAndSkips) {
  auto open = row("O", {1, 0}, " Ann@Example.ORG ", "acc", "<m@x>");
  open.has_attachments = true;
  std::vector<storage::SimilarRow> c{
      row("z", {0, 0}, "ann@example.org"),                    // all zeros: never kept
      row("s", {0, 1}, "ann@example.org"),                    // same sender: 0.05
      row("d", {0, 1}, "bob@example.org"),                    // same domain: 0.03
      row("g", {0, 1}, "carl@gmail.com"),                     // free mail domain: nothing
      row("a", {0, 1}),                                       // attachments on both sides
      row("c", {3, 4}, std::nullopt, "acc", "<m@x>"),         // a copy of the open message
      row("O", {1, 0}),                                       // the open message itself
      row("x", {3, 4}, std::nullopt, "other", "<m@x>"),       // same id in another account
      row("l", {2}, std::nullopt),                            // shorter vector: 1 × 1
  };
  c[4].has_attachments = true;
  const auto ranked = rank_similar(open, {2, 0}, c, 10);
  EXPECT_EQ(ids(ranked), "lxsda" "g");
  ASSERT_EQ(ranked.size(), 6u);
  EXPECT_FLOAT_EQ(ranked[0].score, 1.0f);
  EXPECT_FLOAT_EQ(ranked[1].score, 0.6f);
  EXPECT_FLOAT_EQ(ranked[2].score, 0.05f);
  EXPECT_FLOAT_EQ(ranked[3].score, 0.03f);
  EXPECT_FLOAT_EQ(ranked[4].score, 0.03f);  // ties keep the listed order: d before a
  EXPECT_FLOAT_EQ(ranked[5].score, 0.0f);
}

// Each bonus is added to the score in turn, the sender's first: the two
// added as one sum would round some 32-bit scores to a neighbouring value.
TEST(SimilarRanking, BonusesAreAddedOneAfterTheOther) {
  auto open = row("O", {1, 0}, "ann@example.org");
  open.has_attachments = true;
  std::vector<storage::SimilarRow> plain, both;
  for (int i = 1; i <= 64; ++i) {
    const float x = static_cast<float>(i) / 1000.0f;
    plain.push_back(row("p", {x, 1}));
    both.push_back(row("b", {x, 1}, "ann@example.org"));
    both.back().has_attachments = true;
  }
  // One at a time, and through the ranking's grouped scoring.
  const auto profile = similar_reference_profile(open, open.embedding);
  const auto ranked_plain = rank_similar(open, open.embedding, plain, 500);
  const auto ranked_both = rank_similar(open, open.embedding, both, 500);
  ASSERT_EQ(ranked_plain.size(), plain.size());
  ASSERT_EQ(ranked_both.size(), both.size());
  std::vector<float> dots(plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    dots[i] = similar_score(profile, plain[i], normalise_embedding(plain[i].embedding), {});
    EXPECT_EQ(similar_score(profile, both[i], normalise_embedding(both[i].embedding), {}), (dots[i] + 0.05f) + 0.03f)
        << i;
  }
  for (const auto& r : ranked_plain) EXPECT_EQ(r.score, dots[r.candidate - plain.data()]);
  for (const auto& r : ranked_both) {
    const auto i = static_cast<std::size_t>(r.candidate - both.data());
    EXPECT_EQ(r.score, (dots[i] + 0.05f) + 0.03f) << i;
  }
}

TEST(SimilarRanking, Counts) {
  const auto open = row("O", {1});
  std::vector<storage::SimilarRow> c;
  for (int i = 0; i < 600; ++i) c.push_back(row(("c" + std::to_string(i)).c_str(), {1}));
  EXPECT_EQ(rank_similar(open, {1}, c, 0).size(), 1u);
  EXPECT_EQ(rank_similar(open, {1}, c, 3).size(), 3u);
  EXPECT_EQ(rank_similar(open, {1}, c, 10000).size(), 500u);
  EXPECT_TRUE(rank_similar(open, {1}, {}, 5).empty());
  EXPECT_EQ(rank_similar(open, {1}, c, 3)[2].candidate->id, "c2");
}

TEST(SimilarRanking, NormalisationAndTotalOrder) {
  EXPECT_EQ(normalise_embedding({3, 4}), (std::vector<float>{0.6f, 0.8f}));
  EXPECT_EQ(normalise_embedding({0, 0}), (std::vector<float>{0, 0}));
  EXPECT_EQ(normalise_sender(std::optional<std::string>("\u00A0ÉVE@X.TEST ")), "éve@x.test");
  EXPECT_EQ(normalise_sender(std::optional<std::string>("  ")), std::nullopt);
  EXPECT_EQ(sender_business_domain("a@gmail.com"), std::nullopt);
  EXPECT_EQ(sender_business_domain("a@"), std::nullopt);
  EXPECT_EQ(sender_business_domain("a@corp.test"), "corp.test");

  // A NaN component is not zero: the candidate stays, its NaN score ranks by
  // the total order (a positive NaN above every number).
  const auto open = row("O", {1, 0});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<storage::SimilarRow> c{row("a", {1, 0}), row("n", {nan, 1}), row("b", {-1, 0})};
  const auto ranked = rank_similar(open, {1, 0}, c, 10);
  ASSERT_EQ(ranked.size(), 3u);
  EXPECT_EQ(ids(ranked), "nab");
}

}  // namespace
}  // namespace kelv::core::collections

namespace kelv::core::collections {
namespace {

// Candidates of mixed lengths, zero vectors, NaNs, copies of the open
// message and senders: the grouped scoring of rank_similar gives the scores
// and order that scoring one candidate at a time gives.
TEST(SimilarRanking, GroupedScoringEqualsOneByOne) {
  std::mt19937 rng(5);
  std::normal_distribution<float> normal;
  auto open = row("O", {}, "ann@corp.test", "acc", "<o@x>");
  open.has_attachments = true;
  std::vector<float> reference(16);
  for (auto& x : reference) x = normal(rng);
  std::vector<storage::SimilarRow> c;
  for (int i = 0; i < 300; ++i) {
    const std::size_t len = (i % 23 == 0) ? 9 : 16;
    std::vector<float> v(len);
    for (auto& x : v) x = (i % 31 == 0) ? 0.0f : normal(rng);
    if (i % 47 == 0) v[3] = std::numeric_limits<float>::quiet_NaN();
    const char* from = i % 5 == 0 ? "ann@corp.test" : i % 7 == 0 ? "bob@corp.test" : "x@y.test";
    auto r = row(("c" + std::to_string(i)).c_str(), v, std::string(from), "acc",
                 i % 53 == 0 ? std::optional<std::string>("<o@x>") : std::nullopt);
    r.has_attachments = i % 3 == 0;
    c.push_back(std::move(r));
  }
  const auto profile = similar_reference_profile(open, reference);
  std::vector<ScoredCandidate> one_by_one;
  std::vector<float> scratch;
  std::size_t next = 0;
  while (auto s = next_scored_candidate(c, next, open, profile, {}, scratch)) one_by_one.push_back(*s);
  const auto ranked = rank_similar(open, reference, c, 500);
  ASSERT_EQ(ranked.size(), one_by_one.size());
  std::stable_sort(one_by_one.begin(), one_by_one.end(), [](const ScoredCandidate& a, const ScoredCandidate& b) {
    const bool an = std::isnan(a.score), bn = std::isnan(b.score);
    if (an != bn) return an;  // positive NaNs lead the total order
    return !an && a.score > b.score;
  });
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    EXPECT_EQ(ranked[i].candidate, one_by_one[i].candidate) << i;
    if (!std::isnan(ranked[i].score)) {
      EXPECT_EQ(ranked[i].score, one_by_one[i].score) << i;
    }
  }
}

}  // namespace
}  // namespace kelv::core::collections
