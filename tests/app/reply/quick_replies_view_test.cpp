// The quick replies menu under the reader's reply actions, over recording
// handlers on the globals: the chevron that asks for it, where it opens,
// which rows each state of the reader shows and the panel's height, the
// texts in the three languages, every row closing the menu before it acts
// (by click and through accessibility alike), the settings opened on the
// quick replies page, Escape, reference pictures and the accessibility tree.
#include <QAccessibleActionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/canary_listener.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/qml_engine_fixture.h"
#include "support/ui/recording_handlers.h"
#include "support/ui/screenshot_compare.h"

void qml_register_types_Kelvaran_Main();

namespace kelv::test::reply {
namespace {

// The pane sits right of a stand-in button that lies left of it, and the
// main view's focus item takes the keys back when a row closes the menu.
const char* const kWindow = R"(
import QtQuick
import QtQuick.Window
import Kelvaran.Globals as K
import Kelvaran.Main
Window {
    id: win
    width: 480
    height: 420
    visible: true
    color: K.Palette.colors.window_background
    property var events: []
    function note(what) { events = events.concat([what]) }
    Item {
        id: main_view
        objectName: "main_view"
        focus: true
    }
    ReaderTopBar {
        objectName: "top_bar"
        x: 100
        width: 380
        height: 52
        onQuick_replies_requested: (button) => win.note("requested")
    }
    Item {
        objectName: "left_button"
        x: 40
        y: 60
        width: 24
        height: 24
    }
    Item {
        objectName: "inner_button"
        x: 160
        y: 80
        width: 24
        height: 24
    }
    Item {
        objectName: "right_button"
        x: 420
        y: 80
        width: 24
        height: 24
    }
    ReaderPane {
        objectName: "pane"
        x: 100
        y: 52
        width: 380
        height: 368
        onReader_menu_closed: { win.note("menu_closed"); main_view.forceActiveFocus() }
        onSettings_requested: win.note("settings")
    }
}
)";

void find_all(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
  if (!root->isVisible()) return;
  if (root->objectName() == name) out.push_back(root);
  for (QQuickItem* child : root->childItems()) find_all(child, name, out);
}

class QuickRepliesView : public ::testing::Test {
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
    reader().set_reader_rows(new app::ui::RowModel<app::ui::ReaderEntry>());
    reader().set_quick_reply_list(new app::ui::RowModel<app::ui::QuickReply>());
    reader().set_reply_to_name(QStringLiteral("Bob Durand"));
    // The preferences offer quick replies, as the language's defaults do.
    engine_.globals().composer().set_pref_flag(true);
    window_ = qobject_cast<QQuickWindow*>(engine_.create(QString::fromLatin1(kWindow)));
    ASSERT_NE(window_, nullptr);
    window_->requestActivate();
    settle(100);
  }

  void TearDown() override {
    if (window_ != nullptr) {
      const QStringList rich = ui::non_plain_texts(*window_->contentItem());
      EXPECT_TRUE(rich.isEmpty()) << rich.join(QStringLiteral(", ")).toStdString();
      window_->close();
    }
  }

  app::ui::Reader& reader() { return engine_.globals().reader(); }
  void set_texts(std::vector<const char*> texts) {
    std::vector<app::ui::QuickReply> rows;
    for (const char* t : texts) rows.push_back(app::ui::QuickReply{QString::fromUtf8(t)});
    static_cast<app::ui::RowModel<app::ui::QuickReply>*>(reader().get_quick_reply_list())->set_rows(std::move(rows));
  }
  void open_under(const char* button) {
    QMetaObject::invokeMethod(item("pane"), "open_quick_replies", Q_ARG(QVariant, QVariant::fromValue(item(button))));
    settle();
  }
  QStringList take_calls() {
    QStringList out = recorder_.calls;
    recorder_.calls.clear();
    return out;
  }
  QStringList take_events() {
    const QStringList out = window_->property("events").toStringList();
    window_->setProperty("events", QVariant::fromValue(QVariantList()));
    return out;
  }
  void settle(int ms = 60) {
    QElapsedTimer timer;
    timer.start();
    do {
      QGuiApplication::processEvents(QEventLoop::AllEvents, 10);
      QTest::qWait(5);
    } while (timer.elapsed() < ms);
  }
  QQuickItem* item(const char* name, bool required = true) {
    QQuickItem* found = ui::find_named(window_->contentItem(), QString::fromLatin1(name));
    if (found == nullptr && required) ADD_FAILURE() << "no visible item named " << name;
    return found;
  }
  QList<QQuickItem*> items(const char* name) {
    QList<QQuickItem*> out;
    find_all(window_->contentItem(), QString::fromLatin1(name), out);
    return out;
  }
  void click(QQuickItem* item) {
    if (item == nullptr) return;
    const QPoint p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(window_, p);
    QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, p);
    settle();
  }
  static QString name_of(QQuickItem* item) {
    auto* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return node ? node->text(QAccessible::Name) : QString();
  }
  static bool press(QQuickItem* item) {
    auto* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (node == nullptr || node->actionInterface() == nullptr) return false;
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QGuiApplication::processEvents();
    return true;
  }
  bool main_view_has_focus() { return item("main_view", false) && item("main_view")->hasActiveFocus(); }

  ui::QmlEngineFixture engine_;
  ui::CallRecorder recorder_;
  QQuickWindow* window_ = nullptr;
};

