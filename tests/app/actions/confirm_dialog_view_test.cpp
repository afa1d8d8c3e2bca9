// The confirmation dialog on its own: its texts by kind, sender, count and
// language, its card's width by the window's, and its three ways to
// cancel (button, Escape, backdrop) against one way to confirm, by mouse
// and through accessibility; reference pictures in both themes.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/qml_engine_fixture.h"
#include "support/ui/screenshot_compare.h"

namespace {

using namespace kelv;

// Hosts one confirmation dialog in a real 640 by 420 window built from inline QML, afresh for each
// test. Tests write the dialog's inputs (language, theme, kind, sender, count) into the fixture's
// globals, never into the dialog itself, then find its items by object name and read their
// properties or accessible names. The dialog's two signals only raise counters on the window, so
// it stays on screen after an answer and one test can try several in a row.
class ConfirmDialogView : public ::testing::Test {
 protected:
  void SetUp() override {
    // No assistive technology has to be running for these tests, so accessibility is switched on
    // by hand, before any item is created.
    QAccessible::setActive(true);
    fixture_.engine().addImportPath(QStringLiteral("qrc:/"));
    QObject* object = fixture_.create(QStringLiteral(
        "import Kelvaran.Globals\nimport QtQuick\nimport Kelvaran.Main\n"
        "Window { id: w; width: 640; height: 420; visible: true; color: Palette.colors.window_background\n"
        "property int accepted: 0\nproperty int cancelled: 0\n"
        "ConfirmDialog { objectName: \"dialog\"; anchors.fill: parent\n"
        "  onAccepted: w.accepted++\n  onCancelled: w.cancelled++ } }"));
    window_ = qobject_cast<QQuickWindow*>(object);
    ASSERT_NE(window_, nullptr);
    settle();
  }
  // Checks the whole item tree in the state the test left it in, so a text that is not plain fails
  // whichever test brought it up.
  void TearDown() override { EXPECT_TRUE(test::ui::non_plain_texts(*window_->contentItem()).isEmpty()); }
  // Runs the event loop while it waits, so resizes, layout and pending events are handled; a plain
  // sleep would leave them queued.
  void settle(int ms = 50) { QTest::qWait(ms); }
  QQuickItem* find(const char* name) { return find_in(window_->contentItem(), QString::fromLatin1(name)); }
  // Depth first along the visual children, the root itself included; the first match wins and null
  // means none. Visibility is not looked at, so hidden items are found too.
  static QQuickItem* find_in(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) return root;
    for (QQuickItem* c : root->childItems())
      if (auto* f = find_in(c, name)) return f;
    return nullptr;
  }
  // An item of that name must exist. An item without a "text" property would give an empty string,
  // not an error.
  QString text(const char* name) { return find(name)->property("text").toString(); }
  // Reads the name a screen reader would announce, which can differ from the text drawn.
  QString label(const char* name) {
    return QAccessible::queryAccessibleInterface(find(name))->text(QAccessible::Name);
  }
  int accepted() { return window_->property("accepted").toInt(); }
  int cancelled() { return window_->property("cancelled").toInt(); }

  test::ui::QmlEngineFixture fixture_;
  // Set by SetUp from what the fixture created; this class does not delete it.
  QQuickWindow* window_ = nullptr;
};

