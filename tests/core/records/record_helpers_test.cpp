/*
 * Checks the record helpers with tables of inputs and expected results, compared row by row. Most
 * rows mark the edge of a rule: letter case, stray blanks, a missing value or a second "@". A
 * failing row does not stop the ones after it. The thread key test differs: its calls build on one
 * shared index, so their order matters.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "core/records/record_helpers.h"

namespace kelv::core::records {
namespace {

using records::Security;

// The ssl, tls and starttls words match in mixed case, but blanks are not trimmed: "ssl " gives no
// value.
TEST(RecordHelpers, ParseSecurity) {
  const std::tuple<std::string, std::optional<Security>> cases[] = {
      {"ssl", Security::Ssl}, {"SSL", Security::Ssl}, {"Tls", Security::Ssl}, {"STARTTLS", Security::Starttls},
      {"none", Security::None},
      // Only the exact stored word means plaintext: anything else is an
      // incomplete configuration, never a quiet downgrade.
      {"None", std::nullopt}, {"", std::nullopt}, {"ssl ", std::nullopt}, {"plain", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_security(text), want) << '"' << text << '"';
}

// The six digits found, or "" when the pattern does not match.
std::string code_in(const std::string& text) {
  std::string a, b;
  // PartialMatch may match anywhere in the text, so the pattern itself has to refuse six digits
  // taken from "1234567". Its two captures are joined without the blank between them.
  if (!RE2::PartialMatch(text, VERIFICATION_CODE_PATTERN(), &a, &b)) return {};
  return a + b;
}

TEST(RecordHelpers, VerificationCodePattern) {
  // The literals are split after an escape because a following digit would be read as part of the
  // hex number.
  const std::tuple<std::string, std::string> cases[] = {
      {"your code 123 456 here", "123456"},
      {"123456", "123456"},
      {"code\xC2\xA0" "123\xC2\xA0" "456.", "123456"},  // no-break spaces
      {"123\xE2\x80\xAF" "456", "123456"},            // narrow no-break space
      {"1234567", ""},
      {"12 3456", ""},
      {"123-456", ""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(code_in(text), want) << text;
}

records::AuthResults dmarc(std::optional<std::string> result, std::optional<std::string> from) {
  records::AuthResults r;
  r.dmarc = std::move(result);
  r.dmarcFrom = std::move(from);
  return r;
}

// The verdict must be exactly "pass", while domains compare without letter case, a final dot or
// closing brackets, and across the Unicode and xn-- forms. Two empty domains are equal yet not
// aligned.
TEST(RecordHelpers, DmarcAligned) {
  const std::tuple<records::AuthResults, std::string, bool> cases[] = {
      {dmarc("pass", "example.org"), "<a@EXAMPLE.ORG.>", true},
      {dmarc("pass", "example.org"), "a@example.org>>", true},
      {dmarc("PASS", "example.org"), "a@example.org", false},
      {dmarc("pass", "xn--bcher-kva.example"), "a@b\xC3\xBC" "cher.example", true},
      {dmarc("pass", "example.org"), "a@other@example.org", true},  // the last "@"
      {dmarc("pass", std::nullopt), "a@example.org", false},
      {dmarc(std::nullopt, "example.org"), "a@example.org", false},
      {dmarc("pass", "example.org"), "no-at-sign", false},
      {dmarc("pass", ""), "a@", false},
  };
  for (const auto& [res, addr, want] : cases) EXPECT_EQ(dmarc_aligned(res, addr), want) << addr;
}

// Absent parts leave no empty line. The domain is the piece between the first and second "@", so
// "odd@a@b" gives "a".
TEST(RecordHelpers, CategoryText) {
  using O = std::optional<std::string>;
  const std::tuple<O, O, O, O, std::string> cases[] = {
      {"Sale", "Shop", "news@shop.example", "Big deals", "Sale\nShop\nshop.example\nBig deals"},
      {std::nullopt, "Shop", "news@shop.example", std::nullopt, "Shop\nshop.example"},
      {"S", std::nullopt, "odd@a@b", std::nullopt, "S\na"},
      {"S", std::nullopt, "no-at", std::nullopt, "S"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const auto& [subject, name, addr, snippet, want] : cases)
    EXPECT_EQ(category_text(subject, name, addr, snippet), want);
}

// Keys are numbered in order of first sight. The repeated "t:a" adds 0 to nodes again but no new
// entry to the index, and a new key starts as its own parent.
TEST(RecordHelpers, InternThreadKey) {
  ThreadKeyIndex index;
  std::vector<std::size_t> nodes;
  intern_thread_key(index, "t:a", nodes);
  intern_thread_key(index, "n:b", nodes);
  intern_thread_key(index, "t:a", nodes);
  EXPECT_EQ(nodes, (std::vector<std::size_t>{0, 1, 0}));
  EXPECT_EQ(index.parents, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(index.numbers.size(), 2u);
}

}  // namespace
}  // namespace kelv::core::records