// The chevron asks the logic to fill the menu before the pane builds it,
// by click and through accessibility; it is gone while a reply is resumed.
TEST_F(QuickRepliesView, TheChevronPreparesTheMenuFirst) {
  engine_.globals().language().set_language(1);
  settle();
  QQuickItem* chevron = item("reader_more_ways_to_reply");
  ASSERT_NE(chevron, nullptr);
  EXPECT_EQ(name_of(chevron), QStringLiteral("More ways to reply"));
  EXPECT_EQ(chevron->width(), 24);
  click(chevron);
  ASSERT_TRUE(press(chevron));
  settle();
  EXPECT_EQ(take_calls(), (QStringList{"Reader.prepare_quick_replies()", "Reader.prepare_quick_replies()"}));
  EXPECT_EQ(take_events(), (QStringList{"requested", "requested"}));
  engine_.globals().composer().set_has_draft_to_resume(true);
  settle();
  EXPECT_EQ(item("reader_more_ways_to_reply", false), nullptr);
}

// Left-aligned under its button, never left of the pane and never past its
// right edge (the real chevron sits at the pane's right end, where a menu
// hanging to the right would be cut off); a second opening replaces the
// first instance.
TEST_F(QuickRepliesView, OpensUnderItsButtonAndAfreshEachTime) {
  struct Case {
    const char* button;
    QPointF at;
  };
  QPointer<QQuickItem> earlier;
  for (const Case& c : {Case{"inner_button", QPointF(60, 80 + 24 - 52)}, Case{"left_button", QPointF(0, 60 + 24 - 52)},
                        Case{"right_button", QPointF(380 - 288, 80 + 24 - 52)}}) {
    open_under(c.button);
    EXPECT_TRUE(earlier.isNull()) << c.button << ": the earlier menu is closed before the new one shows";
    QQuickItem* panel = item("quick_replies_panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->mapToItem(item("pane"), QPointF(0, 0)), c.at) << c.button;
    EXPECT_EQ(items("quick_replies_panel").size(), 1);
    EXPECT_LE(panel->mapToItem(item("pane"), QPointF(panel->width(), 0)).x(), item("pane")->width()) << c.button;
    earlier = panel;
  }
}

// Which rows each state of the reader shows, and the panel's height: the
// rows' sum and 4 px above and below; rows follow the reader while open.
TEST_F(QuickRepliesView, RowsFollowTheReaderAndSetTheHeight) {
  open_under("inner_button");
  struct Case {
    int reply_all;
    std::vector<const char*> texts;
    int entries;
    bool reply_all_row;
    double height;
  };
  for (const Case& c : {Case{0, {}, 0, false, 42}, Case{-1, {}, 0, false, 42}, Case{2, {}, 0, true, 76},
                        Case{0, {"Merci !"}, 1, false, 34 + 9 + 22 + 34 + 34 + 8},
                        Case{12, {"a", "b", "c"}, 3, true, 34 + 34 + 9 + 22 + 3 * 34 + 34 + 8}}) {
    reader().set_reply_all_count(c.reply_all);
    set_texts(c.texts);
    settle();
    EXPECT_EQ(item("quick_replies_panel")->height(), c.height) << c.reply_all << " " << c.texts.size();
    EXPECT_EQ(items("quick_reply_entry").size(), c.entries);
    EXPECT_EQ(item("quick_reply_all", false) != nullptr, c.reply_all_row);
    EXPECT_EQ(item("quick_replies_edit", false) != nullptr, c.entries > 0) << "the edit row goes with the list";
    EXPECT_EQ(item("quick_replies_header", false) != nullptr, c.entries > 0);
  }
}

// The quick replies are offered only while the preferences keep some, no
// draft waits to be resumed and the composer window is hidden: a quick
// reply would otherwise start a reply beside the draft being written.
TEST_F(QuickRepliesView, QuickRepliesWaitForTheComposerAndTheDraftToResume) {
  auto& composer = engine_.globals().composer();
  set_texts({"Merci !", "D'accord"});
  open_under("inner_button");
  const struct {
    const char* what;
    bool pref_flag;
    bool draft_to_resume;
    bool window_visible;
    bool offered;
  } cases[] = {
      {"offered", true, false, false, true},
      {"the preferences keep none", false, false, false, false},
      {"a draft waits to be resumed", true, true, false, false},
      {"the composer window is open", true, false, true, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    composer.set_pref_flag(k.pref_flag);
    composer.set_has_draft_to_resume(k.draft_to_resume);
    composer.set_composer_window_visible(k.window_visible);
    settle();
    EXPECT_EQ(items("quick_reply_entry").size(), k.offered ? 2 : 0);
    EXPECT_EQ(item("quick_replies_header", false) != nullptr, k.offered);
  }
}

// The labels in the three languages, with the name, the count and a text
// shown exactly as stored; they follow a language switch while open.
TEST_F(QuickRepliesView, TextsFollowTheLanguage) {
  reader().set_reply_all_count(1);
  set_texts({"Bien reçu, merci. <b>&amp;"});
  open_under("inner_button");
  struct Case {
    int language;
    const char* name;
    const char* to_sender;
    const char* all;
    const char* header;
    const char* edit;
  };
  for (const Case& c :
       {Case{1, "Bob Durand", "Reply to Bob Durand", "Reply all (1)", "Quick replies", "Edit quick replies\u2026"},
        Case{1, "", "Reply to ", "Reply all (1)", "Quick replies", "Edit quick replies\u2026"},
        Case{0, "Bob Durand", "R\u00e9pondre \u00e0 Bob Durand", "R\u00e9pondre \u00e0 tous (1)",
             "R\u00e9ponses rapides", "Modifier les r\u00e9ponses rapides\u2026"},
        Case{2, "Bob Durand", "Antworten an Bob Durand", "Allen antworten (1)", "Schnellantworten",
             "Schnellantworten bearbeiten\u2026"},
        Case{5, "Bob", "R\u00e9pondre \u00e0 Bob", "R\u00e9pondre \u00e0 tous (1)", "R\u00e9ponses rapides",
             "Modifier les r\u00e9ponses rapides\u2026"}}) {
    engine_.globals().language().set_language(c.language);
    reader().set_reply_to_name(QString::fromUtf8(c.name));
    settle();
    EXPECT_EQ(name_of(item("quick_reply_to_sender")), QString::fromUtf8(c.to_sender)) << c.language;
    EXPECT_EQ(name_of(item("quick_reply_all")), QString::fromUtf8(c.all)) << c.language;
    EXPECT_EQ(item("quick_replies_header")->property("text").toString(), QString::fromUtf8(c.header));
    EXPECT_EQ(name_of(item("quick_replies_edit")), QString::fromUtf8(c.edit));
    EXPECT_EQ(name_of(item("quick_reply_entry")), QString::fromUtf8("Bien reçu, merci. <b>&amp;"));
  }
  reader().set_reply_all_count(12);
  engine_.globals().language().set_language(1);
  settle();
  EXPECT_EQ(name_of(item("quick_reply_all")), QStringLiteral("Reply all (12)"));
}

// Every row closes the menu and hands the keys back to the main view before
// its own action; a press through accessibility does what a click does.
TEST_F(QuickRepliesView, RowsCloseTheMenuThenAct) {
  reader().set_reply_all_count(2);
  set_texts({"Un", "Deux", "Trois"});
  struct Case {
    const char* row;
    int index;
    bool accessible;
    const char* call;
  };
  for (const Case& c : {Case{"quick_reply_to_sender", 0, false, "Composer.reply_clicked()"},
                        Case{"quick_reply_to_sender", 0, true, "Composer.reply_clicked()"},
                        Case{"quick_reply_all", 0, false, "Composer.reply_all_clicked()"},
                        Case{"quick_reply_all", 0, true, "Composer.reply_all_clicked()"},
                        Case{"quick_reply_entry", 2, false, "Reader.quick_reply_chosen(2)"},
                        Case{"quick_reply_entry", 0, true, "Reader.quick_reply_chosen(0)"}}) {
    open_under("inner_button");
    item("quick_replies_popup")->forceActiveFocus();
    ASSERT_FALSE(main_view_has_focus());
    QQuickItem* row = items(c.row).value(c.index);
    ASSERT_NE(row, nullptr) << c.row;
    if (c.accessible) {
      ASSERT_TRUE(press(row));
      settle();
    } else {
      click(row);
    }
    EXPECT_EQ(item("quick_replies_popup", false), nullptr) << c.row;
    EXPECT_EQ(take_events(), QStringList{"menu_closed"}) << c.row;
    EXPECT_TRUE(main_view_has_focus()) << c.row;
    EXPECT_EQ(take_calls(), QStringList{QString::fromLatin1(c.call)}) << c.row << " " << c.accessible;
  }
}

// "Edit quick replies…" closes the menu, then opens the settings on page
// 4, section 0.
TEST_F(QuickRepliesView, EditOpensTheSettingsOnTheQuickRepliesPage) {
  set_texts({"Un"});
  auto& settings = engine_.globals().settings_state();
  settings.set_page_index(1);
  settings.set_section_index(2);
  open_under("inner_button");
  click(item("quick_replies_edit"));
  EXPECT_EQ(item("quick_replies_popup", false), nullptr);
  EXPECT_EQ(take_events(), (QStringList{"menu_closed", "settings"}));
  EXPECT_EQ(settings.get_page_index(), 4);
  EXPECT_EQ(settings.get_section_index(), 0);
  EXPECT_TRUE(settings.get_settings_open());
  EXPECT_TRUE(take_calls().isEmpty());
}

// Escape and a press outside close the menu without any action and leave
// the focus alone; a press inside the panel between rows keeps it open.
TEST_F(QuickRepliesView, EscapeAndAPressOutsideOnlyClose) {
  open_under("inner_button");
  QQuickItem* panel = item("quick_replies_panel");
  ASSERT_NE(panel, nullptr);
  const QPoint edge = panel->mapToScene(QPointF(100, 2)).toPoint();
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, edge);
  settle();
  EXPECT_NE(item("quick_replies_popup", false), nullptr) << "a press on the panel's margin";
  QTest::keyClick(window_, Qt::Key_Escape);
  settle();
  EXPECT_EQ(item("quick_replies_popup", false), nullptr);
  // A press anywhere outside the menu closes it, in the pane or beside it
  // (the message list, the sidebar).
  for (const QPoint outside : {QPoint(470, 400), QPoint(20, 200)}) {
    open_under("inner_button");
    QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, outside);
    settle();
    EXPECT_EQ(item("quick_replies_popup", false), nullptr) << outside.x() << "," << outside.y();
  }
  EXPECT_TRUE(take_events().isEmpty());
  const QStringList calls = take_calls();
  EXPECT_TRUE(calls.isEmpty()) << calls.join(QStringLiteral(", ")).toStdString();
}

