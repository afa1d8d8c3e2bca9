/*
 * Runs links through clean_link_url, with the built-in rules and with small rule sets made by
 * hand, and compares the resulting address, the removed parameter names and the names of the
 * unwrapped redirectors. The rules are an argument of the call, so a test picks its own set and
 * installs nothing shared. The remaining tests call the helpers directly: filling wildcards,
 * repeated percent decoding, filtering parameters and the test for a web link.
 */
#include "mailview/links/clean_url.h"

#include <gtest/gtest.h>

#include "core/records/codec.h"

namespace kelv::mailview::links {
namespace {

using Strings = std::vector<std::string>;

TEST(CleanLink, BuiltInRules) {
  const LinkRules rules = default_clean_url_rules();
  struct Case {
    const char* in;
    const char* out;
    // Parameter names in the order met, percent-decoded but in the link's own letter case:
    // "utm%5Fcampaign" is reported as "utm_campaign", while "UTM_Medium" keeps its capitals.
    Strings removed;
    // One name for each layer taken off. The order of work shows here too: a tracked link inside a
    // wrapper fills both lists.
    Strings unwrapped;
  };
  // A rule has to match the whole name, so "fbclid" leaves "fbclidx" alone. Empty pieces between
  // "&" signs vanish even when nothing is removed, and a "?" or "#" with nothing left behind it
  // goes as well. A fragment is filtered when it reads as parameters, but "#/route?utm_source=x"
  // is a page's own route and stays.
  const Case cases[] = {
      {"  https://shop.example/p?utm_source=mail&id=7 \n", "https://shop.example/p?id=7", {"utm_source"}, {}},
      {"https://a.example/?UTM_Medium=x&id=1", "https://a.example/?id=1", {"UTM_Medium"}, {}},
      {"https://a.example/?utm%5Fcampaign=x&id=1", "https://a.example/?id=1", {"utm_campaign"}, {}},
      {"https://a.example/?fbclidx=1&fbclid=2", "https://a.example/?fbclidx=1", {"fbclid"}, {}},
      // A rule names the whole decoded name: a line feed after it is more.
      {"https://a.example/?fbclid%0A=1&id=2", "https://a.example/?fbclid%0A=1&id=2", {}, {}},
      {"https://a.example/?%0Afbclid=1&utm_id%0D%0A=2", "https://a.example/?%0Afbclid=1&utm_id%0D%0A=2", {}, {}},
      {"https://a.example/p?gclid=1&utm_term=2", "https://a.example/p", {"gclid", "utm_term"}, {}},
      {"https://a.example/p?a=1&&b=2&", "https://a.example/p?a=1&b=2", {}, {}},
      {"https://a.example/p?#", "https://a.example/p", {}, {}},
      {"https://a.example/p#utm_source=x&mc_eid=y", "https://a.example/p", {"utm_source", "mc_eid"}, {}},
      {"https://a.example/p#/route?utm_source=x", "https://a.example/p#/route?utm_source=x", {}, {}},
      {"https://a.example/p?x=1#sec", "https://a.example/p?x=1#sec", {}, {}},
      // Outlook SafeLinks around a tracked link: unwrapped, then cleaned.
      {"https://eur01.safelinks.protection.outlook.com/?url=https%3A%2F%2Fnews.example%2Fa%3Futm_source%3Dx%26id%3D3"
       "&data=05",
       "https://news.example/a?id=3", {"utm_source"}, {"Outlook SafeLinks"}},
      {"https://www.google.com/url?sa=t&url=https%3A%2F%2Fdest.example%2F&usg=x", "https://dest.example/", {},
       {"Google"}},
      // A redirector whose destination is not a web link stays.
      {"https://www.google.com/url?q=mailto%3Aa%40b.example", "https://www.google.com/url?q=mailto%3Aa%40b.example",
       {}, {}},
      // Proofpoint, both versions.
      {"https://urldefense.proofpoint.com/v2/url?u=https-3A__dest.example_path&d=x", "https://dest.example/path", {},
       {"Proofpoint"}},
      {"https://urldefense.com/v3/__https://dest.example/a__;!!abc", "https://dest.example/a", {}, {"Proofpoint"}},
      {"https://urldefense.com/v3/__https://dest.example/a*b__;Pw!!abc", "https://dest.example/a?b", {},
       {"Proofpoint"}},
      // Fewer replacement characters than stars: the link is not decoded.
      {"https://urldefense.com/v3/__https://dest.example/a*b*c__;Pw!!abc",
       "https://urldefense.com/v3/__https://dest.example/a*b*c__;Pw!!abc", {}, {}},
      {"https://urldefense.com/v3/__https://dest.example/a**b__;Pw!!abc",
       "https://urldefense.com/v3/__https://dest.example/a**b__;Pw!!abc", {}, {}},
      {"not a link  ", "not a link", {}, {}},
  };
  for (const auto& c : cases) {
    const CleanedLink r = clean_link_url(c.in, rules);
    // The input is printed because the loop carries on after a failed row.
    EXPECT_EQ(r.url, c.out) << c.in;
    EXPECT_EQ(r.removed, c.removed) << c.in;
    EXPECT_EQ(r.unwrapped, c.unwrapped) << c.in;
  }
}

// Stars are filled from left to right, one replacement each. Stars left over stay as "*" and spare
// replacements are ignored. The helper itself accepts a shortage, "a*b*c" with one "?" giving
// "a?b*c", whereas clean_link_url leaves such a link undecoded.
TEST(CleanLink, WildcardsTakeTheReplacementsInTurn) {
  const struct {
    const char* pattern;
    // One element is one character, so U+00E9 fills a single star although it takes two bytes in
    // UTF-8.
    std::vector<char32_t> replacements;
    const char* out;
  } cases[] = {
      {"a*b*c", {U'?'}, "a?b*c"},
      {"a*b*c", {U'?', U'&'}, "a?b&c"},
      {"**", {}, "**"},
      {"x*", {U'\u00e9', U'!'}, "x\u00e9"},
      {"none", {U'?'}, "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_wildcards(c.pattern, c.replacements), c.out) << c.pattern;
}

TEST(CleanLink, AtMostFiveUnwraps) {
  std::string link = "https://dest.example/?utm_source=x";
  // Escapes "&", "?", "/" and "%" too, so that the inner link stays one parameter value.
  auto encode = [](const std::string& s) {
    std::string out;
    // Unsigned, because std::isalnum is undefined for a negative char.
    for (unsigned char c : s) {
      if (std::isalnum(c) || c == '.' || c == '-') out += static_cast<char>(c);
      else {
        // Room for "%", two hex digits and the closing zero.
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", c);
        out += buf;
      }
    }
    return out;
  };
  // Six nested wrappers (the decoding of each takes at most three passes,
  // so every level is encoded once).
  LinkRules rules;
  rules.providers["wrap"].urlPattern = "^https://wrap\\.example/";
  // The first group holds the destination, which ends at the next "&".
  rules.providers["wrap"].redirections = {"[?&]to=([^&]+)"};
  // A turn encodes the whole link built so far, so "%" signs from earlier turns become "%25" and
  // the innermost address ends up encoded six times.
  for (int i = 0; i < 6; ++i) link = "https://wrap.example/?to=" + encode(link);
  const CleanedLink r = clean_link_url(link, rules);
  EXPECT_EQ(r.unwrapped, Strings(5, "wrap"));
  // One decoding can take off several layers of encoding, which is why the rest is already plain
  // text: of six "to=" wrappers five are gone and one remains.
  EXPECT_EQ(r.url, "https://wrap.example/?to=https://dest.example/?utm_source=x")
      << "the fifth destination is returned without further cleaning";
}

TEST(CleanLink, ProvidersAndFailures) {
  LinkRules rules;
  // Raw rules cut from the text of the link rather than from its parameters: "/ref=sr_1"
  // disappears from the path, and "sid=4" then falls to the rule of another provider.
  rules.providers["a-raw"].rawRules = {"/ref=[a-z0-9_]+", "(a+)+$"};
  rules.providers["b-except"].urlPattern = "keep\\.example";
  // A link that matches an exception keeps its "id", though the provider's pattern and rule both
  // fit it.
  rules.providers["b-except"].exceptions = {"/keep-me"};
  rules.providers["b-except"].rules = {"id"};
  // A provider whose urlPattern does not compile is not applied: "x=2" survives in the last row.
  rules.providers["c-broken"].urlPattern = "((";
  rules.providers["c-broken"].rules = {"x"};
  // No urlPattern is set, so the provider covers the links of the table, and the unreadable second
  // rule does not disable "sid".
  rules.providers["d-rules"].rules = {"sid", "bad(("};
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"https://shop.example/item/ref=sr_1?sid=4&q=1", "https://shop.example/item?q=1"},
      {"https://keep.example/keep-me?id=1", "https://keep.example/keep-me?id=1"},
      {"https://keep.example/other?id=1&x=2", "https://keep.example/other?x=2"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_link_url(c.in, rules).url, c.out) << c.in;

  // A hostile raw rule on a long link hits its limit: the link stays.
  const std::string longest = "https://a.example/" + std::string(10000, 'a') + "!";
  // The "!" keeps "$" from matching after the run of letters, so the engine tries one split of the
  // run after another until it is stopped.
  EXPECT_EQ(clean_link_url(longest, rules).url, longest);
  EXPECT_EQ(clean_link_url("  https://x.example/?a=1  ", LinkRules{}).url, "https://x.example/?a=1");

  // A link up to the cleaning's bound is cleaned; a longer one is opened as
  // it stands, only trimmed.
  const std::string head = "https://a.example/?p=";
  const std::string tail = "&utm_source=x";
  // The filler makes up the difference, so head, filler and tail together are exactly
  // kMaxCleanedLinkBytes long.
  const std::string at_bound = head + std::string(kMaxCleanedLinkBytes - head.size() - tail.size(), 'a') + tail;
  const CleanedLink cleaned = clean_link_url(at_bound, default_clean_url_rules());
  EXPECT_EQ(cleaned.url, at_bound.substr(0, at_bound.size() - tail.size()));
  EXPECT_EQ(cleaned.removed, Strings{"utm_source"});
  // One more "a" puts the link a single byte over the bound, even once the blanks are trimmed.
  const std::string past = head + "a" + at_bound.substr(head.size());
  const CleanedLink kept = clean_link_url(" " + past + "\n", default_clean_url_rules());
  EXPECT_EQ(kept.url, past);
  EXPECT_TRUE(kept.removed.empty());
}

TEST(CleanLink, Helpers) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Decoding repeats until three passes are used: "a%252520b" goes through "a%2520b" and "a%20b"
  // to "a b", and one more layer leaves "a%20b". A "+" is not a space, and a malformed escape
  // stays as text.
  const Case decodes[] = {
      {"a%2520b", "a b"}, {"a%252520b", "a b"}, {"a%25252520b", "a%20b"},  // three passes at most
      {"a+b", "a+b"},     {"100%", "100%"},     {"%zz", "%zz"},         {"%C3%A9", "\xC3\xA9"},
      {"%FF", "%FF"},  // not UTF-8 after the pass
  };
  for (const auto& c : decodes) EXPECT_EQ(percent_decode_repeated(c.in), c.out) << c.in;
  std::vector<std::string> removed;
  // The pieces are "a=1", an empty one, "utm_x=2;b" and "c". A piece without "=" is all name, so
  // "c" matches its rule.
  EXPECT_EQ(filter_query_params("a=1&&utm_x=2;b&c", {"utm_.*", "c"}, removed), "a=1");
  EXPECT_EQ(removed, (Strings{"utm_x", "c"})) << "\";\" does not split parameters";
  for (const char* yes : {"http://x", "HTTPS://x", "hTtP://"}) EXPECT_TRUE(is_web_link(yes)) << yes;
  for (const char* no : {"ftp://x", "mailto:x", "http:/x", "", "https:/\xC3\xA9"}) EXPECT_FALSE(is_web_link(no)) << no;
}

}  // namespace
}  // namespace kelv::mailview::links