// Title, sentence and button by kind and count, in the three languages;
// the settings path of the block sentence follows the language too.
TEST_F(ConfirmDialogView, TextsFollowKindCountAndLanguage) {
  // Only kind 1 asks to block, and only it names the sender; an empty sender leaves two spaces in
  // the sentence. Kind 2 ignores the count: with 7 it still says "this copy". The other kinds, -1
  // included, go by the count: 0 speaks of the server, 1 of "this email", 2 and more give the
  // number. Languages are 0 French, 1 English, 2 German.
  struct Case {
    int language, kind, count;
    const char* sender;
    const char* title;
    const char* body;
    const char* button;
  } cases[] = {
      {1, 1, 0, "spam@example.org", "Block this sender?",
       "Messages from spam@example.org will go to Spam, on all your devices. To unblock: Settings \u203a Privacy.",
       "Block"},
      {2, 1, 0, "", "Diesen Absender blockieren?",
       "Nachrichten von  landen auf all Ihren Ger\u00e4ten im Spam. Entsperren: Einstellungen \u203a Datenschutz.",
       "Blockieren"},
      {0, 1, 0, "a@b.c", "Bloquer cet exp\u00e9diteur ?",
       "Les messages de a@b.c iront dans Spam, sur tous vos appareils. D\u00e9bloquer : R\u00e9glages \u203a "
       "Confidentialit\u00e9.",
       "Bloquer"},
      {1, 2, 7, "", "Delete permanently?", "Permanently delete this copy of the message? This cannot be undone.",
       "Delete"},
      {1, 0, 0, "", "Delete permanently?", "This message will be permanently deleted from the server.", "Delete"},
      {1, 0, 1, "", "Delete permanently?", "Permanently delete this email? This cannot be undone.", "Delete"},
      {1, 3, 1500, "", "Delete permanently?", "Permanently delete these 1500 emails? This cannot be undone.",
       "Delete"},
      {0, -1, 7, "", "Supprimer d\u00e9finitivement ?",
       "Supprimer d\u00e9finitivement ces 7 mails ? Cette action est irr\u00e9versible.", "Supprimer"},
      {2, 0, 2, "", "Endg\u00fcltig l\u00f6schen?",
       "Diese 2 E-Mails endg\u00fcltig l\u00f6schen? Das kann nicht r\u00fcckg\u00e4ngig gemacht werden.", "L\u00f6schen"},
  };
  // One dialog goes through all the rows, so each row sets all four inputs; one left out would
  // keep the value of the row before.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.language) + " " + std::to_string(c.kind) + " " + std::to_string(c.count));
    fixture_.globals().language().set_language(c.language);
    fixture_.globals().reader().set_confirm_dialog_kind(c.kind);
    fixture_.globals().reader().set_confirm_dialog_target(QString::fromUtf8(c.sender));
    fixture_.globals().mail_list().set_delete_confirm_count(c.count);
    // Read with no wait after the setters: the texts have to follow the globals at once.
    EXPECT_EQ(text("confirm_title"), QString::fromUtf8(c.title));
    EXPECT_EQ(text("confirm_body"), QString::fromUtf8(c.body));
    EXPECT_EQ(label("confirm_accept"), QString::fromUtf8(c.button));
    EXPECT_EQ(label("confirm_title"), QString::fromUtf8(c.title));
  }
}

// The card keeps 16 px on each side of a narrow window and is at most 420
// wide, centred both ways.
TEST_F(ConfirmDialogView, CardWidthFollowsTheWindow) {
  // 640 - 32 = 608 is cut to 420, with the card at x = 110; 452 - 32 is exactly 420, the last
  // width with the full card; 400 - 32 = 368. The last two both put the card at x = 16.
  for (auto [w, card] : {std::pair{640, 420.0}, std::pair{452, 420.0}, std::pair{400, 368.0}}) {
    window_->setWidth(w);
    settle();
    auto* c = find("confirm_card");
    EXPECT_DOUBLE_EQ(c->width(), card) << w;
    EXPECT_DOUBLE_EQ(c->x(), (w - card) / 2) << w;
    EXPECT_NEAR(c->y(), (window_->height() - c->height()) / 2, 0.5);
  }
}

