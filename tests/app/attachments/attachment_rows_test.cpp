// One attachment row and the online-attachment section on their own, over
// recording handlers: how the row shares its width between the name, the
// kind-and-size text and its buttons, the buttons' looks and calls while the
// file is busy, and what the section reports of its own size.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/attachments/attachment_rows_model.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "support/ui/qml_engine_fixture.h"
#include "support/ui/recording_handlers.h"

void qml_register_types_Kelvaran_Main();

namespace kelv::test::attachments {
namespace {

const char* const kWindow = R"(
import QtQuick
import QtQuick.Window
import Kelvaran.Globals as K
import Kelvaran.Main
Window {
    id: window
    width: 460
    height: 400
    visible: true
    property var file: ({name: "", size_text: "0", kind: 0, size_unit: 0, busy: false, previewable: false})
    property var links: []
    property var files: []
    Column {
        x: 20
        width: 420
        spacing: 10
        AttachmentTile {
            objectName: "tile"
            width: parent.width
            item: window.file
            index: 1
            message_index: 4
        }
        OnlineAttachmentsSection {
            objectName: "section"
            width: parent.width
            online_attachments: window.links
        }
        AttachmentList {
            objectName: "list"
            width: parent.width
            attachments: window.files
            message_index: 7
        }
    }
}
)";

QVariantMap file(const QString& name, bool previewable, bool busy) {
  return {{"name", name}, {"size_text", "2,4"}, {"kind", 1}, {"size_unit", 2}, {"busy", busy},
          {"previewable", previewable}};
}

class AttachmentRows : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool registered = [] {
      ui::ensure_application();
      qml_register_types_Kelvaran_Main();
      return true;
    }();
    (void)registered;
    ui::install_recording_handlers(engine_.globals(), recorder_);
    QAccessible::setActive(true);
    engine_.globals().language().set_language(1);
    window_ = qobject_cast<QQuickWindow*>(engine_.create(QString::fromLatin1(kWindow)));
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    if (window_ != nullptr) window_->close();
  }
  void settle(int ms = 60) {
    QElapsedTimer timer;
    timer.start();
    do {
      QGuiApplication::processEvents(QEventLoop::AllEvents, 10);
      QTest::qWait(5);
    } while (timer.elapsed() < ms);
    ui::wait_for_layout(window_);
  }
  QQuickItem* item(const char* name) { return ui::find_named(window_->contentItem(), QString::fromLatin1(name), false); }
  double x_in_tile(QQuickItem* i) { return i->mapToItem(item("tile"), QPointF(0, 0)).x(); }
  void click(QQuickItem* target) {
    const QPoint p = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseMove(window_, p);
    QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, p);
    settle();
  }
  QStringList take_calls() {
    QStringList out = recorder_.calls;
    recorder_.calls.clear();
    return out;
  }

  ui::QmlEngineFixture engine_;
  ui::CallRecorder recorder_;
  QQuickWindow* window_ = nullptr;
};

