#include <gtest/gtest.h>

#include "base/text/idna.h"
#include "base/text/lookalike.h"

namespace kelv::base::text {
namespace {

TEST(DomainDisplay, EdgeCases) {
  struct Case {
    std::string_view domain;
    std::optional<DomainDisplay> want;
  };
  const Case cases[] = {
      {"example.com", std::nullopt},
      {"", std::nullopt},
      {"...", std::nullopt},
      {"XN--caf-dma.com", DomainDisplay{"caf\xC3\xA9.com", false}},
      {"caf\xC3\xA9.com.", DomainDisplay{"caf\xC3\xA9.com", false}},
      {"Ex\xE2\x80\x8B" "ample.com", DomainDisplay{"ex\xEF\xBF\xBD" "ample.com", true}},
      // Latin and Cyrillic in one label.
      {"p\xD0\xB0ypal.com", DomainDisplay{"xn--pypal-4ve.com", true}},
      // Latin, Han and Hiragana; Han and Hangul.
      {"abc\xE6\x97\xA5\xE3\x81\x82.jp", DomainDisplay{"abc\xE6\x97\xA5\xE3\x81\x82.jp", false}},
      {"\xE6\x97\xA5\xED\x95\x9C.com", DomainDisplay{"\xE6\x97\xA5\xED\x95\x9C.com", false}},
      // Only look-alikes and digits under an ASCII TLD: punycode.
      {"\xD0\xB0\xD1\x80\xD1\x80" "1.com", DomainDisplay{"xn--1-7sb2ca.com", true}},
      // The same label under a Cyrillic TLD is not flagged by that rule.
      {"\xD0\xB0\xD1\x80\xD1\x80.\xD1\x80\xD1\x84", DomainDisplay{"\xD0\xB0\xD1\x80\xD1\x80.\xD1\x80\xD1\x84", false}},
      // One Cyrillic letter with no Latin twin clears the label.
      {"\xD0\xB0\xD0\xB1\xD1\x80.com", DomainDisplay{"\xD0\xB0\xD0\xB1\xD1\x80.com", false}},
      // Upper-case look-alikes count after lower-casing.
      {"\xD0\x90\xD0\xA0\xD0\xA0.com", DomainDisplay{"xn--80a6aa.com", true}},
  };
  for (const auto& c : cases) EXPECT_EQ(domain_display(c.domain), c.want) << c.domain;
}

TEST(DomainDisplay, FallbackAndPunycode) {
  const auto f = domain_display_fallback("XN--CAF-DMA.Example.xn--");
  EXPECT_EQ(f.ascii, "xn--caf-dma.example.xn--");
  EXPECT_EQ(f.unicode, "caf\xC3\xA9.example.xn--");
  EXPECT_EQ(punycode_decode("caf-dma"), "caf\xC3\xA9");
  EXPECT_EQ(punycode_decode("!!"), std::nullopt);
  EXPECT_EQ(punycode_decode("99999999999"), std::nullopt);
  EXPECT_EQ(ascii_domain(" B\xC3\xBC" "cher.Example. "), "xn--bcher-kva.example");
  EXPECT_EQ(ascii_domain("a b.com"), std::nullopt);
  EXPECT_EQ(ascii_domain("..."), std::nullopt);
}

}  // namespace
}  // namespace kelv::base::text

namespace kelv::base::text {
void PrintTo(const DomainDisplay& d, std::ostream* os) { *os << "{" << d.shown << ", " << d.suspicious << "}"; }
}  // namespace kelv::base::text