QString data_path(const QString& name) {
  return qEnvironmentVariable("KELV_TEST_DATA") + QStringLiteral("/ui/reply/") + name;
}

// The full menu in each language and theme against reference pictures (at
// most 0.5 % of the pixels off by more than 16 levels).
TEST_F(QuickRepliesView, TheMenuMatchesItsReferencePictures) {
  ui::CanaryListener canary;
  reader().set_reply_all_count(3);
  set_texts({"Bien reçu, merci.", "Bien reçu, je regarde et je reviens vers vous.", "Lu, merci !"});
  open_under("inner_button");
  struct Case {
    const char* name;
    int language;
    bool dark;
  };
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  for (const Case& c : {Case{"quick_fr_light", 0, false}, Case{"quick_fr_dark", 0, true}, Case{"quick_en_light", 1, false},
                        Case{"quick_en_dark", 1, true}, Case{"quick_de_light", 2, false}, Case{"quick_de_dark", 2, true}}) {
    engine_.globals().language().set_language(c.language);
    engine_.globals().theme().set_dark(c.dark);
    settle(300);
    const QImage shot = window_->grabWindow().convertToFormat(QImage::Format_RGB32);
    if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
      shot.save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(c.name)));
    const QString name = QString::fromLatin1(c.name) + (variant.isEmpty() ? QString() : QLatin1Char('_') + variant);
    const auto result = ui::compare_with_reference(shot, data_path(name + QStringLiteral(".png")), 16, 0.005);
    EXPECT_TRUE(result.same) << c.name << ": " << result.detail.toStdString();
  }
  EXPECT_EQ(canary.connections_after(50), 0);
}

