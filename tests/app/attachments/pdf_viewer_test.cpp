// The PDF viewer on generated documents: the page rows and their sizes as
// pdfinfo reads them, the note beyond 30 pages, each page rendered at most
// once per zoom while scrolling a 300-page file, the zoom ladder and the
// page jump from the toolbar, the page stack's scroll bars, the password
// prompt, saving through the portal and closing.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QBuffer>
#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app/attachments/file_saving.h"
#include "app/attachments/pdf_viewer.h"
#include "app/runtime/ui_post.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "fake_file_chooser.h"
#include "test_pdfs.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/private_bus.h"
#include "support/ui/qml_engine_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace kelv;
using test::attachments::make_pdf;

std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Connections are named per test: a name is reused by Qt even after its bus
// is gone.
int connections = 0;

class PdfViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    QAccessible::setActive(true);
    app::runtime::install_ui_pump();
    fixture_.engine().addImportPath(QStringLiteral("qrc:/"));
    ASSERT_TRUE(bus_.running());
    chooser_ = std::make_unique<test::attachments::FakeFileChooser>(bus_.connect(QStringLiteral("portal-%1").arg(++connections)));
    dialog_ = std::make_unique<app::attachments::PortalSaveDialog>(bus_.connect(QStringLiteral("app-%1").arg(connections)));
    app::attachments::PdfViewerEnvironment env;
    env.scale = [this] { return window_ ? static_cast<float>(window_->effectiveDevicePixelRatio()) : 1.0F; };
    env.language = [this] { return static_cast<int>(fixture_.globals().language().get_language()); };
    env.save_dialog = dialog_->as_dialog();
    handlers_ = std::make_unique<app::attachments::PdfViewerHandlers>(viewer(), std::move(env));
    handlers_->install();
    fixture_.engine().addImageProvider(QLatin1String(app::attachments::kPdfPageProvider),
                                       new app::attachments::PdfPageProvider(handlers_->images()));
    window_ = qobject_cast<QQuickWindow*>(fixture_.create(QStringLiteral(
        "import Kelvaran.Globals\nimport QtQuick\nimport Kelvaran.Main\n"
        "Window { width: 760; height: 620; visible: true; color: Palette.colors.window_background\n"
        "MouseArea { objectName: \"under\"; anchors.fill: parent; property int presses: 0; onPressed: presses = presses + 1 }\n"
        "Loader { anchors.fill: parent; active: PdfViewer.pdf_viewer_open; sourceComponent: PdfViewerOverlay {} } }")));
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    // Whatever the test showed, every text of the viewer is plain.
    if (window_ != nullptr) {
      EXPECT_TRUE(test::ui::non_plain_texts(*window_->contentItem()).isEmpty());
    }
    handlers_.reset();
  }

  app::ui::PdfViewer& viewer() { return fixture_.globals().pdf_viewer(); }
  bool wait_for(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > ms) return false;
      QGuiApplication::processEvents(QEventLoop::AllEvents, 20);
      QTest::qWait(5);
    }
    return true;
  }
  void settle(int ms) { wait_for([] { return false; }, ms); }
  QQuickItem* find(const QString& name, QQuickItem* from = nullptr) {
    QQuickItem* root = from ? from : window_->contentItem();
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
      if (QQuickItem* f = find(name, child)) return f;
    return nullptr;
  }
  // Presses a control through assistive technology, as a screen reader does.
  void press(const QString& name) {
    QQuickItem* item = find(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->actionInterface(), nullptr);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }
  void open(std::vector<std::uint8_t> bytes, const std::string& name, int pages) {
    handlers_->open_document(std::move(bytes), name);
    ASSERT_TRUE(wait_for([&] { return viewer().get_pdf_page_total() == pages; }));
  }
  int rendered_rows() {
    int n = 0;
    auto* model = dynamic_cast<app::ui::RowModel<app::ui::PdfPage>*>(viewer().get_pdf_pages());
    for (int i = 0; i < model->count(); ++i) n += model->get(i).value<app::ui::PdfPage>().rendered ? 1 : 0;
    return n;
  }

  test::TempDir dir_;
  test::ui::QmlEngineFixture fixture_;
  test::ui::PrivateBus bus_;
  std::unique_ptr<test::attachments::FakeFileChooser> chooser_;
  std::unique_ptr<app::attachments::PortalSaveDialog> dialog_;
  std::unique_ptr<app::attachments::PdfViewerHandlers> handlers_;
  QQuickWindow* window_ = nullptr;
};

TEST_F(PdfViewer, PageSizesAreThoseOfPdfinfoAndOnly30RowsAreShown) {
  const auto pdf = make_pdf(31);
  const fs::path file = dir_ / "doc.pdf";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                         QStringLiteral("31"), QString::fromStdString(file.string())});
  ASSERT_TRUE(info.waitForFinished(20000));
  const QString out = QString::fromUtf8(info.readAllStandardOutput());
  QRegularExpression size_line(QStringLiteral("Page\\s+(\\d+) size:\\s+([\\d.]+) x ([\\d.]+) pts"));
  std::vector<std::pair<double, double>> expected;
  for (auto it = size_line.globalMatch(out); it.hasNext();) {
    const auto m = it.next();
    expected.emplace_back(m.captured(2).toDouble(), m.captured(3).toDouble());
  }
  ASSERT_EQ(expected.size(), 31U) << out.toStdString();

  open(pdf, "doc.pdf", 31);
  const auto& sizes = handlers_->page_sizes();
  ASSERT_EQ(sizes.size(), 31U);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_NEAR(sizes[i].width, expected[i].first, 0.01) << i;
    EXPECT_NEAR(sizes[i].height, expected[i].second, 0.01) << i;
  }
  EXPECT_EQ(viewer().get_pdf_pages()->count(), 30);
  EXPECT_TRUE(viewer().get_pdf_many_pages());
  // The note closes the stack; the rows keep the pages' proportions.
  ASSERT_TRUE(wait_for([&] { return find(QStringLiteral("pdf_limit_note")) != nullptr; }));
  fixture_.globals().language().set_language(1);
  settle(50);
  EXPECT_EQ(find(QStringLiteral("pdf_limit_note"))->property("text").toString(),
            QStringLiteral("Preview limited to the first 30 pages of 31. Extract the file for the rest."));
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::PdfPage>*>(viewer().get_pdf_pages());
  EXPECT_NEAR(model->get(1).value<app::ui::PdfPage>().ratio, expected[1].second / expected[1].first, 1e-4);
  EXPECT_TRUE(test::ui::non_plain_texts(*window_->contentItem()).isEmpty());
}

