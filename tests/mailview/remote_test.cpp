#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "mailview/page/remote.h"
#include "mailview/page/sanitize.h"

namespace kelv::mailview::page {
namespace {

using Strings = std::vector<std::string>;

// Whether the first image of the text is a tracking pixel, and of which service.
std::string verdict(const std::string& html) {
  const auto px = scan_remote_content(html);
  if (px.empty()) return "-";
  return px.front().service ? std::string(px.front().service->name) : "pixel";
}

TEST(TrackingPixels, SizeVisibilityAndServiceTable) {
  struct Case {
    const char* html;
    const char* expect;
  } cases[] = {
      {R"h(<img src="https://a.example/x.gif" width="1" height="1">)h", "pixel"},
      {R"h(<img src="https://a.example/x.gif" width=1>)h", "pixel"},
      {R"h(<img src="https://a.example/x.gif" height=1>)h", "-"},
      {R"h(<img src="https://a.example/x.gif" width=1 height=auto>)h", "-"},
      {R"h(<img src="https://a.example/x.gif" style="width:2px;height:2px">)h", "pixel"},
      {R"h(<img src="https://a.example/x.gif" style="width:3px;height:3px">)h", "-"},
      {R"h(<img src="https://a.example/x.gif" style="max-width:1px;max-height:1px">)h", "-"},
      {R"h(<img src="https://a.example/x.gif" style="width:600px" width=1>)h", "-"},
      {R"h(<img src="https://a.example/x.gif" style="display:none">)h", "pixel"},
      {R"h(<img src="https://a.example/x.gif" style="display:NONE">)h", "-"},
      {R"h(<img src="https://a.example/x.gif" style="display:none !important">)h", "pixel"},
      {R"h(<img src="https://a.example/x.gif" style="opacity:0.0">)h", "pixel"},
      {R"h(<img src="https://a.example/x.gif" style="opacity:0%">)h", "-"},
      {R"h(<img src="https://a.example/x.gif" style="visibility:hidden">)h", "pixel"},
      {R"h(<style>@media screen { .m { display: Block } }</style><img class="x m" src="https://a.example/x.gif" style="display:none">)h",
       "-"},
      {R"h(<style>.m { display: block }</style><img class="m" src="https://a.example/x.gif" style="display:none">)h",
       "pixel"},
      {R"h(<img src="x.gif" width=1 height=1>)h", "-"},
      {R"h(<img src="data:image/gif;base64,AA" width=1 height=1>)h", "-"},
      {R"h(<img src="//a.example/x.gif" width=1 height=1>)h", "pixel"},
      {R"h(<img src="x.gif" srcset="y.gif 1x, https://a.example/z.gif 2x" width=1 height=1>)h", "pixel"},
      {R"h(<img src="https://us1.list-manage.com/track/open.php?u=1" width=600 height=200>)h", "Mailchimp"},
      {R"h(<img src="https://us1.list-manage.com/images/a.png" width=600 height=200>)h", "-"},
      {R"h(<img src="https://evillist-manage.com/track/open.php" width=600>)h", "-"},
      {R"h(<img src="https://u1.sendgrid.net/wf/open?upn=x">)h", "SendGrid"},
      {R"h(<img src="https://u1.sendgrid.net/ls/click" width=600>)h", "-"},
      {R"h(<img src="https://u1.sendgrid.net/ls/x" width=1 height=1>)h", "SendGrid"},
      {R"h(<img SRC="https://a.example/a.gif" Src="b.gif" WIDTH=1 height=1>)h", "pixel"},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(c.html), c.expect) << c.html;
  EXPECT_EQ(scan_remote_content(R"h(<img SRC=" https://a.example/a.gif " width=1 height=1>)h").front().urls,
            Strings{"https://a.example/a.gif"});
  EXPECT_EQ(tracker_services(R"h(<img src="https://a.list-manage.com/track/open"><img src="https://b.list-manage.com/track/open">)h"
                             R"h(<img src="https://x.hubspot.com/a.gif" width=1 height=1><img src="https://q.example/x" width=1>)h"),
            (Strings{"Mailchimp", "HubSpot"}));
  EXPECT_EQ(tracker_service_table().size(), 10u);
  std::size_t hosts = 0;
  for (const auto& row : tracker_service_table()) hosts += row.hosts.size();
  EXPECT_EQ(hosts, 17u);
}

TEST(TrackingPixels, EntitiesCssValuesAndPixels) {
  struct Case {
    const char* in;
    const char* out;
  } entities[] = {
      {"&amp;#65;", "A"},         {"&#xD800;x", "x"},   {"&#x110000;x", "x"},  {"&#39;&#039;", "''"},
      {"&AMP;&Quot;&apos;", "&\"'"}, {"&#99999999999;", ""}, {"a&b", "a&b"},    {"&#x41;&#66;", "AB"},
  };
  for (const auto& c : entities) EXPECT_EQ(decode_html_entities(c.in), c.out) << c.in;
  EXPECT_EQ(css_declaration_value("max-width:1px; width : 3px ", "width"), "3px");
  EXPECT_EQ(css_declaration_value("max-width:1px", "width"), std::nullopt);
  EXPECT_EQ(css_declaration_value("display:none !important", "display"), "none");
  // The scan answers as the pattern it replaced: the first declaration at
  // the start or after a ';', any case, with a value before ';' or '!'.
  const char* styles[] = {"",
                          "width:3px",
                          "WIDTH : 3PX",
                          "width:;width:4px",
                          "width:",
                          "width: ;",
                          "width:!important;width:5px",
                          ";;  width\t:\n 6px ; height:1px",
                          "xwidth:1px;width:2px",
                          "width :1px;width:2px",
                          "border-width:1px",
                          "width:1px!important",
                          "w:1;width",
                          "display:none;;display:block",
                          "opacity: 0.0 ; ",
                          "visibility:hidden",
                          "width:calc(100% - 2px);",
                          "wid th:1px"};
  for (const char* style : styles) {
    for (const char* property : {"width", "display", "opacity", "visibility"}) {
      const RE2 re("(?i)(?:^|;)\\s*" + std::string(property) + "\\s*:\\s*([^;!]+)");
      re2::StringPiece value;
      std::optional<std::string> expected;
      if (RE2::PartialMatch(style, re, &value)) {
        std::string v(value.data(), value.size());
        v.erase(0, v.find_first_not_of(" \t\n\r\f"));
        v.erase(v.find_last_not_of(" \t\n\r\f") + 1);
        expected = v;
      }
      EXPECT_EQ(css_declaration_value(style, property), expected) << style << " / " << property;
    }
  }
  for (auto [t, v] : std::vector<std::pair<const char*, std::optional<double>>>{
           {"1", 1}, {"2px", 2}, {"1.5PX", 1.5}, {"100%", std::nullopt}, {"auto", std::nullopt},
           {"1em", std::nullopt}, {"-1", std::nullopt}}) {
    EXPECT_EQ(parse_css_pixels(std::string(t)), v) << t;
  }
  EXPECT_EQ(parse_css_pixels(std::nullopt), std::nullopt);
  EXPECT_FALSE(parse_remote_url("ftp://x/y"));
  EXPECT_FALSE(parse_remote_url("   "));
  const auto u = parse_remote_url(" //Host.Example/p/q?x=1 ");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->host, "host.example");
  EXPECT_EQ(u->path, "/p/q");
}

TEST(RemoteAddresses, CollectFilterAndEmbed) {
  EXPECT_EQ(collect_remote_urls(R"h(<img src="https://a.example/i.png"><div style="background:url('https://a.example/i.png')">)h"
                                R"h(<img src=https://b.example/unquoted.png><img src="rel.png"><img src="HTTPS://c.example/C.png">)h"
                                R"h(<img srcset="x.png 1x, //d.example/d.png 2x"><img data-src="https://e.example/e.png">)h"),
            (Strings{"https://a.example/i.png", "HTTPS://c.example/C.png", "https://e.example/e.png", "//d.example/d.png"}));

  const std::string html =
      R"h(<img src="https://a.example/p.gif?a=1&amp;b=2" width=1 height=1>)h"
      R"h(<img src="https://www.google-analytics.com/anything.gif">)h"
      R"h(<img src="https://us1.list-manage.com/track/click"><img src="https://us1.list-manage.com/images/logo.png">)h"
      R"h(<img src="https://ok.example/photo.jpg">)h";
  EXPECT_EQ(remote_urls_without_trackers(collect_remote_urls(html), html),
            (Strings{"https://us1.list-manage.com/images/logo.png", "https://ok.example/photo.jpg"}));

  const std::string page = embed_loaded_remote_content(
      R"h(<img src="https://a.example/img"><img src="https://a.example/img2"><img src="https://a.example/left">)h",
      {{"https://a.example/img", "data:image/png;base64,AAA"}, {"https://a.example/img2", "data:image/png;base64,BBB"}});
  EXPECT_TRUE(page.starts_with(kContentSecurityPolicy));
  EXPECT_EQ(page.find(kContentSecurityPolicy, 1), std::string::npos);
  EXPECT_NE(page.find(R"h(src="data:image/png;base64,AAA")h"), std::string::npos);
  EXPECT_NE(page.find(R"h(src="data:image/png;base64,BBB")h"), std::string::npos);
  EXPECT_NE(page.find(R"h(data-blocked-src="https://a.example/left")h"), std::string::npos);
  EXPECT_TRUE(embed_loaded_remote_content("<p>x</p>", {}).starts_with(kContentSecurityPolicy));
  const std::string hostile = embed_loaded_remote_content(
      R"h(<img src="https://a.example/i">)h", {{"https://a.example/i", "x\" onerror=\"alert(1)"}});
  EXPECT_EQ(hostile.find("onerror"), std::string::npos);
  EXPECT_NE(hostile.find(R"h(data-blocked-src="https://a.example/i")h"), std::string::npos);
}

}  // namespace
}  // namespace kelv::mailview::page
