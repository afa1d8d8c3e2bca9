/*
 * Tests that a page's pictures load from data URLs, within limits on bytes, pixels and drawing
 * time, and that remote addresses are refused. The data URL and image decoders are called
 * directly; the other tests use a ResourceProvider, either fetching from it or handing it to
 * render_mail_document and painting the result. The provider is the shared state: a render fills
 * it, then the tests read its change counter, notices and images. Limits and language are
 * therefore set before the render, and notices are read before reset_page drops them.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QUrl>

#include <chrono>

#include "mailview/render/data_url.h"
#include "mailview/render/resources.h"
#include "render_helpers.h"

namespace kelv::mailview::render {
namespace {

// A 4 x 3 PNG, all green (0, 200, 0).
constexpr const char* kGreenPng =
    "data:image/png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAAD0lEQVR4nGNgOMGAQDg5ALb3CWEyZJUYAAAAAElFTkSuQmCC";

TEST(DataUrl, Decodes) {
  struct Case {
    std::string url;
    std::optional<std::string> bytes;
    std::string type;
  };
  // The accepted rows fix the lenient side: scheme, type and the base64 marker match in any case,
  // the type comes back in lower case without its parameters, and a missing type means text/plain.
  // White space inside base64 is skipped, padding may be absent ("aGk" gives "hi"), and percent
  // escapes are undone before base64, so %61 counts as the letter a.
  const Case cases[] = {
      {"data:,a%20b", "a b", "text/plain"},
      {"data:text/plain;base64,aGVsbG8=", "hello", "text/plain"},
      {"DATA:Image/SVG+xml;charset=utf-8;BASE64,aGk", "hi", "image/svg+xml"},
      {"data:;base64,aGVs bG8=\n", "hello", "text/plain"},
      {"data:image/png;base64,%61GVsbG8=", "hello", "image/png"},
      {"data:image/png;base64,a", std::nullopt, ""},          // length 1 modulo 4
      {"data:image/png;base64,aGV$bG8=", std::nullopt, ""},   // outside the alphabet
      {"data:image/png;base64", std::nullopt, ""},            // no comma
      {"https://example.org/a.png", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto r = decode_data_url(c.url, 1024);
    // Stops the test on a mismatch, because the lines below dereference both optionals on the
    // strength of this one check.
    ASSERT_EQ(r.has_value(), c.bytes.has_value()) << c.url;
    if (!r) continue;
    EXPECT_EQ(r->bytes, *c.bytes) << c.url;
    EXPECT_EQ(r->mime_type, c.type) << c.url;
  }
  // The bound holds for both encodings.
  EXPECT_TRUE(decode_data_url("data:,abcd", 4));
  EXPECT_FALSE(decode_data_url("data:,abcde", 4));
  // The bound is on decoded bytes, not on the length of the text: eight characters with two of
  // padding make 4 bytes and pass, while one padding character makes 5 and fails.
  EXPECT_TRUE(decode_data_url("data:;base64,YWJjZA==", 4));
  EXPECT_FALSE(decode_data_url("data:;base64,YWJjZGU=", 4));
  EXPECT_FALSE(decode_data_url("data:;base64," + std::string(4'000'000, 'A'), 1024));
}

TEST(Resources, Base64PngShowsAndMovesTheCounter) {
  auto provider = std::make_shared<ResourceProvider>();
  // The zero margin puts the picture at the window's origin, so the 4 x 3 image stretched to 40 x
  // 30 covers the area probed below, x 5 to 24 and y 5 to 19.
  auto mail = render_mail_document(std::string("<body style='margin:0'><img src='") + kGreenPng +
                                       "' width='40' height='30'></body>",
                                   provider, std::make_shared<LinkQueue>(), std::nullopt, 200, 1);
  EXPECT_EQ(provider->resource_changes(), 1u);
  // The mail and the provider both stand at 1, which means the build already includes the picture
  // and there is nothing left to apply.
  EXPECT_EQ(mail->resources_seen, 1u);
  const PaintedWindow w = paint_mail_window(*mail, 0, 500);
  EXPECT_TRUE(test::has_colour(w.pixels, QRect(5, 5, 20, 15), QColor(0, 200, 0), 10));
  EXPECT_FALSE(apply_loaded_resources(*mail));  // nothing new since the build
}

// A picture of the page that outlasts its drawing budget (40,000 full-size
// rectangles take seconds) is not left empty: a notice of the window's
// language takes its place, laid out and painted like a picture; a picture
// that draws in time shows as before, and the next page starts afresh.
TEST(Resources, APictureThatRunsOutOfTimeShowsANoticeInItsPlace) {
  std::string slow = "<svg xmlns='http://www.w3.org/2000/svg' width='2000' height='2000'>";
  for (int i = 0; i < 40000; ++i) slow += "<rect x='1' y='1' width='1999' height='1999'/>";
  slow += "</svg>";
  // Encoding also keeps the SVG's single quotes out of the src attribute, which is itself
  // single-quoted and would end at the first of them.
  const std::string slow_url = "data:image/svg+xml;base64," + QByteArray::fromStdString(slow).toBase64().toStdString();
  const std::string quick_url =
      "data:image/svg+xml," + QUrl::toPercentEncoding(QStringLiteral(
          "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'><rect width='40' height='30' "
          "fill='rgb(0,200,0)'/></svg>")).toStdString();
  // A picture of the message stopped when the message was read comes as
  // the stand-in, and says the same with the budget it had.
  const std::string stand_in_url =
      "data:image/svg+xml," +
      QUrl::toPercentEncoding(QString::fromUtf8(core::raster::kSvgTooLongStandIn.data(),
                                                static_cast<qsizetype>(core::raster::kSvgTooLongStandIn.size())))
          .toStdString();
  ResourceLimits limits;
  // Far less than the slow picture needs, yet ample for the single rectangle of the quick one. The
  // notices speak of whole seconds, rounded up, hence "1 s" for 300 ms.
  limits.svg_budget = std::chrono::milliseconds(300);
  struct Case {
    std::uint8_t language;
    std::string text;
  };
  const Case cases[] = {{1, "SVG image too long to draw (over 1 s of processing)"},
                        {2, "SVG-Bild zu aufwendig zum Zeichnen (über 1 s Rechenzeit)"},
                        {0, "image SVG trop longue à dessiner (plus de 1 s de calcul)"}};
  for (const auto& c : cases) {
    // Each language gets its own provider, so no notice is carried over from the previous round.
    auto provider = std::make_shared<ResourceProvider>(limits);
    provider->set_language(c.language);
    auto mail = render_mail_document("<body style='margin:0'><img src='" + slow_url + "'><br><img src='" + quick_url +
                                         "'><br><img src='" + stand_in_url + "'></body>",
                                     provider, std::make_shared<LinkQueue>(), std::nullopt, 600, 1);
    ASSERT_NE(provider->notice(slow_url), nullptr);
    EXPECT_EQ(*provider->notice(slow_url), c.text);
    EXPECT_EQ(provider->notice(quick_url), nullptr);
    ASSERT_NE(provider->notice(stand_in_url), nullptr);
    const std::string seconds = std::to_string((core::raster::kSvgDrawBudget.count() + 999) / 1000) + " s";
    EXPECT_EQ(*provider->notice(stand_in_url), std::string(c.text).replace(c.text.find("1 s"), 3, seconds));
    const QImage* notice = provider->image(slow_url);
    ASSERT_NE(notice, nullptr);
    EXPECT_GT(notice->width(), 100);
    EXPECT_GT(notice->height(), 20);
    const PaintedWindow w = paint_mail_window(*mail, 0, 800);
    // The notice's frame is painted where the picture would be, and the
    // picture under it in its place below.
    EXPECT_TRUE(test::has_colour(w.pixels, QRect(2, 2, 20, 10), QColor(245, 245, 245), 6));
    // The line break puts the quick picture under the notice, so its probe starts 5 pixels below
    // the notice's height, which varies with the text and font.
    EXPECT_TRUE(test::has_colour(w.pixels, QRect(5, notice->height() + 5, 20, 15), QColor(0, 200, 0), 10));
    provider->reset_page();
    EXPECT_EQ(provider->notice(slow_url), nullptr);
  }
}

// A TCP socket listening on the loopback address, used to detect whether rendering opens a
// connection. The kernel completes connections into the backlog by itself, so nothing has to
// accept while the page renders.
class LoopbackListener {
 public:
  LoopbackListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port stays 0 and bind picks a free one; getsockname then reads back which it
    // was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~LoopbackListener() { ::close(fd_); }
  int port() const { return port_; }
  // The socket is non-blocking, so accept returns -1 at once when no connection is queued. A
  // queued one is taken off and closed, so each call reports one connection and uses it up.
  bool was_contacted() const {
    const int c = ::accept(fd_, nullptr, nullptr);
    if (c >= 0) ::close(c);
    return c >= 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(Resources, NothingLeavesThePage) {
  LoopbackListener server;
  const std::string base = "127.0.0.1:" + std::to_string(server.port());
  // Created before the render, since it collects lines only while it lives.
  test::LogCapture log("kelvaran_mailview::net");
  auto provider = std::make_shared<ResourceProvider>();
  // Names the listener through stylesheets, link hints, CSS imports and backgrounds, and pictures.
  // The base element makes the scheme-relative, root-relative and plain relative sources resolve
  // to it as well.
  const std::string html =
      "<html><head><base href='http://" + base + "/'>"
      "<link rel='stylesheet' href='http://" + base + "/s.css'><link rel='prefetch' href='http://" + base + "/p'>"
      "<link rel='icon' href='http://" + base + "/i.ico'>"
      "<style>@import url(http://" + base + "/imp.css); body { background: url(http://" + base + "/bg.png) }</style>"
      "</head><body><img src='https://" + base + "/pixel.png'><img src='http://" + base + "/b.png'>"
      "<img src='//" + base + "/c.png'><img src='/d.png'><img src='rel.png'><img src='cid:part1@x'>"
      "<img src='javascript:alert(1)'><noscript><img src='http://" + base + "/ns.png'></noscript>"
      "<div style='background-image:url(http://" + base + "/div.png)'>x</div></body></html>";
  auto mail = render_mail_document(html, provider, std::make_shared<LinkQueue>(), std::nullopt, 400, 1);
  (void)paint_mail_window(*mail, 0, 1000);
  // Asked after painting, so that a load started by drawing would count as well as one started by
  // the build.
  EXPECT_FALSE(server.was_contacted());
  EXPECT_EQ(provider->resource_changes(), 0u);
  const auto lines = log.lines();
  auto logged = [&](const std::string& url) {
    // Compares whole lines, level and message included, so a change to the wording of the refusal
    // must be made here too.
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l == "info contenu distant refusé : " + url; });
  };
  EXPECT_TRUE(logged("https://" + base + "/pixel.png"));
  EXPECT_TRUE(logged("cid:part1@x"));
}

TEST(Resources, OversizedAndBrokenImagesAreRefused) {
  test::LogCapture log("kelvaran_mailview::net");
  ResourceLimits small;
  small.max_resource_bytes = 128;
  auto provider = std::make_shared<ResourceProvider>(small);
  // 400 base64 characters decode to 300 bytes, over the limit of 128.
  EXPECT_FALSE(provider->fetch("data:image/png;base64," + std::string(400, 'A')));
  EXPECT_FALSE(provider->fetch("data:image/png;base64,!!!"));
  // A data URL refused for its size or its encoding writes nothing to the network log, which
  // reports remote content.
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(provider->fetch(kGreenPng));

  // The page budget counts every image of the page.
  ResourceLimits page;
  page.max_resource_bytes = 1024;
  // The picture's 96 base64 characters decode to 72 bytes: one fits in 100, two make 144 and do
  // not. The limit per resource is set well above that, so only the page budget can refuse.
  page.max_page_bytes = 100;
  ResourceProvider p2(page);
  EXPECT_TRUE(p2.fetch(kGreenPng));
  // The fragment makes this a different URL, so the fetch cannot be answered as a repeat of the
  // first. Being refused, it leaves the counter at 1.
  EXPECT_FALSE(p2.fetch(std::string(kGreenPng) + "#second"));
  EXPECT_EQ(p2.resource_changes(), 1u);

  // Pixel dimensions past the decoder's allocation limit: a PNG header
  // claiming 60000 x 60000 pixels is refused before any allocation.
  EXPECT_TRUE(decode_image_bytes("image/png", QByteArray::fromBase64(
      "iVBORw0KGgoAAAANSUhEUgAA6mAAAOpgCAIAAAAPsOIVAAAADElEQVR4nGNgoD0AAABkAAGGZDw1AAAAAElFTkSuQmCC").toStdString(), 64).isNull());
}

}  // namespace
}  // namespace kelv::mailview::render