TEST_F(PdfViewer, ScrollingA300PageFileRendersEachPageOncePerZoom) {
  open(make_pdf(300), "long.pdf", 300);
  ASSERT_TRUE(wait_for([&] { return rendered_rows() >= 1; }));
  // Scroll through the whole stack, then back up, in small steps.
  auto* stack = qobject_cast<QQuickItem*>(find(QStringLiteral("pdf_page_stack")));
  ASSERT_NE(stack, nullptr);
  const double bottom = stack->property("contentHeight").toDouble() - stack->height();
  for (double y = 0; y <= bottom; y += 90) {
    stack->setProperty("contentY", y);
    settle(10);
  }
  for (double y = bottom; y >= 0; y -= 250) {
    stack->setProperty("contentY", y);
    settle(5);
  }
  ASSERT_TRUE(wait_for([&] { return rendered_rows() == 30; }, 30000));
  for (int c : handlers_->render_counts()) EXPECT_EQ(c, 1);
  EXPECT_GT(viewer().get_pdf_current_page(), 0);

  // Zoom in: the pages in view are rendered once more at the new width.
  const auto before = handlers_->render_counts();
  press(QStringLiteral("pdf_zoom_in"));
  EXPECT_FLOAT_EQ(viewer().get_pdf_zoom(), 1.25F);
  settle(300);
  int again = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_LE(handlers_->render_counts()[i], before[i] + 1) << i;
    again += handlers_->render_counts()[i] - before[i];
  }
  EXPECT_GT(again, 0);
}

// What assistive technology reads: the name, the page and zoom texts, the
// buttons by their labels, each page by its name and number.
TEST_F(PdfViewer, AccessibilityTreeNamesTheToolbarAndThePages) {
  fixture_.globals().language().set_language(2);
  open(make_pdf(2), "bericht.pdf", 2);
  settle(100);
  const QString dump = test::ui::accessibility_dump(*window_);
  QString expected_lines;
  for (const char* line : {"StaticText \"bericht.pdf\"", "Button \"\u2039\"", "StaticText \"1 / 2\"",
                           "Button \"\u203a\"", "Button \"\u2212\"", "StaticText \"100 %\"", "Button \"+\"",
                           "Button \"Speichern\"", "Button \"Schlie\u00dfen\"",
                           "Graphic \"bericht.pdf, Seite 1 von 2\"", "Graphic \"bericht.pdf, Seite 2 von 2\""}) {
    EXPECT_TRUE(dump.contains(QString::fromUtf8(line))) << line << "\n" << dump.toStdString();
  }
  // The icon, the rule and the backdrop are not announced.
  EXPECT_FALSE(dump.contains(QStringLiteral("Graphic\n")));
}

TEST_F(PdfViewer, ToolbarZoomsAlongTheLadderAndJumpsToClampedPages) {
  QAccessible::setActive(true);
  fixture_.globals().language().set_language(1);
  open(make_pdf(12), "twelve.pdf", 12);
  EXPECT_EQ(find(QStringLiteral("pdf_page_indicator"))->property("text").toString(), QStringLiteral("1 / 12"));
  const std::vector<float> ladder_in = {1.25F, 1.5F, 2.0F, 3.0F, 4.0F, 4.0F};
  for (float z : ladder_in) {
    press(QStringLiteral("pdf_zoom_in"));
    EXPECT_FLOAT_EQ(viewer().get_pdf_zoom(), z);
  }
  EXPECT_EQ(find(QStringLiteral("pdf_zoom_label"))->property("text").toString(), QStringLiteral("400 %"));
  for (float z : {3.0F, 2.0F, 1.5F, 1.25F, 1.0F, 0.75F, 0.5F, 0.5F}) {
    press(QStringLiteral("pdf_zoom_out"));
    EXPECT_FLOAT_EQ(viewer().get_pdf_zoom(), z);
  }
  press(QStringLiteral("pdf_zoom_in"));
  press(QStringLiteral("pdf_zoom_in"));
  // Scrolled down at zoom 1, zooming keeps the same place at the top.
  viewer().set_pdf_scroll_y(-1200);
  press(QStringLiteral("pdf_zoom_in"));
  EXPECT_FLOAT_EQ(viewer().get_pdf_scroll_y(), -1500);
  press(QStringLiteral("pdf_zoom_out"));

  viewer().invoke_pdf_go_to_page(0);
  EXPECT_EQ(viewer().get_pdf_current_page(), 1);
  EXPECT_FLOAT_EQ(viewer().get_pdf_scroll_y(), 0);
  viewer().invoke_pdf_go_to_page(25);
  EXPECT_EQ(viewer().get_pdf_current_page(), 12);
  press(QStringLiteral("pdf_previous_page"));
  EXPECT_EQ(viewer().get_pdf_current_page(), 11);
  settle(50);
  // The view follows the scroll position the logic set.
  auto* stack = find(QStringLiteral("pdf_page_stack"));
  EXPECT_FLOAT_EQ(static_cast<float>(stack->property("contentY").toDouble()), -viewer().get_pdf_scroll_y());

  // Called from another thread, the toolbar's callbacks touch nothing.
  const float zoom = viewer().get_pdf_zoom();
  const float scroll = viewer().get_pdf_scroll_y();
  const int page = viewer().get_pdf_current_page();
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"zoom in", [&] { viewer().invoke_pdf_zoom_in(); }},
      {"zoom out", [&] { viewer().invoke_pdf_zoom_out(); }},
      {"go to page", [&] { viewer().invoke_pdf_go_to_page(3); }},
      {"password", [&] { viewer().invoke_pdf_submit_password(QStringLiteral("secret")); }},
  };
  for (const auto& [what, call] : calls) {
    std::thread(call).join();
    settle(20);
    EXPECT_FLOAT_EQ(viewer().get_pdf_zoom(), zoom) << what;
    EXPECT_FLOAT_EQ(viewer().get_pdf_scroll_y(), scroll) << what;
    EXPECT_EQ(viewer().get_pdf_current_page(), page) << what;
    EXPECT_FALSE(viewer().get_pdf_loading()) << what;
  }
}

