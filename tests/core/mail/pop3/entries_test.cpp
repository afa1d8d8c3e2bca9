// The UIDL line reader, the two listing selections and the POP3 failure
// values.
#include <gtest/gtest.h>

#include <map>

#include "core/mail/pop3/entries.h"
#include "core/mail/pop3/failures.h"

namespace kelv::core::mail::pop3 {
namespace {

// The number must fit 32 bits: 4294967295 is accepted, one more is refused, and so is a value too
// long even for 64 bits. One leading plus is allowed, a minus or a second plus is not. Words after
// the identifier are ignored, but a number without an identifier gives no entry.
TEST(Pop3Entries, UidlLines) {
  struct Case {
    std::string line;
    std::optional<Pop3Entry> want;
  };
  const std::vector<Case> cases = {
      {"1 abc", Pop3Entry{1, "abc"}},
      {"  7\t\tuid-7   extra words", Pop3Entry{7, "uid-7"}},
      {"+12 x", Pop3Entry{12, "x"}},
      {"4294967295 max", Pop3Entry{4294967295u, "max"}},
      {"4294967296 over", std::nullopt},
      {"99999999999999999999 over", std::nullopt},
      {"12a x", std::nullopt},
      {"-1 x", std::nullopt},
      {"+ x", std::nullopt},
      {"++1 x", std::nullopt},
      {"3", std::nullopt},
      {"3   ", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"x 3", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_uidl_line(c.line), c.want) << "line: " << c.line;
}

// Only the key in the stored map counts: "b" is left out although its value is 0. The rest keep
// the order of the listing.
TEST(Pop3Entries, NewEntriesComeInListingOrder) {
  const std::vector<Pop3Entry> listing = {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}};
  const std::map<std::string, int> stored = {{"b", 0}};
  std::vector<std::string> got;
  for (const Pop3Entry& e : new_pop3_entries(listing, stored)) got.push_back(e.uidl);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_TRUE(new_pop3_entries(std::vector<Pop3Entry>{}, stored).empty());
}

// The last argument is added to, not replaced, so "z" survives the second call. Being a set, the
// result holds "a" once although messages 1 and 3 both carry it, and excluding "a" drops both.
TEST(Pop3Entries, ListedIdsExceptAnExclusionSet) {
  const std::vector<Pop3Entry> listing = {{1, "a"}, {2, "b"}, {3, "a"}, {4, "c"}};
  std::set<std::string> all;
  EXPECT_EQ(listed_uids_except(listing, {}, all), (std::set<std::string>{"a", "b", "c"}));
  std::set<std::string> kept = {"z"};
  EXPECT_EQ(listed_uids_except(listing, {"a"}, kept), (std::set<std::string>{"b", "c", "z"}));
}

// The two constructors must agree on the text, and an empty detail still leaves the prefix.
TEST(Pop3Failures, BothPrintThePrefixedDetail) {
  EXPECT_EQ(pop3_error("").text(), "POP3: ");
  EXPECT_EQ(pop3_error("RETR refusé : non").text(), "POP3: RETR refusé : non");
  EXPECT_EQ(pop3_error("x").classification, 6);
  EXPECT_EQ(pop3_error_kind("boom").kind, ErrorKind::Pop3);
  EXPECT_EQ(pop3_error_kind("boom").text(), pop3_error("boom").text());
}

}  // namespace
}  // namespace kelv::core::mail::pop3
