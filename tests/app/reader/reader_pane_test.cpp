// The reader pane against a real cache database: a stored message is
// opened as the list opens it, its body is painted by its render thread,
// and the pane matches its reference pictures in both themes and the three
// languages.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "reader_fixture.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "support/ui/canary_listener.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/screenshot_compare.h"

namespace {

using namespace kelv;
using test::reader::sample_message;

using ReaderPane = test::reader::ReaderFixture;

TEST_F(ReaderPane, OpensAMessageAndPaintsItsBodyAtDeviceResolution) {
  const auto uid = store(sample_message("Plan"));
  open(uid);
  ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty(); })) << row(0).notice_text.toStdString();
  const auto r = row(0);
  EXPECT_EQ(r.from_name, QStringLiteral("Claire Martin"));
  EXPECT_EQ(r.to_text, QStringLiteral("Me <me@example.org>"));
  EXPECT_GT(r.page_height, 40);
  const auto& e = handlers_->entries().entries()[0];
  const float dpr = static_cast<float>(window_->effectiveDevicePixelRatio());
  // The band is painted in device pixels and covers its logical height.
  EXPECT_EQ(e.page.width(), static_cast<int>(std::lround(e.sent_width * dpr)));
  EXPECT_NEAR(r.band_height * dpr, static_cast<float>(e.page.height()), 1.0F);
  EXPECT_TRUE(test::ui::non_plain_texts(*window_->contentItem()).isEmpty());
}

TEST_F(ReaderPane, AMissingMessageShowsItsFailure) {
  open(999);
  ASSERT_TRUE(wait_for([&] { return row(0).load_state == 2; }));
  EXPECT_FALSE(row(0).notice_text.isEmpty());
}

// Mail written to reach out: every way HTML and CSS name a remote address,
// pointed at a loopback listener, mixed with deep nesting, huge attributes
// and broken markup. Seeded, so a failure can be replayed.
std::string hostile_mail(int n, const std::string& canary) {
  const std::string url = canary + "/m" + std::to_string(n);
  const std::vector<std::string> reach = {
      "<img src=\"" + url + "\">",
      "<img srcset=\"" + url + " 1x, " + url + "/2 2x\">",
      "<div style=\"background:url(" + url + ")\">x</div>",
      "<style>@import url(" + url + ");body{background-image:url('" + url + "')}</style>",
      "<link rel=stylesheet href=\"" + url + "\">",
      "<iframe src=\"" + url + "\"></iframe>",
      "<table background=\"" + url + "\"><tr><td>x</td></tr></table>",
      "<svg><image href=\"" + url + "\"/></svg>",
      "<video poster=\"" + url + "\"></video>",
      "<object data=\"" + url + "\"></object>",
      "<script src=\"" + url + "\"></script>",
      "<meta http-equiv=refresh content=\"0;url=" + url + "\">",
      "<img src=\"//" + url.substr(7) + "\">",
      "<style>@font-face{font-family:x;src:url(" + url + ")}p{font-family:x}</style>",
  };
  std::string body = "<html><head></head><body>";
  std::uint32_t seed = static_cast<std::uint32_t>(n) * 2654435761U + 1;
  auto next = [&] { return seed = seed * 1103515245U + 12345U; };
  for (int i = 0; i < 6; ++i) body += reach[next() % reach.size()];
  switch (next() % 4) {
    case 0: body += std::string(2000, '<') + "div>"; break;
    case 1: for (int i = 0; i < 400; ++i) body += "<div><blockquote>"; break;
    case 2: body += "<p title=\"" + std::string(100000, 'a') + "\">long</p>"; break;
    default: body += "<table><tr><td colspan=99999 rowspan=99999>x</table></td>"; break;
  }
  body += "</body></html>";
  return "From: x@example.org\r\nTo: me@example.org\r\nSubject: h" + std::to_string(n) +
         "\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + body + "\r\n";
}