// The vertical bar while the pages are taller than the view, beside the
// pages at zoom 1; the horizontal one only once zoomed wider than the view.
// Dragging a thumb moves the pages, and the logic hears of it.
TEST_F(PdfViewer, ScrollBarsShowWhileThePagesDoNotFitAndDragThePages) {
  open(make_pdf(5), "five.pdf", 5);
  QQuickItem* vertical = nullptr;
  QQuickItem* horizontal = nullptr;
  ASSERT_TRUE(wait_for([&] {
    vertical = find(QStringLiteral("pdf_scroll_bar_vertical"));
    horizontal = find(QStringLiteral("pdf_scroll_bar_horizontal"));
    return vertical != nullptr && horizontal != nullptr && rendered_rows() >= 1;
  }));
  settle(50);
  EXPECT_TRUE(vertical->isVisible());
  EXPECT_FALSE(horizontal->isVisible());
  const QRectF thumb = vertical->mapRectToScene(QRectF(0, 0, vertical->width(), vertical->height()));
  EXPECT_DOUBLE_EQ(thumb.left(), 760 - 10);
  auto* card = find(QStringLiteral("pdf_page_card"));
  ASSERT_NE(card, nullptr);
  EXPECT_LE(card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).right(), 760 - 14);

  const auto counts_before = handlers_->render_counts();
  const QPoint grip = thumb.center().toPoint();
  QTest::mousePress(window_, Qt::LeftButton, {}, grip);
  for (int dy = 20; dy <= 200; dy += 20) QTest::mouseMove(window_, grip + QPoint(0, dy));
  QTest::mouseRelease(window_, Qt::LeftButton, {}, grip + QPoint(0, 200));
  auto* stack = find(QStringLiteral("pdf_page_stack"));
  ASSERT_TRUE(wait_for([&] { return viewer().get_pdf_scroll_y() < -500; }));
  EXPECT_FLOAT_EQ(viewer().get_pdf_scroll_y(), -static_cast<float>(stack->property("contentY").toDouble()));
  // The bar stays on the view while the pages move under it.
  const double thumb_top = vertical->mapToScene(QPointF(0, 0)).y();
  EXPECT_GT(thumb_top, thumb.top());
  EXPECT_LT(thumb_top, 620);
  // The pages that came into view were asked for.
  ASSERT_TRUE(wait_for([&] { return handlers_->render_counts() != counts_before; }));
  EXPECT_GT(viewer().get_pdf_current_page(), 1);

  for (int i = 0; i < 3; ++i) press(QStringLiteral("pdf_zoom_in"));
  EXPECT_FLOAT_EQ(viewer().get_pdf_zoom(), 2.0F);
  ASSERT_TRUE(wait_for([&] { return horizontal->isVisible(); }));
  const QRectF across = horizontal->mapRectToScene(QRectF(0, 0, horizontal->width(), horizontal->height()));
  EXPECT_DOUBLE_EQ(across.bottom(), 620 - 4);
  // A press beside the thumb moves one view width to the right, no further
  // than the end.
  QTest::mouseClick(window_, Qt::LeftButton, {}, QPoint(700, static_cast<int>(across.center().y())));
  ASSERT_TRUE(wait_for([&] { return stack->property("contentX").toDouble() > 0; }));
  EXPECT_DOUBLE_EQ(stack->property("contentX").toDouble(), stack->property("contentWidth").toDouble() - 760);
}

// Answers the PDF thread still sends for a document that is no longer shown
// change nothing: another document was opened, or the viewer closed.
TEST_F(PdfViewer, LateAnswersForAnEarlierDocumentAreDropped) {
  open(make_pdf(3), "first.pdf", 3);
  const auto first = handlers_->state().generation();
  open(make_pdf(2), "second.pdf", 2);
  ASSERT_TRUE(wait_for([&] { return rendered_rows() >= 1; }));
  const int rendered = rendered_rows();
  handlers_->complete_pdf_message(pdfview::PdfOpened{first, {{595, 842}, {595, 842}, {595, 842}, {595, 842}}});
  QImage red(8, 8, QImage::Format_ARGB32_Premultiplied);
  red.fill(Qt::red);
  handlers_->complete_pdf_message(pdfview::PdfRendered{first, 1, pdfview::RenderedPage{red}});
  EXPECT_EQ(viewer().get_pdf_page_total(), 2);
  EXPECT_EQ(viewer().get_pdf_pages()->count(), 2);
  EXPECT_EQ(rendered_rows(), rendered);
  EXPECT_EQ(viewer().get_pdf_title(), QStringLiteral("second.pdf"));

  // The open document's answers are polled for until it closes.
  const QTimer* poll = handlers_->state().pdf_poll_timer();
  ASSERT_NE(poll, nullptr);
  EXPECT_TRUE(poll->isActive());
  EXPECT_EQ(poll->interval(), 120);
  const auto second = handlers_->state().generation();
  press(QStringLiteral("pdf_close"));
  EXPECT_EQ(handlers_->state().pdf_poll_timer(), nullptr);
  handlers_->complete_pdf_message(pdfview::PdfOpened{second, {{595, 842}}});
  handlers_->complete_pdf_message(pdfview::PdfRendered{second, 0, pdfview::RenderedPage{red}});
  EXPECT_FALSE(viewer().get_pdf_viewer_open());
  EXPECT_EQ(viewer().get_pdf_page_total(), 0);
  EXPECT_EQ(viewer().get_pdf_pages()->count(), 0);
}

