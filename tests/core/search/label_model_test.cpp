// The learned user labels: the training set's negatives, and whole runs
// over a store (too few positives, the user's choices kept, removed labels
// purged).
#include "core/search/labels.h"

#include <gtest/gtest.h>

#include "core/search/smart_fixture.h"
#include "core/search/smart_state.h"
#include "core/storage/db/settings.h"

namespace kelv::core::search {
namespace {

using storage::LabelState;
using test::search::corpus_vector;
using test::search::SmartMsg;

// Positions tell the groups apart: 0-4 are the positives, 5-7 undecided messages of the same kind,
// and everything from 8 on belongs to other kinds. The checks below rely on this layout, so a
// change to one loop shifts the expected index.
TEST(LabelTraining, FivePositivesTakeExactlyTwentyFiveNegatives) {
  std::vector<std::vector<float>> cached;
  std::vector<LabelState> states;
  for (int i = 0; i < 5; ++i) {
    cached.push_back(corpus_vector(0, static_cast<std::uint32_t>(i)));
    states.push_back(LabelState::User);
  }
  // Undecided messages like the positives are left out; dissimilar ones are
  // taken newest first until there are five per positive.
  for (int i = 0; i < 3; ++i) {
    cached.push_back(corpus_vector(0, static_cast<std::uint32_t>(100 + i)));
    states.push_back(LabelState::None);
  }
  // The index 1 + i % 3 never gives 0, so none of these vectors shares the positives' block of
  // axes. Each has its own seed, which lets the feature comparison below single out one message. A
  // thousand candidates make sure that the limit, not the supply, decides how many are taken.
  for (int i = 0; i < 1000; ++i) {
    cached.push_back(corpus_vector(1 + i % 3, static_cast<std::uint32_t>(200 + i)));
    states.push_back(LabelState::None);
  }
  const auto t = label_training_set(cached, states, {});
  EXPECT_EQ(t.positives, 5u);
  std::size_t light = 0, full = 0;
  for (const auto& e : t.examples) {
    // The weight is the only mark that separates the two kinds of example here. Undecided
    // negatives carry exactly the constant, so comparing floats with == is sound.
    if (e.weight == kUndecidedNegativeWeight) {
      EXPECT_FALSE(e.label);
      ++light;
    } else {
      ++full;
    }
  }
  // Five positives times five gives 25, although 1000 candidates would qualify.
  EXPECT_EQ(light, 25u);
  EXPECT_EQ(full, 5u);
  // The five positives fill places 0-4, so place 5 holds the first negative. Messages 5-7 come
  // earlier in the list but are too alike, which leaves cached[8].
  EXPECT_EQ(t.examples[5].features, features_with_bias(cached[8])) << "the first undecided below the bound";
  // The vector's 256 values plus one for the bias.
  EXPECT_EQ(t.examples[5].features.size(), 257u);
}

// Four is one short of the minimum. The count of positives is still reported, while the empty
// example list tells the caller that there is nothing to train on.
TEST(LabelTraining, FourPositivesGiveNoTrainingSet) {
  std::vector<std::vector<float>> cached(4, corpus_vector(0, 1));
  std::vector<LabelState> states(4, LabelState::User);
  // A stored refusal is no positive.
  const auto t = label_training_set(cached, states, {{corpus_vector(0, 9), false}});
  EXPECT_EQ(t.positives, 4u);
  EXPECT_TRUE(t.examples.empty());
}

TEST(LabelTraining, SameExamplesSameWeights) {
  std::vector<LabelExample> ex;
  // Even numbers are positives from category 0 and odd ones negatives from category 1, ten of
  // each.
  for (int i = 0; i < 20; ++i) ex.push_back({features_with_bias(corpus_vector(i % 2, i)), i % 2 == 0, 1.0f});
  // The weights are compared exactly, so a random start or a shuffled order in the training would
  // fail here.
  EXPECT_EQ(train_label_model(ex), train_label_model(ex));
  EXPECT_EQ(train_label_model(ex).size(), 257u);
  EXPECT_TRUE(train_label_model({}).empty());
}

class LearnLabelsTest : public test::search::SmartStoreTest {
 protected:
  void SetUp() override {
    SmartStoreTest::SetUp();
    ASSERT_TRUE(storage::kv_setting_set(*db, "prefs", R"({"labels":[{"id":"work"},{"id":""}]})"));
  }
  // The values are pasted into the SQL text, so an id or source containing a single quote would
  // break the statement.
  void label(int n, const std::string& id, const std::string& source) {
    exec("INSERT OR REPLACE INTO email_labels(cache_id, label_id, source) VALUES ('" + id_of(n) + "', '" + id + "', '" +
         source + "')");
  }
  std::int64_t rows(const std::string& where) { return number("SELECT COUNT(*) FROM email_labels WHERE " + where); }
};

// Messages 5-8 resemble the four positives and would be natural candidates, but four positives are
// too few. The run still succeeds with 0, and the row that an earlier model left on message 5 has
// to go.
TEST_F(LearnLabelsTest, FourPositivesRemoveTheModelRows) {
  for (int n = 1; n <= 20; ++n) add(SmartMsg{.n = n, .vec = corpus_vector(n <= 8 ? 0 : 1, n)});
  for (int n = 1; n <= 4; ++n) label(n, "work", "user");
  for (int n = 9; n <= 12; ++n) label(n, "work", "off");
  label(5, "work", "model");
  auto r = learn_user_labels(*db);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, 0u);
  EXPECT_EQ(rows("source = 'model'"), 0);
  EXPECT_EQ(rows("source = 'user'"), 4);
}

TEST_F(LearnLabelsTest, ModelLabelsSimilarMessagesAndKeepsTheUsersChoices) {
  // 1-6 chosen by the user, 7-8 refused, 9-14 like 1-6 and undecided,
  // 15-60 of other kinds.
  for (int n = 1; n <= 60; ++n) {
    // Messages 7 and 8 get the categories 1 + 7 % 3 = 2 and 1 + 8 % 3 = 3, so the refused ones do
    // not look like the chosen ones.
    const bool alike = n <= 6 || (n >= 9 && n <= 14);
    add(SmartMsg{.n = n, .vec = corpus_vector(alike ? 0 : 1 + n % 3, n)});
  }
  for (int n = 1; n <= 6; ++n) label(n, "work", "user");
  label(7, "work", "off");
  label(8, "work", "off");
  // A label no longer in the preferences loses everything.
  label(20, "old", "user");
  label(21, "old", "model");
  // The learned examples live in a table of their own, so the purge of a removed label has to
  // reach both tables.
  exec("INSERT INTO model_examples(id, kind, label_id, account_id, message_id, data) VALUES "
       "('label:old:acc:<m@x>', 'label', 'old', 'acc', '<m@x>', '{}')");

  auto r = learn_user_labels(*db);
  ASSERT_TRUE(r) << r.error().text();
  // The exact number is left open because it depends on which of 9-14 the model accepts. What must
  // hold is that the returned count equals the rows written.
  EXPECT_GT(*r, 0u);
  EXPECT_EQ(rows("label_id = 'work' AND source = 'model'"), static_cast<std::int64_t>(*r));
  EXPECT_EQ(rows("label_id = 'work' AND source = 'user'"), 6);
  EXPECT_EQ(rows("label_id = 'work' AND source = 'off'"), 2) << "a refusal is never overwritten";
  // The prefix "acc:INBOX:" has 10 characters and SQLite counts from 1, so substr from 11 gives
  // the number: "acc:INBOX:15" becomes 15. Without the cast, text and number would be compared.
  EXPECT_EQ(number("SELECT COUNT(*) FROM email_labels WHERE source = 'model' AND CAST(substr(cache_id, 11) AS "
                   "INTEGER) > 14"),
            0)
      << "only messages like the labelled ones";
  EXPECT_EQ(rows("label_id = 'old'"), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM model_examples WHERE label_id = 'old'"), 0);
}

TEST(SmartStateTest, SwitchAndPreferences) {
  struct Case {
    std::optional<std::string> setting;
    std::optional<std::string> prefs;
    bool categories, labels;
  };
  // Three unusable entries come first: an empty id, an id of 65 characters and a bare number. Then
  // follow l0 to l119.
  const std::string many = [] {
    std::string s = R"({"labels":[{"id":""},{"id":")" + std::string(65, 'x') + R"("},5)";
    for (int i = 0; i < 120; ++i) s += R"(,{"id":"l)" + std::to_string(i) + "\"}";
    return s + "]}";
  }();
  // The switch must be exactly "on"; neither "On" nor "on " counts. Categories are then on unless
  // inboxCategoriesChosen is the boolean true and inboxCategories is false, so the string "yes"
  // changes nothing. Labels also need at least one usable id.
  const Case cases[] = {
      {std::nullopt, R"({"labels":[{"id":"a"}]})", false, false},
      {"off", R"({"labels":[{"id":"a"}]})", false, false},
      {"On", std::nullopt, false, false},
      {"on ", std::nullopt, false, false},
      {"on", std::nullopt, true, false},
      {"on", "not json", true, false},
      {"on", R"({"inboxCategoriesChosen":true,"inboxCategories":false,"labels":[{"id":"a"}]})", false, true},
      {"on", R"({"inboxCategoriesChosen":false,"inboxCategories":false})", true, false},
      {"on", R"({"inboxCategoriesChosen":"yes","inboxCategories":false})", true, false},
      {"on", many, true, true},
  };
  // Each case opens its own store, because a setting left by the case before would hide what an
  // absent one does.
  for (const auto& c : cases) {
    test::TempDir dir;
    auto db = test::store::open_db(dir / "c.sqlite");
    ASSERT_TRUE(db);
    if (c.setting) {
      ASSERT_TRUE(storage::kv_setting_set(*db, kSmartCategoriesSetting, *c.setting));
    }
    if (c.prefs) {
      ASSERT_TRUE(storage::kv_setting_set(*db, "prefs", *c.prefs));
    }
    EXPECT_EQ(smart_state(*db), std::make_pair(c.categories, c.labels)) << c.setting.value_or("-") << " " << c.prefs.value_or("-");
  }
  test::TempDir dir;
  auto db = test::store::open_db(dir / "c.sqlite");
  ASSERT_TRUE(storage::kv_setting_set(*db, "prefs", many));
  const auto ids = user_label_ids(*db);
  // Of the 120 usable ids the first 100 are kept, in the order of the preferences. The three bad
  // entries take up no place, or the list would end before l99.
  ASSERT_EQ(ids.size(), 100u);
  EXPECT_EQ(ids.front(), "l0");
  EXPECT_EQ(ids.back(), "l99");
}

}  // namespace
}  // namespace kelv::core::search
