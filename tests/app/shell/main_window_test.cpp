// The main window: its size, the start-up texts, the parts that exist on
// their conditions, the window-level keys and the toast.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QColor>
#include <QFontMetricsF>
#include <QScreen>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/shell/toast.h"
#include "app/ui/fonts.h"
#include "app/shell/window_life.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "app/ui/records.h"
#include "shell_fixture.h"
#include "support/ui/qml_engine_fixture.h"
#include "shim/clock.h"

namespace kelv::test::shell {
namespace {

using app::shell::MainWindow;

// A model with `count` rows, made in the window's own engine.
QObject* make_rows(MainWindow& w, int rows) {
  QString qml = QStringLiteral("import QtQml.Models\nListModel {");
  for (int i = 0; i < rows; ++i) qml += QStringLiteral(" ListElement { n: %1 }").arg(i);
  qml += QStringLiteral(" }");
  QQmlComponent c(&w.engine());
  c.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/test/Rows.qml")));
  QObject* model = c.create();
  EXPECT_NE(model, nullptr) << c.errorString().toStdString();
  model->setParent(w.window());
  return model;
}

TEST(MainWindowTest, OpensAt1190By700AndKeepsItsMinimumUnlessNarrow) {
  auto w = new_main_window();
  QQuickWindow* win = w->window();
  EXPECT_EQ(win->width(), 1190);
  EXPECT_EQ(win->height(), 700);
  EXPECT_EQ(win->minimumWidth(), 760);
  EXPECT_EQ(win->minimumHeight(), 420);
  EXPECT_EQ(win->title(), QStringLiteral("Kelvaran"));
  w->set_narrow_layout(true);
  EXPECT_EQ(win->minimumWidth(), 0);
  EXPECT_EQ(win->minimumHeight(), 0);
}

struct StartupCase {
  int language;
  int phase;
  int percent;
  bool failed;
  bool key_unreadable;
  const char* error;
  const char* expected;
};

class StartupTextTest : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupTextTest, ShowsThePhaseInTheWindowsLanguage) {
  // Kept for the whole table and never freed (see process_main_window).
  // The holder is reached from a static, so that it stays reachable.
  static const auto* kept = new std::shared_ptr<MainWindow>(new_main_window());
  MainWindow* w = kept->get();
  const auto& c = GetParam();
  w->set_language(c.language);
  w->set_startup_phase(c.phase);
  w->set_startup_progress(c.percent);
  w->set_startup_failed(c.failed);
  w->set_startup_key_unreadable(c.key_unreadable);
  w->set_startup_error(QString::fromUtf8(c.error));
  EXPECT_EQ(w->property_value("startup_status_text").toString().toStdString(), c.expected);
  QObject* view = loaded(w->window(), "startup_slot");
  ASSERT_NE(view, nullptr);
  auto* text = view->findChild<QQuickItem*>(QStringLiteral("startup_status_text"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->property("text").toString().toStdString(), c.expected);
  auto* icon = view->findChild<QQuickItem*>(QStringLiteral("startup_icon"));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->property("source").toString(), c.failed ? QStringLiteral("alert_circle") : QStringLiteral("hourglass"));
}

INSTANTIATE_TEST_SUITE_P(
    Phases, StartupTextTest,
    ::testing::Values(
        StartupCase{0, 0, -1, false, false, "", "Préparation de la boîte…"},
        StartupCase{1, 0, -1, false, false, "", "Preparing your mailbox…"},
        StartupCase{2, 7, -1, false, false, "", "Postfach wird vorbereitet…"},
        // The three languages put one space before the sign (" %)").
        StartupCase{1, 1, 42, false, false, "", "Updating the database (42 %)"},
        StartupCase{0, 1, 0, false, false, "", "Mise à jour de la base (0 %)"},
        StartupCase{2, 1, 42, false, false, "", "Datenbank wird aktualisiert (42 %)"},
        StartupCase{1, 1, -1, false, false, "", "Once after an update. Don't close the app: it would start over."},
        StartupCase{2, 2, -1, false, false, "", "Wird abgeschlossen…"},
        StartupCase{1, 3, -1, false, false, "", "Database in use by another Kelvaran process, retrying…"},
        StartupCase{0, 3, -1, false, false, "", "Base utilisée par un autre processus d'Kelvaran, nouvel essai…"},
        StartupCase{1, 1, 40, true, false, "disk full",
                    "Unable to open the mailbox\ndisk full\n\nClose Kelvaran and start it again."},
        StartupCase{1, 0, -1, true, true, "",
                    "Unable to open the mailbox\n\n\nKey unreadable in the system keyring. Check that it's unlocked, "
                    "then restart Kelvaran."},
        StartupCase{2, 0, -1, true, false, "x",
                    "Postfach kann nicht geöffnet werden\nx\n\nSchließen Sie Kelvaran und starten Sie es neu."}));

TEST(MainWindowTest, TheStartUpViewGivesWayToTheWelcomeThenToTheMailbox) {
  auto w = new_main_window();
  QQuickWindow* win = w->window();
  EXPECT_NE(loaded(win, "startup_slot"), nullptr);
  EXPECT_EQ(loaded(win, "welcome_slot"), nullptr);
  w->set_accounts(make_rows(*w, 0));
  EXPECT_EQ(loaded(win, "welcome_slot"), nullptr);  // not before the database is open

  w->set_startup_failed(true);
  w->set_database_ready(true);
  EXPECT_EQ(loaded(win, "startup_slot"), nullptr);
  QObject* welcome = loaded(win, "welcome_slot");
  ASSERT_NE(welcome, nullptr);
  EXPECT_FALSE(w->property_value("has_accounts").toBool());

  QObject* rows = make_rows(*w, 1);
  w->set_accounts(rows);
  EXPECT_EQ(loaded(win, "welcome_slot"), nullptr);
  EXPECT_TRUE(w->property_value("has_accounts").toBool());
  // The last address removed: the welcome is back.
  QMetaObject::invokeMethod(rows, "clear");
  EXPECT_NE(loaded(win, "welcome_slot"), nullptr);
}

// A cache the key cannot read: the start-up view offers an empty cache, says
// what becomes of the old file, and asks only on the second, confirming
// click; a cancel leaves everything as it was. Other failures offer nothing.
TEST(MainWindowTest, AnEmptyCacheIsStartedOnlyOnTheConfirmingClick) {
  auto w = new_main_window();
  QQuickWindow* win = w->window();
  int started = 0;
  w->callbacks().start_empty_cache.install([&] { ++started; });
  w->set_language(1);
  w->set_startup_failed(true);
  w->set_startup_error(QStringLiteral("the encrypted cache cannot be read"));
  win->show();
  ASSERT_TRUE(wait_until([&] { return win->isExposed(); }));
  auto shown = [&](const char* name) {
    QQuickItem* item = find_item(win, name);
    return item != nullptr && item->isVisible() ? item : nullptr;
  };
  auto click = [&](const char* name) {
    QQuickItem* item = shown(name);
    ASSERT_NE(item, nullptr) << name;
    ASSERT_TRUE(test::ui::wait_for_layout(win));
    QTest::mouseClick(win, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
  };
  EXPECT_EQ(shown("startup_empty_cache"), nullptr);  // any other failure

  w->set_startup_cache_unreadable(true);
  EXPECT_NE(w->property_value("startup_status_text").toString().indexOf(
                QStringLiteral("Restore the keyring's key, or start with an empty cache.")),
            -1);
  ASSERT_NO_FATAL_FAILURE(click("startup_empty_cache"));
  EXPECT_EQ(started, 0);
  QQuickItem* note = shown("startup_empty_cache_note");
  ASSERT_NE(note, nullptr);
  EXPECT_NE(note->property("text").toString().indexOf(QStringLiteral("under a new name")), -1);
  EXPECT_EQ(shown("startup_empty_cache"), nullptr);
  ASSERT_NO_FATAL_FAILURE(click("startup_empty_cache_cancel"));
  EXPECT_EQ(started, 0);
  EXPECT_EQ(shown("startup_empty_cache_note"), nullptr);

  ASSERT_NO_FATAL_FAILURE(click("startup_empty_cache"));
  ASSERT_NO_FATAL_FAILURE(click("startup_empty_cache_confirm"));
  EXPECT_EQ(started, 1);
  // The opening starting over takes the offer away.
  w->set_startup_failed(false);
  EXPECT_EQ(shown("startup_empty_cache"), nullptr);
  EXPECT_EQ(shown("startup_empty_cache_note"), nullptr);
  win->hide();
}

TEST(MainWindowTest, TheWelcomeButtonOpensTheAccountPanelAndItsCloseEmptiesThePassword) {
  auto w = new_main_window();
  QQuickWindow* win = w->window();
  w->set_database_ready(true);
  w->globals().accounts().set_setup_step(app::ui::SetupStep::Added);
  QObject* welcome = loaded(win, "welcome_slot");
  ASSERT_NE(welcome, nullptr);
  auto* column = welcome->findChild<QObject*>(QStringLiteral("first_address_welcome"));
  ASSERT_NE(column, nullptr);
  QMetaObject::invokeMethod(column, "add_clicked");
  EXPECT_TRUE(w->property_value("add_account_open").toBool());
  QObject* host = loaded(win, "account_panel_slot_host");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(w->globals().accounts().get_setup_step(), app::ui::SetupStep::Address);
  EXPECT_TRUE(w->globals().accounts().get_setup_first_address());
  w->set_property("setup_email", QStringLiteral("ana@example.org"));
  w->set_property("setup_password", QStringLiteral("secret"));
  QMetaObject::invokeMethod(host, "close_requested");
  EXPECT_FALSE(w->property_value("add_account_open").toBool());
  EXPECT_EQ(loaded(win, "account_panel_slot_host"), nullptr);
  EXPECT_EQ(w->property_value("setup_password").toString(), QString());
  EXPECT_EQ(w->property_value("setup_email").toString(), QStringLiteral("ana@example.org"));

  // Opened again with an address configured: not the first one any more.
  auto* rows = dynamic_cast<app::ui::RowModel<app::ui::AccountRow>*>(w->globals().accounts().get_accounts());
  ASSERT_NE(rows, nullptr);
  rows->set_rows({app::ui::AccountRow{}});
  w->set_property("add_account_open", true);
  ASSERT_NE(loaded(win, "account_panel_slot_host"), nullptr);
  EXPECT_FALSE(w->globals().accounts().get_setup_first_address());
}

// The welcome's three texts and its button follow the window's language as
// it changes, French for any number but 1 and 2.
TEST(MainWindowTest, TheWelcomeFollowsTheLanguage) {
  auto w = new_main_window();
  QQuickWindow* win = w->window();
  w->set_database_ready(true);
  ASSERT_NE(loaded(win, "welcome_slot"), nullptr);
  struct Case {
    int language;
    const char* heading;
    const char* explanation;
    const char* button;
  };
  const Case cases[] = {
      {1, "Add your email address", "Kelvaran connects to your current mailbox: no account to create.", "Add an account"},
      {2, "E-Mail-Adresse hinzufügen", "Kelvaran verbindet sich mit Ihrem bestehenden Postfach: kein Konto anzulegen.",
       "Konto hinzufügen"},
      {3, "Ajoutez votre adresse mail", "Kelvaran se connecte à votre boîte actuelle : pas de compte à créer.",
       "Ajouter un compte"},
  };
  for (const Case& c : cases) {
    w->set_language(c.language);
    EXPECT_EQ(find_item(win, "welcome_heading")->property("text").toString(), QString::fromUtf8(c.heading));
    EXPECT_EQ(find_item(win, "welcome_explanation")->property("text").toString(), QString::fromUtf8(c.explanation));
    EXPECT_EQ(find_item(win, "welcome_add_button")->property("label").toString(), QString::fromUtf8(c.button));
  }
}

// The welcome's heading and explanation take the content area's whole width,
// whatever the window's width, and its button stays centred under them.
TEST(MainWindowTest, TheWelcomeTextsSpanTheContentArea) {
  auto w = new_main_window();
  QQuickWindow* win = w->window();
  w->set_database_ready(true);
  ASSERT_NE(loaded(win, "welcome_slot"), nullptr);
  win->show();
  ASSERT_TRUE(wait_until([&] { return win->isExposed(); }));
  for (int width : {1190, 1600, 800}) {
    win->resize(width, 700);
    ASSERT_TRUE(test::ui::wait_for_layout(win));
    QQuickItem* content = find_item(win, "content_cell");
    ASSERT_NE(content, nullptr);
    for (const char* name : {"welcome_heading", "welcome_explanation"}) {
      QQuickItem* text = find_item(win, name);
      ASSERT_NE(text, nullptr) << name;
      EXPECT_EQ(text->width(), content->width()) << name << " at " << width;
    }
    QQuickItem* button = find_item(win, "welcome_add_button");
    ASSERT_NE(button, nullptr);
    const QPointF left = button->mapToItem(content, QPointF(0, 0));
    EXPECT_NEAR(left.x() + button->width() / 2, content->width() / 2, 0.5) << width;
  }
  win->hide();
}

// The welcome's accent button at its preferred width, centred while the
// content area has room for it, and never wider than the area in a
// narrower one; the explanation is laid out at 14.5 px.
TEST(MainWindowTest, TheWelcomeButtonKeepsWithinItsWidthsAndTheExplanationIsFourteenAndAHalfPixels) {
  auto w = new_main_window();
  QQuickWindow* win = w->window();
  w->set_database_ready(true);
  ASSERT_NE(loaded(win, "welcome_slot"), nullptr);
  win->show();
  ASSERT_TRUE(wait_until([&] { return win->isExposed(); }));
  ASSERT_TRUE(test::ui::wait_for_layout(win));
  QQuickItem* column = find_item(win, "first_address_welcome");
  QQuickItem* button = find_item(win, "welcome_add_button");
  ASSERT_TRUE(column && button);
  const double preferred = button->implicitWidth();
  ASSERT_GT(preferred, 100);
  // The accent button, white on the accent blue.
  EXPECT_EQ(button->property("background_color").value<QColor>(), QColor(0x16, 0x68, 0xc9));
  EXPECT_EQ(button->property("caption_color").value<QColor>(), QColor(0xff, 0xff, 0xff));
  struct Case {
    double column_width;
    double button_width;
    double button_x;
  };
  // A narrower area holds it to its own width, from x 0.
  for (const Case& c : {Case{preferred + 200, preferred, 100}, Case{preferred, preferred, 0},
                        Case{80, 80, 0}, Case{20, 20, 0}}) {
    column->setWidth(c.column_width);
    ASSERT_TRUE(test::ui::wait_for_layout(win));
    EXPECT_DOUBLE_EQ(button->width(), c.button_width) << c.column_width;
    EXPECT_DOUBLE_EQ(button->x(), c.button_x) << c.column_width;
  }
  QQuickItem* explanation = find_item(win, "welcome_explanation");
  ASSERT_NE(explanation, nullptr);
  const QFont font = explanation->property("font").value<QFont>();
  const QScreen* screen = win->screen();
  ASSERT_NE(screen, nullptr);
  EXPECT_NEAR(font.pointSizeF() * screen->logicalDotsPerInchY() / 72.0, 14.5, 1e-6);
  // Laid out at 14.5 px, not at a whole pixel size.
  const QFont at_size = app::ui::font_at_pixels(QStringLiteral("Nunito"), 14.5, 400, screen->logicalDotsPerInchY());
  const double one_line = QFontMetricsF(at_size).horizontalAdvance(explanation->property("text").toString());
  column->setWidth(4000);
  ASSERT_TRUE(test::ui::wait_for_layout(win));
  EXPECT_NEAR(explanation->implicitWidth(), one_line, 1.0);
  win->hide();
}

// Assistive technology reads the welcome's heading and explanation in the
// window's language, as they are shown.
TEST(MainWindowTest, TheWelcomeTellsAssistiveTechnologyItsHeadingAndExplanation) {
  struct Case {
    int language;
    const char* heading;
    const char* explanation;
  };
  auto w = new_main_window();
  QQuickWindow* win = w->window();
  w->set_database_ready(true);
  QObject* welcome = loaded(win, "welcome_slot");
  ASSERT_NE(welcome, nullptr);
  QAccessible::setActive(true);
  for (const auto& c : {
           Case{0, "Ajoutez votre adresse mail", "Kelvaran se connecte à votre boîte actuelle : pas de compte à créer."},
           Case{1, "Add your email address", "Kelvaran connects to your current mailbox: no account to create."},
           Case{2, "E-Mail-Adresse hinzufügen",
                "Kelvaran verbindet sich mit Ihrem bestehenden Postfach: kein Konto anzulegen."},
       }) {
    w->set_language(c.language);
    for (const auto& [name, role, shown] : {std::tuple{"welcome_heading", QAccessible::Heading, c.heading},
                                            std::tuple{"welcome_explanation", QAccessible::StaticText, c.explanation}}) {
      auto* item = welcome->findChild<QQuickItem*>(QString::fromUtf8(name));
      ASSERT_NE(item, nullptr) << name;
      auto* node = QAccessible::queryAccessibleInterface(item);
      ASSERT_NE(node, nullptr) << name;
      EXPECT_EQ(node->role(), role) << name;
      EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(shown)) << name << " " << c.language;
    }
  }
}

TEST(MainWindowTest, OverlaysExistWhileTheirConditionsHold) {
  auto w = new_main_window();
  QQuickWindow* win = w->window();
  auto& g = w->globals();
  for (const char* slot : {"narrow_bar_slot", "toast_slot", "confirm_dialog_slot", "link_dialog_slot",
                           "transfer_dialog_slot", "modal_layer_slot", "tour_slot", "account_panel_slot_host",
                           "list_overlay_slot"}) {
    EXPECT_EQ(loaded(win, slot), nullptr) << slot;
  }
  w->set_narrow_layout(true);
  EXPECT_NE(loaded(win, "narrow_bar_slot"), nullptr);
  w->set_property("confirm_dialog_open", true);
  EXPECT_NE(loaded(win, "confirm_dialog_slot"), nullptr);
  g.link_dialog().set_link_dialog_open(true);
  EXPECT_NE(loaded(win, "link_dialog_slot"), nullptr);
  g.tour().set_visible(true);
  EXPECT_NE(loaded(win, "tour_slot"), nullptr);

  // The modal layer comes with its first view and goes with its last.
  g.accounts().set_editor_open(true);
  QObject* layer = loaded(win, "modal_layer_slot");
  ASSERT_NE(layer, nullptr);
  g.inbox_groups().set_group_editor_open(true);
  EXPECT_EQ(loaded(win, "modal_layer_slot"), layer);
  auto slot_item = [&](const char* name) {
    auto* l = layer->findChild<QQuickItem*>(QString::fromLatin1(name));
    return l ? l->property("item").value<QObject*>() : nullptr;
  };
  EXPECT_NE(slot_item("address_editor_slot"), nullptr);
  EXPECT_NE(slot_item("group_editor_slot"), nullptr);
  EXPECT_EQ(slot_item("sign_in_repair_slot"), nullptr);
  g.accounts().set_editor_open(false);
  EXPECT_NE(loaded(win, "modal_layer_slot"), nullptr);
  g.inbox_groups().set_group_editor_open(false);
  EXPECT_EQ(loaded(win, "modal_layer_slot"), nullptr);
  // The update dialog needs a state as well as its flag.
  g.updater().set_mandatory(true);
  EXPECT_EQ(loaded(win, "modal_layer_slot"), nullptr);
  g.updater().set_update_state(app::ui::UpdateState::Installing);
  EXPECT_NE(loaded(win, "modal_layer_slot"), nullptr);
  g.accounts().set_reauth_account_index(0);
  g.updater().set_update_state(app::ui::UpdateState::None);
  EXPECT_NE(loaded(win, "modal_layer_slot"), nullptr);
  g.accounts().set_reauth_account_index(-1);
  EXPECT_EQ(loaded(win, "modal_layer_slot"), nullptr);

  g.tour().set_visible(false);
  EXPECT_EQ(loaded(win, "tour_slot"), nullptr);
}

// All four account dialogs at once: the address editor, the group editor
// and the sign-in repair, each later one drawn above the earlier ones (a
// repair asked for while a group is edited comes in front of the editor),
// and the notice that this version is no longer supported above everything
// else.
TEST(MainWindowTest, TheAccountDialogsStackWithTheVersionNoticeOnTop) {
  auto w = new_main_window();
  QQuickWindow* win = w->window();
  auto& g = w->globals();
  g.accounts().set_editor_open(true);
  g.inbox_groups().set_group_editor_open(true);
  g.accounts().set_reauth_account_index(0);
  g.updater().set_mandatory(true);
  g.updater().set_update_state(app::ui::UpdateState::Installing);
  auto* layer = qobject_cast<QQuickItem*>(loaded(win, "modal_layer_slot"));
  ASSERT_NE(layer, nullptr);
  QStringList drawn;  // bottom to top
  for (QQuickItem* child : layer->childItems()) {
    if (child->isVisible() && child->property("item").value<QObject*>() != nullptr) drawn << child->objectName();
  }
  EXPECT_EQ(drawn, (QStringList{QStringLiteral("address_editor_slot"), QStringLiteral("group_editor_slot"),
                                QStringLiteral("sign_in_repair_slot"), QStringLiteral("update_dialog_slot")}));
}

TEST(MainWindowTest, TheNarrowBarStepsBackAndNamesItsButton) {
  auto w = new_main_window();
  QQuickWindow* win = w->window();
  w->set_language(1);
  w->set_narrow_layout(true);
  w->set_property("view_mode", 2);
  // The bar names the list as the list pane's header does.
  w->set_property("list_header_text_2", QStringLiteral("sent"));
  w->set_property("list_header_text_3", QStringLiteral("Sent"));
  QObject* bar = loaded(win, "narrow_bar_slot");
  ASSERT_NE(bar, nullptr);
  auto* icon = bar->findChild<QQuickItem*>(QStringLiteral("narrow_back_icon"));
  auto* title = bar->findChild<QQuickItem*>(QStringLiteral("narrow_title"));
  EXPECT_EQ(bar->property("back_label").toString(), QStringLiteral("Back to list"));
  EXPECT_EQ(icon->property("source").toString(), QStringLiteral("arrow_left"));
  EXPECT_EQ(title->property("text").toString(), QString());
  EXPECT_FALSE(w->property_value("list_visible").toBool());
  EXPECT_TRUE(w->property_value("reader_visible").toBool());

  QMetaObject::invokeMethod(bar, "back_pressed");
  EXPECT_EQ(w->property_value("view_mode").toInt(), 1);
  EXPECT_EQ(bar->property("back_label").toString(), QStringLiteral("Folders"));
  EXPECT_EQ(icon->property("source").toString(), QStringLiteral("menu"));
  EXPECT_EQ(title->property("text").toString(), QStringLiteral("Sent"));
  // Another folder shown renames the bar with the header.
  w->set_property("list_header_text_2", QStringLiteral("trash"));
  w->set_property("list_header_text_3", QStringLiteral("Corbeille"));
  EXPECT_EQ(title->property("text").toString(), QStringLiteral("Trash"));
  auto* header_title = find_item(win, "list_title");
  ASSERT_NE(header_title, nullptr);
  EXPECT_EQ(header_title->property("text").toString(), QStringLiteral("Trash"));
  EXPECT_TRUE(w->property_value("list_visible").toBool());
  EXPECT_FALSE(w->property_value("sidebar_visible").toBool());

  // From the list to the folders, and there the button leads nowhere
  // further: the folders stay shown rather than no pane at all.
  for (int press = 0; press < 2; ++press) {
    QMetaObject::invokeMethod(bar, "back_pressed");
    EXPECT_EQ(w->property_value("view_mode").toInt(), 0) << "press " << press;
    EXPECT_TRUE(w->property_value("sidebar_visible").toBool()) << "press " << press;
    EXPECT_FALSE(w->property_value("content_visible").toBool()) << "press " << press;
  }

  // A sidebar choice in the folders pane moves on to the list.
  int chosen = -1;
  w->callbacks().view_selected.install([&](int i) { chosen = i; });
  w->view_selected(4);
  EXPECT_EQ(chosen, 4);
  EXPECT_EQ(w->property_value("view_mode").toInt(), 1);

  w->set_narrow_layout(false);
  EXPECT_EQ(loaded(win, "narrow_bar_slot"), nullptr);
  auto* sidebar = find_item(win, "sidebar_pane");
  EXPECT_EQ(sidebar->width(), 272);
}

constexpr int kWideWidthForTest = 760;

TEST(MainWindowTest, AWindowNarrowerThanThePanesNeedShowsOnePaneAtATime) {
  auto w = new_main_window();
  QQuickWindow* win = w->window();
  app::shell::follow_window_width(*w);
  EXPECT_FALSE(w->property_value("narrow_layout").toBool()) << "1190 px hold the three panes";
  // A tiling window manager or a small screen gives the window less than
  // its minimum: one pane at a time, the narrow bar, no minimum any more.
  win->resize(500, 700);
  EXPECT_TRUE(w->property_value("narrow_layout").toBool());
  EXPECT_EQ(win->minimumWidth(), 0);
  EXPECT_NE(loaded(win, "narrow_bar_slot"), nullptr);
  EXPECT_TRUE(w->property_value("list_visible").toBool());
  EXPECT_FALSE(w->property_value("sidebar_visible").toBool());
  // A folder chosen in the folders pane shows its list.
  w->set_property("view_mode", 0);
  int chosen = -1;
  w->callbacks().view_selected.install([&](int i) { chosen = i; });
  w->view_selected(2);
  EXPECT_EQ(chosen, 2);
  EXPECT_EQ(w->property_value("view_mode").toInt(), 1);
  win->resize(kWideWidthForTest, 700);
  EXPECT_FALSE(w->property_value("narrow_layout").toBool());
  EXPECT_EQ(win->minimumWidth(), 760);
  EXPECT_EQ(loaded(win, "narrow_bar_slot"), nullptr);
  // Wide, a folder choice leaves the panes as they are.
  w->set_property("view_mode", 0);
  w->view_selected(3);
  EXPECT_EQ(w->property_value("view_mode").toInt(), 0);
}

// The sidebar's two choices as its rows raise them: an account goes to
// `sidebar_entry_selected` and keeps the folders pane of the one-pane layout
// in view (its folders are what comes next), a folder goes to
// `view_selected` and moves that layout on to its list.
TEST(MainWindowTest, SidebarChoicesReachTheirCallbacksAndOnlyAFolderLeavesTheFolders) {
  struct Case {
    const char* signal;
    bool narrow;
    int account_calls;
    int folder_calls;
    int view_mode_after;
  };
  const Case cases[] = {
      {"account_selected", true, 1, 0, 0},
      {"folder_selected", true, 0, 1, 1},
      {"account_selected", false, 1, 0, 0},
      {"folder_selected", false, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.signal) + (c.narrow ? " narrow" : " wide"));
    auto w = new_main_window();
    w->set_database_ready(true);
    w->set_accounts(make_rows(*w, 2));
    w->set_narrow_layout(c.narrow);
    w->set_property("view_mode", 0);
    std::vector<int> accounts;
    std::vector<int> folders;
    w->callbacks().sidebar_entry_selected.install([&](int i) { accounts.push_back(i); });
    w->callbacks().view_selected.install([&](int i) { folders.push_back(i); });
    QQuickItem* sidebar = find_item(w->window(), "sidebar");
    ASSERT_NE(sidebar, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(sidebar, c.signal, Q_ARG(int, 1)));
    EXPECT_EQ(accounts, std::vector<int>(static_cast<std::size_t>(c.account_calls), 1));
    EXPECT_EQ(folders, std::vector<int>(static_cast<std::size_t>(c.folder_calls), 1));
    EXPECT_EQ(w->property_value("view_mode").toInt(), c.view_mode_after);
  }
}