// Roles, names and actions of the open menu as the reference text lists
// them: buttons for the rows, their labels as text without action.
TEST_F(QuickRepliesView, TheMenuAccessibilityTree) {
  engine_.globals().language().set_language(1);
  reader().set_reply_all_count(2);
  set_texts({"Got it, thanks."});
  open_under("inner_button");
  const QString dump = ui::accessibility_dump(*window_);
  const QString path = data_path(QStringLiteral("accessibility_quick_en.txt"));
  QFile file(path);
  if (!file.exists() && qEnvironmentVariableIntValue("KELV_UPDATE_SCREENSHOTS") == 1) {
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(dump.toUtf8());
    file.close();
  }
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  EXPECT_EQ(dump.toStdString(), QString::fromUtf8(file.readAll()).toStdString());
}

// The six reactions close the menu, then react to the message the menu was
// filled for; they exist only while that message can take one.
TEST_F(QuickRepliesView, TheReactionRowReactsToTheTarget) {
  engine_.globals().language().set_language(1);
  open_under("inner_button");
  EXPECT_EQ(item("quick_replies_reactions", false), nullptr) << "no target, no reactions";
  EXPECT_EQ(item("quick_replies_panel")->height(), 42);
  reader().set_reaction_target(0);
  settle();
  ASSERT_NE(item("quick_replies_reactions", false), nullptr) << "0 is a target";
  EXPECT_EQ(item("quick_replies_panel")->height(), 42 + 9 + 52);
  const QStringList emoji{QString::fromUtf8("\U0001F44D"), QString::fromUtf8("\u2764\uFE0F"),
                          QString::fromUtf8("\U0001F602"), QString::fromUtf8("\U0001F62E"),
                          QString::fromUtf8("\U0001F622"), QString::fromUtf8("\U0001F64F")};
  for (int i = 0; i < 6; ++i) {
    QQuickItem* chip = item(("reaction_" + std::to_string(i)).c_str());
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->mapToItem(item("quick_replies_reactions"), QPointF(0, 0)), QPointF(4 + 38 * i, 4));
    EXPECT_EQ(name_of(chip), QStringLiteral("React with ") + emoji[i]);
  }
  EXPECT_EQ(name_of(item("quick_replies_reactions")), QStringLiteral("React"));
  reader().set_reaction_target(3);
  settle();
  click(item("reaction_2"));
  EXPECT_EQ(item("quick_replies_popup", false), nullptr);
  EXPECT_EQ(take_events(), QStringList{"menu_closed"});
  EXPECT_EQ(take_calls(), QStringList{QStringLiteral("Reader.message_react(3, ") + emoji[2] + QStringLiteral(")")});
  open_under("inner_button");
  ASSERT_TRUE(press(item("reaction_1")));
  settle();
  EXPECT_EQ(take_calls(), QStringList{QStringLiteral("Reader.message_react(3, ") + emoji[1] + QStringLiteral(")")})
      << "the heart with its variation selector";
  for (int language : {0, 2}) {
    engine_.globals().language().set_language(language);
    open_under("inner_button");
    EXPECT_EQ(name_of(item("reaction_0")), language == 0 ? QStringLiteral("R\u00e9agir avec ") + emoji[0]
                                                                : QStringLiteral("Mit ") + emoji[0] +
                                                                      QStringLiteral(" reagieren"));
    EXPECT_EQ(name_of(item("quick_replies_reactions")),
              language == 0 ? QStringLiteral("R\u00e9agir") : QStringLiteral("Reagieren"));
  }
}