// Cancel, Escape and the backdrop cancel; a click on the card does
// nothing; Enter does nothing; only the confirm button confirms.
TEST_F(ConfirmDialogView, ThreeWaysToCancelOneToConfirm) {
  fixture_.globals().language().set_language(1);
  settle();
  QTest::keyClick(window_, Qt::Key_Escape);
  EXPECT_EQ(cancelled(), 1) << "Escape, at once: the dialog took the keyboard";
  QTest::keyClick(window_, Qt::Key_Return);
  // The sum catches either counter moving: it was 1 after Escape and has to stay 1.
  EXPECT_EQ(accepted() + cancelled(), 1);
  QTest::mouseClick(window_, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(cancelled(), 2) << "the dimmed area beside the card";
  auto* card = find("confirm_card");
  // Positions inside an item are mapped to the window before the click: with the card at x = 110,
  // its own x = 10 becomes 120.
  QTest::mouseClick(window_, Qt::LeftButton, {}, card->mapToScene({10, 10}).toPoint());
  EXPECT_EQ(cancelled(), 2) << "the card keeps its clicks";
  auto* cancel = find("confirm_cancel");
  // Half the button's width keeps the click on it whatever the length of its caption.
  QTest::mouseClick(window_, Qt::LeftButton, {}, cancel->mapToScene({cancel->width() / 2, 16}).toPoint());
  EXPECT_EQ(cancelled(), 3);
  auto* accept = find("confirm_accept");
  QTest::mouseClick(window_, Qt::LeftButton, {}, accept->mapToScene({accept->width() / 2, 16}).toPoint());
  EXPECT_EQ(accepted(), 1);
  // Through accessibility: the same two callbacks.
  for (const char* name : {"confirm_cancel", "confirm_accept"}) {
    auto* node = QAccessible::queryAccessibleInterface(find(name));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_FALSE(node->state().disabled);
    // Presses without coordinates or mouse events, so this path is tested apart from the clicks
    // above; each counter has to rise by exactly one.
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }
  EXPECT_EQ(cancelled(), 4);
  EXPECT_EQ(accepted(), 2);
}

// Assistive technology reads each button's state as "true" or "false" and
// finds its caption as a text of its own, under the button of that name.
TEST_F(ConfirmDialogView, ButtonsTellWhetherTheyCanBePressedAndShowTheirCaptions) {
  fixture_.globals().language().set_language(1);
  fixture_.globals().reader().set_confirm_dialog_kind(1);
  settle();
  struct Case {
    const char* name;
    const char* caption;
  } cases[] = {{"confirm_cancel", "Cancel"}, {"confirm_accept", "Block"}};
  // Dumped once for both buttons, so language and kind must be set and settled before it.
  const QString tree = test::ui::accessibility_dump(*window_);
  for (const auto& c : cases) {
    auto* node = QAccessible::queryAccessibleInterface(find(c.name));
    ASSERT_NE(node, nullptr) << c.name;
    // The state is read from the accessible description, as a word.
    EXPECT_EQ(node->text(QAccessible::Description), QStringLiteral("true")) << c.name;
    EXPECT_TRUE(tree.contains(QStringLiteral("StaticText \"%1\"").arg(QString::fromUtf8(c.caption))))
        << c.name << "\n" << tree.toStdString();
  }
}

// One reference picture; the name serves both as the end of its file name and as the name of the
// test case.
struct Shot {
  const char* name;
  bool dark;
  int language;
  int kind;
};

class ConfirmDialogShots : public ConfirmDialogView, public ::testing::WithParamInterface<Shot> {};

TEST_P(ConfirmDialogShots, MatchesTheReference) {
  fixture_.globals().theme().set_dark(GetParam().dark);
  fixture_.globals().language().set_language(GetParam().language);
  // The delete count is not set here, so the delete pictures show the sentence for its initial
  // value.
  fixture_.globals().reader().set_confirm_dialog_kind(GetParam().kind);
  fixture_.globals().reader().set_confirm_dialog_target(QStringLiteral("offers@shop.example"));
  settle(200);
  const QImage shot = window_->grabWindow();
  const QString file = QStringLiteral("confirm_") + QString::fromLatin1(GetParam().name);
  // Saved before the comparison, so a picture that differs can still be looked at. The directory
  // must exist already, as QImage::save creates none.
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
    shot.save(dir + QStringLiteral("/") + file + QStringLiteral(".png"));
  // For block_light_fr the reference is app/actions/confirm_block_light_fr.png under the
  // KELV_TEST_DATA directory.
  const auto result = test::ui::compare_with_reference(
      shot, QString::fromLocal8Bit(std::getenv("KELV_TEST_DATA")) + QStringLiteral("/app/actions/") + file +
                QStringLiteral(".png"),
      16, 0.005);
  EXPECT_TRUE(result.same) << result.detail.toStdString();
}

// Blocking is pictured in each language and theme, deleting once per theme. The names must be
// unique and hold only letters, digits and underscores, as GoogleTest requires; a renamed shot
// needs its reference file renamed with it.
INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, ConfirmDialogShots,
                         ::testing::Values(Shot{"block_light_fr", false, 0, 1}, Shot{"block_dark_fr", true, 0, 1},
                                           Shot{"block_light_en", false, 1, 1}, Shot{"block_dark_en", true, 1, 1},
                                           Shot{"block_light_de", false, 2, 1}, Shot{"block_dark_de", true, 2, 1},
                                           Shot{"delete_light_en", false, 1, 0}, Shot{"delete_dark_de", true, 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