// The list's refresh button, clicked while the folder is not followed live,
// asks for the refresh of every account (`refresh_requested`): the handler
// that wakes the watchers and reads the folders and the list again.
TEST(MainWindowTest, TheRefreshButtonRaisesTheRefreshRequest) {
  auto w = new_main_window();
  w->set_database_ready(true);
  w->set_accounts(make_rows(*w, 1));
  int refreshes = 0;
  int server_refreshes = 0;
  w->callbacks().refresh_requested.install([&] { ++refreshes; });
  w->callbacks().server_refresh_requested.install([&] { ++server_refreshes; });
  QQuickItem* button = find_item(w->window(), "check_mail_button");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(wait_until([&] { return button->isVisible() && button->width() > 0; }));
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier,
                    button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(server_refreshes, 0);
}

// Keys as the window receives them: text, key, modifiers, and what follows.
struct KeyCase {
  const char* name;
  QString text;
  int key;
  Qt::KeyboardModifiers modifiers;
  const char* open_flag;  // a root flag set before the key, or null
  bool accepted;
  int escapes;
  int list_keys;
  // Opens a view held by a global instead of a root flag.
  void (*open_global)(MainWindow&) = nullptr;
};

class MainWindowKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(MainWindowKeyTest, FollowsTheKeyTable) {
  const auto& c = GetParam();
  auto w = new_main_window();
  int escapes = 0, list_keys = 0;
  w->callbacks().shortcut.install([&](QString t) {
    EXPECT_EQ(t, QStringLiteral("esc"));
    ++escapes;
  });
  w->callbacks().list_key.install([&](QString, int, int) {
    ++list_keys;
    return true;
  });
  if (c.open_flag) w->set_property(c.open_flag, true);
  if (c.open_global) c.open_global(*w);
  QVariant accepted;
  QMetaObject::invokeMethod(w->window(), "main_window_key_pressed", Q_RETURN_ARG(QVariant, accepted), Q_ARG(QVariant, c.text),
                            Q_ARG(QVariant, c.key), Q_ARG(QVariant, int(c.modifiers)));
  EXPECT_EQ(accepted.toBool(), c.accepted) << c.name;
  EXPECT_EQ(escapes, c.escapes) << c.name;
  EXPECT_EQ(list_keys, c.list_keys) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MainWindowKeyTest,
    ::testing::Values(
        KeyCase{"escape", QStringLiteral("\x1b"), Qt::Key_Escape, Qt::NoModifier, nullptr, true, 1, 0},
        KeyCase{"escape_under_confirmation", QStringLiteral("\x1b"), Qt::Key_Escape, Qt::NoModifier,
                "confirm_dialog_open", false, 0, 0},
        KeyCase{"escape_under_account_panel", QStringLiteral("\x1b"), Qt::Key_Escape, Qt::NoModifier,
                "add_account_open", false, 0, 0},
        KeyCase{"escape_under_settings", QStringLiteral("\x1b"), Qt::Key_Escape, Qt::NoModifier, "settings_open",
                false, 0, 0},
        KeyCase{"ctrl_a", QStringLiteral("\x01"), Qt::Key_A, Qt::ControlModifier, nullptr, true, 0, 1},
        KeyCase{"ctrl_b", QStringLiteral("\x02"), Qt::Key_B, Qt::ControlModifier, nullptr, false, 0, 0},
        // The shortcut help takes every plain key without acting behind it;
        // Control+A still checks every row and other Control keys pass on.
        KeyCase{"ctrl_a_under_shortcut_help", QStringLiteral("\x01"), Qt::Key_A, Qt::ControlModifier, nullptr, true, 0,
                1, [](MainWindow& w) { w.globals().mail_list().set_shortcuts_open(true); }},
        KeyCase{"ctrl_e_under_shortcut_help", QStringLiteral("\x05"), Qt::Key_E, Qt::ControlModifier, nullptr, false,
                0, 0, [](MainWindow& w) { w.globals().mail_list().set_shortcuts_open(true); }},
        KeyCase{"plain_j_under_shortcut_help", QStringLiteral("j"), Qt::Key_J, Qt::NoModifier, nullptr, true, 0, 0,
                [](MainWindow& w) { w.globals().mail_list().set_shortcuts_open(true); }},
        // A shifted character goes on as typed: an upper-case letter reaches
        // the list (here one that takes every key; the program's binds no
        // upper-case letter); "/" and "#" are shifted keys on many layouts.
        KeyCase{"shift_j", QStringLiteral("J"), Qt::Key_J, Qt::ShiftModifier, nullptr, true, 0, 1},
        KeyCase{"shift_slash", QStringLiteral("/"), Qt::Key_Slash, Qt::ShiftModifier, nullptr, true, 0, 0},
        KeyCase{"shift_hash", QStringLiteral("#"), Qt::Key_NumberSign, Qt::ShiftModifier, nullptr, true, 0, 1},
        KeyCase{"shift_delete", QStringLiteral("\x7f"), Qt::Key_Delete, Qt::ShiftModifier, nullptr, true, 0, 1},
        KeyCase{"shift_escape", QStringLiteral("\x1b"), Qt::Key_Escape, Qt::ShiftModifier, nullptr, false, 0, 0},
        KeyCase{"shift_down", QString(), Qt::Key_Down, Qt::ShiftModifier, nullptr, true, 0, 1},
        KeyCase{"shift_up", QString(), Qt::Key_Up, Qt::ShiftModifier, nullptr, true, 0, 1},
        KeyCase{"shift_left", QString(), Qt::Key_Left, Qt::ShiftModifier, nullptr, false, 0, 0},
        KeyCase{"alt_j", QStringLiteral("j"), Qt::Key_J, Qt::AltModifier, nullptr, false, 0, 0},
        KeyCase{"plain_j", QStringLiteral("j"), Qt::Key_J, Qt::NoModifier, nullptr, true, 0, 1},
        KeyCase{"plain_j_under_modal", QStringLiteral("j"), Qt::Key_J, Qt::NoModifier, "transfer_dialog_open",
                false, 0, 0},
        KeyCase{"plain_j_under_received_file", QStringLiteral("j"), Qt::Key_J, Qt::NoModifier, nullptr, false, 0, 0,
                [](MainWindow& w) { w.globals().transfer().set_received_view_open(true); }},
        KeyCase{"escape_under_received_file", QStringLiteral("\x1b"), Qt::Key_Escape, Qt::NoModifier, nullptr, false,
                0, 0, [](MainWindow& w) { w.globals().transfer().set_received_view_open(true); }},
        KeyCase{"plain_j_under_send_dialog", QStringLiteral("j"), Qt::Key_J, Qt::NoModifier, nullptr, false, 0, 0,
                [](MainWindow& w) { w.globals().transfer().set_send_panel_open(true); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainWindowTest, CtrlCommaTogglesTheSettingsWindowAndNothingPassesUnderIt) {
  auto w = new_main_window();
  QQuickWindow* win = w->window();
  std::vector<bool> changes;
  w->callbacks().settings_open_changed.install([&](bool open) { changes.push_back(open); });
  int list_keys = 0;
  w->callbacks().list_key.install([&](QString, int, int) { return ++list_keys, true; });
  // An earlier link asked for the writing page and left a search.
  auto& request = w->globals().settings_state();
  request.go_to_settings_page(4, 1);
  request.set_open_address_index(2);
  request.set_search_text(QStringLiteral("signature"));
  win->show();
  win->requestActivate();
  ASSERT_TRUE(wait_until([&] { return win->isExposed(); }));
  QTest::keyClick(win, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_TRUE(w->property_value("settings_open").toBool());
  // The key opens the settings at their start: the first page.
  EXPECT_EQ(request.get_page_index(), 0);
  EXPECT_EQ(request.get_section_index(), 0);
  EXPECT_EQ(request.get_open_address_index(), -1);
  EXPECT_EQ(request.get_search_text(), QString());
  QTest::keyClick(win, Qt::Key_J);
  EXPECT_EQ(list_keys, 0);
  QTest::keyClick(win, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_FALSE(w->property_value("settings_open").toBool());
  QTest::keyClick(win, Qt::Key_J);
  EXPECT_EQ(list_keys, 1);
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  win->hide();
}

// While the confirmation asks, it holds the keyboard: Escape cancels, and
// no key of the window acts behind it, its Control shortcuts included; once
// it is answered the keys reach the window again.
TEST(MainWindowTest, NothingActsBehindTheConfirmation) {
  auto w = new_main_window();
  QQuickWindow* win = w->window();
  auto* component = new QQmlComponent(&w->engine(), QUrl(QStringLiteral("qrc:/Kelvaran/Main/ConfirmDialog.qml")),
                                      QQmlComponent::PreferSynchronous, win);
  ASSERT_FALSE(component->isError()) << component->errorString().toStdString();
  w->set_property("confirm_dialog_view", QVariant::fromValue(component));
  int list_keys = 0, cancelled = 0;
  w->callbacks().list_key.install([&](QString, int, int) { return ++list_keys, true; });
  w->callbacks().confirm_cancelled.install([&] {
    ++cancelled;
    w->set_property("confirm_dialog_open", false);
  });
  win->show();
  win->requestActivate();
  ASSERT_TRUE(wait_until([&] { return win->isExposed(); }));
  w->set_property("confirm_dialog_open", true);
  ASSERT_NE(loaded(win, "confirm_dialog_slot"), nullptr);
  QTest::qWait(30);
  QTest::keyClick(win, Qt::Key_Comma, Qt::ControlModifier);
  QTest::keyClick(win, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(win, Qt::Key_J);
  EXPECT_FALSE(w->property_value("settings_open").toBool());
  EXPECT_EQ(list_keys, 0);
  EXPECT_EQ(cancelled, 0);
  QTest::keyClick(win, Qt::Key_Escape);
  EXPECT_EQ(cancelled, 1);
  EXPECT_FALSE(w->property_value("confirm_dialog_open").toBool());
  w->focus_main_view();
  QTest::keyClick(win, Qt::Key_J);
  EXPECT_EQ(list_keys, 1);
  win->hide();
}

// The list's filter chip, chosen by the user or set back by the logic, is
// reported once per change, after the write and with the new value; writes
// that come back to the value last reported before the report runs, and a
// write of the same value, report nothing.
TEST(MainWindowTest, FilterChipChangesAreReportedOnceAfterTheWrite) {
  auto w = new_main_window();
  std::vector<int> reports;
  w->callbacks().list_pane_index_changed.install([&](int segment) { reports.push_back(segment); });
  auto settle = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); };
  QQuickItem* pane = find_item(w->window(), "message_list_pane");
  ASSERT_NE(pane, nullptr);
  // A chip: reported from the event loop, not inside the choice.
  ASSERT_TRUE(QMetaObject::invokeMethod(pane, "filter_chosen", Q_ARG(int, 1)));
  EXPECT_TRUE(reports.empty());
  settle();
  EXPECT_EQ(reports, std::vector<int>{1});
  // The same chip again, or the same value set: nothing.
  ASSERT_TRUE(QMetaObject::invokeMethod(pane, "filter_chosen", Q_ARG(int, 1)));
  w->set_property("list_pane_index", 1);
  settle();
  EXPECT_EQ(reports, std::vector<int>{1});
  // The logic sets the chip back: reported too.
  w->set_property("list_pane_index", 0);
  settle();
  EXPECT_EQ(reports, (std::vector<int>{1, 0}));
  // Away and back before the report runs: nothing.
  w->set_property("list_pane_index", 2);
  w->set_property("list_pane_index", 0);
  settle();
  EXPECT_EQ(reports, (std::vector<int>{1, 0}));
}

TEST(MainWindowTest, ThemeChangesAreReportedOncePerChange) {
  auto w = new_main_window();
  std::vector<bool> changes;
  w->callbacks().dark_theme_changed.install([&](bool d) { changes.push_back(d); });
  w->set_dark_theme(true);
  w->set_dark_theme(true);
  w->set_dark_theme(false);
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  // The theme flag and the window's flag follow each other.
  w->globals().theme().set_dark(true);
  EXPECT_TRUE(w->get_dark_theme());
}

// The question before a risky file opens takes the keyboard: keys typed
// over it reach none of the list's shortcuts behind ("?" would open their
// help), Escape answers it with "no", and the main view then has the
// keyboard again.
TEST(MainWindowTest, TheRiskyOpenQuestionTakesTheKeyboardAndEscapeCancelsIt) {
  auto w = new_main_window();
  QQuickWindow* win = w->window();
  ASSERT_TRUE(w->show());
  auto& reader = w->globals().reader();
  std::vector<bool> answers;
  reader.on_risky_open_answer([&](bool open) {
    answers.push_back(open);
    reader.set_risky_open_name(QString());
  });
  find_item(win, "main_focus_area")->forceActiveFocus();
  reader.set_risky_open_name(QStringLiteral("page.html"));
  QQuickItem* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = find_item(win, "risky_open_dialog")) && dialog->hasActiveFocus(); }, 10000));
  QTest::keyClick(win, '?');
  QTest::keyClick(win, 'e');
  EXPECT_FALSE(w->globals().mail_list().get_shortcuts_open());
  EXPECT_TRUE(answers.empty());
  QTest::keyClick(win, Qt::Key_Escape);
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_TRUE(wait_until([&] { return find_item(win, "risky_open_dialog") == nullptr; }, 10000));
  EXPECT_TRUE(wait_until([&] { return win->activeFocusItem() == find_item(win, "main_focus_area"); }, 10000));
}