TEST_F(QuickRepliesView, TheReactionRowMatchesItsReferencePictures) {
  reader().set_reply_all_count(3);
  reader().set_reaction_target(0);
  set_texts({"Bien reçu, merci."});
  open_under("inner_button");
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  for (const auto& [name, language, dark] :
       {std::tuple{"quick_reactions_fr_light", 0, false}, std::tuple{"quick_reactions_fr_dark", 0, true},
        std::tuple{"quick_reactions_en_light", 1, false}, std::tuple{"quick_reactions_en_dark", 1, true},
        std::tuple{"quick_reactions_de_light", 2, false}, std::tuple{"quick_reactions_de_dark", 2, true}}) {
    engine_.globals().language().set_language(language);
    engine_.globals().theme().set_dark(dark);
    settle(300);
    const QImage shot = window_->grabWindow().convertToFormat(QImage::Format_RGB32);
    if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
      shot.save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(name)));
    const QString file = QString::fromLatin1(name) + (variant.isEmpty() ? QString() : QLatin1Char('_') + variant);
    const auto result = ui::compare_with_reference(shot, data_path(file + QStringLiteral(".png")), 16, 0.005);
    EXPECT_TRUE(result.same) << name << ": " << result.detail.toStdString();
  }
}

}  // namespace
}  // namespace kelv::test::reply