// A file may state a page with no width or no height: the row's ratio is the
// height over the width taken as at least 1, not a made-up A4 shape.
TEST_F(PdfViewer, PageRatiosTakeTheWidthAsAtLeastOne) {
  open(make_pdf(1), "odd.pdf", 1);
  struct Case {
    pdfview::PageSize size;
    float ratio;
  };
  const Case cases[] = {
      {{0, 842}, 842.0F},     {{595, 0}, 0.0F},        {{0.5F, 100}, 100.0F},
      {{595, 842}, 842.0F / 595.0F}, {{842, 595}, 595.0F / 842.0F}, {{1, 1}, 1.0F},
  };
  std::vector<pdfview::PageSize> sizes;
  for (const auto& c : cases) sizes.push_back(c.size);
  handlers_->complete_pdf_message(pdfview::PdfOpened{handlers_->state().generation(), sizes});
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::PdfPage>*>(viewer().get_pdf_pages());
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->rowCount(), static_cast<int>(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_NEAR(model->get(static_cast<int>(i)).value<app::ui::PdfPage>().ratio, cases[i].ratio, 1e-4) << i;
    EXPECT_NEAR(handlers_->state().pdf_page_heights().second[i], cases[i].ratio, 1e-4) << i;
  }
}

// Each page card casts its shadow on the backdrop on every side, fading out
// within a few pixels: the paper stands out from the light backdrop.
TEST_F(PdfViewer, EachPageCardCastsAShadowAroundIt) {
  open(make_pdf(2), "two.pdf", 2);
  // At half size the first card fits in the view with all four sides.
  press(QStringLiteral("pdf_zoom_out"));
  press(QStringLiteral("pdf_zoom_out"));
  ASSERT_FLOAT_EQ(viewer().get_pdf_zoom(), 0.5F);
  ASSERT_TRUE(wait_for([&] { return rendered_rows() >= 1 && find(QStringLiteral("pdf_page_card")) != nullptr; }));
  settle(50);
  const QRectF card = [&] {
    QQuickItem* c = find(QStringLiteral("pdf_page_card"));
    return c->mapRectToScene(QRectF(0, 0, c->width(), c->height()));
  }();
  ASSERT_LT(card.bottom(), 600);
  const auto darkness = [](QRgb backdrop, QRgb pixel) {
    return std::min({qRed(backdrop) - qRed(pixel), qGreen(backdrop) - qGreen(pixel), qBlue(backdrop) - qBlue(pixel)});
  };
  const int mid_y = static_cast<int>(card.center().y());
  const int mid_x = static_cast<int>(card.center().x());
  struct Side {
    const char* name;
    QPoint near;
  };
  const Side sides[] = {
      {"left", QPoint(static_cast<int>(card.left()) - 2, mid_y)},
      {"top", QPoint(mid_x, static_cast<int>(card.top()) - 2)},
      {"right", QPoint(static_cast<int>(card.right()) + 1, mid_y)},
      {"bottom", QPoint(mid_x, static_cast<int>(card.bottom()) + 1)},
  };
  const QImage shot = window_->grabWindow().convertToFormat(QImage::Format_RGB32);
  // The picture has device pixels (twice as many at scale 2, whatever its
  // own ratio says); the points above are logical ones.
  const qreal scale = static_cast<qreal>(shot.width()) / window_->width();
  const auto at = [&](QPoint p) { return shot.pixel((QPointF(p) * scale).toPoint()); };
  // Far enough from the card, the backdrop is plain.
  const QRgb backdrop = at(QPoint(2, mid_y));
  EXPECT_EQ(QColor(backdrop), QColor(QStringLiteral("#f4f1ea")));
  for (const Side& s : sides) EXPECT_GE(darkness(backdrop, at(s.near)), 2) << s.name;
}

// The viewer covers what it is shown over: presses beside its controls end
// on it, and it tells the logic the size its pages have, also after a
// resize.
TEST_F(PdfViewer, TheViewerCoversWhatIsUnderItAndReportsItsPageArea) {
  open(make_pdf(2), "two.pdf", 2);
  settle(50);
  EXPECT_FLOAT_EQ(viewer().get_pdf_view_width(), 760);
  EXPECT_FLOAT_EQ(viewer().get_pdf_view_height(), 620 - 53);
  for (const QPoint at : {QPoint(300, 26), QPoint(6, 300), QPoint(740, 600)})
    QTest::mouseClick(window_, Qt::LeftButton, {}, at);
  settle(20);
  EXPECT_EQ(find(QStringLiteral("under"))->property("presses").toInt(), 0);
  window_->resize(900, 700);
  ASSERT_TRUE(wait_for([&] { return viewer().get_pdf_view_width() == 900; }));
  EXPECT_FLOAT_EQ(viewer().get_pdf_view_height(), 700 - 53);
  // Under the 52-px toolbar and its rule, the page area takes the rest, and
  // what it shows is clipped to it.
  QQuickItem* area = find(QStringLiteral("pdf_page_area"));
  QQuickItem* clipped = find(QStringLiteral("pdf_page_clip"));
  ASSERT_NE(area, nullptr);
  ASSERT_NE(clipped, nullptr);
  EXPECT_EQ(clipped->parentItem(), area);
  EXPECT_FALSE(area->clip());
  EXPECT_TRUE(clipped->clip());
  EXPECT_EQ(area->mapRectToScene(QRectF(0, 0, area->width(), area->height())), QRectF(0, 53, 900, 700 - 53));
  EXPECT_EQ(clipped->size(), area->size());
}

