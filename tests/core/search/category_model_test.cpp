// The learned category model: its building blocks by table, then whole
// refreshes over a seeded store (determinism, the decision threshold, the
// provider hold-out, what is written).
#include "core/search/category_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/search/smart_fixture.h"
#include "core/storage/db/settings.h"

namespace kelv::core::search {
namespace {

using test::search::corpus_vector;
using test::search::SmartMsg;

// Tests the learned classifier at two levels: functions checked with small tables, and
// refresh_category_model run on a store that seed() or a local lambda fills. A slow, plain
// training loop serves as the yardstick for train_category_model. The refresh tests add messages,
// call refresh() and compare the returned stats with what landed in the settings and in
// emails_cache. Categories are numbers from 0 to 3, and this array names them in that order, so
// reordering it would give seeded vectors the wrong category_user.
constexpr const char* kNames[] = {"primary", "newsletters", "promotions", "notifications"};

// 64-bit FNV-1a, wrapping on overflow. The hold-out test predicts with it which message ids a
// refresh holds back, so it must agree with the hash behind that split. Unsigned bytes avoid sign
// extension above 0x7F.
std::uint64_t fnv64(std::string_view s) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char b : s) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

TEST(CategoryModelParts, AcceptanceThresholds) {
  struct Case {
    int category;
    float p;
    int heuristic;
    bool accepted;
  };
  // Promotions at 0.80 fail against a primary heuristic (0) but pass against heuristic 1; 0.85 is
  // enough against primary. Category 0 passes at exactly 0.60 and fails at 0.59.
  const Case cases[] = {
      {2, 0.80f, 0, false}, {2, 0.80f, 1, true}, {2, 0.85f, 0, true}, {3, 0.849f, 0, false},
      {0, 0.60f, 0, true},  {0, 0.59f, 2, false}, {1, 0.60f, 3, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(prediction_accepted(c.category, c.p, c.heuristic), c.accepted) << c.category << " " << c.p << " " << c.heuristic;
}

TEST(CategoryModelParts, ProviderLabels) {
  struct Case {
    const char* label;
    const char* heuristic;
    std::optional<std::string> category;
  };
  // The answer depends on both inputs: social keeps a promotions heuristic but turns a primary one
  // into notifications. Matching is case-sensitive, so "Promotions" yields no category.
  const Case cases[] = {
      {"primary", "promotions", "primary"},   {"social", "promotions", "promotions"},
      {"social", "primary", "notifications"}, {"forums", "primary", "newsletters"},
      {"updates", "primary", "notifications"}, {"promotions", "primary", "promotions"},
      {"Promotions", "primary", std::nullopt}, {"inbox", "newsletters", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(provider_label_category(c.label, c.heuristic), c.category) << c.label;
}

TEST(CategoryModelParts, FeaturesCutPadAndOneHot) {
  const std::vector<float> long_vec(300, 0.5f);
  auto f = category_features(long_vec, 2);
  ASSERT_EQ(f.size(), kCategoryFeatures);
  EXPECT_EQ(f[255], 0.5f);
  // Behind the 256 vector values come four one-hot slots and a constant 1: heuristic 2 sets index
  // 256 + 2 = 258, and the constant sits at 260.
  EXPECT_EQ((std::vector<float>(f.begin() + 256, f.end())), (std::vector<float>{0, 0, 1, 0, 1}));
  EXPECT_EQ(heuristic_of_features(f), 2);
  f = category_features(std::vector<float>{1.0f}, 0);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[1], 0.0f);
  EXPECT_EQ(heuristic_of_features(std::vector<float>(261, 0.0f)), 0) << "no one-hot: primary";
}

// The training written out plainly, one category row at a time.
CategoryModel reference_training(const std::vector<CategoryExample>& ex) {
  CategoryModel m;
  for (auto& row : m.w) row.assign(kCategoryFeatures, 0.0f);
  double total = 0;
  for (const auto& e : ex) total += e.weight;
  // The floor keeps the later division defined when the list is empty or its weights sum to zero.
  const float w_sum = static_cast<float>(std::max(total, 1e-6));
  for (int epoch = 0; epoch < kTrainEpochs; ++epoch) {
    // Gradients restart each epoch and the weights move only after the full pass, so all examples
    // of an epoch see the same weights.
    std::array<std::vector<float>, 4> g;
    for (auto& row : g) row.assign(kCategoryFeatures, 0.0f);
    for (const auto& e : ex) {
      std::array<float, 4> sc{};
      for (std::size_t c = 0; c < 4; ++c)
        for (std::size_t k = 0; k < kCategoryFeatures; ++k) sc[c] += m.w[c][k] * e.features[k];
      // Subtracting the largest score makes the biggest exponent 0, so exp cannot overflow and sum
      // is at least 1.
      const float mx = *std::max_element(sc.begin(), sc.end());
      std::array<float, 4> p{};
      float sum = 0;
      for (std::size_t c = 0; c < 4; ++c) sum += (p[c] = std::exp(sc[c] - mx));
      for (float& v : p) v /= sum;
      for (std::size_t c = 0; c < 4; ++c) {
        // Probability minus target. In the first epoch all weights are zero, so at weight 1 this
        // is 0.25 - 1 = -0.75 for the label's row and 0.25 for the others.
        const float coef = (p[c] - (static_cast<int>(c) == e.label ? 1.0f : 0.0f)) * e.weight;
        for (std::size_t k = 0; k < kCategoryFeatures; ++k) g[c][k] += coef * e.features[k];
      }
    }
    for (std::size_t c = 0; c < 4; ++c)
      for (std::size_t k = 0; k < kCategoryFeatures; ++k)
        m.w[c][k] -= kLearningRate * (kL2 * m.w[c][k] + g[c][k] / w_sum);
  }
  return m;
}

TEST(CategoryModelParts, TrainingMatchesThePlainLoops) {
  std::vector<CategoryExample> ex;
  // Labels cycle by 4 and heuristics by 3, so the heuristic does not give away the label. Even
  // indices carry the decision flag, which makes 20 of 40.
  for (int i = 0; i < 40; ++i)
    ex.push_back({category_features(corpus_vector(i % 4, static_cast<std::uint32_t>(i)), i % 3), i % 4,
                  i % 5 ? 1.0f : 0.3f, i % 2 == 0});
  const auto got = train_category_model(ex);
  const auto want = reference_training(ex);
  // Exact float equality: a faster trainer must still add its terms in an order that rounds like
  // the plain loops.
  for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(got.w[c], want.w[c]) << c;
  EXPECT_EQ(got.decisions, 20u);
  const auto [cat, p] = predict_category(got, ex[6].features);
  EXPECT_EQ(cat, 2);
  EXPECT_GT(p, 0.5f);
}

class CategoryRefreshTest : public test::search::SmartStoreTest {
 protected:
  // A failed refresh is recorded and yields default stats, since a helper that returns a value
  // cannot use the ASSERT macros.
  CategoryStats refresh() {
    auto s = refresh_category_model(*db);
    EXPECT_TRUE(s) << (s ? "" : s.error().text());
    return s ? *s : CategoryStats{};
  }
  // `decided` messages chosen by the user (categories in turn) and
  // `undecided` others that the heuristic calls primary.
  void seed(int decided, int undecided, int first = 1) {
    // The number runs on through both loops to stay distinct; a second call in one test needs a
    // first beyond those already used.
    int n = first;
    for (int i = 0; i < decided; ++i, ++n)
      add(SmartMsg{.n = n, .vec = corpus_vector(i % 4, static_cast<std::uint32_t>(n)), .category_auto = "primary",
                   .category_user = kNames[i % 4]});
    for (int i = 0; i < undecided; ++i, ++n)
      add(SmartMsg{.n = n, .vec = corpus_vector(i % 4, static_cast<std::uint32_t>(n)), .category_auto = "primary"});
  }
  std::int64_t model_written() { return number("SELECT COUNT(*) FROM emails_cache WHERE category_model IS NOT NULL"); }
};

TEST_F(CategoryRefreshTest, SameCorpusSameWeights) {
  seed(24, 40);
  refresh();
  const auto first = core::storage::kv_setting_get(*db, kCategoryModelSetting);
  refresh();
  const auto second = core::storage::kv_setting_get(*db, kCategoryModelSetting);
  ASSERT_TRUE(first && *first && second && *second);
  EXPECT_EQ(**first, **second);
  auto j = nlohmann::json::parse(**first);
  EXPECT_EQ(j["w"].size(), 4u);
  EXPECT_EQ(j["w"][0].size(), 261u);
  EXPECT_EQ(j["decisions"], 24);
}

TEST_F(CategoryRefreshTest, PredictionsNeedTenDecisions) {
  seed(9, 40);
  // A choice that names no category is no decision and gets no prediction.
  add(SmartMsg{.n = 100, .vec = corpus_vector(2, 100), .category_auto = "primary", .category_user = "other"});
  auto s = refresh();
  EXPECT_EQ(s.decisions, 9u);
  EXPECT_FALSE(s.active);
  EXPECT_EQ(s.predicted, 0u);
  EXPECT_EQ(model_written(), 0);
  EXPECT_FALSE(s.heuristic_accuracy);
  EXPECT_FALSE(s.model_accuracy);

  seed(1, 0, 200);  // the tenth decision
  s = refresh();
  EXPECT_EQ(s.decisions, 10u);
  EXPECT_TRUE(s.active);
  EXPECT_GT(s.predicted, 0u);
  EXPECT_EQ(model_written(), static_cast<std::int64_t>(s.predicted));
  ASSERT_TRUE(s.heuristic_accuracy && s.model_accuracy);
  EXPECT_EQ(number("SELECT COUNT(*) FROM emails_cache WHERE category_user IS NOT NULL AND category_model IS NOT NULL"),
            0)
      << "decided messages (also 'other') get no prediction";

  const auto stats = core::storage::kv_setting_get(*db, kCategoryStatsSetting);
  ASSERT_TRUE(stats && *stats);
  // ordered_json keeps the keys in stored order; the plain json type would sort them and hide a
  // change of order.
  const auto parsed = nlohmann::ordered_json::parse(**stats);
  std::vector<std::string> keys;
  for (auto it = parsed.begin(); it != parsed.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"decisions", "heuristicAccuracy", "modelAccuracy", "active", "predicted",
                                             "gmailExamples", "gmailHoldout", "gmailHeuristicAccuracy",
                                             "gmailModelAccuracy", "pretrained"}));
}

TEST_F(CategoryRefreshTest, HeuristicOnlyCorpusPredictsNothing) {
  seed(0, 30);
  auto s = refresh();
  EXPECT_EQ(s.decisions, 0u);
  EXPECT_FALSE(s.active);
  EXPECT_EQ(model_written(), 0);
}

TEST_F(CategoryRefreshTest, ProviderHoldoutNeedsFiftyExamples) {
  // Provider-labelled messages: exactly `held` of them fall in the hold-out.
  auto seed_provider = [&](int held, int trained) {
    int h = 0, t = 0;
    for (int n = 1; h < held || t < trained; ++n) {
      const bool in_holdout = fnv64("acc:INBOX:" + std::to_string(n)) % 5 == 0;
      // Once a group is full, further numbers that hash into it are skipped, while the loop goes
      // on until the other is full too. This gives exact counts although the hash puts only about
      // one id in five in the hold-out.
      if (in_holdout ? h >= held : t >= trained) continue;
      (in_holdout ? h : t)++;
      const int c = n % 2 ? 2 : 0;  // provider says promotions or primary
      add(SmartMsg{.n = n, .vec = corpus_vector(c, static_cast<std::uint32_t>(n)), .category_auto = "primary",
                   .category_gmail = c == 2 ? "promotions" : "primary"});
    }
  };
  seed_provider(49, 120);
  auto s = refresh();
  EXPECT_EQ(s.gmail_holdout, 49u);
  EXPECT_EQ(s.gmail_examples, 120u);
  EXPECT_FALSE(s.gmail_heuristic_accuracy);
  EXPECT_FALSE(s.gmail_model_accuracy);
  EXPECT_FALSE(s.pretrained);

  // The lambda counts from 1 again and would reuse the ids of the first round, so both tables are
  // emptied first.
  exec("DELETE FROM email_sem");
  exec("DELETE FROM emails_cache");
  seed_provider(50, 120);
  s = refresh();
  EXPECT_EQ(s.gmail_holdout, 50u);
  ASSERT_TRUE(s.gmail_heuristic_accuracy && s.gmail_model_accuracy);
  // Even numbers are labelled primary and odd ones promotions, so a constant primary is right for
  // about half; the tolerance allows 20 to 30 of 50.
  EXPECT_NEAR(*s.gmail_heuristic_accuracy, 0.5, 0.1) << "the heuristic says primary for all";
  EXPECT_GT(*s.gmail_model_accuracy, *s.gmail_heuristic_accuracy) << "the directions separate the two";
  EXPECT_TRUE(s.pretrained);
  EXPECT_TRUE(s.active) << "pretrained without any decision";
  EXPECT_GT(model_written(), 0);
}

}  // namespace
}  // namespace kelv::core::search
