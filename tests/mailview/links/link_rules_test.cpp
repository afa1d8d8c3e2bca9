/*
 * Follows a rule set from its JSON text to its use: reading it, merging a fetched set into the
 * built-in one, matching hosts against the opaque list, and compiling patterns through a shared
 * cache. The cache and its compilation counter belong to the whole process, so the tests compare
 * counter differences and use pattern texts of their own. The size limits on fetched rules and on
 * cached patterns are tested at the places that apply them.
 */
#include "mailview/links/link_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/records/codec.h"
#include "mailview/links/rule_regex.h"

namespace kelv::mailview::links {
namespace {

using core::records::read_json;

TEST(LinkRules, BuiltInPatternsHaveTheirShape) {
  const LinkRules r = default_clean_url_rules();
  ASSERT_EQ(r.providers.size(), 3u);
  EXPECT_EQ(r.providers.at("kelvaran:global").rules.size(), 21u);
  // The lengths pin long patterns without repeating them: a lost or doubled backslash changes the
  // number.
  EXPECT_EQ(r.providers.at("kelvaran:google-url").urlPattern.size(), 55u);
  EXPECT_EQ(r.providers.at("kelvaran:google-url").redirections.at(0).size(), 88u);
  EXPECT_EQ(r.providers.at("kelvaran:outlook-safelinks").urlPattern.size(), 66u);
  EXPECT_EQ(r.providers.at("kelvaran:outlook-safelinks").redirections.at(0).size(), 84u);
  EXPECT_EQ(r.decoders, (std::vector<std::string>{"proofpoint-v2", "proofpoint-v3"}));
  EXPECT_EQ(r.opaqueHosts.size(), 6u);
  for (const auto& [name, p] : r.providers) {
    // A pattern that does not compile gives a null result, so this catches a typing error in the
    // built-in set.
    EXPECT_TRUE(cached_rule_regex(p.urlPattern)) << name;
    for (const auto& x : p.redirections) EXPECT_TRUE(cached_rule_regex(x)) << x;
  }
}

// Merging depends on whether the provider already exists. A known one takes the fetched urlPattern
// and gains just the rules it lacks; a new one is copied as it stands, duplicates included.
TEST(LinkRules, Merge) {
  auto fetched = read_json<LinkRules>(R"js({
    "providers": {
      "kelvaran:global": {"urlPattern": "^https://", "rules": ["fbclid", "ref_src", "ref_src"]},
      "zeta": {"rules": ["a", "a"]},
      "alpha": {"urlPattern": "x", "redirections": ["r=(.*)"]}
    },
    "decoders": ["proofpoint-v3"],
    "opaqueHosts": ["t.co", "click.example", "click.example"]
  })js");
  ASSERT_TRUE(fetched) << fetched.error().text();
  const LinkRules builtin = default_clean_url_rules();
  const LinkRules merged = merge_link_rules(builtin, *fetched);
  const auto& global = merged.providers.at("kelvaran:global");
  EXPECT_EQ(global.urlPattern, "^https://");
  // 21 built-in rules plus "ref_src" once: "fbclid" was already there and the second "ref_src" is
  // a duplicate.
  ASSERT_EQ(global.rules.size(), 22u);
  EXPECT_EQ(global.rules.back(), "ref_src");
  EXPECT_EQ(merged.providers.at("zeta").rules, (std::vector<std::string>{"a", "a"})) << "added as read";
  EXPECT_EQ(merged.providers.at("alpha").redirections.size(), 1u);
  // Three built-in providers plus "zeta" and "alpha".
  EXPECT_EQ(merged.providers.size(), 5u);
  EXPECT_EQ(merged.decoders, (std::vector<std::string>{"proofpoint-v2", "proofpoint-v3"}));
  // Six hosts plus "click.example" once; "t.co" was already listed.
  ASSERT_EQ(merged.opaqueHosts.size(), 7u);
  EXPECT_EQ(merged.opaqueHosts.back(), "click.example");
  EXPECT_EQ(builtin, default_clean_url_rules()) << "the built-in set is not changed";

