/*
 * Checks the helpers that reshape text for file names, headers, links and the search index. Each
 * takes text and returns new text, a list or a verdict, without shared state, so every check can
 * be read by itself. The header helper may refuse its input, while the index helpers accept broken
 * markup and keep or drop the parts they cannot read. Many literals are split in two because a
 * letter from a to f right after a hex escape would be read as part of it.
 */
#include <gtest/gtest.h>

#include "base/text/index_text.h"
#include "base/text/small_text.h"
#include "base/text/unicode.h"

namespace kelv::base::text {
namespace {

TEST(SmallText, EdgeCases) {
  // Each forbidden character becomes one space and runs are not shortened: the colon and the space
  // after it leave two. Invisible characters are removed instead, as the override row shows.
  EXPECT_EQ(file_name_spaces("Re: a/b?"), "Re  a b ");
  EXPECT_EQ(file_name_spaces("x\x01y\xC2\x85z|"), "x y z ");
  EXPECT_EQ(file_name_spaces("R\xC3\xA9sum\xC3\xA9 2024"), "R\xC3\xA9sum\xC3\xA9 2024");
  // A right-to-left override would show "photo<RLO>gpj.exe" as "photoexe.jpg".
  EXPECT_EQ(file_name_spaces("photo\xE2\x80\xAEgpj.exe"), "photogpj.exe");
  EXPECT_EQ(fold_french_accents("No\xC3\xABl \xC3\xA0 Cr\xC3\xA9teil"), "Noel a Creteil");
  // Only accents used in French are folded: the ring and the tilde stay, the diaeresis goes.
  EXPECT_EQ(fold_french_accents("\xC3\x85ngstr\xC3\xB6m Se\xC3\xB1or"), "\xC3\x85ngstrom Se\xC3\xB1or");
  EXPECT_EQ(mask_invisible_characters("a\xE2\x80\x8B" "b c"), "a\xEF\xBF\xBD" "b c");
  EXPECT_EQ(hex_upper(std::string("\x00\xAB", 2)), "00AB");
  EXPECT_EQ(percent_encode("a-b_c.d~e"), "a-b_c.d~e");
  EXPECT_EQ(percent_encode("50\xE2\x82\xAC x"), "50%E2%82%AC%20x");
  EXPECT_EQ(percent_decode_bytes("My%20Mail%2eeml"), "My Mail.eml");
  EXPECT_EQ(percent_decode_bytes("caf%E9"), "caf\xE9");  // bytes, not UTF-8
  // A percent sign without two hex digits after it stays as it is, and reading goes on behind it,
  // so "%41" in the next row is still decoded.
  EXPECT_EQ(percent_decode_bytes("100% %4"), "100% %4");
  EXPECT_EQ(percent_decode_bytes("%zz%41"), "%zzA");
  // 100 characters give lines of 76 and 24, and the last line ends in CR LF too; empty input gives
  // no line at all.
  EXPECT_EQ(crlf_wrap(std::string(100, 'a'), 76), std::string(76, 'a') + "\r\n" + std::string(24, 'a') + "\r\n");
  EXPECT_EQ(crlf_wrap("", 76), "");
  EXPECT_EQ(join_number_chunks({1, 2, 3, 4, 5}, 2), (std::vector<std::string>{"1,2", "3,4", "5"}));
  EXPECT_TRUE(join_number_chunks({}, 2).empty());
  EXPECT_EQ(escape_html("a<b & \"c\" 'd'"), "a&lt;b &amp; &quot;c&quot; &#39;d&#39;");
}

TEST(SmallText, MailboxHeaderText) {
  using O = std::optional<std::string>;
  const auto rep = [](std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  struct Case {
    O name;
    std::string_view addr;
    std::optional<std::string> want;  // none: refused
  };
  // ASCII names are quoted, others are encoded in base64. 22 two-byte letters are 44 bytes and fit
  // one word; 23 are 46, and as byte 45 falls inside a letter the cut moves back to 42, leaving 4
  // bytes for the second word. A line break in a name turns into a space, but in an address it
  // refuses the whole header.
  const Case cases[] = {
      {"Doe, Jane", "jane@example.com", "\"Doe Jane\" <jane@example.com>"},
      {"Zo\xC3\xAB", "z@example.com", "=?UTF-8?B?Wm/Dqw==?= <z@example.com>"},
      {"<> ", "a@example.com", "<a@example.com>"},
      {{}, "a@example.com", "<a@example.com>"},
      {"Evil\r\nBcc: x", "a@example.com", "\"Evil Bcc: x\" <a@example.com>"},
      // Up to 45 bytes make one encoded word; a longer name is cut between
      // characters, on a multiple of 3 bytes, into words on continuation lines.
      {rep("\xC3\xA9", 22), "a@example.com", "=?UTF-8?B?w6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6k=?= <a@example.com>"},
      {rep("\xC3\xA9", 23), "a@example.com",
       "=?UTF-8?B?w6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOp?=\r\n =?UTF-8?B?w6nDqQ==?= <a@example.com>"},
      // Addresses that would end or forge the header are refused.
      {"x", "a@example.com\r\nBcc: victim@example.com", {}},
      {"x", "a@example.com>, <b@example.com", {}},
      {"x", "a @example.com", {}},
      {"x", "a@exa\x01mple.com", {}},
  };
  for (const auto& c : cases) {
    const auto r = mailbox_header_text(c.name, c.addr);
    if (c.want) {
      // Stops the test at a refused row, since the next line reads the value.
      ASSERT_TRUE(r.has_value()) << c.addr;
      EXPECT_EQ(*r, *c.want);
    } else {
      EXPECT_FALSE(r.has_value()) << c.addr;
    }
  }
}

TEST(SmallText, AddressLooksValid) {
  struct Case {
    std::string addr;
    bool want;
  };
  // This is a rough check: a domain without a dot and a second "@" both pass. White space of any
  // Unicode kind is trimmed at the ends but refused inside, and the 254 limit counts bytes.
  const Case cases[] = {
      {"  a@example.com \xE2\x80\x83", true},
      {"a@b", true},
      {"a@b@c", true},
      {"a b@example.com", false},
      {"@example.com", false},
      {"a@", false},
      {"a;b@example.com", false},
      {"a\xC2\xA0" "b@example.com", false},
      {std::string(243, 'a') + "@example.com", false},  // 255 bytes
      {std::string(242, 'a') + "@example.com", true},   // 254 bytes
  };
  for (const auto& c : cases) EXPECT_EQ(address_looks_valid(c.addr), c.want) << c.addr;
}

TEST(IndexText, HtmlToIndexText) {
  struct Case {
    std::string_view html;
    std::string_view want;
  };
  // References are decoded once and before currency signs become words: "&#8364;10" gives "euros
  // 10", while "&amp;lt;" ends as "&lt;". Currency codes match only as whole words, so "USDT"
  // stays. Numbers 128 to 159 are read as Windows-1252, as browsers do, which makes "&#146;" an
  // apostrophe. "&notit;" matches the old name "not", which needs no semicolon, and keeps "it;".
  const Case cases[] = {
      {"", ""},
      {" \n\t ", ""},
      {"<p>Prix&nbsp;: 12&euro;</p>", "Prix : 12 euros"},
      {"Total 30 EUR, 5\xE2\x82\xAC et 7 usd", "Total 30 euros, 5 euros et 7 dollars"},
      {"USDT Eur", "USDT euros"},
      {"&#8364;10", "euros 10"},
      {"&#x41;&#66;&#x+43;", "AB&#x+43;"},  // a sign is no digit: no reference, as a browser reads it
      {"&#xD800;", "&#xD800;"},
      {"&#x110000;&#;", "&#x110000;&#;"},
      {"&amp;lt;b&amp;gt;", "&lt;b&gt;"},
      {"&lt;b&gt;", "<b>"},
      {"&AMP; &nosuch; &averyverylongname;", "& &nosuch; &averyverylongname;"},
      {"a<b", "a"},
      {"a > b", "a b"},
      {"x<SCRIPT type='t'>if (a<b) go();</Script >y", "x y"},
      {"x<script>never closed", "x"},
      {"<styles>z</style>w", "w"},
      {"Caf\xC3\xA9 Cr\xC3\xA8me", "Caf\xC3\xA9 Cr\xC3\xA8me"},
      {"1&cent; &pound;2 &yen;3 $4 \xC2\xA3" "5", "1 cents livres 2 yens 3 dollars 4 livres 5"},
      {"&copy;&reg;&trade; &hellip;&mdash;", "\xC2\xA9\xC2\xAE\xE2\x84\xA2 \xE2\x80\xA6\xE2\x80\x94"},
      {"&eacute;t&eacute &notin; &notit; &CounterClockwiseContourIntegral;", "\xC3\xA9t\xC3\xA9 \xE2\x88\x89 \xC2\xACit; \xE2\x88\xB3"},
      {"&#233;t&#xe9 &#0; &#x110000;", "\xC3\xA9t\xC3\xA9 &#0; &#x110000;"},
      {"l&#146;&#233;t&#233; &#150; &#x9F;", "l\xE2\x80\x99\xC3\xA9t\xC3\xA9 \xE2\x80\x93 \xC5\xB8"},
      {"a\xE3\x80\x80" "b\xC2\xA0" "c", "a b c"},
  };
  for (const auto& c : cases) EXPECT_EQ(html_to_index_text(c.html), c.want) << c.html;
}

TEST(IndexText, FoldAccents) {
  EXPECT_EQ(fold_accents("cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e"), "creme brulee");
  // Only small letters are folded, so the capital keeps its accent; the ligature in the next row
  // becomes a single "o".
  EXPECT_EQ(fold_accents("\xC3\x89mile"), "\xC3\x89mile");
  EXPECT_EQ(fold_accents("\xC5\x93uvre \xC3\xB1 \xC3\xBF"), "ouvre n y");
}

}  // namespace
}  // namespace kelv::base::text