// Escape over a PDF shown in place closes the viewer alone, whether the
// viewer holds the keyboard (as it does once open) or the main view took it
// back by a click: the message under it stays open, and the keyboard goes
// back to the main view; the next Escape is the main view's.
TEST(MainWindowTest, EscapeOverAPdfClosesTheViewerAlone) {
  auto w = new_main_window();
  QQuickWindow* win = w->window();
  w->set_property("accounts", QVariant::fromValue(make_rows(*w, 1)));
  w->set_property("database_ready", true);
  ASSERT_TRUE(w->show());
  int escapes = 0, closes = 0;
  w->callbacks().shortcut.install([&](QString) { ++escapes; });
  auto& pdf = w->globals().pdf_viewer();
  pdf.on_pdf_close([&] {
    ++closes;
    pdf.set_pdf_viewer_open(false);
  });
  QQuickItem* main_view = find_item(win, "main_focus_area");
  w->set_property("message_open", true);
  for (bool viewer_holds_keys : {true, false}) {
    SCOPED_TRACE(viewer_holds_keys ? "the viewer holds the keyboard" : "the main view took it back");
    main_view->forceActiveFocus();
    pdf.set_pdf_viewer_open(true);
    QQuickItem* viewer = nullptr;
    ASSERT_TRUE(wait_until([&] { return (viewer = find_item(win, "pdf_viewer")) && viewer->hasActiveFocus(); }, 2000));
    if (!viewer_holds_keys) main_view->forceActiveFocus();
    QTest::keyClick(win, 'j');
    QTest::keyClick(win, Qt::Key_Escape);
    EXPECT_EQ(escapes, 0);
    EXPECT_EQ(closes, viewer_holds_keys ? 1 : 2);
    EXPECT_TRUE(wait_until([&] { return find_item(win, "pdf_viewer") == nullptr; }, 2000));
    EXPECT_TRUE(wait_until([&] { return win->activeFocusItem() == main_view; }, 2000));
  }
  QTest::keyClick(win, Qt::Key_Escape);
  EXPECT_EQ(escapes, 1);
  EXPECT_EQ(closes, 2);
}

