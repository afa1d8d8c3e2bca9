/*
 * Checks the warning given when a link's visible text names one host and its address leads to
 * another. check_link_text compares a single pair; collect_anchors takes such pairs from a
 * message's HTML, and check_clicked_link looks up the anchors behind a clicked address. Entity
 * decoding and host normalising are tested separately, since both sides must be in one form before
 * they can be compared.
 */
#include "mailview/links/deceptive_links.h"

#include <gtest/gtest.h>

namespace kelv::mailview::links {
namespace {

TEST(DeceptiveLinks, VisibleTextAgainstTheRealHost) {
  struct Case {
    const char* href;
    const char* text;
    std::optional<LinkMismatch> want;
  };
  const Case cases[] = {
      {"https://www.bank.example/login", "bank.example", std::nullopt},
      {"https://bank.example/login", "http://www.bank.example:8443/x", std::nullopt},
      {"https://login.bank.example/", "bank.example", std::nullopt},
      {"https://bank.example/", "secure.bank.example", std::nullopt},
      {"https://evil.example/x", "www.Bank.Example", LinkMismatch{"bank.example", "evil.example"}},
      {"https://evil.example/x", "https://bank.example/login", LinkMismatch{"bank.example", "evil.example"}},
      {"https://notbank.example/", "bank.example", LinkMismatch{"bank.example", "notbank.example"}},
      {"https://evil.example/", "Visit bank.example", std::nullopt},
      {"https://evil.example/", "bank.example now", std::nullopt},
      {"https://evil.example/", "someone@bank.example", std::nullopt},
      {"https://evil.example/", "Click here", std::nullopt},
      {"mailto:x@evil.example", "bank.example", std::nullopt},
      {"javascript:alert(1)", "bank.example", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(check_link_text(c.href, c.text), c.want) << c.href << " / " << c.text;
}

TEST(DeceptiveLinks, AnchorsFromHtml) {
  const std::string html =
      "<p><A HREF='https://a.example/1'>one</A>"
      "<a data-href=\"https://x.example\">no href</a>"
      "<a title=x href=https://b.example/2 >t<b>w</b>\n  o</a>"
      "<a class=\"c\" href=\"https://c.example/?a=1&amp;b=2\">bank&#46;example&nbsp;</a>"
      "<a>none</a>"
      "<a href=\"https://d.example/\">outer <a href=\"https://e.example/\">inner</a> tail</a></p>";
  const auto anchors = collect_anchors(html);
  // "data-href" is not taken for "href", and anchors without an address are left out. Tags turn
  // into spaces and blanks collapse, so "t<b>w</b>", a line break and "o" give "t w o". An
  // anchor's text ends at the first "</a>", which is why the nested link has no entry of its own.
  const std::vector<AnchorLink> want = {
      {"https://a.example/1", "one"},
      {"https://b.example/2", "t w o"},
      {"https://c.example/?a=1&b=2", "bank.example"},
      {"https://d.example/", "outer <a href=\"https://e.example/\">inner"},
  };
  // Stops here on a wrong count, since the loop indexes both lists.
  ASSERT_EQ(anchors.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(anchors[i].href, want[i].href) << i;
    if (i < 3) {
      EXPECT_EQ(anchors[i].text, want[i].text) << i;
    }
  }
  EXPECT_EQ(anchors[3].text, "outer inner") << "tags inside the cut text become spaces";
}

TEST(DeceptiveLinks, ClickedLink) {
  const std::string html =
      "<a href=\"https://evil.example/pay\">evil.example</a>"
      "<a href=\"HTTPS://EVIL.example/pay\">pay.bank&#x2E;example</a>";
  // Both anchors lead to the clicked address, and the first one's text agrees with it. The search
  // must go on to the second, whose address differs only in letter case.
  EXPECT_EQ(check_clicked_link(html, " https://evil.example/pay "),
            (LinkMismatch{"pay.bank.example", "evil.example"}));
  EXPECT_EQ(check_clicked_link(html, "https://other.example/"), std::nullopt);
  EXPECT_EQ(check_clicked_link(html, "not a url"), std::nullopt);
}

TEST(DeceptiveLinks, Entities) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Decoding is a single pass, so "&amp;lt;" becomes "&lt;" and no further. Numbers that are no
  // character stay as written: a surrogate, 1114112 (one past the last code point), and a value
  // too large for 32 bits.
  const Case cases[] = {
      {"a&lt;b&GT;c", "a<b>c"},        {"&amp;lt;", "&lt;"},          {"&#x41;&#66;", "AB"},
      {"&#xD800;", "&#xD800;"},        {"&#1114112;", "&#1114112;"}, {"&#99999999999;", "&#99999999999;"},
      {"&copy;", "&copy;"},            {"&quot;&apos;&nbsp;", "\"' "}, {"&#x1F600;", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_link_text_entities(c.in), c.out) << c.in;
}

TEST(DeceptiveLinks, HostNormalising) {
  EXPECT_EQ(normalized_link_host("WWW.Example.COM/path"), "example.com");
  EXPECT_EQ(normalized_link_host("https://user@www.example.com:81"), "example.com");
  // Without "://" the text is read as a host after "http://": "mailto" is
  // then a user name.
  EXPECT_EQ(normalized_link_host("mailto:x@example.com"), "example.com");
  EXPECT_EQ(normalized_link_host("http://"), std::nullopt);
  EXPECT_EQ(normalized_link_host(""), std::nullopt);
}

}  // namespace
}  // namespace kelv::mailview::links
