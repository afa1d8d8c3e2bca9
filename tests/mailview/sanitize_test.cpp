/*
 * Runs hostile and malformed mail HTML through the page preparation and compares the outcome with
 * exact expected text, with an independent parser, or with the same work done in separate steps.
 * The bypass corpus feeds three tests: html5lib reads the prepared pages again, the single walk is
 * held against the two passes, and the output is parsed repeatedly to see that it settles. Others
 * use small inputs for one rule each. body_html shows the passes without the policy text, while
 * prepare_html gives the whole page with it in front.
 */
#include <atomic>
#include <cstdio>
#include <thread>
#include <fstream>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mailview/page/css.h"
#include "mailview/page/remote.h"
#include "mailview/page/sanitize.h"
#include "support/temp_dir.h"

namespace kelv::mailview::page {
namespace {

namespace records = core::records;

// Returns just the inside of the body after both passes, so that expected values need neither the
// policy text nor the html and head wrapper.
std::string body_html(std::string_view html) {
  auto doc = dom::Document::parse(html);
  strip_active_content(doc);
  block_remote_resources(doc);
  for (auto c : doc.children(doc.html_element()))
    if (doc.is(c, "body")) return doc.serialize_children(c);
  return {};
}

// Runs cmd through the shell and returns its standard output. Failures come back as text in the
// same string, so a caller that compares the whole output sees them as a mismatch.
std::string run_capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "popen failed";
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // The pipe is read to its end before it is closed; closing earlier could kill a child that is
  // still writing. rc is the wait status, so on Linux a child that exits with 1 adds "exit status
  // 256".
  const int rc = pclose(p);
  if (rc != 0) out += "exit status " + std::to_string(rc);
  return out;
}

// Markup that slips past text-level filters; every prepared page is parsed
// again by html5lib, which reports any script, handler, script URL, remote
// reference outside the data-blocked- form, or missing policy element.
const char* const kBypassCorpus[] = {
    "<script>alert(1)</script>",
    "<SCRIPT SRC=//evil.example/x.js></SCRIPT>",
    "<script>unclosed",
    "<scr<script>ipt>alert(1)</scr</script>ipt>",
    "<img src=x onerror=alert(1)>",
    "<img src=x oNeRrOr='alert(1)'>",
    "<img src=x onerror=&#97;lert(1)>",
    "<a href=\"jav&#x09;ascript:alert(1)\">x</a>",
    "<a href=\"&#106;&#97;&#118;&#97;&#115;&#99;&#114;&#105;&#112;&#116;&#58;alert(1)\">x</a>",
    "<a href=' javascript:alert(1)'>x</a>",
    "<a href=\"vbscript:msgbox\">x</a>",
    "<a href=\"data:text/html,<script>alert(1)</script>\">x</a>",
    "<iframe src=https://evil.example></iframe>",
    "<iframe src=https://evil.example>",
    "<object data=https://evil.example/x.swf></object>",
    "<embed src=https://evil.example/x.swf>",
    "<base href=https://evil.example/><img src=a.png>",
    "<meta http-equiv=refresh content='0;url=https://evil.example'>",
    "<link rel=stylesheet href=https://evil.example/x.css>",
    "<style>@import url(https://evil.example/x.css); p{color:red}</style>",
    "<style>@import 'https://evil.example/x.css';</style>",
    "<style>body{background:url(\"https://evil.example/t.gif\")}</style>",
    "<style>body{background:u\\72l(https://evil.example/t.gif)}</style>",
    "<style>p{width:expression(alert(1))}</style></style><script>alert(1)</script>",
    "<div style=\"background-image:url(//evil.example/t.gif)\">x</div>",
    "<div style=\"background:URL( 'HTTPS://evil.example/t.gif' )\">x</div>",
    "<div style=\"behavior:url(x.htc);-moz-binding:url(https://evil.example/x.xml#x)\">x</div>",
    "<img srcset=\"a.png 1x, https://evil.example/t.gif 2x\">",
    "<img src=\"HTTPS://evil.example/t.gif\">",
    "<img src=\" //evil.example/t.gif\">",
    "<img src=\"\\\\evil.example\\t.gif\">",
    "<video poster=https://evil.example/p.jpg><source src=https://evil.example/v.mp4></video>",
    "<table background=https://evil.example/bg.gif><tr><td background='//evil.example/x'>x</td></tr></table>",
    "<body background=https://evil.example/bg.gif onload=alert(1)>x</body>",
    "<svg><script>alert(1)</script><image href=https://evil.example/x.png /></svg>",
    "<svg onload=alert(1)><a xlink:href=javascript:alert(1)><text>x</text></a></svg>",
    "<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>",
    ("<form action=https://evil.example><input type=image src=https://evil.example/x.png>"
     "<button formaction=javascript:alert(1)>go</button></form>"),
    "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></noscript>",
    "<!--<img src=x onerror=alert(1)>-->",
    "<p>javascript:alert(1) as plain text</p>",
    "<a href=\"https://ok.example/\" ping=\"https://evil.example/p\">x</a>",
    "<img src=x lowsrc=https://evil.example/l.gif dynsrc=https://evil.example/d.avi>",
    "<xmp><script>alert(1)</script></xmp>",
    "<template><script>alert(1)</script></template>",
    "<div><style>*{background:url(https://evil.example/x)}</style></div>",
};

// All pages go to one checker run, and each report line starts with the index of its page. The
// report has to equal the control page's four lines exactly, so a single finding on a corpus page
// or a failed script breaks the comparison.
TEST(Sanitiser, BypassCorpusIsCleanWhenParsedAgainByHtml5lib) {
  // dump() throws on text that is not valid UTF-8, so corpus entries have to be valid UTF-8 to get
  // through this test.
  nlohmann::json pages = nlohmann::json::array();
  for (const char* html : kBypassCorpus) pages.push_back(prepare_html(html, {}).html);
  // A control the checker must refuse, so that a silent checker cannot pass.
  const std::size_t control = pages.size();
  // Added raw, without prepare_html: the remote src, the onerror handler, the script element and
  // the absent policy element give one report line each.
  pages.push_back("<img src=https://evil.example/t.gif onerror=x()><script>x</script>");
  kelv::test::TempDir dir;
  const auto file = dir / "pages.json";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // python opens it.
  std::ofstream(file) << pages.dump();
  const std::string report =
      run_capture("/usr/bin/python3 " KELV_MAILVIEW_TEST_DIR "/html5lib_check.py " + file.string());
  const std::string c = std::to_string(control);
  // The checker has to exit with 0 even when it has findings, since run_capture would otherwise
  // append the exit status to the report.
  EXPECT_EQ(report, c + ": remote src\n" + c + ": handler onerror\n" + c + ": element script\n" + c +
                        ": 0 policy elements\n");
  for (std::size_t i = 0; i < control; ++i)
    EXPECT_TRUE(pages[i].get<std::string>().starts_with(kContentSecurityPolicy)) << i;
}

// prepare_html strips and blocks in one walk; the page is the one the two
// passes give in turn, over the bypass corpus, pages whose elements are
// unwrapped or removed around remote content, and the stored pages.
TEST(Sanitiser, OneWalkGivesThePageOfTheTwoPassesInTurn) {
  std::vector<std::string> pages(std::begin(kBypassCorpus), std::end(kBypassCorpus));
  for (const char* html : {
           "<img data-blocked-src=mine src=https://t.example/p.gif alt=a>",
           "<blink><img src=https://t.example/a.gif><script>x</script><img src=b.png></blink>",
           "<custom-x style='background:url(https://t.example/b.gif)'><p style='color:red'>t</p></custom-x>",
           "<table background=https://t.example/bg.gif><tr><td><!-- c --><font><span>x</span></font></table>",
           "<style>p{background:url(//t.example/s.gif)}</style><object><img src=https://t.example/o.gif></object>",
           "<video poster=https://t.example/p.jpg src=https://t.example/v.mp4 style='background:url(a.png)'>",
           // Remote content only inside removed elements: nothing is held back.
           "<p>t</p><object><img src=https://t.example/o.gif></object><noscript><p style='background:url(//t)'>"
           "</noscript>",
       })
    pages.emplace_back(html);
  // The iterator throws when a directory does not exist, so a moved data directory fails the test
  // instead of quietly shrinking it.
  for (const char* dir : {KELV_SOURCE_DIR "/tests/data/mailview/render", KELV_SOURCE_DIR "/tests/data/mailview/fuzz"}) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
      if (e.path().extension() != ".html") continue;
      std::ifstream in(e.path(), std::ios::binary);
      pages.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  for (const auto& html : pages) {
    dom::Document doc = dom::Document::parse(html);
    strip_active_content(doc);
    // The flag depends on stripping having run first: with an object element around a remote
    // image, stripping removes both and leaves nothing to block, while blocking first would find
    // the image and return true.
    const bool blocked = block_remote_resources(doc);
    const PreparedPage page = prepare_html(html, {});
    EXPECT_EQ(page.html, std::string(kContentSecurityPolicy) + doc.serialize()) << html;
    EXPECT_EQ(page.blocked, blocked) << html;
  }
}

// What the page keeps: the forms a reader relies on when loading on request.
// What the page pass writes parses back to itself: the renderer reads the same
// document the passes built.
TEST(Sanitiser, PreparedPagesAreAFixpointOfParseAndSerialise) {
  for (const char* html : kBypassCorpus) {
    const std::string page = prepare_html(html, {}).html;
    // The comparison below starts from this text and not from page: there the policy stands before
    // the html tag, and the first parse moves it inside the document, which changes the bytes
    // once. After that nothing may move.
    const std::string again = dom::Document::parse(page).serialize();
    EXPECT_EQ(dom::Document::parse(again).serialize(), again) << html;
  }
}

// Sixteen threads enter prepare_html and tracker_services at about the same time, so that anything
// built on first use is built under contention. Run by itself, the test makes these the first
// calls in the process; after other tests such state already exists.
TEST(Sanitiser, SixteenThreadsOnFirstUse) {
  std::vector<std::thread> threads;
  // Each thread adds one only if all its checks hold; the total is read after the joins.
  std::atomic<int> clean{0};
  for (int i = 0; i < 16; ++i)
    threads.emplace_back([&] {
      const auto page = prepare_html("<img src=https://a.example/x.png onerror=x()><p style='background:url(//b)'>t</p>", {});
      const bool pixel = tracker_services("<img src=\"https://x.list-manage.com/track/open\">") == std::vector<std::string>{"Mailchimp"};
      if (pixel && page.blocked && page.html.find("onerror") == std::string::npos) ++clean;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(clean.load(), 16);
}

// Pins the exact text written. A srcset with one remote candidate is held back whole, its local
// candidate included, whereas in a style just the url() becomes none and the other declarations
// stay. Elements such as custom-tag and form are unwrapped and their content is kept.
TEST(Sanitiser, OutputForms) {
  struct Case {
    const char* in;
    const char* body;
  } cases[] = {
      {"<img src=\"https://x.example/a.png\">", "<img data-blocked-src=\"https://x.example/a.png\">"},
      {"<img SRC='//x.example/a.png'>", "<img data-blocked-src=\"//x.example/a.png\">"},
      {"<img src=\"a.png\"><img src=\"data:image/png;base64,AA==\">",
       "<img src=\"a.png\"><img src=\"data:image/png;base64,AA==\">"},
      {"<img srcset=\"a.png 1x, https://x.example/b.png 2x\">",
       "<img data-blocked-srcset=\"a.png 1x, https://x.example/b.png 2x\">"},
      {"<img data-src=\"https://x.example/a.png\">", "<img data-src=\"https://x.example/a.png\">"},
      {"<div style=\"color:red; background: url( &quot;https://x.example/b.png&quot; ) no-repeat\">t</div>",
       "<div style=\"color:red; background: none no-repeat\">t</div>"},
      {"<div style=\"background:url(data:image/png;base64,AA==)\">t</div>",
       "<div style=\"background:url(data:image/png;base64,AA==)\">t</div>"},
      {"<p onclick=\"x()\" class=a>t</p>", "<p class=\"a\">t</p>"},
      {"<a href=\"https://ok.example/\" target=_blank>t</a>", "<a href=\"https://ok.example/\" target=\"_blank\">t</a>"},
      {"<a href=\"mailto:a@b.example\">m</a>", "<a href=\"mailto:a@b.example\">m</a>"},
      {"<custom-tag><b>kept</b></custom-tag><form>in form</form>", "<b>kept</b>in form"},
      {"<textarea>a < b</textarea>", "a &lt; b"},
      {"<font face=Arial color=red size=2>legacy</font>", "<font face=\"Arial\" color=\"red\" size=\"2\">legacy</font>"},
  };
  for (const auto& c : cases) EXPECT_EQ(body_html(c.in), c.body) << c.in;
}

// Inline elements closed out of order, as mail editors leave them: the page
// written is the parse a browser repairs them to, cleaned like any other
// (handlers dropped and remote content held back on reopened copies too),
// whether the fast parse answers or the library does.
TEST(Sanitiser, MisnestedInlineElements) {
  // Three cases rest on less obvious parsing rules. Four equal b elements all appear in the first
  // paragraph but three reopen around y, because at most three identical entries are kept for
  // reopening. A span is not a formatting element, so it ends with the strong around it and e
  // stays plain. A table cell limits reopening: the closing i in the second cell matches nothing,
  // and the text joins as "de".
  struct Case {
    const char* in;
    const char* body;
    // Reopened copies carry the attributes of the first, so one font element with a remote
    // background is written three times, each with background:none, while the flag stays a single
    // yes or no for the page.
    bool blocked;
  } cases[] = {
      {"<p>Item 1: <b>bold <i>both</b> italic</i> and <font color=red><u>under</font> line</u> text.</p>",
       "<p>Item 1: <b>bold <i>both</i></b><i> italic</i> and <font color=\"red\"><u>under</u></font>"
       "<u> line</u> text.</p>",
       false},
      {"<b>1<i>2<u>3</b>4</u>5</i>6",
       "<b>1<i>2<u>3</u></i></b><i><u>4</u>5</i>6", false},
      {"<p><b class=x>a<i>b</p>c</i>d",
       "<p><b class=\"x\">a<i>b</i></b></p><b class=\"x\"><i>c</i>d</b>", false},
      {"<a href=https://x.example/>link <b>bold</a> after</b>",
       "<a href=\"https://x.example/\">link <b>bold</b></a><b> after</b>", false},
      {"<font face=Arial size=2><b>x</font>y</b>z",
       "<font face=\"Arial\" size=\"2\"><b>x</b></font><b>y</b>z", false},
      {"<p><b><b><b><b>x</p>y",
       "<p><b><b><b><b>x</b></b></b></b></p><b><b><b>y</b></b></b>", false},
      {"<em>a<strong>b</em>c<span>d</strong>e</span>f",
       "<em>a<strong>b</strong></em><strong>c<span>d</span></strong>ef", false},
      {"<p><b onclick=x() class=c>a<p>b<script>s()</script></b>c",
       "<p><b class=\"c\">a</b></p><p><b class=\"c\">b</b>c</p>", false},
      {"<b><i><img src=https://t.example/a.png>x</b><span style=\"background:url(//t.example/b)\">y</span></i>z",
       "<b><i><img data-blocked-src=\"https://t.example/a.png\">x</i></b>"
       "<i><span style=\"background:none\">y</span></i>z",
       true},
      {"<p><s><font color=red style=\"background:url(https://t.example/c)\">a</p><p>b</s>c</font>d",
       "<p><s><font color=\"red\" style=\"background:none\">a</font></s></p>"
       "<p><s><font color=\"red\" style=\"background:none\">b</font></s>"
       "<font color=\"red\" style=\"background:none\">c</font>d</p>",
       true},
      // A block inside the formatting element: the library moves it.
      {"<div><i>a<div>b</i>c</div>d</div>",
       "<div><i>a</i><div><i>b</i>c</div>d</div>", false},
      {"<table><tr><td><b>a<i>b</b>c</td><td>d</i>e</td></tr></table>",
       "<table><tbody><tr><td><b>a<i>b</i></b><i>c</i></td><td>de</td></tr></tbody></table>", false},
  };
  for (const auto& c : cases) {
    const PreparedPage page = prepare_html(c.in, {});
    // Has to stop the test when it fails: the substr below cuts by the policy's length and would
    // throw on a shorter page or compare shifted text.
    ASSERT_TRUE(page.html.starts_with(kContentSecurityPolicy)) << c.in;
    EXPECT_EQ(page.html.substr(kContentSecurityPolicy.size()),
              "<html><head></head><body>" + std::string(c.body) + "</body></html>")
        << c.in;
    EXPECT_EQ(page.blocked, c.blocked) << c.in;
  }
}

TEST(Sanitiser, BlockedFlagAndPolicyElement) {
  // This overload takes and returns text and adds the policy, here even with nothing blocked; the
  // one on a Document edits it in place and returns just the flag.
  auto [clean, none_blocked] = block_remote_resources("<p>no remote</p>");
  EXPECT_FALSE(none_blocked);
  EXPECT_TRUE(clean.starts_with(kContentSecurityPolicy));
  // An edit of the policy text that changes its length has to be made here too.
  EXPECT_EQ(kContentSecurityPolicy.size(), 154u);
  auto [page, blocked] = block_remote_resources("<img src=https://x.example/a.png>");
  EXPECT_TRUE(blocked);
  EXPECT_EQ(page.find(kContentSecurityPolicy), 0u);
  EXPECT_EQ(page.find(kContentSecurityPolicy, 1), std::string::npos);
}

TEST(Sanitiser, ContentIdReferences) {
  // One attachment per rule: 0 has content and an id with brackets and capitals, 1 has no content,
  // 2 has a MIME type with more than a type in it, and 3 has an id that looks like a broken
  // percent escape and has to match as written.
  std::vector<records::Attachment> atts(4);
  atts[0].contentId = "<Logo@Example>";
  atts[0].mime = "image/png";
  atts[0].contentBase64 = "iVBO";
  atts[1].contentId = "nocontent";
  atts[1].mime = "image/png";
  atts[2].contentId = "<evil>";
  // Copied as it stands into a double-quoted src, this type would close the quote and add a
  // handler. The expected data URL carries application/octet-stream in its place, and the content
  // is still inlined.
  atts[2].mime = "image/png\" onerror=\"alert(1)";
  atts[2].contentBase64 = "AAAA";
  atts[3].contentId = "a%zz";
  atts[3].mime = "image/gif";
  atts[3].contentBase64 = "R0lG";
  // Ids and references have to meet in this form: cid:%3CLogo@Example%3E is percent-decoded to the
  // bracketed id and then matches the same attachment as CID:logo@example.
  EXPECT_EQ(normalize_content_id("  <Logo@Example> "), "logo@example");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"<img src=\"cid:%3CLogo@Example%3E\">", "<img src=\"data:image/png;base64,iVBO\">"},
      {"<img src=\"CID:logo@example\">", "<img src=\"data:image/png;base64,iVBO\">"},
      {"<img src=\"cid:a%zz\">", "<img src=\"data:image/gif;base64,R0lG\">"},
      {"<img src=\"cid:unknown\">", "<img src=\"cid:unknown\">"},
      {"<img src=\"cid:nocontent\">", "<img src=\"cid:nocontent\">"},
      {"<img src='cid:evil'>", "<img src='data:application/octet-stream;base64,AAAA'>"},
  };
  // The rewrite leaves the surrounding text as given: the last case keeps its single quotes, and a
  // reference without a usable attachment keeps its cid: address.
  for (const auto& c : cases) EXPECT_EQ(inline_cid_references(c.in, atts), c.out) << c.in;
  // Once inlined, a data URL is left alone by the blocking step.
  auto page = prepare_html("<img src=\"cid:logo@example\">", atts);
  EXPECT_FALSE(page.blocked);
  EXPECT_NE(page.html.find("src=\"data:image/png;base64,iVBO\""), std::string::npos);
}

// The mail holds a forwarded mail with an attachment of its own, to see that the cleaning goes
// down through the levels: both bodies are sanitised and both attachments lose their content,
// while names and types stay. The receipt address is gone and mdnSent reads true, though the test
// does not set it.
TEST(Sanitiser, BridgeDetailCarriesNoContentAndNoReceipt) {
  records::MailDetail d;
  d.bodyHtml = "<img src=https://x.example/t.gif><script>x</script>";
  d.receiptTo = "a@b.example";
  records::Attachment inner;
  inner.name = "in.png";
  inner.mime = "image/png";
  inner.contentBase64 = "AAAA";
  records::Attachment msg;
  msg.name = "fwd.eml";
  msg.mime = "message/rfc822";
  msg.contentBase64 = "QUJD";
  // message is empty until this call, and the writes through it below need it to exist.
  msg.message.emplace();
  msg.message->bodyHtml = "<p onclick=x()>inner</p>";
  msg.message->attachments.push_back(inner);
  d.attachments.push_back(msg);
  const auto out = prepare_detail_for_bridge(d);
  EXPECT_FALSE(out.receiptTo);
  EXPECT_TRUE(out.mdnSent);
  EXPECT_EQ(out.bodyHtml->find("<script"), std::string::npos);
  EXPECT_NE(out.bodyHtml->find("data-blocked-src"), std::string::npos);
  ASSERT_EQ(out.attachments.size(), 1u);
  EXPECT_FALSE(out.attachments[0].contentBase64);
  EXPECT_EQ(out.attachments[0].name, "fwd.eml");
  EXPECT_EQ(out.attachments[0].message->bodyHtml->find("onclick"), std::string::npos);
  EXPECT_FALSE(out.attachments[0].message->attachments[0].contentBase64);
  EXPECT_EQ(out.attachments[0].message->attachments[0].mime, "image/png");
}

// A colon ends a scheme only if no /, ? or # comes before it, so /x:y and a?b:c are Local; a
// single backslash does not stop the search, so \x:y is Unsafe. Spaces, tabs and line breaks are
// ignored and case does not count. Two leading slashes of either kind make the address Remote. The
// whole scheme name has to match: httpss: and datax: are Unsafe.
TEST(Sanitiser, UrlClassification) {
  struct Case {
    const char* url;
    // mailto: is Unsafe here, yet OutputForms keeps a mailto link, so this value alone does not
    // decide what happens to a link.
    UrlKind kind;
  } cases[] = {
      {"a.png", UrlKind::Local},           {"#top", UrlKind::Local},
      {"/x:y", UrlKind::Local},            {"data:image/png,x", UrlKind::Local},
      {"cid:x", UrlKind::Local},           {"https://x", UrlKind::Remote},
      {" HTTP://x", UrlKind::Remote},      {"//x", UrlKind::Remote},
      {"\\\\x\\y", UrlKind::Remote},       {"ftp://x", UrlKind::Remote},
      {"java\tscript:x", UrlKind::Unsafe}, {"file:///etc/passwd", UrlKind::Unsafe},
      {"vbscript:x", UrlKind::Unsafe},     {"jav\xC3\xA1script:x", UrlKind::Unsafe},
      {"/\\x", UrlKind::Remote},           {" \\ / x", UrlKind::Remote},
      {"?a:b", UrlKind::Local},            {"a?b:c", UrlKind::Local},
      {"a#b:c", UrlKind::Local},           {":x", UrlKind::Local},
      {"\\x:y", UrlKind::Unsafe},         {"HtTpS\n:x", UrlKind::Remote},
      {"httpss:x", UrlKind::Unsafe},       {"mailto:a@b", UrlKind::Unsafe},
      {"datax:y", UrlKind::Unsafe},        {"/", UrlKind::Local},
      {"", UrlKind::Local},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_url(c.url), c.kind) << c.url;
}

}  // namespace
}  // namespace kelv::mailview::page