// A click on a part of the window that no control takes hands the keyboard
// back to the main view, as after a dialog closes; a press on a field keeps
// it there.
TEST(MainWindowTest, AClickOnABlankPartGivesTheKeyboardBackToTheMainView) {
  auto w = new_main_window();
  QQuickWindow* win = w->window();
  ASSERT_TRUE(w->show());
  QQmlComponent c(&w->engine());
  c.setData("import QtQuick\nTextInput { x: 400; y: 600; width: 120; height: 30; text: \"x\" }",
            QUrl(QStringLiteral("qrc:/test/Field.qml")));
  auto* field = qobject_cast<QQuickItem*>(c.create());
  ASSERT_NE(field, nullptr) << c.errorString().toStdString();
  field->setParentItem(win->contentItem());
  field->forceActiveFocus();
  ASSERT_EQ(win->activeFocusItem(), field);
  QTest::mouseClick(win, Qt::LeftButton, {}, QPoint(410, 610));
  EXPECT_EQ(win->activeFocusItem(), field);
  // The sidebar's place is empty while the database opens.
  QTest::mouseClick(win, Qt::LeftButton, {}, QPoint(100, 400));
  EXPECT_EQ(win->activeFocusItem(), find_item(win, "main_focus_area"));
  delete field;
}

// The toast and the composer's own notice both stand at the bottom centre.
// Shown together they are stacked, never drawn over each other: the
// composer's notice keeps its place (its Undo of a send stays where it was),
// the toast stands 8 px above it, and goes back down once the notice is gone.
// The composer's pieces are still drawn above the toast.
TEST(ToastTest, TheToastStandsAboveTheComposersNoticeWhileBothShow) {
  auto w = new_main_window();
  QQuickWindow* win = w->window();
  w->set_toast_visible(true);
  auto* toast = qobject_cast<QQuickItem*>(loaded(win, "toast_slot"));
  ASSERT_NE(toast, nullptr);
  const qreal alone_y = toast->mapToScene(QPointF(0, 0)).y();
  EXPECT_EQ(alone_y, win->height() - 68);
  w->globals().composer().set_notice_visible(true);
  auto* notice = qobject_cast<QQuickItem*>(loaded(win, "composer_toast_slot"));
  ASSERT_NE(notice, nullptr);
  const QRectF toast_box = toast->mapRectToScene(QRectF(0, 0, toast->width(), toast->height()));
  const QRectF notice_box = notice->mapRectToScene(QRectF(0, 0, notice->width(), notice->height()));
  EXPECT_EQ(notice_box.top(), win->height() - 44 - 24);
  EXPECT_FALSE(toast_box.intersects(notice_box)) << "toast " << toast_box.top() << "–" << toast_box.bottom()
                                                 << ", notice " << notice_box.top() << "–" << notice_box.bottom();
  EXPECT_EQ(toast_box.bottom() + 8, notice_box.top());
  EXPECT_EQ(toast_box.center().x(), notice_box.center().x());
  w->globals().composer().set_notice_visible(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(toast->mapToScene(QPointF(0, 0)).y(), alone_y);
  w->globals().composer().set_notice_visible(true);
  notice = qobject_cast<QQuickItem*>(loaded(win, "composer_toast_slot"));
  ASSERT_NE(notice, nullptr);
  // Each one's branch under the window's content item, in drawing order.
  auto branch = [&](QQuickItem* item) {
    while (item->parentItem() != win->contentItem()) item = item->parentItem();
    return item;
  };
  QQuickItem* toast_branch = branch(toast);
  QQuickItem* notice_branch = branch(notice);
  ASSERT_NE(toast_branch, notice_branch);
  const QList<QQuickItem*> drawn = win->contentItem()->childItems();
  EXPECT_EQ(toast_branch->z(), notice_branch->z());
  EXPECT_LT(drawn.indexOf(toast_branch), drawn.indexOf(notice_branch));
}

// The bar is its message's one-line width plus 40, or plus 120 with an
// action (any action text, a blank one too), never over 480; a layout asking
// the toast gets its row's needs. The colours are the reverse of the
// window's and follow the theme at once; the action's area alone calls back.
TEST(ToastTest, TheBarWidensForItsActionAndStopsAt480) {
  auto w = new_main_window();
  QQmlComponent c(&w->engine());
  c.setData("import QtQuick\nimport Kelvaran.Main\nToast { property int calls: 0; onAction_clicked: calls++ }",
            QUrl(QStringLiteral("qrc:/test/ToastAlone.qml")));
  std::unique_ptr<QObject> made(c.create());
  auto* toast = qobject_cast<QQuickItem*>(made.get());
  ASSERT_NE(toast, nullptr) << c.errorString().toStdString();
  ASSERT_TRUE(w->show());
  toast->setParentItem(w->window()->contentItem());
  const auto child = [&](const char* name) {
    QQuickItem* found = nullptr;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
      if (at->objectName() == QLatin1String(name)) found = at;
      for (QQuickItem* c : at->childItems())
        if (!found) walk(c);
    };
    walk(toast);
    return found;
  };
  struct Case {
    const char* text;
    const char* action;
    double extra;
  };
  const std::string long_text(200, 'm');
  for (const Case& k : {Case{"", "", 40}, Case{"", "Undo", 120}, Case{"Message deleted.", "", 40},
                        Case{"Message deleted.", " ", 120}, Case{"Message deleted.", "Undo", 120},
                        Case{long_text.c_str(), "", 40}, Case{long_text.c_str(), "Undo", 120}}) {
    SCOPED_TRACE(std::string(k.text).substr(0, 20) + "|" + k.action);
    toast->setProperty("text", QString::fromLatin1(k.text));
    toast->setProperty("action_text", QString::fromLatin1(k.action));
    QCoreApplication::processEvents();
    ASSERT_TRUE(test::ui::wait_for_layout(w->window()));
    const double natural = toast->property("natural_text_width").toDouble();
    EXPECT_DOUBLE_EQ(toast->width(), std::min(natural + k.extra, 480.0));
    EXPECT_DOUBLE_EQ(toast->height(), 44);
    QQuickItem* message = child("toast_text");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->property("lineCount").toInt(), 1);
    EXPECT_DOUBLE_EQ(message->mapToItem(toast, QPointF(0, 0)).x(), 16);
    QQuickItem* action = child("toast_action");
    EXPECT_EQ(action != nullptr, std::string(k.action) != "");
    EXPECT_EQ(child("toast_action_touch") != nullptr, std::string(k.action) != "");
    EXPECT_DOUBLE_EQ(toast->implicitHeight(), 44);
    if (action == nullptr) {
      EXPECT_DOUBLE_EQ(toast->implicitWidth(), 16 + natural + 8);
    } else {
      EXPECT_DOUBLE_EQ(toast->implicitWidth(), 16 + natural + 12 + action->implicitWidth() + 8);
      if (toast->width() < 480) {
        EXPECT_DOUBLE_EQ(action->mapToItem(toast, QPointF(action->width(), 0)).x(), toast->width() - 8);
      }
    }
  }
  EXPECT_DOUBLE_EQ(toast->width(), 480);

  toast->setProperty("text", QStringLiteral("Message deleted."));
  struct Look {
    bool dark;
    const char* bar;
    const char* text;
    const char* action;
  };
  for (const Look& l : {Look{false, "#0a1f3d", "#f4f1ea", "#8db6ea"}, Look{true, "#e8e4da", "#0a1f3d", "#1157a8"}}) {
    w->globals().theme().set_dark(l.dark);
    QQuickItem* bar = nullptr;
    for (QQuickItem* c : toast->childItems())
      if (QString::fromLatin1(c->metaObject()->className()).startsWith("QQuickRectangle")) bar = c;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->property("color").value<QColor>().name(), QLatin1String(l.bar));
    EXPECT_DOUBLE_EQ(bar->property("radius").toDouble(), 10);
    EXPECT_EQ(child("toast_text")->property("color").value<QColor>().name(), QLatin1String(l.text));
    EXPECT_EQ(child("toast_action")->property("color").value<QColor>().name(), QLatin1String(l.action));
  }
  w->globals().theme().set_dark(false);

  QQuickItem* touch = child("toast_action_touch");
  const QPointF centre = touch->mapToScene(QPointF(touch->width() / 2, 22));
  QTest::mouseClick(w->window(), Qt::LeftButton, {}, centre.toPoint());
  const QPointF beside = child("toast_text")->mapToScene(QPointF(4, 22));
  QTest::mouseClick(w->window(), Qt::LeftButton, {}, beside.toPoint());
  EXPECT_EQ(toast->property("calls").toInt(), 1);
  QAccessible::setActive(true);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(touch);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::Button);
  EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Undo"));
  node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(toast->property("calls").toInt(), 2);
  w->window()->hide();
}