// However long the name, the kind-and-size text and the buttons keep their
// widths at the right end, 10 px apart; the name takes what is left and is
// cut. The row tells a layout the width its content row needs.
TEST_F(AttachmentRows, TheNameAloneGivesWayToTheTextAndButtons) {
  struct Case {
    const char* name;
    bool previewable;
    bool cut;
  };
  const char* const long_name = "a-very-long-name-for-a-quarterly-report-that-no-row-can-hold-whole.pdf";
  for (const Case& c : {Case{"report.pdf", true, false}, Case{"report.pdf", false, false}, Case{long_name, true, true},
                        Case{long_name, false, true}}) {
    SCOPED_TRACE(std::string(c.name) + (c.previewable ? " previewable" : ""));
    window_->setProperty("file", file(QString::fromLatin1(c.name), c.previewable, false));
    settle();
    QQuickItem* tile = item("tile");
    QQuickItem* name = item("attachment_name");
    QQuickItem* caption = item("attachment_caption");
    QQuickItem* open = item("attachment_open");
    QQuickItem* save = item("attachment_save");
    QQuickItem* preview = item("attachment_preview");
    ASSERT_TRUE(name && caption && open && save);
    EXPECT_EQ(preview != nullptr, c.previewable);
    const double w = tile->width();
    EXPECT_DOUBLE_EQ(x_in_tile(save), w - 32);
    EXPECT_DOUBLE_EQ(save->width(), 32);
    EXPECT_DOUBLE_EQ(x_in_tile(open), w - 74);
    EXPECT_DOUBLE_EQ(open->width(), 32);
    const double buttons_left = c.previewable ? w - 116 : w - 74;
    if (preview != nullptr) {
      EXPECT_DOUBLE_EQ(x_in_tile(preview), w - 116);
      EXPECT_DOUBLE_EQ(preview->width(), 32);
    }
    // The layout gives whole pixels.
    EXPECT_DOUBLE_EQ(caption->width(), std::ceil(caption->implicitWidth()));
    EXPECT_DOUBLE_EQ(x_in_tile(caption) + caption->width() + 10, buttons_left);
    EXPECT_DOUBLE_EQ(x_in_tile(name), 24);
    EXPECT_DOUBLE_EQ(x_in_tile(name) + name->width() + 10, x_in_tile(caption));
    EXPECT_EQ(name->property("truncated").toBool(), c.cut);
    const int buttons = c.previewable ? 3 : 2;
    EXPECT_NEAR(tile->implicitWidth(),
                14 + name->implicitWidth() + caption->implicitWidth() + 32 * buttons + 10 * (buttons + 2), 2);
    EXPECT_DOUBLE_EQ(tile->implicitHeight(), 37);
  }
}

// While busy every button is drawn at half opacity with the muted tint and
// answers neither a click nor an accessible press; free again, each makes
// exactly its one call with the message's and the file's positions.
TEST_F(AttachmentRows, ButtonsRestWhileBusyAndCallWithBothPositions) {
  const auto tint_of = [&](const char* button) {
    QQuickItem* b = item(button);
    for (QQuickItem* child : b->childItems())
      if (child->property("tint").isValid()) return child->property("tint").value<QColor>().name().toStdString();
    return std::string();
  };
  struct Look {
    bool dark;
    const char* enabled;
    const char* disabled;
  };
  window_->setProperty("file", file(QStringLiteral("report.pdf"), true, true));
  settle();
  for (const Look& l : {Look{false, "#46536a", "#61697a"}, Look{true, "#b7becd", "#8a93a6"}}) {
    engine_.globals().theme().set_dark(l.dark);
    window_->setProperty("file", file(QStringLiteral("report.pdf"), true, true));
    settle();
    for (const char* b : {"attachment_preview", "attachment_open", "attachment_save"}) {
      SCOPED_TRACE(b);
      EXPECT_DOUBLE_EQ(item(b)->opacity(), 0.5);
      EXPECT_EQ(tint_of(b), l.disabled);
      click(item(b));
      QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item(b));
      ASSERT_NE(node, nullptr);
      node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    EXPECT_TRUE(take_calls().isEmpty());
    EXPECT_EQ(item("attachment_save")->property("icon").toString(), QStringLiteral("spinner"));

    window_->setProperty("file", file(QStringLiteral("report.pdf"), true, false));
    settle();
    EXPECT_EQ(item("attachment_save")->property("icon").toString(), QStringLiteral("download"));
    for (const char* b : {"attachment_preview", "attachment_open", "attachment_save"}) {
      EXPECT_DOUBLE_EQ(item(b)->opacity(), 1) << b;
      EXPECT_EQ(tint_of(b), l.enabled) << b;
      click(item(b));
    }
    EXPECT_EQ(take_calls(), (QStringList{"Reader.preview_attachment(4, 1)", "Reader.open_attachment(4, 1)",
                                         "Reader.save_attachment(4, 1)"}));
  }
}