// What the content area holds follows the viewer's state alone, each part
// under its own condition: the loading text, the plain error (only without
// a password case), the password prompt, the pages (only with a page count
// and no password case); the page and zoom controls exist only once the
// document has pages, while the close button is always there.
TEST_F(PdfViewer, TheContentAreaAndTheToolbarFollowTheViewerState) {
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::PdfPage>*>(viewer().get_pdf_pages());
  ASSERT_NE(model, nullptr);
  app::ui::PdfPage page;
  page.ratio = 1.414F;
  model->set_rows({page, page});
  viewer().set_pdf_title(QStringLiteral("plan.pdf"));
  viewer().set_pdf_viewer_open(true);
  struct Case {
    const char* name;
    bool loading;
    const char* error;
    int kind;
    int total;
    bool loading_text, error_text, prompt, pages;
  } cases[] = {
      {"nothing yet", false, "", 0, 0, false, false, false, false},
      {"opening", true, "", 0, 0, true, false, false, false},
      {"failed", false, "Fichier illisible.", 0, 0, false, true, false, false},
      {"needs a password", false, "", 1, 0, false, false, true, false},
      {"password refused, with its reason", false, "Mot de passe refus\u00e9.", 2, 0, false, false, true, false},
      {"a password case hides the pages", false, "x", 1, 2, false, false, true, false},
      {"open", false, "", 0, 2, false, false, false, true},
      {"rendering again over the pages", true, "", 0, 2, true, false, false, true},
  };
  const char* controls[] = {"pdf_previous_page", "pdf_page_indicator", "pdf_next_page", "pdf_zoom_out",
                            "pdf_zoom_label",    "pdf_zoom_in",        "pdf_save"};
  const auto shown = [&](const char* name) {
    QQuickItem* it = find(QString::fromLatin1(name));
    return it != nullptr && it->isVisible();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    viewer().set_pdf_loading(c.loading);
    viewer().set_pdf_error_text(QString::fromUtf8(c.error));
    viewer().set_pdf_error_kind(static_cast<app::ui::PdfPasswordState>(c.kind));
    viewer().set_pdf_page_total(c.total);
    settle(30);
    EXPECT_EQ(shown("pdf_loading"), c.loading_text);
    EXPECT_EQ(shown("pdf_error"), c.error_text);
    EXPECT_EQ(shown("pdf_password_prompt"), c.prompt);
    EXPECT_EQ(shown("pdf_page_stack"), c.pages);
    EXPECT_EQ(shown("pdf_password_error"), c.prompt && c.kind == 2);
    EXPECT_EQ(find(QStringLiteral("pdf_password_error")) != nullptr, c.prompt && c.kind == 2) << "made only after a refusal";
    for (const char* control : controls) {
      EXPECT_EQ(shown(control), c.total > 0) << control;
      EXPECT_EQ(find(QString::fromLatin1(control)) != nullptr, c.total > 0) << control << ": made only with pages";
    }
    EXPECT_TRUE(shown("pdf_close"));
    EXPECT_TRUE(shown("pdf_title"));
  }
  press(QStringLiteral("pdf_close"));
  ASSERT_TRUE(wait_for([&] { return find(QStringLiteral("pdf_viewer")) == nullptr; }));
  EXPECT_FALSE(viewer().get_pdf_viewer_open());
}

// Why a document failed stands 32 px in from either side, wrapped at words
// and centred in the content area; a text taller than the room between
// the area's 32-px top and bottom margins starts at the top one.
TEST_F(PdfViewer, TheErrorTextKeepsItsMargins) {
  viewer().set_pdf_viewer_open(true);
  viewer().set_pdf_page_total(0);
  viewer().set_pdf_error_kind(app::ui::PdfPasswordState::None);
  QString tall;
  for (int i = 0; i < 80; ++i) tall += QStringLiteral("The file ends before its table of pages. ");
  for (const bool long_text : {false, true}) {
    SCOPED_TRACE(long_text ? "long" : "short");
    viewer().set_pdf_error_text(long_text ? tall : QStringLiteral("The file is damaged."));
    settle(30);
    QQuickItem* text = find(QStringLiteral("pdf_error"));
    ASSERT_NE(text, nullptr);
    QQuickItem* area = text->parentItem();
    EXPECT_DOUBLE_EQ(text->x(), 32);
    EXPECT_DOUBLE_EQ(text->width(), area->width() - 64);
    if (long_text) {
      ASSERT_GT(text->height(), area->height() - 64);
      EXPECT_GT(text->property("lineCount").toInt(), 1);
      EXPECT_DOUBLE_EQ(text->y(), 32);
    } else {
      EXPECT_DOUBLE_EQ(text->y(), (area->height() - text->height()) / 2);
    }
  }
}

