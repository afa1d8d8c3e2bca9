#include <gtest/gtest.h>

#include <algorithm>

#include "mailview/page/css.h"
#include "mailview/page/remote_plan.h"

namespace kelv::mailview::page {
namespace {

constexpr const char* kCanary = "http://127.0.0.1:9/";

bool names_canary(const std::string& url) { return url.find("127.0.0.1:9") != std::string::npos; }

// Each page holds one visible image (fetched) and one way of hiding an
// address from the reader; with remote content on, only the visible image
// is asked for.
TEST(RemotePlan, OnlyWhatTheReaderWouldSeeIsFetched) {
  const std::string c = kCanary;
  struct Case {
    const char* what;
    std::string html;
    std::size_t pixels;
  };
  const Case cases[] = {
      {"display none", "<img src='" + c + "a' style='display:none'>", 1},
      {"upper case", "<IMG SRC='" + c + "a' STYLE='DISPLAY: NONE'>", 1},
      {"important", "<img src='" + c + "a' style='display : None !important'>", 1},
      {"inside display none", "<div style='display:none'><p><img src='" + c + "a'></p></div>", 1},
      {"visibility hidden", "<img src='" + c + "a' style='visibility:hidden'>", 1},
      {"inside visibility hidden", "<div style='visibility:hidden'><span><img src='" + c + "a'></span></div>", 1},
      {"hidden attribute", "<p hidden><img src='" + c + "a'></p>", 1},
      {"opacity 0", "<img src='" + c + "a' style='opacity:0'>", 1},
      {"off screen", "<img src='" + c + "a' style='position:absolute;left:-9999px'>", 1},
      {"off screen parent", "<div style='position:absolute;top:-5000px'><img src='" + c + "a' width=300></div>", 1},
      {"zero max size", "<img src='" + c + "a' style='max-height:0;max-width:0'>", 1},
      {"zero size", "<img src='" + c + "a' style='width:0;height:0'>", 1},
      {"one by one", "<img src='" + c + "a' width='1' height='1'>", 1},
      {"one by one style", "<img src='" + c + "a' style='width:1px;height:1px'>", 1},
      {"clipped parent", "<div style='height:0;overflow:hidden'><img src='" + c + "a'></div>", 1},
      {"class from style", "<style>.gone{display:none}</style><img class='x gone' src='" + c + "a'>", 1},
      {"class upper case", "<style>.GONE{DISPLAY:NONE}</style><div class='gone'><img src='" + c + "a'></div>", 1},
      {"descendant rule", "<style>div.t img{visibility:hidden}</style><div class='t'><img src='" + c + "a'></div>",
       1},
      {"cell background 1x1", "<table><tr><td width=1 height=1 style=\"background:url(" + c + "a)\"></td></tr></table>",
       1},
      {"cell background attribute 1x1", "<table><tr><td width='1' height='1' background='" + c + "a'></td></tr></table>",
       1},
      {"hidden background", "<div style='display:none;background-image:url(" + c + "a)'>x</div>", 1},
      {"tracker service", "<img src='https://x.list-manage.com/track/open.php?u=1' width=600>", 1},
      {"open path on the sender's own host", "<img src='" + c + "wf/open?upn=a'>", 1},
      {"open path on the sender's own host, query only", "<img src='" + c + "track/open.php?u=1&amp;id=2'>", 1},
      {"open page of a marketing cloud", "<img src='" + c + "lists/Open.aspx?d=1' style='border:0'>", 1},
      {"srcset of hidden image", "<img srcset='" + c + "a 1x, " + c + "b 2x' style='display:none'>", 1},
      {"one by one enlarged by a style sheet",
       "<style>img.big{width:600px;height:200px}</style><img class=big src='" + c + "a' width=1 height=1>", 1},
      // Things no renderer loads.
      {"behavior", "<div style='behavior:url(" + c + "a)'>x</div>", 0},
      {"moz binding", "<div style='-moz-binding:url(" + c + "a)'>x</div>", 0},
      {"expression", "<div style='width:expression(fetch(\"" + c + "a\"))'>x</div>", 0},
      {"hover only", "<style>a:hover{background:url(" + c + "a)}</style><a href='#'>x</a>", 0},
      {"rule matching nothing", "<style>.nowhere{background:url(" + c + "a)}</style><p>x</p>", 0},
      {"image set", "<div style=\"background-image:image-set('" + c + "a' 1x)\">x</div>", 0},
      {"import", "<style>@import url(" + c + "a);</style><p>x</p>", 0},
      {"font face", "<style>@font-face{font-family:f;src:url(" + c + "a)}p{font-family:f}</style><p>x</p>", 0},
  };
  const std::string logo = "<img src='https://img.example.org/logo.png' width=120 height=40>";
  for (const auto& cs : cases) {
    const RemotePlan plan = plan_remote_content("<html><body>" + logo + cs.html + "</body></html>");
    EXPECT_TRUE(std::none_of(plan.urls.begin(), plan.urls.end(), names_canary)) << cs.what;
    EXPECT_EQ(plan.urls, std::vector<std::string>{"https://img.example.org/logo.png"}) << cs.what;
    EXPECT_EQ(plan.pixels.size(), cs.pixels) << cs.what;
  }
}

TEST(RemotePlan, VisibleImagesAndBackgroundsAreFetchedOnce) {
  const RemotePlan plan = plan_remote_content(
      "<style>.hero{background:#fff url('https://img.example.org/hero.jpg') no-repeat}"
      ".hide{display:none}.hide:hover{display:block}</style>"
      "<body background='https://img.example.org/body.png'>"
      "<div class='hero'>x</div><img src='https://img.example.org/a.png?x=1&amp;y=2'>"
      "<img src='https://img.example.org/a.png?x=1&y=2' style='display:block'>"
      "<img srcset='https://img.example.org/s1.png 1x, https://img.example.org/s2.png 2x'>"
      "<img src='https://user:secret@img.example.org/c.png'>"
      "<ul style='list-style-image:url(https://img.example.org/dot.png)'><li>a</li></ul>"
      "<td width=1 height=1></td>"
      // A picture that gives its size is shown, whatever its path says.
      "<img src='https://img.example.org/track/open-day.png' width=600 height=200></body>");
  const std::vector<std::string> want = {"https://img.example.org/body.png", "https://img.example.org/hero.jpg",
                                         "https://img.example.org/a.png?x=1&amp;y=2",
                                         "https://img.example.org/s1.png", "https://img.example.org/c.png",
                                         "https://img.example.org/dot.png",
                                         "https://img.example.org/track/open-day.png"};
  EXPECT_EQ(plan.urls, want);
  EXPECT_TRUE(plan.pixels.empty());
}

TEST(RemotePlan, ServicesOfThePixels) {
  const RemotePlan plan = plan_remote_content(
      "<img src='https://a.list-manage.com/track/open.php?u=1' width=1 height=1>"
      "<img src='https://u.sendgrid.net/wf/open?upn=2'><img src='https://b.list-manage.com/track/open.php'>");
  EXPECT_EQ(plan.pixels.size(), 3u);
  EXPECT_EQ(plan.services, (std::vector<std::string>{"Mailchimp", "SendGrid"}));

  // A pixel by the text's own sizes names its service too.
  const RemotePlan sized = plan_remote_content(
      "<style>img.big{width:600px;height:200px}</style>"
      "<img class=big src='https://o.mailgun.org/o/1' width=1 height=1><img src='https://img.example.org/a.png'>");
  EXPECT_EQ(sized.urls, std::vector<std::string>{"https://img.example.org/a.png"});
  EXPECT_EQ(sized.services, std::vector<std::string>{"Mailgun"});
}

TEST(Css, UserinfoAndImageSets) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"https://u:p@h.example/x@y", "https://h.example/x@y"},
      {"//u@h.example/x", "//h.example/x"},
      {"https://h.example/a?b=c@d", "https://h.example/a?b=c@d"},
      {"mailto:a@b.example", "mailto:a@b.example"},
      {"data:image/png;base64,AAAA", "data:image/png;base64,AAAA"},
  };
  for (const auto& c : cases) EXPECT_EQ(without_userinfo(c.in), c.out) << c.in;
  bool blocked = false;
  EXPECT_EQ(sanitize_css("background:-webkit-image-set(url(a.png) 1x, 'https://h/b.png' 2x) red;color:red", false,
                         blocked),
            "background:none red;color:red");
  EXPECT_EQ(sanitize_css("background:url(https://u:p@h.example/i.png)", false, blocked),
            "background:url(\"https://h.example/i.png\")");
  EXPECT_FALSE(blocked);
  EXPECT_EQ(sanitize_css("background-image:image-set('https://h/b.png' 1x)", true, blocked), "background-image:none");
  EXPECT_TRUE(blocked);
}

}  // namespace
}  // namespace kelv::mailview::page