// The section's heading keeps the width of its text beside the 14-px icon;
// the section tells a layout the wider of its heading row and its tiles, and
// 18 px plus 58 per link as its height.
TEST_F(AttachmentRows, OnlineSectionReportsItsOwnSize) {
  const auto link = [](const char* name) {
    return QVariantMap{{"name", name}, {"service", "Dropbox"}, {"detail", "dropbox.com"},
                       {"url", "https://www.dropbox.com/s/a"}};
  };
  struct Case {
    QVariantList links;
    const char* heading;
  };
  for (const Case& c : {Case{{}, "0 online attachments"}, Case{{link("plan.pdf")}, "Online attachment"},
                        Case{{link("plan.pdf"), link("a much longer name of a shared folder of plans")},
                             "2 online attachments"}}) {
    SCOPED_TRACE(c.heading);
    window_->setProperty("links", c.links);
    settle();
    QQuickItem* section = item("section");
    QQuickItem* heading = item("online_attachment_heading");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->property("text").toString(), QString::fromLatin1(c.heading));
    EXPECT_DOUBLE_EQ(heading->width(), heading->implicitWidth());
    EXPECT_DOUBLE_EQ(heading->mapToItem(section, QPointF(0, 0)).x(), 20);
    EXPECT_DOUBLE_EQ(section->implicitHeight(), 18 + 58 * c.links.size());
    double widest = 20 + heading->implicitWidth();
    for (QQuickItem* child : section->childItems())
      for (QQuickItem* tile : child->childItems())
        if (tile->height() == 52) widest = std::max(widest, tile->implicitWidth());
    EXPECT_DOUBLE_EQ(section->implicitWidth(), widest);
    if (c.links.size() == 2) {
      EXPECT_GT(widest, 20 + heading->implicitWidth());
    }
  }
}

// The list's count text gives French its singular for none and one, English
// and German only for one; the list asks for a line and 37 px per file in
// height and for its widest row in width; a row's buttons pass the message
// and that row's own position.
TEST_F(AttachmentRows, ListCountsItsFilesAndAsksForItsRows) {
  struct Case {
    int language;
    int files;
    const char* count;
  };
  const Case cases[] = {
      {0, 0, "0 pièce jointe"}, {0, 1, "1 pièce jointe"}, {0, 2, "2 pièces jointes"},
      {1, 0, "0 attachments"},  {1, 1, "1 attachment"},   {1, 2, "2 attachments"},
      {2, 0, "0 Anhänge"},      {2, 1, "1 Anhang"},       {2, 2, "2 Anhänge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    engine_.globals().language().set_language(c.language);
    QVariantList files;
    for (int i = 0; i < c.files; ++i) files.push_back(file(QStringLiteral("f%1.txt").arg(i), false, false));
    window_->setProperty("files", files);
    settle();
    QQuickItem* list = item("list");
    EXPECT_EQ(list->property("count_text").toString(), QString::fromUtf8(c.count));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name), QString::fromUtf8(c.count));
    EXPECT_DOUBLE_EQ(list->implicitHeight(), 1 + 37 * c.files);
  }

  engine_.globals().language().set_language(1);
  window_->setProperty("files", QVariantList{file(QStringLiteral("a.txt"), false, false),
                                             file(QStringLiteral("a much longer name of a yearly report.pdf"), true, false),
                                             file(QStringLiteral("c.txt"), false, false)});
  settle();
  QQuickItem* list = item("list");
  QList<QQuickItem*> rows;
  const std::function<void(QQuickItem*)> collect = [&](QQuickItem* at) {
    for (QQuickItem* child : at->childItems()) {
      if (child->height() == 37 && child->property("message_index").isValid()) rows.push_back(child);
      else collect(child);
    }
  };
  collect(list);
  ASSERT_EQ(rows.size(), 3);
  double widest = 0;
  for (QQuickItem* row : rows) widest = std::max(widest, row->implicitWidth());
  EXPECT_GT(rows[1]->implicitWidth(), rows[0]->implicitWidth());
  EXPECT_DOUBLE_EQ(list->implicitWidth(), widest);
  EXPECT_DOUBLE_EQ(rows[2]->mapToItem(list, QPointF(0, 0)).y(), 1 + 37 * 2);
  take_calls();
  click(ui::find_named(rows[2], QStringLiteral("attachment_open"), false));
  EXPECT_EQ(take_calls(), QStringList{"Reader.open_attachment(7, 2)"});
}