// The toolbar's texts are the numbers it reads, the zoom rounded to a whole
// percentage (halves up), the pages without grouping; the page buttons
// ask for the page before and after the current one unchecked, within the
// int range, and the logic clamps.
TEST_F(PdfViewer, TheToolbarShowsAndPassesWhatItReads) {
  std::vector<int> asked;
  viewer().on_pdf_go_to_page([&](int page) { asked.push_back(page); });
  viewer().set_pdf_page_total(12);
  viewer().set_pdf_viewer_open(true);
  ASSERT_TRUE(wait_for([&] { return find(QStringLiteral("pdf_zoom_label")) != nullptr; }));
  const struct {
    float zoom;
    const char* text;
  } zooms[] = {{1.0F, "100 %"}, {0.75F, "75 %"}, {1.25F, "125 %"}, {4.0F, "400 %"}, {0.666F, "67 %"}, {0.125F, "13 %"}};
  for (const auto& z : zooms) {
    viewer().set_pdf_zoom(z.zoom);
    settle(10);
    EXPECT_EQ(find(QStringLiteral("pdf_zoom_label"))->property("text").toString(), QString::fromLatin1(z.text)) << z.zoom;
  }
  const struct {
    int current, total;
    const char* text;
    int previous, next;
  } pages[] = {
      {1, 12, "1 / 12", 0, 2},
      {12, 12, "12 / 12", 11, 13},
      {1, 1, "1 / 1", 0, 2},
      {1234, 20000, "1234 / 20000", 1233, 1235},
      {2147483647, 2147483647, "2147483647 / 2147483647", 2147483646, 2147483647},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.text);
    viewer().set_pdf_page_total(p.total);
    viewer().set_pdf_current_page(p.current);
    settle(10);
    QQuickItem* indicator = find(QStringLiteral("pdf_page_indicator"));
    EXPECT_EQ(indicator->property("text").toString(), QString::fromLatin1(p.text));
    EXPECT_GE(indicator->width(), 56);
    asked.clear();
    press(QStringLiteral("pdf_previous_page"));
    press(QStringLiteral("pdf_next_page"));
    EXPECT_EQ(asked, (std::vector<int>{p.previous, p.next}));
  }
  // The toolbar's square buttons are 32 px and keep the shared button's own
  // icon colour, the text colour of each theme.
  for (const auto& [dark, tint] : {std::pair{false, "#0a1f3d"}, std::pair{true, "#f4f1ea"}}) {
    fixture_.globals().theme().set_dark(dark);
    settle(10);
    for (const char* name :
         {"pdf_previous_page", "pdf_next_page", "pdf_zoom_out", "pdf_zoom_in", "pdf_save", "pdf_close"}) {
      SCOPED_TRACE(std::string(name) + (dark ? " dark" : " light"));
      QQuickItem* button = find(QString::fromLatin1(name));
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->width(), 32);
      EXPECT_EQ(button->property("icon_color").value<QColor>().name(), QString::fromLatin1(tint));
    }
  }
  fixture_.globals().theme().set_dark(false);
}

// The cards stand where the logic counts the page tops: one gap above the
// first, one between two, as wide as the fit width (the viewer's width less
// 46 px, at least 100) times the zoom and as high as the page's ratio makes
// them; the column ends one gap after the last.
TEST_F(PdfViewer, PageCardsStandWhereTheLogicCountsThem) {
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::PdfPage>*>(viewer().get_pdf_pages());
  ASSERT_NE(model, nullptr);
  std::vector<app::ui::PdfPage> rows(3);
  rows[0].ratio = 1.414F;
  rows[1].ratio = 1.0F;
  rows[2].ratio = 0.5F;
  model->set_rows(rows);
  viewer().set_pdf_page_total(3);
  viewer().set_pdf_viewer_open(true);
  window_->resize(546, 620);
  ASSERT_TRUE(wait_for([&] { return find(QStringLiteral("pdf_page_stack")) != nullptr && viewer().get_pdf_view_width() == 546; }));
  settle(30);
  QQuickItem* stack = find(QStringLiteral("pdf_page_stack"));
  auto* content = stack->property("contentItem").value<QQuickItem*>();
  ASSERT_NE(content, nullptr);
  const auto cards = [&] {
    QList<QQuickItem*> out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* it) {
      if (it->objectName() == QLatin1String("pdf_page_card")) out << it;
      for (QQuickItem* child : it->childItems()) walk(child);
    };
    walk(content);
    return out;
  };
  struct Case {
    double zoom;
    double width;
    double heights[3];
    double tops[3];
    double column;
  } cases[] = {
      {1.0, 500, {707, 500, 250}, {16, 739, 1255}, 1521},
      {2.0, 1000, {1414, 1000, 500}, {16, 1446, 2462}, 2978},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zoom);
    viewer().set_pdf_zoom(static_cast<float>(c.zoom));
    settle(30);
    const QList<QQuickItem*> found = cards();
    ASSERT_EQ(found.size(), 3);
    for (int i = 0; i < 3; ++i) {
      const QPointF at = found[i]->mapToItem(content, QPointF(0, 0));
      EXPECT_EQ(at.x(), 16) << i;
      EXPECT_NEAR(at.y(), c.tops[i], 0.01) << i;
      EXPECT_NEAR(found[i]->width(), c.width, 0.01) << i;
      EXPECT_NEAR(found[i]->height(), c.heights[i], 0.01) << i;
    }
    EXPECT_NEAR(stack->property("contentHeight").toDouble(), c.column, 0.01);
    EXPECT_NEAR(stack->property("contentWidth").toDouble(), std::max(c.width + 32, 546.0), 0.01);
  }
  // A viewer narrower than 146 px keeps the fit width at 100.
  viewer().set_pdf_zoom(1.0F);
  window_->resize(120, 620);
  ASSERT_TRUE(wait_for([&] { return viewer().get_pdf_view_width() == 120; }));
  settle(30);
  EXPECT_NEAR(cards().front()->width(), 100, 0.01);
}