  auto empty = read_json<LinkRules>(R"({"providers": {}})");
  ASSERT_TRUE(empty);
  EXPECT_EQ(merge_link_rules(builtin, *empty), builtin);
  // An empty urlPattern in the fetched set still replaces the built-in one.
  auto blank = read_json<LinkRules>(R"({"providers": {"kelvaran:global": {}}})");
  EXPECT_EQ(merge_link_rules(builtin, *blank).providers.at("kelvaran:global").urlPattern, "");
}

TEST(LinkRules, MergeIsBounded) {
  LinkRules huge;
  // Both numbers have to be at least as large as the limits, or the expectations below could not
  // hold: 1500 providers against kMaxFetchedProviders and 800 rules against
  // kMaxFetchedListEntries.
  for (int i = 0; i < 1500; ++i) huge.providers["p" + std::to_string(i)].rules.assign(800, "x");
  const LinkRules merged = merge_link_rules(default_clean_url_rules(), huge);
  // The limit counts fetched providers and leaves the three built-in ones out of the sum.
  EXPECT_EQ(merged.providers.size(), 3u + kMaxFetchedProviders);
  EXPECT_EQ(merged.providers.at("p0").rules.size(), kMaxFetchedListEntries);
}

TEST(LinkRules, OpaqueHosts) {
  const LinkRules r = default_clean_url_rules();
  struct Case {
    const char* link;
    bool opaque;
  };
  // A listed host also covers its subdomains, with the dot as the boundary: "us1.list-manage.com"
  // matches, "xbit.ly" does not. The list applies to web links, so the mail address at a listed
  // host is not opaque.
  const Case cases[] = {
      {"https://bit.ly/abc", true},         {"https://WWW.Bit.LY/abc", true},
      {"https://us1.list-manage.com/x", true}, {"https://xbit.ly/abc", false},
      {"https://bit.ly.example/abc", false}, {"not a link", false},
      {"mailto:a@bit.ly", false},           {"https://lnkd.in", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_opaque_link_host(c.link, r), c.opaque) << c.link;
  LinkRules upper;
  // The link's host is lowered before the comparison but the entry is not, so entries have to be
  // written in lower case.
  upper.opaqueHosts = {"Short.Example"};
  EXPECT_FALSE(is_opaque_link_host("https://short.example/x", upper));
}

TEST(RuleRegex, CompiledOnceAndBounded) {
  // Earlier tests in the same process may have compiled patterns, so only the difference from this
  // value means anything.
  const std::size_t before = rule_regex_compilations();
  auto a = cached_rule_regex("only-once-[0-9]+");
  auto b = cached_rule_regex("only-once-[0-9]+");
  EXPECT_EQ(a, b);
  EXPECT_FALSE(cached_rule_regex("unbalanced(("));
  EXPECT_FALSE(cached_rule_regex("unbalanced(("));
  // Four lookups, two compilations. The failure is remembered as well, so the unreadable pattern
  // is not compiled again at its second lookup.
  EXPECT_EQ(rule_regex_compilations() - before, 2u);
  EXPECT_FALSE(cached_rule_regex(std::string(kMaxPatternBytes + 1, 'a')));

  // Case-insensitive, look-around and backreferences.
  EXPECT_TRUE(cached_rule_regex("abc")->search("xABCx"));
  // "\\1" repeats the captured digit: in "?id=77" the first 7 follows "id=" and the second one
  // repeats it.
  EXPECT_TRUE(cached_rule_regex("(?<=id=)(\\d)\\1")->search("?id=77"));
  // A catastrophic pattern hits the limit and counts as no match.
  auto hostile = cached_rule_regex("(a+)+$");
  ASSERT_TRUE(hostile);
  const std::string link = "https://example.com/?" + std::string(10000, 'a') + "!";
  EXPECT_FALSE(hostile->search(link));
  // Reaching the limit yields no result at all, not a partly shortened link, so a caller can keep
  // the text it had.
  EXPECT_FALSE(hostile->remove_all(link));
  EXPECT_EQ(cached_rule_regex("b")->remove_all("abcbd"), "acd");
  // "x*" also matches the empty text, so the removal has to step forward after an empty match, and
  // by whole characters, or the two bytes of "é" would be separated.
  EXPECT_EQ(cached_rule_regex("x*")->remove_all("axbé"), "abé");
}

// Downloaded rules may name any number of patterns: the cache keeps the
// first ones and compiles later texts for each use, so that its memory has
// a bound. Run in a child process, whose full cache the other tests never see.
TEST(RuleRegex, CacheStopsGrowingAtItsBound) {
  // The counter is read after the cache is full. "bound-0" then comes back without a compilation,
  // while the new text is compiled twice. Holding both results at once makes "a != b" meaningful,
  // as a freed object's address could be used again. The outcome reaches the parent process as the
  // exit code.
  EXPECT_EXIT(
      {
        for (std::size_t i = 0; i < kMaxCachedPatterns; ++i) (void)cached_rule_regex("bound-" + std::to_string(i));
        const std::size_t before = rule_regex_compilations();
        const bool first_kept = cached_rule_regex("bound-0") != nullptr && rule_regex_compilations() == before;
        auto a = cached_rule_regex("past-the-bound");
        auto b = cached_rule_regex("past-the-bound");
        const bool compiled_each_time = rule_regex_compilations() == before + 2 && a && b && a != b;
        const bool still_works = a && a->search("x PAST-THE-BOUND x");
        std::exit(first_kept && compiled_each_time && still_works ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LinkRulesReading, RefusalsAndPositions) {
  struct Case {
    const char* json;
    const char* error;  // none when accepted
  };
  // Unknown fields are skipped. A provider name given twice is accepted, but a field given twice
  // within one provider is refused. For a value of the wrong type the position is that value's
  // last character: in the first refused row "null" fills columns 15 to 18.
  const Case cases[] = {
      {"{}", nullptr},
      {R"({"providers": {"p": {"rules": ["a"]}}, "unknown": 1})", nullptr},
      {R"({"providers": {"p": {}, "p": {"rules": ["x"]}}})", nullptr},
      {R"({"providers": null})", "invalid type: null, expected a map at line 1 column 18"},
      {R"({"providers": {"p": {"rules": "a"}}})", "invalid type: string \"a\", expected a sequence at line 1 column 33"},
      {"{\"providers\": {\"p\": {\"urlPattern\": \"a\",\n \"urlPattern\": \"b\"}}}", "duplicate field `urlPattern` at line 2 column 13"},
      {R"({"decoders": []} x)", "trailing characters at line 1 column 18"},
      {R"({"providers": {"p": null}})", "invalid type: null, expected struct Provider at line 1 column 24"},
  };
  for (const auto& c : cases) {
    auto r = read_json<LinkRules>(c.json);
    if (!c.error) {
      // Streamed operands are evaluated only when the expectation fails, so the error is not read
      // from a successful result.
      EXPECT_TRUE(r) << c.json << ": " << r.error().text();
    } else {
      ASSERT_FALSE(r) << c.json;
      EXPECT_EQ(r.error().text(), c.error) << c.json;
    }
  }
  auto last = read_json<LinkRules>(R"({"providers": {"p": {}, "p": {"rules": ["x"]}}})");
  // The later of two providers with the same name replaces the earlier one.
  EXPECT_EQ(last->providers.at("p").rules, std::vector<std::string>{"x"});
  // A struct may also be written as an array of its fields in order, and fields missing at the end
  // keep their defaults.
  auto short_array = read_json<LinkRules>(R"([{"p": ["u", ["r"]]}])");
  ASSERT_TRUE(short_array) << short_array.error().text();
  EXPECT_EQ(short_array->providers.at("p").urlPattern, "u");
}

}  // namespace
}  // namespace kelv::mailview::links
