/*
 * Runs sample subjects through the prefix, list tag and forward suffix patterns, then through the
 * functions that strip a subject and build a thread key from it. The pattern cases share one
 * helper that searches unanchored, so a refused case also proves that the pattern ties itself to
 * the right end of the text. The later cases compare whole results: cleaned text, kind of prefix
 * and tag. Non-ASCII input is spelled as UTF-8 byte escapes, and a hex escape swallows hex digits
 * that follow it.
 */
#include "base/text/subject.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kelv::base::text {
namespace {

struct PatternCase {
  // A view owns nothing: a case built from a temporary string is good only until the end of the
  // full expression that made it.
  std::string_view subject;
  bool matches;
  std::string_view captured;  // group 1 when it matches
};

// The pattern may have at most one capturing group: Match is asked for the groups plus the whole
// match, and m has two places.
void check_pattern(const RE2& re, const PatternCase& c) {
  re2::StringPiece m[2];
  const bool ok = re.Match(re2::StringPiece(c.subject.data(), c.subject.size()), 0, c.subject.size(),
                           RE2::UNANCHORED, m, re.NumberOfCapturingGroups() + 1);
  EXPECT_EQ(ok, c.matches) << c.subject;
  // The capture is compared only when a match was both wanted and found, so a wrong result is
  // reported once and m is not read after a failed match.
  if (ok && c.matches && re.NumberOfCapturingGroups() > 0) {
    EXPECT_EQ(std::string_view(m[1].data(), m[1].size()), c.captured) << c.subject;
  }
}

TEST(SubjectPatterns, ReplyPrefix) {
  const PatternCase cases[] = {
      {"Re: hi", true, "Re"},
      {"  AW : hi", true, "AW"},
      {"Re.x: hi", true, "Re.x"},
      {"Re[2]: hi", true, "Re"},
      {"Re(3): hi", true, "Re"},
      {"Re^4: hi", true, "Re"},
      {"\xE5\x9B\x9E\xE5\xA4\x8D\xEF\xBC\x9AHello", true, "\xE5\x9B\x9E\xE5\xA4\x8D"},  // 回复：
      {"\xE3\x80\x80Re\xC2\xA0: x", true, "Re"},  // ideographic and no-break spaces
      {"Re[\xD9\xA3]: x", true, "Re"},            // Arabic-Indic digit three as a counter
      {"abcdefghijklm: x", false, ""},             // 13 characters
      {"abcdefghijkl: x", true, "abcdefghijkl"},   // 12 characters
      {"two words: x", false, ""},
      {"no colon", false, ""},
  };
  for (const auto& c : cases) check_pattern(REPLY_PREFIX_RE(), c);
}

TEST(SubjectPatterns, ListTagAndForwardSuffix) {
  // The limit counts the characters between the brackets: 60 are accepted, 61 are not.
  const std::string tag60 = "[" + std::string(60, 'x') + "]";
  const std::string tag61 = "[" + std::string(61, 'x') + "]";
  const PatternCase tags[] = {
      {"[team] Re: x", true, "[team]"},
      {" [a]x", true, "[a]"},
      {"[] x", false, ""},
      {"x [team]", false, ""},
  };
  for (const auto& c : tags) check_pattern(LIST_TAG_RE(), c);
  // The concatenated string lives until the call returns, which is as long as the view in the case
  // needs it.
  check_pattern(LIST_TAG_RE(), {tag60 + " y", true, tag60});
  check_pattern(LIST_TAG_RE(), {tag61 + " y", false, ""});

  const PatternCase fwd[] = {
      {"Hello (FWD)", true, ""},
      {"Hello(fwd)", true, ""},
      {"Hello (Fwd)  ", true, ""},
      {"Hello (fwd) more", false, ""},
      {"Hello (fw)", false, ""},
  };
  for (const auto& c : fwd) check_pattern(FWD_SUFFIX_RE(), c);
}

TEST(SubjectPatterns, BuiltOnceAndSharedAcrossThreads) {
  // Sized before the threads start, so each one writes its own element without a lock and the
  // vector never reallocates under them.
  std::vector<const RE2*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = &REPLY_PREFIX_RE(); });
  for (auto& t : threads) t.join();
  for (const auto* p : seen) EXPECT_EQ(p, &REPLY_PREFIX_RE());
  EXPECT_TRUE(REPLY_PREFIX_RE().ok());
  EXPECT_TRUE(LIST_TAG_RE().ok());
  EXPECT_TRUE(FWD_SUFFIX_RE().ok());
}