// The page stack tells the logic of a scroll once, after it: not for its
// own creation, not for a position set again, not for two changes that end
// where they began.
TEST_F(PdfViewer, ScrollChangesAreReportedOnceAfterwards) {
  int calls = 0;
  viewer().on_pdf_scrolled([&] { ++calls; });
  open(make_pdf(5), "five.pdf", 5);
  ASSERT_TRUE(wait_for([&] { return find(QStringLiteral("pdf_page_stack")) != nullptr; }));
  settle(50);
  EXPECT_EQ(calls, 0);
  viewer().set_pdf_scroll_y(-300);
  EXPECT_EQ(calls, 0);
  settle(50);
  EXPECT_EQ(calls, 1);
  viewer().set_pdf_scroll_y(-300);
  settle(50);
  EXPECT_EQ(calls, 1);
  viewer().set_pdf_scroll_y(-600);
  viewer().set_pdf_scroll_y(-300);
  settle(50);
  EXPECT_EQ(calls, 1);
  auto* stack = find(QStringLiteral("pdf_page_stack"));
  stack->setProperty("contentY", 900.0);
  settle(50);
  EXPECT_EQ(calls, 2);
  EXPECT_FLOAT_EQ(viewer().get_pdf_scroll_y(), -900);
}

// Enter in the password input hands its text over, an empty one included;
// the input keeps its width and the button sits 4 px lower than its top.
TEST_F(PdfViewer, EnterInThePasswordInputSubmitsIt) {
  handlers_->open_document(read_file(test::test_data("pdfview/a4_encrypted.pdf")), "locked.pdf");
  ASSERT_TRUE(wait_for([&] { return find(QStringLiteral("pdf_password_input")) != nullptr; }));
  settle(20);
  std::vector<QString> submitted;
  viewer().on_pdf_submit_password([&](const QString& p) { submitted.push_back(p); });
  auto* input = find(QStringLiteral("pdf_password_input"));
  auto* verify = find(QStringLiteral("pdf_password_verify"));
  EXPECT_DOUBLE_EQ(input->width(), 260);
  EXPECT_DOUBLE_EQ(verify->mapToScene(QPointF(0, 0)).y() - input->mapToScene(QPointF(0, 0)).y(), 4);
  QTest::mouseClick(window_, Qt::LeftButton, {}, input->mapToScene(QPointF(30, 18)).toPoint());
  QTest::keyClick(window_, Qt::Key_Return);
  EXPECT_EQ(submitted, std::vector<QString>{QString()});
  QTest::keyClick(window_, 'p');
  QTest::keyClick(window_, 'w');
  QTest::keyClick(window_, Qt::Key_Enter);
  EXPECT_EQ(submitted, (std::vector<QString>{QString(), QStringLiteral("pw")}));
}

TEST_F(PdfViewer, PasswordPromptRetriesAndForgetsThePasswordOnceOpen) {
  QAccessible::setActive(true);
  fixture_.globals().language().set_language(1);
  handlers_->open_document(read_file(test::test_data("pdfview/a4_encrypted.pdf")), "locked.pdf");
  ASSERT_TRUE(wait_for([&] { return viewer().get_pdf_error_kind() == app::ui::PdfPasswordState::Required; }));
  EXPECT_TRUE(viewer().get_pdf_error_text().isEmpty());
  ASSERT_TRUE(wait_for([&] { return find(QStringLiteral("pdf_password_prompt")) != nullptr; }));
  EXPECT_EQ(find(QStringLiteral("pdf_password_error")), nullptr) << "no reason before a refusal";
  // An empty password is not sent: the opening tried it already. The
  // prompt stays as it is, with nothing loading behind it.
  QSignalSpy kinds(&viewer(), &app::ui::PdfViewer::pdf_error_kindChanged);
  QSignalSpy loading(&viewer(), &app::ui::PdfViewer::pdf_loadingChanged);
  press(QStringLiteral("pdf_password_verify"));
  settle(200);
  EXPECT_EQ(kinds.count(), 0);
  EXPECT_EQ(loading.count(), 0);
  EXPECT_EQ(viewer().get_pdf_error_kind(), app::ui::PdfPasswordState::Required);
  EXPECT_NE(find(QStringLiteral("pdf_password_prompt")), nullptr);
  // A wrong one is refused with its reason.
  auto* overlay = find(QStringLiteral("pdf_viewer"));
  overlay->setProperty("password_text", QStringLiteral("wrong"));
  press(QStringLiteral("pdf_password_verify"));
  ASSERT_TRUE(wait_for([&] { return viewer().get_pdf_error_kind() == app::ui::PdfPasswordState::Wrong; }));
  EXPECT_EQ(viewer().get_pdf_error_text(), QStringLiteral("Wrong password"));
  ASSERT_TRUE(wait_for([&] {
    auto* e = find(QStringLiteral("pdf_password_error"));
    return e != nullptr && e->isVisible();
  }));
  // The typed text survives the prompt's renewal, and goes once the pages
  // show.
  overlay->setProperty("password_text", QStringLiteral("secret"));
  settle(20);
  EXPECT_EQ(find(QStringLiteral("pdf_password_input"))->property("text").toString(), QStringLiteral("secret"));
  press(QStringLiteral("pdf_password_verify"));
  ASSERT_TRUE(wait_for([&] { return viewer().get_pdf_page_total() == 1; }));
  EXPECT_EQ(viewer().get_pdf_error_kind(), app::ui::PdfPasswordState::None);
  EXPECT_TRUE(overlay->property("password_text").toString().isEmpty());
}

