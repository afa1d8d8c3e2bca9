/*
 * Tests how user-made rules sort mail into categories, first as pure functions and then against a
 * database. Tables of cases check which rules are valid and which conditions match one message;
 * other tests turn preferences JSON into rules and look for the first rule that fits. The last
 * test ties these together: it stores messages and preferences, loads the rules back, applies them
 * and previews one.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/commands/rules/category_rules.h"
#include "core/storage/features/features_fixture.h"

namespace kelv::test::rules {
namespace {

using namespace core::commands::rules;
using core::storage::RuleCandidate;
using nlohmann::json;

Rule rule(std::string category, std::vector<Condition> conds, std::string match = "all") {
  return Rule{"r", std::move(match), std::move(conds), std::move(category)};
}

TEST(CategoryRules, Validity) {
  // The paired cases pin both limits as inclusive: ten conditions and a value of 200 bytes pass,
  // eleven and 201 fail. Category and match mode are compared by exact case, and a value made only
  // of spaces, tabs or no-break spaces counts as blank.
  struct Case {
    const char* name;
    Rule r;
    bool valid;
  } cases[] = {
      {"plain", rule("promotions", {{"from", "shop"}}), true},
      {"any", rule("primary", {{"subject", "x"}, {"attachment", ""}}, "any"), true},
      {"unknown category", rule("other", {{"from", "x"}}), false},
      {"category in capitals", rule("Primary", {{"from", "x"}}), false},
      {"match in capitals", rule("primary", {{"from", "x"}}, "ANY"), false},
      {"no condition", rule("primary", {}), false},
      {"eleven conditions", rule("primary", std::vector<Condition>(11, Condition{"from", "x"})), false},
      {"ten conditions", rule("primary", std::vector<Condition>(10, Condition{"from", "x"})), true},
      {"blank value", rule("primary", {{"subject", " \u00a0\t"}}), false},
      {"value of 201 bytes", rule("primary", {{"body", std::string(201, 'x')}}), false},
      {"value of 200 bytes", rule("primary", {{"body", std::string(200, 'x')}}), true},
      {"unknown field", rule("primary", {{"to", "x"}}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(core::records::rule_is_valid(c.r), c.valid) << c.name;
}

TEST(CategoryRules, LoadingFromPreferences) {
  EXPECT_TRUE(category_rules_from_prefs(json{{"categoryRules", json::object()}}).empty());
  EXPECT_TRUE(category_rules_from_prefs(json::array()).empty());
  json list = json::array();
  // The unusable entry goes first on purpose: if it were kept, the front rule's id below could not
  // be "0".
  list.push_back({{"category", "bogus"}, {"conditions", {{{"field", "from"}, {"value", "x"}}}}});
  // 250 usable entries exceed the limit, so the list is cut and its earliest entries stay. None
  // has a "match" key, which is how the default "all" gets checked.
  for (int i = 0; i < 250; ++i)
    list.push_back({{"id", std::to_string(i)}, {"category", "primary"}, {"conditions", {{{"field", "from"}, {"value", "x"}}}}});
  auto rules = category_rules_from_prefs(json{{"categoryRules", list}});
  ASSERT_EQ(rules.size(), kMaxRules);
  EXPECT_EQ(rules.front().id, "0");
  EXPECT_EQ(rules.front().match, "all");
}

TEST(CategoryRules, ConditionsAndFirstMatch) {
  // Mixed case and accented letters show that case is ignored beyond ASCII, while "ß" is not
  // expanded to "ss": "strasse" does not match "Straße".
  const RuleCandidate m{"id", "News@Shop.Example.COM", "Ünïcode Straße", "Weekly DEALS", "Big savings", true};
  struct Case {
    const char* field;
    const char* value;
    bool matches;
  } cases[] = {
      {"from", "shop.example", true},       {"from", "ÜNÏCODE", true},     // display name, non-ASCII letters
      {"from", "strasse", false},           {"domain", "@example.com", true},
      {"domain", "shop.example.com", true}, {"domain", "le.com", false},  // only whole labels
      {"domain", "@@example.com", true},    {"subject", "  deals ", true},
      {"body", "savings", true},            {"body", "deals", false},
      {"attachment", "", true},             {"bogus", "x", false},
  };
  const RuleMessage rm(m);
  for (const auto& c : cases) EXPECT_EQ(condition_matches({c.field, c.value}, rm), c.matches) << c.field << "=" << c.value;
  // An address without "@" has no domain to compare, so the condition is simply false.
  EXPECT_FALSE(condition_matches({"domain", "example.com"}, RuleMessage(RuleCandidate{"x", "no-at-sign", {}, {}, {}, false})));
  EXPECT_FALSE(condition_matches({"subject", "a"}, RuleMessage(RuleCandidate{"x", {}, {}, {}, {}, false})));

  // The first matching rule decides, even when a later one would match too.
  const std::vector<Rule> rules = {
      rule("notifications", {{"from", "nobody"}}),
      rule("promotions", {{"subject", "deals"}, {"from", "nobody"}}, "any"),
      rule("newsletters", {{"subject", "weekly"}}),
  };
  EXPECT_EQ(match_category(rules, m), "promotions");
  // Under "all" one failing condition is enough: "weekly" is in the subject, but "nobody" is not
  // in the sender.
  EXPECT_EQ(match_category({rule("newsletters", {{"subject", "weekly"}, {"from", "nobody"}})}, m), std::nullopt);
  // A first matching rule with an unknown category gives nothing.
  EXPECT_EQ(match_category({rule("bogus", {{"subject", "weekly"}}), rules[2]}, m), std::nullopt);
}

class RulesDbTest : public features::FeaturesTest {};

TEST_F(RulesDbTest, ApplyAndPreview) {
  // The times are out of insertion order so that the preview's order shows: uid 2 (30) comes
  // before uid 1 (10). Only uid 1 has a display name, which its sample gives in place of the
  // address.
  add({.uid = 1, .from_addr = "a@shop.example", .from_name = "Shop", .subject = "Sale 1", .received_at = 10});
  add({.uid = 2, .from_addr = "b@shop.example", .subject = "Sale 2", .received_at = 30});
  add({.uid = 3, .from_addr = "friend@x.org", .subject = "Hi", .received_at = 20});
  sql("INSERT INTO kvpf_settings (key, value) VALUES ('prefs', ?1)",
      json{{"categoryRules", {{{"category", "promotions"}, {"conditions", {{{"field", "domain"}, {"value", "shop.example"}}}}}}}}
          .dump());
  auto rules = load_category_rules(*db);
  ASSERT_EQ(rules.size(), 1u);
  auto n = category_rules_apply(*db, rules);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 2);
  // The preview still counts both messages after the rule has been applied to them.
  auto p = category_rule_preview(*db, rules[0]);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->count, 2u);
  EXPECT_EQ(p->samples, (std::vector<std::pair<std::string, std::string>>{{"b@shop.example", "Sale 2"}, {"Shop", "Sale 1"}}));
  // Preferences that do not parse give no rules instead of an error.
  sql("UPDATE kvpf_settings SET value = 'not json'");
  EXPECT_TRUE(load_category_rules(*db).empty());
}

}  // namespace
}  // namespace kelv::test::rules