TEST_F(ReaderPane, HostileMailPaintsWithoutReachingOut) {
  test::ui::CanaryListener canary;
  const std::string base = "http://127.0.0.1:" + std::to_string(canary.port());
  set_mark_read("never");
  int painted = 0;
  for (int n = 0; n < 500; ++n) {
    const auto uid = store(hostile_mail(n, base));
    open(uid);
    ASSERT_TRUE(wait_for([&] {
      const auto& e = handlers_->entries().entries()[0];
      return !e.page.isNull() || !e.notice_text.empty();
    })) << n;
    if (!handlers_->entries().entries()[0].page.isNull()) ++painted;
  }
  EXPECT_GT(painted, 400);
  EXPECT_EQ(canary.connections_after(300), 0);
}

TEST_F(ReaderPane, FoldsAndCollapsedCardsAnswerAPressLikeAClick) {
  QAccessible::setActive(true);
  int whole = 0;
  std::vector<int> toggled;
  auto& reader = fixture_.globals().reader();
  reader.on_show_whole_conversation([&] { ++whole; });
  reader.on_toggle_entry_expanded([&](int i) { toggled.push_back(i); });
  app::ui::ReaderEntry first;
  first.index = 0;
  first.from_name = QStringLiteral("Claire Martin");
  first.snippet = QStringLiteral("See you");
  app::ui::ReaderEntry fold;
  fold.hidden_count = 4;
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(reader.get_reader_rows());
  ASSERT_NE(model, nullptr);
  model->set_rows({first, fold});
  fixture_.globals().language().set_language(2);
  settle(100);
  QQuickItem* fold_item = find_named(QStringLiteral("reader_fold"));
  QQuickItem* line = find_named(QStringLiteral("reader_collapsed"));
  ASSERT_NE(fold_item, nullptr);
  ASSERT_NE(line, nullptr);
  auto press = [](QQuickItem* item) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->actionInterface(), nullptr);
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  };
  const auto* fold_node = QAccessible::queryAccessibleInterface(fold_item);
  EXPECT_EQ(fold_node->role(), QAccessible::Button);
  EXPECT_EQ(fold_node->text(QAccessible::Name), QStringLiteral("Ganze Unterhaltung anzeigen"));
  press(fold_item);
  press(line);
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, line->mapToScene({20, 10}).toPoint());
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, fold_item->mapToScene({20, 10}).toPoint());
  EXPECT_EQ(whole, 2);
  EXPECT_EQ(toggled, (std::vector<int>{0, 0}));
}

struct ShotCase {
  const char* name;
  bool dark;
  int language;
};

class ReaderPaneShots : public ReaderPane, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(ReaderPaneShots, MatchesTheReference) {
  fixture_.globals().theme().set_dark(GetParam().dark);
  fixture_.globals().language().set_language(GetParam().language);
  const auto uid = store(sample_message("Plan for Thursday"));
  open(uid);
  ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty(); }));
  wait_for([] { return false; }, 400);
  const QImage shot = window_->grabWindow();
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
    shot.save(dir + QStringLiteral("/reader_%1.png").arg(QString::fromLatin1(GetParam().name)));
  // The OpenGL and scale-2 runs keep reference pictures of their own.
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  const QString reference = QString::fromLocal8Bit(std::getenv("KELV_TEST_DATA")) +
                            QStringLiteral("/app/reader/reader_%1%2.png")
                                .arg(QString::fromLatin1(GetParam().name),
                                     variant.isEmpty() ? QString() : QStringLiteral("_") + variant);
  const auto result = test::ui::compare_with_reference(shot, reference, 16, 0.005);
  EXPECT_TRUE(result.same) << result.detail.toStdString();
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, ReaderPaneShots,
                         ::testing::Values(ShotCase{"light_fr", false, 0}, ShotCase{"dark_fr", true, 0},
                                           ShotCase{"light_en", false, 1}, ShotCase{"dark_en", true, 1},
                                           ShotCase{"light_de", false, 2}, ShotCase{"dark_de", true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