TEST_F(PdfViewer, SavesThroughThePortalAndClosesCleanly) {
  QAccessible::setActive(true);
  const auto pdf = make_pdf(2);
  open(pdf, "re/port:1.pdf", 2);
  chooser_->answer_with(QString::fromStdString((dir_ / "saved.pdf").string()));
  press(QStringLiteral("pdf_save"));
  ASSERT_TRUE(wait_for([&] { return fs::exists(dir_ / "saved.pdf") && fs::file_size(dir_ / "saved.pdf") == pdf.size(); }));
  EXPECT_EQ(read_file(dir_ / "saved.pdf"), pdf);
  EXPECT_EQ(chooser_->proposed_names, QStringList{QStringLiteral("port_1.pdf")});
  // A cancelled dialog writes nothing.
  chooser_->answer_with(QString());
  press(QStringLiteral("pdf_save"));
  ASSERT_TRUE(wait_for([&] { return chooser_->proposed_names.size() == 2; }));
  settle(100);
  // A place that cannot be written: the reason is logged, nothing shown.
  {
    test::LogCapture log("attachments", spdlog::level::warn);
    chooser_->answer_with(QString::fromStdString((dir_ / "missing" / "saved.pdf").string()));
    press(QStringLiteral("pdf_save"));
    ASSERT_TRUE(wait_for([&] { return !log.lines().empty(); }));
    EXPECT_EQ(log.lines().back(), "warning enregistrement du PDF : No such file or directory");
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
  }

  press(QStringLiteral("pdf_close"));
  EXPECT_FALSE(viewer().get_pdf_viewer_open());
  EXPECT_EQ(viewer().get_pdf_pages()->count(), 0);
  EXPECT_TRUE(handlers_->state().pdf_document_bytes()->empty());
  ASSERT_TRUE(wait_for([&] { return find(QStringLiteral("pdf_viewer")) == nullptr; }));
}

TEST_F(PdfViewer, AnUnreadableFileShowsItsReasonNotAPasswordPrompt) {
  handlers_->open_document(read_file(test::test_data("pdfview/garbage.pdf")), "broken.pdf");
  ASSERT_TRUE(wait_for([&] { return !viewer().get_pdf_loading(); }));
  EXPECT_EQ(viewer().get_pdf_error_kind(), app::ui::PdfPasswordState::None);
  EXPECT_FALSE(viewer().get_pdf_error_text().isEmpty());
  ASSERT_TRUE(wait_for([&] { return find(QStringLiteral("pdf_error")) != nullptr; }));
  EXPECT_EQ(find(QStringLiteral("pdf_password_prompt")), nullptr);
}

// A page whose drawing takes more than its budget (one huge image in a
// small file) still shows, as paper, with a notice on it that it is cut,
// in the viewer's language; a page drawn whole has no notice.
TEST_F(PdfViewer, APageThatTakesTooLongShowsCutWithANotice) {
  fixture_.globals().language().set_language(2);
  handlers_->open_document(read_file(test::test_data("pdfview/huge_image.pdf")), "lourde.pdf");
  ASSERT_TRUE(wait_for([&] { return rendered_rows() == 1; }, 60000));
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::PdfPage>*>(viewer().get_pdf_pages());
  EXPECT_TRUE(model->get(0).value<app::ui::PdfPage>().cut);
  ASSERT_TRUE(wait_for([&] {
    QQuickItem* note = find(QStringLiteral("pdf_page_cut_note"));
    return note != nullptr && note->isVisible();
  }));
  EXPECT_EQ(find(QStringLiteral("pdf_page_cut_text"))->property("text").toString(),
            QStringLiteral("Diese Seite braucht zu lange zum Zeichnen: Sie wird nur teilweise gezeigt."));

  open(make_pdf(1), "whole.pdf", 1);
  ASSERT_TRUE(wait_for([&] { return rendered_rows() == 1; }));
  EXPECT_FALSE(dynamic_cast<app::ui::RowModel<app::ui::PdfPage>*>(viewer().get_pdf_pages())
                   ->get(0).value<app::ui::PdfPage>().cut);
  settle(50);
  QQuickItem* note = find(QStringLiteral("pdf_page_cut_note"));
  EXPECT_TRUE(note == nullptr || !note->isVisible());
}

// The question before a file that can start a program is opened: its name,
// and the two answers reaching the reader's handler.
TEST_F(PdfViewer, RiskyOpenDialogAsksAndAnswersThroughTheReader) {
  fixture_.globals().language().set_language(1);
  auto* dialog_window = qobject_cast<QQuickWindow*>(fixture_.create(QStringLiteral(
      "import Kelvaran.Globals\nimport QtQuick\nimport Kelvaran.Main\n"
      "Window { width: 640; height: 480; visible: true; color: Palette.colors.window_background\n"
      "Loader { anchors.fill: parent; active: Reader.risky_open_name !== \"\"; sourceComponent: RiskyOpenDialog {} } }")));
  ASSERT_NE(dialog_window, nullptr);
  std::vector<bool> answers;
  auto& reader = fixture_.globals().reader();
  reader.on_risky_open_answer([&](bool open) {
    answers.push_back(open);
    reader.set_risky_open_name(QString());
  });
  for (bool confirm : {false, true}) {
    reader.set_risky_open_name(QStringLiteral("SETUP.EXE"));
    settle(50);
    QQuickItem* name = nullptr;
    ASSERT_TRUE(wait_for([&] { return (name = find(QStringLiteral("risky_open_name"), dialog_window->contentItem())); }));
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("SETUP.EXE"));
    QQuickItem* button = find(QString::fromLatin1(confirm ? "risky_open_confirm" : "risky_open_cancel"), dialog_window->contentItem());
    ASSERT_NE(button, nullptr);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(a, nullptr);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle(20);
  }
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
  EXPECT_TRUE(test::ui::non_plain_texts(*dialog_window->contentItem()).isEmpty());
}

}  // namespace