TEST(NormalizeSubject, EdgeCases) {
  using K = PrefixKind;
  struct Case {
    std::string in;
    std::string subject;
    K kind;
    std::optional<std::string> tag;
  };
  std::string many;
  // Of these 25 prefixes the expected subject still shows five, so stripping stops after 20.
  for (int i = 0; i < 25; ++i) many += "Re: ";
  many += "x";
  // The outermost prefix decides the kind, and a suffix does not override it. Case matters for
  // some words: re: counts, aw: and r: do not. A tag is taken off only when a known prefix follows
  // it.
  const Case cases[] = {
      {"Re: Fwd: RE: Hello", "Hello", K::Reply, {}},
      {"Fwd: Re: Hello", "Hello", K::Forward, {}},
      {"Re[2]: Hello", "Hello", K::Reply, {}},
      {"Re(3): Hello", "Hello", K::Reply, {}},
      {"Re^4: Hello", "Hello", K::Reply, {}},
      {"\xE5\x9B\x9E\xE5\xA4\x8D\xEF\xBC\x9AHello", "Hello", K::Reply, {}},
      {"AW: Hello", "Hello", K::Reply, {}},
      {"aw: Hello", "aw: Hello", K::None, {}},
      {"re: Hello", "Hello", K::Reply, {}},
      {"R: Ciao", "Ciao", K::Reply, {}},
      {"I: Ciao", "Ciao", K::Forward, {}},
      {"r: Ciao", "r: Ciao", K::None, {}},
      {"[team] Re: Budget", "Budget", K::Reply, "[team]"},
      {"[team] Budget", "[team] Budget", K::None, {}},
      {"Meeting: Monday", "Meeting: Monday", K::None, {}},
      {"Note: Re: x", "Note: Re: x", K::None, {}},
      {"Hello (FWD)", "Hello", K::Forward, {}},
      {"Re: Hello (fwd)", "Hello", K::Reply, {}},
      {many, "Re: Re: Re: Re: Re: x", K::Reply, {}},
      {"Re:", "", K::Reply, {}},
      {"\xCE\x91\xCE\xA0: x", "x", K::Reply, {}},                // ΑΠ upper case Greek
      {"\xC4\xB0LT: x", "x", K::Forward, {}},                    // İLT
      {"\xD0\x9F\xD0\x95\xD0\xA0\xD0\x95\xD0\xA1\xD0\x9B: x", "x", K::Forward, {}},  // ПЕРЕСЛ
      {"SV: x", "x", K::Reply, {}},
      {"[" + std::string(61, 'a') + "] Re: x", "[" + std::string(61, 'a') + "] Re: x", K::None, {}},
  };
  for (const auto& c : cases) {
    const auto n = normalize_subject(c.in);
    EXPECT_EQ(n.subject, c.subject) << c.in;
    EXPECT_EQ(n.prefix_kind, c.kind) << c.in;
    EXPECT_EQ(n.list_tag, c.tag) << c.in;
  }
}

// Unlike the cleaned subject, the key drops a tag with no prefix behind it, but keeps one that is
// the whole subject. Case is folded beyond ASCII and runs of blanks become one space.
TEST(ThreadSubjectKey, KeysAndJoin) {
  EXPECT_EQ(thread_subject_key("[team] Budget"), "budget");
  EXPECT_EQ(thread_subject_key("Re:"), std::nullopt);
  EXPECT_EQ(thread_subject_key("  Re:   Big \t  NEWS  "), "big news");
  EXPECT_EQ(thread_subject_key("[a] [b] Re: \xC3\x89t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(thread_subject_key("[a]"), "[a]");
  EXPECT_EQ(join_two_with_space("[team] Re: Budget"), "[team] Budget");
  EXPECT_EQ(join_two_with_space("Re: Budget"), "Budget");
}

}  // namespace
}  // namespace kelv::base::text