namespace kelv::mailview::page {
namespace {

// A script or data: link stays a link, marked disabled, so that a click on it
// can say so; other elements lose the address; images lose names and passwords.
TEST(Sanitiser, ScriptLinksAreMarkedDisabledAndCredentialsDropped) {
  struct Case {
    const char* in;
    const char* kept;
  };
  // Script and data addresses on links and areas give way to one fixed fragment, whatever their
  // case or leading spaces. This is stricter than classify_url, which calls a data: address Local.
  // In a srcset the 2x descriptor survives when the user name is taken out.
  const Case cases[] = {
      {"<a href='javascript:alert(1)'>x</a>", "<a href=\"#kelv-disabled-link\">x</a>"},
      {"<a href=' JaVaScRiPt:alert(1)'>x</a>", "<a href=\"#kelv-disabled-link\">x</a>"},
      {"<a href='vbscript:msgbox'>x</a>", "<a href=\"#kelv-disabled-link\">x</a>"},
      {"<a href='data:text/html,x'>x</a>", "<a href=\"#kelv-disabled-link\">x</a>"},
      {"<a href=' DATA:text/html;base64,PHA+'>x</a>", "<a href=\"#kelv-disabled-link\">x</a>"},
      {"<map><area href='data:text/html,x'></map>", "<area href=\"#kelv-disabled-link\">"},
      {"<img src='https://u:pw@img.example/a.png'>", "data-blocked-src=\"https://img.example/a.png\""},
      {"<img srcset='https://u@img.example/a.png 2x'>", "data-blocked-srcset=\"https://img.example/a.png 2x\""},
  };
  for (const auto& c : cases) {
    const std::string page = prepare_html(c.in, {}).html;
    EXPECT_NE(page.find(c.kept), std::string::npos) << c.in << "\n" << page;
    // Searches the whole page, because the check above would also pass if a second copy of the
    // address kept its password.
    EXPECT_EQ(page.find("pw@"), std::string::npos);
  }
}

}  // namespace
}  // namespace kelv::mailview::page