TEST(ToastTest, HidesAfterSevenSecondsAndItsUndoReachesTheHandlerOnce) {
  kelv::shim::ScopedManualClock clock;
  MainWindow& w = process_main_window();
  QQuickWindow* win = w.window();
  int undos = 0;
  w.callbacks().toast_action.install([&] {
    ++undos;
    (void)app::shell::take_pending_undo();
  });
  w.set_language(1);
  app::ui::Notice notice;
  notice.kind = 3;  // a message deleted
  app::shell::show_toast(w, notice, std::any(42));
  QObject* toast = loaded(win, "toast_slot");
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->property("text").toString(), QStringLiteral("Message deleted."));
  EXPECT_EQ(toast->property("action_text").toString(), QStringLiteral("Undo"));
  // The language changes text and action at once.
  w.set_language(2);
  EXPECT_EQ(toast->property("text").toString(), QStringLiteral("Nachricht gelöscht."));
  EXPECT_EQ(toast->property("action_text").toString(), QStringLiteral("Rückgängig"));
  w.set_language(1);
  EXPECT_DOUBLE_EQ(toast->property("y").toDouble(), win->height() - 44 - 24);
  EXPECT_DOUBLE_EQ(toast->property("x").toDouble(), (win->width() - toast->property("width").toDouble()) / 2);
  QMetaObject::invokeMethod(toast, "action_clicked");
  EXPECT_EQ(undos, 1);
  EXPECT_FALSE(app::shell::take_pending_undo().has_value());

  // A second toast 3 s later lives its own 7 s; without undo, no action.
  clock->advance(std::chrono::seconds(3));
  app::shell::show_toast(w, notice);
  EXPECT_EQ(toast->property("action_text").toString(), QString());
  clock->advance(std::chrono::seconds(4));
  QCoreApplication::processEvents();
  ASSERT_FALSE(wait_until([&] { return !w.property_value("toast_visible").toBool(); }, 300));
  clock->advance(std::chrono::seconds(3));
  EXPECT_TRUE(wait_until([&] { return !w.property_value("toast_visible").toBool(); }));
  EXPECT_EQ(loaded(win, "toast_slot"), nullptr);
  EXPECT_EQ(undos, 1);
  w.callbacks().toast_action.install({});
}

TEST(ToastTest, TheUndoRecordGoesWithItsToast) {
  kelv::shim::ScopedManualClock clock;
  MainWindow& w = process_main_window();
  app::ui::Notice notice;
  notice.text = QStringLiteral("Archived.");
  app::shell::show_toast(w, notice, std::any(std::string("move")));
  clock->advance(std::chrono::seconds(7));
  EXPECT_TRUE(wait_until([&] { return !w.property_value("toast_visible").toBool(); }));
  EXPECT_FALSE(app::shell::take_pending_undo().has_value());
}

}  // namespace
}  // namespace kelv::test::shell