// Past 40 files the count shows on a line above them and the rows, 40 in
// sight, scroll inside a list that makes only the rows in sight: a message
// of 20,000 files made a row for each. The last file is reached, and its row
// passes its own position; the same whether the rows come as a list or as
// the card's model. A file of the model that turns busy changes its own row
// in place: the row made for it stays and shows the spinner.
TEST_F(AttachmentRows, ALongListMakesOnlyTheRowsInSightAndReachesEveryFile) {
  engine_.globals().language().set_language(1);
  constexpr int kFiles = 20'000;
  for (const bool model : {false, true}) {
    SCOPED_TRACE(model ? "the card's model" : "a list of rows");
    window_->resize(460, 400);
    app::attachments::AttachmentRowsModel rows_model;
    if (model) {
      std::vector<app::attachments::AttachmentRowData> rows;
      for (int i = 0; i < kFiles; ++i) rows.push_back({QStringLiteral("f%1.txt").arg(i), QStringLiteral("2,4"), 2, 1});
      rows_model.set_rows(std::move(rows));
      window_->setProperty("files", QVariant::fromValue(static_cast<QObject*>(&rows_model)));
    } else {
      QVariantList files;
      for (int i = 0; i < kFiles; ++i) files.push_back(file(QStringLiteral("f%1.txt").arg(i), false, false));
      window_->setProperty("files", files);
    }
    settle();
    QQuickItem* list = item("list");
    // The rows in the list's area, or all it made: it keeps a few more
    // aside for reuse, out of sight.
    const auto made_rows = [&](bool shown_only = true) {
      QList<QQuickItem*> rows;
      QQuickItem* area = item("attachment_rows");
      const auto in_sight = [&](QQuickItem* row) {
        const double y = row->mapToItem(area, QPointF(0, 0)).y();
        return y > -row->height() && y < area->height();
      };
      const std::function<void(QQuickItem*)> collect = [&](QQuickItem* at) {
        for (QQuickItem* child : at->childItems()) {
          if (child->height() == 37 && child->property("message_index").isValid()) {
            if (!shown_only || in_sight(child)) rows.push_back(child);
          } else {
            collect(child);
          }
        }
      };
      collect(list);
      return rows;
    };
    EXPECT_LT(made_rows().size(), 60);
    QQuickItem* count = item("attachment_count");
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->isVisible());
    EXPECT_EQ(count->property("text").toString(), QStringLiteral("20000 attachments"));
    EXPECT_DOUBLE_EQ(list->implicitHeight(), 1 + 24 + 37 * 40);

    QQuickItem* scrolled = item("attachment_rows");
    ASSERT_NE(scrolled, nullptr);
    QMetaObject::invokeMethod(scrolled, "positionViewAtEnd");
    settle();
    const auto rows = made_rows();
    EXPECT_LT(rows.size(), 60);
    EXPECT_LT(made_rows(false).size(), 150) << "rows kept for files out of sight";
    QQuickItem* last = nullptr;
    for (QQuickItem* row : rows)
      if (row->property("index").toInt() == kFiles - 1) last = row;
    ASSERT_NE(last, nullptr) << "the last file is not reached";
    EXPECT_EQ(ui::find_named(last, QStringLiteral("attachment_name"), false)->property("text").toString(),
              QStringLiteral("f%1.txt").arg(kFiles - 1));
    window_->resize(460, 1700);  // the whole list in the window, for the click
    settle();
    take_calls();
    click(ui::find_named(last, QStringLiteral("attachment_open"), false));
    EXPECT_EQ(take_calls(), QStringList{QStringLiteral("Reader.open_attachment(7, %1)").arg(kFiles - 1)});
    if (model) {
      rows_model.set_busy(kFiles - 1, true);
      settle();
      EXPECT_TRUE(made_rows().contains(last)) << "the row was made again";
      EXPECT_TRUE(last->property("busy").toBool());
      EXPECT_EQ(ui::find_named(last, QStringLiteral("attachment_save"), false)->property("icon").toString(),
                QStringLiteral("spinner"));
      take_calls();
      click(ui::find_named(last, QStringLiteral("attachment_open"), false));
      EXPECT_EQ(take_calls(), QStringList{}) << "a busy file answered a click";
    }
    window_->setProperty("files", QVariantList{});
    settle();
  }
}

}  // namespace
}  // namespace kelv::test::attachments
