/*
 * Checks how loosely typed JSON becomes rule, group and report records, and how words are scored
 * per language. Malformed input is expected to give defaults or be left out, not to throw.
 */
#include <gtest/gtest.h>

#include "app/helpers/language_scores.h"
#include "app/helpers/rule_records.h"

namespace kelv::app::helpers {
namespace {

using nlohmann::json;

// Each array element gives one condition, even "junk". A field that is missing or not a string
// becomes "from" and such a value becomes empty, but a field given as "" stays empty.
TEST(RuleRecords, ConditionsReadWithDefaults) {
  const auto arr = json::parse(R"([{"value": "x"}, {"field": 3, "value": 4}, "junk",
                                   {"field": "", "value": "v"}, {"field": "subject", "value": "s"}])");
  EXPECT_EQ(conditions_from_json(arr), (std::vector<ConditionPair>{
                                           {"from", "x"}, {"from", ""}, {"from", ""}, {"", "v"}, {"subject", "s"}}));
  EXPECT_TRUE(conditions_from_json(json::object()).empty());
  const auto written = conditions_to_json({{"subject", "s"}, {"from", "a"}});
  EXPECT_EQ(written.dump(), R"([{"field":"subject","value":"s"},{"field":"from","value":"a"}])");
}

TEST(RuleRecords, FieldCodes) {
  // The unknown field "?" gets code 0, the same as "From", so a code cannot be turned back into
  // the original field name.
  EXPECT_EQ(condition_rows({{"From", "a"}, {"domain", "d"}, {"attachment", ""}, {"?", "q"}}),
            (std::vector<ConditionRow>{{"a", 0}, {"d", 1}, {"", 4}, {"q", 0}}));
}

TEST(RuleRecords, GroupsChecksAndSizes) {
  EXPECT_EQ(group_to_json({"g1", "Travail", {"b", "a"}}).dump(),
            R"({"accountIds":["b","a"],"id":"g1","name":"Travail"})");

  // Levels other than the exact "ok" and "warn" become 2, a missing level included. The number 5
  // is not an object and gives no row, so five elements make four rows.
  const auto checks = json::parse(R"([{"level": "ok", "title": "SPF", "detail": "pass"},
    {"level": "warn", "title": 3}, {"level": "OK"}, {"title": "t"}, 5])");
  EXPECT_EQ(check_rows(checks), (std::vector<CheckRow>{
                                    {0, "SPF", "pass"}, {1, "", ""}, {2, "", ""}, {2, "t", ""}}));
  EXPECT_TRUE(check_rows(json::parse(R"({"a": 1})")).empty());
  EXPECT_TRUE(is_domain_check_report(json::parse(R"({"domain": "x.test", "ok": false})")));
  EXPECT_FALSE(is_domain_check_report(json::parse(R"({"domain": "x.test", "checks": []})")));
  EXPECT_FALSE(is_domain_check_report(json::parse(R"({"domain": 1, "ok": true})")));

  EXPECT_EQ(size_distribution_line(json::object()), "1: 0, 2: 0, 3-5: 0, 6-10: 0, 11-50: 0, 51+: 0");
  // Buckets are filled by position. Values that are not integers, or too large for a signed 64-bit
  // one, count as 0, and the seventh entry has no bucket.
  EXPECT_EQ(size_distribution_line(json::parse(R"({"sizes": [5, -2, 1.5, "7", 18446744073709551615, 9, 100]})")),
            "1: 5, 2: -2, 3-5: 0, 6-10: 0, 11-50: 0, 51+: 9");
  // The largest signed 64-bit value must come out digit for digit; a detour through double would
  // round it.
  EXPECT_EQ(size_distribution_line(json::parse(R"({"sizes": [9223372036854775807]})")),
            "1: 9223372036854775807, 2: 0, 3-5: 0, 6-10: 0, 11-50: 0, 51+: 0");
}

// Each occurrence of a listed word adds one hit and 1 / its document frequency. For "en" that is
// 1/1 for "the" and 3/2 for the three "le", so 4 hits and 2.5. A candidate without matches stays
// in the result.
TEST(LanguageScores, HitsAndDocumentFrequency) {
  const std::vector<std::string> words{"le", "the", "le", "und", "le"};
  const std::vector<LanguageWords> candidates{{"fr", {"le", "la"}}, {"en", {"the", "le"}}, {"de", {}}};
  const std::unordered_map<std::string, std::uint64_t> df{{"le", 2}, {"the", 1}};
  const auto scores = language_scores(words, candidates, df);
  ASSERT_EQ(scores.size(), 3u);
  EXPECT_EQ(scores[0], (LanguageCandidate{"fr", 3, 1.5}));
  EXPECT_EQ(scores[1], (LanguageCandidate{"en", 4, 2.5}));
  EXPECT_EQ(scores[2], (LanguageCandidate{"de", 0, 0.0}));
  // A document frequency of 0 is treated as 1, which avoids a division by zero.
  EXPECT_EQ(language_scores({"x"}, {{"xx", {"x"}}}, {{"x", 0}})[0].score, 1.0);
}

}  // namespace
}  // namespace kelv::app::helpers
