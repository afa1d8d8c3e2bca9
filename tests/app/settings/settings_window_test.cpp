// The settings window in the main window's place, its navigation, search,
// Escape steps, page containers and notice bar, against the real handlers
// of the settings shell.

#include "settings_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QAccessible>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include "app/desktop/tour.h"
#include "app/shell/window_life.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "shell/shell_fixture.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/qml_engine_fixture.h"

namespace kelv::test::settings {
namespace {

using app::ui::SettingsToast;

QString text_of(QQuickItem* item, const char* property = "text") {
  return item ? item->property(property).toString() : QStringLiteral("(none)");
}

std::vector<std::string> result_titles(app::ui::SettingsState& state) {
  std::vector<std::string> out;
  auto* rows = dynamic_cast<app::ui::RowModel<app::ui::SettingsSearchEntry>*>(state.get_search_results());
  if (!rows) return out;
  for (const auto& r : rows->rows()) out.push_back(r.name.toStdString());
  return out;
}

// The narrow layout for a while. The window's minimum size follows it; the
// offscreen platform says that it cannot pass size hints on, and only that.
class NarrowLayout {
 public:
  explicit NarrowLayout(app::ui::SettingsState& state) : state_(state) { state_.set_narrow_layout(true); }
  ~NarrowLayout() {
    state_.set_narrow_layout(false);
    for (const QString& w : ui::take_qml_warnings()) EXPECT_TRUE(w.contains("propagateSizeHints")) << w.toStdString();
  }

 private:
  ui::ToleratedWarnings tolerated_;
  app::ui::SettingsState& state_;
};

class SettingsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { f_ = std::make_unique<SettingsFixture>(); }
  void TearDown() override { f_.reset(); }
  std::unique_ptr<SettingsFixture> f_;
};

TEST_F(SettingsWindowTest, TakesTheMainWindowsPlaceAndGivesItBack) {
  QWindow& main = *f_->main().window();
  main.setGeometry(200, 150, 1000, 720);
  main.setWindowStates(Qt::WindowMaximized);
  f_->settle();
  // The window coming is on screen before the one going leaves, in the same
  // turn of the event loop: the window manager gives the keyboard to a new
  // window of the program holding it, and no frame shows both.
  std::vector<std::string> swaps;
  QObject watching;  // the connections end with the test, not the windows
  QObject::connect(&f_->window(), &QWindow::visibleChanged, &watching,
                   [&](bool on) { swaps.push_back(on ? "settings shown" : "settings hidden"); });
  QObject::connect(&main, &QWindow::visibleChanged, &watching,
                   [&](bool on) { swaps.push_back(on ? "main shown" : "main hidden"); });
  const std::vector<std::string> opening{"settings shown", "main hidden"};
  const std::vector<std::string> closing{"main shown", "settings hidden"};

  f_->open();
  EXPECT_EQ(swaps, opening);
  swaps.clear();
  EXPECT_TRUE(f_->window().isVisible());
  EXPECT_FALSE(main.isVisible());
  EXPECT_EQ(QGuiApplication::focusWindow(), &f_->window());
  EXPECT_TRUE(f_->state().get_window_shown());
  EXPECT_TRUE(f_->bridge().shown());
  EXPECT_TRUE(f_->window().windowStates() & Qt::WindowMaximized);
  EXPECT_NE(f_->item("settings_shell"), nullptr);

  // Closed from inside (the close button): the main window comes back where
  // the settings window was, with its state.
  f_->window().setWindowStates(Qt::WindowNoState);
  f_->window().setGeometry(260, 170, 980, 690);
  f_->settle();
  press(f_->item("settings_close_button"));
  f_->settle();
  EXPECT_EQ(swaps, closing);
  swaps.clear();
  EXPECT_FALSE(f_->window().isVisible());
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(QGuiApplication::focusWindow(), &main);
  EXPECT_FALSE(main.windowStates() & Qt::WindowMaximized);
  EXPECT_EQ(main.geometry(), QRect(260, 170, 980, 690));
  EXPECT_FALSE(f_->state().get_window_shown());
  EXPECT_EQ(f_->item("settings_shell"), nullptr);
  EXPECT_EQ(f_->focus_returns, 1);
  EXPECT_FALSE(f_->main().property_value("settings_open").toBool());

  // Opened again, then closed by the window manager's close button.
  f_->open();
  EXPECT_EQ(swaps, opening);
  swaps.clear();
  EXPECT_TRUE(f_->window().isVisible());
  EXPECT_EQ(f_->window().geometry(), QRect(260, 170, 980, 690));
  f_->window().close();
  f_->settle();
  EXPECT_EQ(swaps, closing);
  EXPECT_FALSE(f_->window().isVisible());
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(QGuiApplication::focusWindow(), &main);
  EXPECT_FALSE(f_->state().get_window_shown());
}

// While a window is maximised the window system reports its maximised
// geometry: the window taking its place gets the size it had before, so
// that un-maximising it gives the user's own size, not the screen's.
TEST_F(SettingsWindowTest, AMaximisedWindowsPlaceIsItsNormalOne) {
  QWindow& main = *f_->main().window();
  main.setWindowStates(Qt::WindowNoState);
  main.setGeometry(200, 150, 1000, 720);
  f_->settle();
  main.setWindowStates(Qt::WindowMaximized);
  main.setGeometry(0, 0, 1600, 1000);  // as a window manager maximises it
  f_->settle();
  f_->open();
  EXPECT_TRUE(f_->window().windowStates() & Qt::WindowMaximized);
  f_->window().setWindowStates(Qt::WindowNoState);
  f_->settle();
  EXPECT_EQ(f_->window().geometry(), QRect(200, 150, 1000, 720));

  // And back: the settings window maximised after the user sized it.
  f_->window().setGeometry(260, 170, 980, 690);
  f_->settle();
  f_->window().setWindowStates(Qt::WindowMaximized);
  f_->window().setGeometry(0, 0, 1600, 1000);
  f_->settle();
  f_->window().close();
  f_->settle();
  ASSERT_TRUE(main.isVisible());
  EXPECT_TRUE(main.windowStates() & Qt::WindowMaximized);
  main.setWindowStates(Qt::WindowNoState);
  f_->settle();
  EXPECT_EQ(main.geometry(), QRect(260, 170, 980, 690));
}

TEST_F(SettingsWindowTest, AFailedShowKeepsTheMainWindowOnScreen) {
  delete f_->settings().window();
  int main_hidden = 0;
  QObject watching;
  QObject::connect(f_->main().window(), &QWindow::visibleChanged, &watching, [&](bool on) { main_hidden += !on; });
  f_->open();
  EXPECT_EQ(main_hidden, 0);
  EXPECT_TRUE(f_->main().window()->isVisible());
  EXPECT_FALSE(f_->bridge().shown());
  EXPECT_FALSE(f_->state().get_window_shown());
  EXPECT_FALSE(f_->main().property_value("settings_open").toBool());
}

// The main window's dark flag is set before the settings window is
// connected (KELV_THEME=sombre, for one): both windows start in it.
TEST_F(SettingsWindowTest, ConnectingStartsBothWindowsInTheMainWindowsTheme) {
  for (bool dark : {true, false}) {
    auto main = shell::new_main_window();
    auto made = app::settings::SettingsWindow::create();
    ASSERT_TRUE(made.has_value());
    main->set_dark_theme(dark);
    auto bridge = app::settings::SettingsBridge::connect_settings_window(main, *made);
    f_->settle();
    EXPECT_EQ(main->get_dark_theme(), dark) << dark;
    EXPECT_EQ(main->globals().theme().get_dark(), dark) << dark;
    EXPECT_EQ((*made)->globals().theme().get_dark(), dark) << dark;
  }
}

// A second start, the notification-area menu or a clicked notification
// brings the main window to the front: the settings window gives its place
// back first, so the two are never on screen together.
TEST_F(SettingsWindowTest, RaisingTheMainWindowTakesItsPlaceBack) {
  f_->open();
  ASSERT_TRUE(f_->window().isVisible());
  ASSERT_FALSE(f_->main().window()->isVisible());
  app::shell::raise_main_window(f_->main());
  f_->settle();
  EXPECT_TRUE(f_->main().window()->isVisible());
  EXPECT_FALSE(f_->window().isVisible());
  EXPECT_FALSE(f_->bridge().shown());
  EXPECT_FALSE(f_->state().get_window_shown());
  EXPECT_FALSE(f_->main().property_value("settings_open").toBool());
  // Asked for again, it opens as usual.
  f_->open();
  EXPECT_TRUE(f_->window().isVisible());
  EXPECT_FALSE(f_->main().window()->isVisible());
}

TEST_F(SettingsWindowTest, OpensAtThePlaceTheMainWindowPrepared) {
  auto& prepared = f_->main().globals().settings_state();
  prepared.invoke_open_settings_page(7, 0);
  f_->open();
  EXPECT_EQ(f_->state().get_page_index(), 7);
  EXPECT_EQ(text_of(f_->item("settings_page_title")), QStringLiteral("Appearance and language"));
  // The page, the search text and the notice survive closing.
  f_->state().set_search_text(QStringLiteral("lang"));
  f_->state().invoke_search_changed(QStringLiteral("lang"));
  key(f_->window(), Qt::Key_Comma, Qt::ControlModifier, QStringLiteral(","));
  f_->settle();
  EXPECT_FALSE(f_->window().isVisible());
  f_->main().set_property("settings_open", true);
  f_->settle();
  EXPECT_EQ(f_->state().get_page_index(), 7);
}

// Ctrl+, in the main window opens the settings on their first page, with
// its title and its entry chosen, whatever page a link asked for before.
TEST_F(SettingsWindowTest, CtrlCommaInTheMainWindowOpensTheFirstPage) {
  f_->main().set_language(1);
  f_->main().globals().settings_state().invoke_open_settings_page(7, 1);
  QQuickWindow& main = *f_->main().window();
  main.show();
  f_->settle();
  key(main, Qt::Key_Comma, Qt::ControlModifier, QStringLiteral(","));
  ASSERT_TRUE(f_->wait_for([&] { return f_->window().isVisible(); }));
  f_->settle();
  EXPECT_EQ(f_->state().get_page_index(), 0);
  EXPECT_EQ(f_->state().get_section_index(), 0);
  EXPECT_EQ(text_of(f_->item("settings_page_title")), QStringLiteral("Email addresses"));
  EXPECT_NE(f_->slot("page_slot_0"), nullptr);
  EXPECT_TRUE(f_->item("nav_entry_0")->property("active").toBool());
}

// A view of the main window asks by choosing the page and raising the
// request flag (the reader's certificate import, for one): the window opens
// there, the flag is lowered, and the next request is seen again.
TEST_F(SettingsWindowTest, ARaisedRequestOpensTheWindowEachTime) {
  auto& requests = f_->main().globals().settings_state();
  for (int round = 0; round < 2; ++round) {
    requests.invoke_open_settings_page(0, 0);
    requests.set_settings_open(true);
    // Shown and hidden as the window system gets to it: waited for, not
    // read after a fixed pause.
    EXPECT_TRUE(f_->wait_for([&] { return f_->window().isVisible(); })) << round;
    EXPECT_EQ(f_->state().get_page_index(), 0) << round;
    EXPECT_FALSE(requests.get_settings_open()) << round;
    key(f_->window(), Qt::Key_Comma, Qt::ControlModifier, QStringLiteral(","));
    EXPECT_TRUE(f_->wait_for([&] { return !f_->window().isVisible(); })) << round;
  }
}

// The main window's and the settings window's requests to show or hide the
// settings, and the theme they pass on, act only on the windows' thread.
TEST_F(SettingsWindowTest, RequestsFromAWorkerThreadShowNothing) {
  const bool dark = f_->settings().globals().theme().get_dark();
  std::thread([&] {
    f_->main().callbacks().settings_open_changed.run(true);
    f_->settings().callbacks().shown_changed.run(true);
    f_->main().callbacks().dark_theme_changed.run(!dark);
  }).join();
  f_->settle(100);
  EXPECT_FALSE(f_->window().isVisible());
  EXPECT_EQ(f_->settings().globals().theme().get_dark(), dark);
  f_->main().callbacks().settings_open_changed.run(true);
  EXPECT_TRUE(f_->wait_for([&] { return f_->window().isVisible(); }));
  f_->main().callbacks().dark_theme_changed.run(!dark);
  EXPECT_EQ(f_->settings().globals().theme().get_dark(), !dark);
  std::thread([&] { f_->settings().callbacks().shown_changed.run(false); }).join();
  f_->settle(100);
  EXPECT_TRUE(f_->window().isVisible());
  f_->settings().callbacks().shown_changed.run(false);
  EXPECT_TRUE(f_->wait_for([&] { return !f_->window().isVisible(); }));
}

TEST_F(SettingsWindowTest, NavigationOfTheElevenPagesInEachLanguage) {
  f_->open();
  struct Case {
    int language;
    int page;
    const char* title;
  };
  const Case cases[] = {
      {1, 0, "Email addresses"}, {0, 0, "Adresses mail"},    {2, 0, "E-Mail-Adressen"},
      {1, 1, "Kelvaran+"},       {2, 2, "Geräte"},           {0, 3, "Boîte de réception"},
      {1, 4, "Writing"},         {2, 5, "Benachrichtigungen"}, {0, 6, "Contacts"},
      {2, 7, "Darstellung und Sprache"}, {0, 8, "Confidentialité"}, {1, 9, "Storage and updates"},
      {2, 10, "Hilfe und Info"},
  };
  for (const auto& c : cases) {
    f_->main().set_language(c.language);
    f_->state().set_section_index(1);
    press(f_->item(("nav_entry_" + std::to_string(c.page)).c_str()));
    f_->settle();
    EXPECT_EQ(f_->state().get_page_index(), c.page);
    EXPECT_EQ(f_->state().get_section_index(), 0);
    EXPECT_EQ(text_of(f_->item("settings_page_title")), QString::fromUtf8(c.title)) << c.page;
    EXPECT_EQ(text_of(f_->item(("nav_entry_" + std::to_string(c.page)).c_str()), "label"), QString::fromUtf8(c.title));
    for (int k = 0; k <= 10; ++k) {
      EXPECT_EQ(f_->slot(("page_slot_" + std::to_string(k)).c_str()) != nullptr, k == c.page) << k;
      EXPECT_EQ(f_->item(("nav_entry_" + std::to_string(k)).c_str())->property("active").toBool(), k == c.page);
    }
  }
  // An index without a page: no title, no container, no entry selected.
  for (int page : {-1, 11}) {
    f_->state().set_page_index(page);
    f_->settle();
    EXPECT_EQ(text_of(f_->item("settings_page_title")), QString());
    for (int k = 0; k <= 10; ++k) {
      EXPECT_EQ(f_->slot(("page_slot_" + std::to_string(k)).c_str()), nullptr);
      EXPECT_FALSE(f_->item(("nav_entry_" + std::to_string(k)).c_str())->property("active").toBool());
    }
  }
}

TEST_F(SettingsWindowTest, BadgesFollowAddressesThemeAndVersion) {
  f_->open();
  EXPECT_EQ(f_->state().get_app_version(), QStringLiteral("0.3.3"));
  auto badge = [&](int page) { return text_of(f_->item(("nav_entry_" + std::to_string(page)).c_str()), "badge"); };
  EXPECT_EQ(badge(0), QString());
  EXPECT_EQ(badge(9), QStringLiteral("v0.3.3"));
  EXPECT_EQ(badge(1), QStringLiteral("Discover"));
  struct Theme {
    int choice;
    int language;
    const char* text;
  };
  for (const Theme& t : {Theme{0, 1, "System"}, Theme{1, 1, "Light"}, Theme{2, 1, "Dark"}, Theme{5, 1, "System"},
                         Theme{1, 0, "Clair"}, Theme{2, 2, "Dunkel"}}) {
    f_->main().set_language(t.language);
    f_->state().set_theme_choice(t.choice);
    f_->settle();
    EXPECT_EQ(badge(7), QString::fromUtf8(t.text)) << t.choice << " " << t.language;
  }
  // The main window's address rows, shared with the settings window.
  std::vector<app::ui::AccountRow> rows(12);
  for (int i = 0; i < 12; ++i) rows[i].email = QStringLiteral("a%1@example.org").arg(i);
  auto* model = new app::ui::RowModel<app::ui::AccountRow>(std::vector<app::ui::AccountRow>(rows.begin(), rows.begin() + 1));
  f_->main().globals().accounts().set_accounts(model);
  f_->settle();
  EXPECT_EQ(badge(0), QStringLiteral("1"));
  model->set_rows(rows);
  f_->settle();
  EXPECT_EQ(badge(0), QStringLiteral("12"));
}

// Every entry of the navigation keeps its whole label beside its badge, in
// each language, theme badge and version: the sidebar is 300 wide, or as
// wide as its widest entry needs ("Appearance and language" beside
// "System", "Storage and updates" beside a long version), and keeps that
// width while a search shows its results in the list's place.
TEST_F(SettingsWindowTest, NavigationLabelsAreNeverCut) {
  f_->open();
  f_->window().resize(1190, 700);
  for (const char* version : {"0.3.3", "12.34.56-rc.7"}) {
    for (int language : {0, 1, 2}) {
      for (int theme : {0, 1, 2}) {
        SCOPED_TRACE(std::string(version) + " " + std::to_string(language) + " " + std::to_string(theme));
        f_->state().set_app_version(QString::fromLatin1(version));
        f_->main().set_language(language);
        f_->state().set_theme_choice(theme);
        f_->settle();
        QQuickItem* sidebar = f_->item("settings_sidebar");
        EXPECT_GE(sidebar->width(), 300);
        for (int page = 0; page <= 10; ++page) {
          QQuickItem* entry = f_->item(("nav_entry_" + std::to_string(page)).c_str());
          ASSERT_NE(entry, nullptr) << page;
          QQuickItem* label = entry->findChild<QQuickItem*>(QStringLiteral("nav_item_label"));
          ASSERT_NE(label, nullptr) << page;
          EXPECT_GE(label->width() + 0.5, label->implicitWidth()) << page << " " << label->property("text").toString().toStdString();
          EXPECT_LE(entry->mapToItem(sidebar, QPointF(entry->width(), 0)).x(), sidebar->width() - 12) << page;
        }
        if (language == 0 && std::string(version) == "0.3.3") {
          EXPECT_EQ(sidebar->width(), 300) << "the French labels fit in 300";
        }
      }
    }
  }
  const double wide = f_->item("settings_sidebar")->width();
  f_->state().set_search_text(QStringLiteral("thème"));
  f_->settle();
  EXPECT_EQ(f_->item("settings_sidebar")->width(), wide);
  f_->state().set_search_text(QString());
  f_->state().set_app_version(QStringLiteral("0.3.3"));
  f_->main().set_language(1);
  f_->state().set_theme_choice(0);
  f_->settle();
}

TEST_F(SettingsWindowTest, SearchRankingTable) {
  f_->open();
  struct Case {
    int language;
    bool developer;
    const char* query;
    bool too_short;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      // Names holding every word come first, then the hints, each in index order.
      {1, false, "signature", false, {"Signatures", "Email addresses", "Quick replies"}},
      {1, false, "conversations", false, {"Conversations", "Muted conversations", "Inbox"}},
      // The restricted entry only with developer mode.
      {1, true, "conversations", false, {"Conversations", "Muted conversations", "Measure conversations", "Inbox"}},
      // Words in any order: the setting of its own name first, then the
      // privacy page whose hint names remote images.
      {1, false, "remote images", false, {"Remote images", "Privacy"}},
      {1, false, "IMAGES remote", false, {"Remote images", "Privacy"}},
      // The pages and settings found by the words of their hints.
      {1, false, "lists", false, {"Kelvaran+"}},
      {1, false, "links", false, {"Remove trackers from links", "Privacy", "Kelvaran server"}},
      // Accents and case fold away.
      {0, false, "THEME", false, {"Mails HTML en thème sombre", "Thème"}},
      {2, false, "schlussel", false, {"S/MIME-Zertifikat", "Geräte"}},
      {2, false, "SCHLÜSSEL", false, {"S/MIME-Zertifikat", "Geräte"}},
      {1, false, "x", true, {}},
      {1, false, " x ", true, {}},
      {1, false, "   ", false, {}},
      {1, false, "zzqq", false, {}},
  };
  for (const auto& c : cases) {
    f_->main().set_language(c.language);
    f_->state().set_developer_mode(c.developer);
    f_->state().set_search_text(QString());
    auto* field = f_->item("search_input");
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    type_text(f_->window(), QString::fromUtf8(c.query));
    f_->settle();
    EXPECT_EQ(f_->state().get_search_text(), QString::fromUtf8(c.query));
    EXPECT_EQ(f_->state().get_search_too_short(), c.too_short) << c.query;
    EXPECT_EQ(result_titles(f_->state()), c.titles) << c.query;
    EXPECT_EQ(f_->slot("settings_navigation_slot"), nullptr);
    ASSERT_NE(f_->slot("settings_search_results_slot"), nullptr);
    EXPECT_EQ(f_->item("search_hint") && f_->slot("search_hint") != nullptr, c.titles.empty()) << c.query;
  }
  f_->state().set_developer_mode(false);
}

TEST_F(SettingsWindowTest, SearchTextsAndChoosingAResult) {
  f_->open();
  struct Case {
    int language;
    const char* query;
    const char* hint;
    const char* count;
  };
  const Case cases[] = {
      {1, "x", "Type at least two letters.", ""},
      {0, "x", "Tapez au moins deux lettres.", ""},
      {2, "x", "Geben Sie mindestens zwei Buchstaben ein.", ""},
      {1, "xyz", "No setting matches \u201cxyz\u201d. Try another word, such as \u201ctheme\u201d, \u201cpassword\u201d or "
                 "\u201cnotifications\u201d.", ""},
      {0, "Xyz ", "Aucun réglage ne correspond à « Xyz  ». Essayez un autre mot, par exemple « thème », « mot de passe » "
                  "ou « notifications ».", ""},
      {2, "xyz", "Keine Einstellung passt zu \u201exyz\u201c. Versuchen Sie ein anderes Wort, etwa \u201eDesign\u201c, "
                 "\u201ePasswort\u201c oder \u201eBenachrichtigungen\u201c.", ""},
      {1, "channel", nullptr, "1 setting found"},
      {2, "kanal", nullptr, "1 Einstellung gefunden"},
      {0, "canal", nullptr, "1 réglage trouvé"},
      {1, "signature", nullptr, "3 settings found"},
      {0, "signature", nullptr, "3 réglages trouvés"},
  };
  for (const auto& c : cases) {
    f_->main().set_language(c.language);
    f_->state().set_search_text(QString::fromUtf8(c.query));
    f_->state().invoke_search_changed(QString::fromUtf8(c.query));
    f_->settle();
    QQuickItem* list = f_->slot("settings_search_results_slot");
    ASSERT_NE(list, nullptr);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Description), QString::fromUtf8(c.count)) << c.query;
    if (c.hint) EXPECT_EQ(text_of(f_->item("search_hint_text")), QString::fromUtf8(c.hint)) << c.query;
    else EXPECT_EQ(f_->slot("search_hint"), nullptr);
  }
  // A result opens its page at its section, ends the search and gives the
  // keys back to the window: the next Escape acts on the window.
  f_->main().set_language(1);
  f_->state().set_search_text(QString());
  f_->item("search_input")->forceActiveFocus();
  type_text(f_->window(), QStringLiteral("blocked"));
  f_->settle();
  ASSERT_EQ(result_titles(f_->state()), std::vector<std::string>{"Blocked senders"});
  QQuickItem* row = f_->item("search_result_0");
  EXPECT_EQ(text_of(f_->item("result_page")), QStringLiteral("Privacy"));
  f_->state().set_open_address_index(2);
  press(row);
  f_->settle();
  EXPECT_EQ(f_->state().get_page_index(), 8);
  EXPECT_EQ(f_->state().get_section_index(), 2);
  EXPECT_EQ(f_->state().get_open_address_index(), -1);
  EXPECT_EQ(f_->state().get_search_text(), QString());
  EXPECT_EQ(text_of(f_->item("search_input")), QString());
  EXPECT_NE(f_->slot("settings_navigation_slot"), nullptr);
  EXPECT_TRUE(f_->item("settings_key_scope")->hasActiveFocus());
  EXPECT_FALSE(f_->item("search_input")->hasActiveFocus());
  key(f_->window(), Qt::Key_Escape);
  f_->settle();
  EXPECT_EQ(f_->state().get_section_index(), 0);
  EXPECT_TRUE(f_->window().isVisible());
}

TEST_F(SettingsWindowTest, ClearButtonEmptiesTheSearchAndTakesTheKeys) {
  f_->open();
  std::vector<QString> sent;
  f_->item("search_input")->forceActiveFocus();
  type_text(f_->window(), QStringLiteral("ab"));
  f_->settle();
  EXPECT_NE(f_->slot("search_clear"), nullptr);
  EXPECT_EQ(f_->slot("search_placeholder"), nullptr);
  EXPECT_EQ(f_->item("search_surface")->property("border").value<QObject*>()->property("width").toInt(), 2);
  press(f_->slot("search_clear"));
  f_->settle();
  EXPECT_EQ(f_->state().get_search_text(), QString());
  EXPECT_TRUE(result_titles(f_->state()).empty());
  EXPECT_FALSE(f_->state().get_search_too_short());
  EXPECT_EQ(f_->slot("search_clear"), nullptr);
  EXPECT_NE(f_->slot("search_placeholder"), nullptr);
  EXPECT_NE(f_->slot("settings_navigation_slot"), nullptr);
  EXPECT_TRUE(f_->item("settings_key_scope")->hasActiveFocus());
  EXPECT_FALSE(f_->item("search_input")->hasActiveFocus());
  EXPECT_EQ(f_->item("search_surface")->property("border").value<QObject*>()->property("width").toInt(), 1);
  // The field still follows the window after a clear: a search typed again
  // and emptied from the window's side empties the field.
  f_->item("search_input")->forceActiveFocus();
  type_text(f_->window(), QStringLiteral("x"));
  f_->settle();
  ASSERT_EQ(f_->state().get_search_text(), QStringLiteral("x"));
  f_->state().set_search_text(QString());
  f_->settle();
  EXPECT_EQ(text_of(f_->item("search_input")), QString());
}

TEST_F(SettingsWindowTest, EscapeStepsOneLevelAtATime) {
  f_->open();
  int rule_closes = 0;
  f_->state().on_close_rule_editor([&] {
    ++rule_closes;
    f_->state().set_rule_editor_open(false);
  });
  std::vector<QString> searches;
  auto& s = f_->state();
  s.set_page_index(0);
  s.set_search_text(QStringLiteral("theme"));
  s.set_rule_editor_open(true);
  s.set_section_index(2);
  s.set_open_address_index(3);
  NarrowLayout narrow(s);
  s.set_narrow_page_shown(true);
  struct Step {
    const char* what;
    std::function<bool()> done;
  };
  const Step steps[] = {
      {"search cleared", [&] { return s.get_search_text().isEmpty() && s.get_rule_editor_open(); }},
      {"rule editor closed", [&] { return rule_closes == 1 && s.get_section_index() == 2; }},
      {"section left", [&] { return s.get_section_index() == 0 && s.get_open_address_index() == 3; }},
      {"address closed", [&] { return s.get_open_address_index() == -1 && s.get_narrow_page_shown(); }},
      {"narrow page left", [&] { return !s.get_narrow_page_shown() && s.get_window_shown(); }},
      {"window closed", [&] { return !s.get_window_shown() && !f_->window().isVisible(); }},
  };
  for (const auto& step : steps) {
    key(f_->window(), Qt::Key_Escape);
    f_->settle();
    EXPECT_TRUE(step.done()) << step.what;
  }
  EXPECT_EQ(s.get_page_index(), 0);
  EXPECT_TRUE(f_->main().window()->isVisible());
}

// A rule editor whose handler keeps it open holds every Escape; in the wide
// layout a page left "shown" for the narrow one does not take a step.
TEST_F(SettingsWindowTest, EscapeStopsAtAnEditorThatStaysOpenAndIgnoresTheNarrowPageWhenWide) {
  f_->open();
  auto& s = f_->state();
  int rule_closes = 0;
  s.on_close_rule_editor([&] { ++rule_closes; });
  s.set_rule_editor_open(true);
  for (int i = 1; i <= 3; ++i) {
    key(f_->window(), Qt::Key_Escape);
    f_->settle();
    EXPECT_EQ(rule_closes, i);
    EXPECT_TRUE(s.get_window_shown()) << i;
  }
  s.set_rule_editor_open(false);
  ASSERT_FALSE(s.get_narrow_layout());
  s.set_narrow_page_shown(true);
  key(f_->window(), Qt::Key_Escape);
  f_->settle();
  EXPECT_FALSE(s.get_window_shown());
  EXPECT_EQ(rule_closes, 3);
}

// The close button closes the window at once, however it is used, as
// Control+comma does: a search typed, an open editor, section or address
// neither hold it back nor are cleared by it, and the next opening shows
// them as they were.
TEST_F(SettingsWindowTest, TheCloseButtonClosesAtOnceWhateverIsOpen) {
  auto& s = f_->state();
  std::vector<QString> searches;
  int rule_closes = 0;
  s.on_search_changed([&](const QString& text) { searches.push_back(text); });
  s.on_close_rule_editor([&] { ++rule_closes; });
  struct Way {
    const char* what;
    std::function<void()> run;
  };
  const Way ways[] = {
      {"pointer",
       [&] {
         QQuickItem* close = f_->item("settings_close_button");
         ASSERT_NE(close, nullptr);
         QTest::mouseClick(&f_->window(), Qt::LeftButton, Qt::NoModifier,
                           close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint());
       }},
      {"assistive technology", [&] { press(f_->item("settings_close_button")); }},
      {"Control+comma", [&] { key(f_->window(), Qt::Key_Comma, Qt::ControlModifier, QStringLiteral(",")); }},
  };
  int closes = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    f_->open();
    s.set_page_index(0);
    s.set_search_text(QStringLiteral("theme"));
    s.set_rule_editor_open(true);
    s.set_section_index(2);
    s.set_open_address_index(3);
    f_->settle();
    ASSERT_TRUE(f_->window().isVisible());
    way.run();
    f_->settle();
    ++closes;
    EXPECT_FALSE(s.get_window_shown());
    EXPECT_FALSE(f_->window().isVisible());
    EXPECT_EQ(f_->item("settings_shell"), nullptr);
    EXPECT_TRUE(f_->main().window()->isVisible());
    EXPECT_EQ(f_->focus_returns, closes);
    EXPECT_EQ(s.get_search_text(), QStringLiteral("theme"));
    EXPECT_TRUE(s.get_rule_editor_open());
    EXPECT_EQ(s.get_section_index(), 2);
    EXPECT_EQ(s.get_open_address_index(), 3);
    // Opened again: the search field shows the text left in it. The
    // pointer leaves the button, so that a later hover there is a move.
    f_->open();
    QTest::mouseMove(&f_->window(), QPoint(1100, 300));
    EXPECT_EQ(text_of(f_->item("settings_search_field")), QStringLiteral("theme"));
    key(f_->window(), Qt::Key_Comma, Qt::ControlModifier, QStringLiteral(","));
    f_->settle();
    ++closes;
  }
  EXPECT_EQ(searches, std::vector<QString>{});
  EXPECT_EQ(rule_closes, 0);
}

TEST_F(SettingsWindowTest, KeysTheFrameLeavesAlone) {
  f_->open();
  // A comma without Control, typed in the field, is text.
  f_->item("search_input")->forceActiveFocus();
  type_text(f_->window(), QStringLiteral("a,"));
  f_->settle();
  EXPECT_EQ(f_->state().get_search_text(), QStringLiteral("a,"));
  EXPECT_TRUE(f_->window().isVisible());
  // Escape in the field clears the search first, then acts on the window.
  key(f_->window(), Qt::Key_Escape);
  f_->settle();
  EXPECT_EQ(f_->state().get_search_text(), QString());
  EXPECT_TRUE(f_->window().isVisible());
  // Control+comma closes from an open address with a search typed.
  f_->state().set_open_address_index(1);
  f_->state().set_search_text(QStringLiteral("ab"));
  bool flag_first = false;
  f_->state().on_settings_closed([&] { flag_first = !f_->state().get_window_shown(); });
  key(f_->window(), Qt::Key_Comma, Qt::ControlModifier, QStringLiteral(","));
  f_->settle();
  EXPECT_TRUE(flag_first);
  EXPECT_FALSE(f_->window().isVisible());
  EXPECT_EQ(f_->state().get_search_text(), QStringLiteral("ab"));
}

TEST_F(SettingsWindowTest, PageContainersAreBuiltAnewOnEachVisit) {
  f_->install_view("writing_page", QStringLiteral(
      "Item { implicitHeight: 40; TextInput { objectName: \"typed\"; width: 200; height: 30 } }"));
  f_->install_view("inbox_behaviour_view", QStringLiteral("Item { objectName: \"behaviour\"; implicitHeight: 30 }"));
  f_->open();
  f_->state().invoke_go_to_settings_page(4, 0);
  f_->settle();
  QQuickItem* typed = f_->item("typed");
  ASSERT_NE(typed, nullptr);
  typed->forceActiveFocus();
  type_text(f_->window(), QStringLiteral("draft"));
  EXPECT_EQ(text_of(typed), QStringLiteral("draft"));
  f_->state().invoke_go_to_settings_page(3, 0);
  f_->settle();
  EXPECT_EQ(f_->item("typed"), nullptr);
  EXPECT_EQ(f_->item("behaviour"), nullptr);
  f_->state().set_section_index(1);
  f_->settle();
  EXPECT_NE(f_->item("behaviour"), nullptr);
  f_->state().set_section_index(3);
  f_->settle();
  EXPECT_EQ(f_->item("behaviour"), nullptr);
  EXPECT_NE(f_->slot("page_slot_3"), nullptr);
  f_->state().invoke_go_to_settings_page(4, 0);
  f_->settle();
  ASSERT_NE(f_->item("typed"), nullptr);
  EXPECT_EQ(text_of(f_->item("typed")), QString());
  // Closing drops the page too.
  f_->state().invoke_escape_step();
  f_->settle();
  EXPECT_EQ(f_->item("typed"), nullptr);
}

// A page whose view is installed but cannot be built stops the program
// with the toolkit's error instead of showing an empty page.
using SettingsWindowDeathTest = ::testing::Test;

TEST_F(SettingsWindowDeathTest, APageViewThatCannotBeBuiltStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        SettingsFixture f;
        f.install_view("writing_page", QStringLiteral("Item { required property int never_given }"));
        f.open();
        f.state().invoke_go_to_settings_page(4, 0);
        f.settle();
      },
      "page 4 des réglages impossible à construire.*never_given");
}

// So does a part of the frame that cannot be built, here the navigation.
TEST_F(SettingsWindowDeathTest, APartOfTheFrameThatCannotBeBuiltStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        SettingsFixture f;
        f.open();
        QQuickItem* slot = f.item("settings_navigation_slot");
        if (!slot) std::abort();
        auto* broken = new QQmlComponent(&f.settings().engine(), slot);
        broken->setData("import QtQuick\nItem { required property int never_given }", QUrl());
        slot->setProperty("sourceComponent", QVariant::fromValue(broken));
        f.settle();
      },
      "navigation.*du cadre des réglages impossible à construire.*never_given");
}

TEST_F(SettingsWindowTest, PagesAskForFreshDataWhenOpened) {
  std::vector<std::string> calls;
  auto& g = f_->settings().globals();
  g.account_session_global().on_account_pages_opened([&] { calls.push_back("account"); });
  g.devices_global().on_load_sync_status([&] { calls.push_back("sync"); });
  f_->state().on_contacts_page_opened([&] { calls.push_back("contacts"); });
  f_->state().on_refresh_storage([&] { calls.push_back("storage"); });
  f_->state().on_check_service([&] { calls.push_back("service"); });
  f_->open();
  for (int page : {1, 2, 6, 6, 9, 10, 3}) {
    press(f_->item(("nav_entry_" + std::to_string(page)).c_str()));
    f_->settle();
  }
  // The second click on page 6 keeps its container.
  EXPECT_EQ(calls, (std::vector<std::string>{"account", "account", "sync", "contacts", "storage", "service"}));
  calls.clear();
  f_->state().invoke_go_to_settings_page(9, 0);
  f_->state().invoke_escape_step();
  f_->settle();
  f_->open();
  EXPECT_EQ(calls, (std::vector<std::string>{"storage", "storage"}));
}

// The inbox and notifications pages show the one view their section names,
// as tall as that view with no spacing, and nothing for another section; a
// page number outside the eleven pages shows no page at all.
TEST_F(SettingsWindowTest, APageShowsOnlyTheViewOfItsSection) {
  struct View {
    const char* property;
    const char* name;
    int height;
  };
  const View views[] = {{"inbox_overview_view", "overview", 40},   {"inbox_behaviour_view", "behaviour", 70},
                        {"inbox_rules_view", "rules", 90},         {"notification_settings_view", "notifying", 50},
                        {"muted_conversations_view", "muted", 60}};
  for (const View& v : views) {
    f_->install_view(v.property, QStringLiteral("Item { objectName: \"%1\"; implicitHeight: %2 }")
                                     .arg(QString::fromLatin1(v.name)).arg(v.height));
  }
  f_->open();
  struct Case {
    int page;
    int section;
    const char* shown;  // null: none of the views
    double height;
  };
  for (const Case& c : {Case{3, 0, "overview", 40}, Case{3, 1, "behaviour", 70}, Case{3, 2, "rules", 90},
                        Case{3, 3, nullptr, 0}, Case{5, 0, "notifying", 50}, Case{5, 1, "muted", 60},
                        Case{5, 2, nullptr, 0}, Case{11, 0, nullptr, 0}, Case{-1, 0, nullptr, 0}}) {
    f_->state().invoke_go_to_settings_page(c.page, c.section);
    f_->settle();
    const std::string what = std::to_string(c.page) + "/" + std::to_string(c.section);
    for (const View& v : views) {
      QQuickItem* view = f_->item(v.name);
      const bool expected = c.shown && std::string(c.shown) == v.name;
      EXPECT_EQ(view != nullptr, expected) << what << " " << v.name;
      if (view && expected) {
        EXPECT_EQ(view->width(), f_->item("page_slot_0")->width()) << what;
      }
    }
    for (int page = 0; page <= 10; ++page) {
      QQuickItem* slot = f_->slot(("page_slot_" + std::to_string(page)).c_str());
      EXPECT_EQ(slot != nullptr, page == c.page) << what << " page " << page;
      if (slot) {
        EXPECT_EQ(slot->height(), c.height) << what;
      }
    }
  }
}

TEST_F(SettingsWindowTest, AddressBackButtonAndEditorRequest) {
  std::vector<app::ui::AccountRow> rows(3);
  f_->main().globals().accounts().set_accounts(new app::ui::RowModel<app::ui::AccountRow>(rows));
  f_->open();
  EXPECT_EQ(f_->slot("address_back_slot"), nullptr);
  f_->state().set_open_address_index(2);
  f_->settle();
  QQuickItem* back = f_->slot("address_back_slot");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->property("accessible_label").toString(), QStringLiteral("Email addresses"));
  f_->main().set_language(2);
  f_->settle();
  EXPECT_EQ(back->property("accessible_label").toString(), QStringLiteral("E-Mail-Adressen"));
  press(back);
  f_->settle();
  EXPECT_EQ(f_->state().get_open_address_index(), -1);
  EXPECT_EQ(f_->slot("address_back_slot"), nullptr);
  // Another page: no arrow even with an address left open.
  f_->state().set_page_index(3);
  f_->state().set_open_address_index(1);
  f_->settle();
  EXPECT_EQ(f_->slot("address_back_slot"), nullptr);

  // A page asks for the main window's address editor.
  auto& accounts = f_->settings().globals().accounts_global();
  accounts.set_address_editor_index(2);
  accounts.set_address_editor_requested(true);
  f_->settle(60);
  EXPECT_FALSE(accounts.get_address_editor_requested());
  EXPECT_FALSE(f_->window().isVisible());
  EXPECT_TRUE(f_->main().window()->isVisible());
  EXPECT_EQ(f_->main().globals().accounts().get_edited_address_index(), 2);
  EXPECT_TRUE(f_->main().globals().accounts().get_editor_open());
  // Closed, the editor gives the place back to the settings window, on the
  // page it was asked from; an editor the main window opened itself, closed,
  // leaves the main window in place.
  f_->state().set_page_index(0);
  f_->state().set_open_address_index(2);
  f_->main().globals().accounts().set_editor_open(false);
  f_->settle(60);
  EXPECT_TRUE(f_->window().isVisible());
  EXPECT_FALSE(f_->main().window()->isVisible());
  EXPECT_EQ(f_->state().get_page_index(), 0);
  EXPECT_EQ(f_->state().get_open_address_index(), 2);
  f_->state().set_window_shown(false);
  f_->settle(60);
  ASSERT_TRUE(f_->main().window()->isVisible());
  f_->main().globals().accounts().set_editor_open(true);
  f_->main().globals().accounts().set_editor_open(false);
  f_->settle(60);
  EXPECT_FALSE(f_->window().isVisible());
  EXPECT_TRUE(f_->main().window()->isVisible());
}

TEST_F(SettingsWindowTest, TheTourRowReplaysTheTourInTheMainWindow) {
  app::ui::Tour& tour = f_->main().globals().tour();
  int raised = 0;
  app::desktop::install_tour_callbacks(tour, {nullptr, nullptr, [&raised] { ++raised; }, nullptr});
  tour.set_step(3);
  tour.set_visible(false);
  EXPECT_TRUE(f_->settings().globals().settings_events().callbacks_without_handler().isEmpty());
  f_->install_view("help_page", QStringLiteral("import Kelvaran.Widgets\nSettingsTourRow { objectName: \"tour\"; width: 600 }"));
  f_->open();
  f_->state().invoke_go_to_settings_page(10, 0);
  f_->settle();
  QQuickItem* button = f_->item("tour_row_button");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(text_of(button), QStringLiteral("Replay"));
  // An accessibility press, as a click does, gives the place back and
  // starts the tour from its first step.
  press(button);
  f_->settle(60);
  EXPECT_FALSE(f_->window().isVisible());
  EXPECT_TRUE(f_->main().window()->isVisible());
  EXPECT_FALSE(f_->state().get_window_shown());
  EXPECT_TRUE(tour.get_visible());
  EXPECT_EQ(tour.get_step(), 0);
  EXPECT_EQ(raised, 1);
}

TEST_F(SettingsWindowTest, NoticeBarWithUndo) {
  std::vector<QString> unhidden;
  std::vector<std::pair<QString, bool>> toggled;
  f_->state().on_unhide_contact([&](const QString& email) { unhidden.push_back(email); });
  f_->state().on_notify_toggled([&](const QString& target, bool on) { toggled.emplace_back(target, on); });
  f_->open();
  EXPECT_FALSE(f_->item("settings_notice")->isVisible());
  EXPECT_EQ(f_->slot("settings_notice"), nullptr);

  app::settings::show_settings_notice(f_->settings(), {15, QStringLiteral("ana@example.org"), QStringLiteral("ana@example.org"), 0});
  f_->settle();
  QQuickItem* bar = f_->item("settings_notice");
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->width(), 560);
  EXPECT_EQ(bar->height(), 44);
  EXPECT_EQ(text_of(f_->item("notice_text")), QStringLiteral("ana@example.org will no longer be suggested."));
  QQuickItem* undo = f_->slot("notice_undo");
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(undo->property("label").toString(), QStringLiteral("Undo"));
  // The sentence stops 8 px short of the button.
  EXPECT_DOUBLE_EQ(f_->item("notice_text")->width(), bar->width() - 32 - undo->width() - 8);
  press(undo);
  f_->settle();
  EXPECT_EQ(unhidden, std::vector<QString>{QStringLiteral("ana@example.org")});
  EXPECT_FALSE(bar->isVisible());

  app::settings::show_settings_notice(f_->settings(), {22, QStringLiteral("Work"), QStringLiteral("acct-1"), 0});
  f_->main().set_language(2);
  f_->settle();
  EXPECT_EQ(text_of(f_->item("notice_text")), QStringLiteral("Benachrichtigungen wiederhergestellt: Work."));
  EXPECT_EQ(f_->slot("notice_undo")->property("label").toString(), QStringLiteral("Rückgängig"));
  press(f_->slot("notice_undo"));
  f_->settle();
  EXPECT_EQ(toggled, (std::vector<std::pair<QString, bool>>{{QStringLiteral("acct-1"), false}}));

  // An error notice: its own look, no Undo.
  f_->main().set_dark_theme(true);
  app::settings::show_settings_notice(f_->settings(), {1, QStringLiteral("Le serveur a refusé."), QString(), 0});
  f_->settle();
  EXPECT_EQ(f_->slot("notice_undo"), nullptr);
  QQuickItem* box = f_->item("notice_box");
  EXPECT_EQ(box->property("color").value<QColor>(), QColor("#881337"));
  EXPECT_EQ(box->property("border").value<QObject*>()->property("color").value<QColor>(), QColor("#fda4af"));
  EXPECT_EQ(f_->item("notice_text")->property("color").value<QColor>(), QColor("#fecdd3"));
  // Kinds without a sentence show no bar.
  for (int kind : {0, 4, 17, 20, 23}) {
    app::settings::show_settings_notice(f_->settings(), {kind, QStringLiteral("x"), QString(), 3});
    f_->settle();
    EXPECT_FALSE(bar->isVisible()) << kind;
    EXPECT_EQ(f_->slot("settings_notice"), nullptr) << kind;
  }
}

// Which arrow begins the title row, and which view page 0 shows, for the
// layout, the page and the open address (three addresses configured).
TEST_F(SettingsWindowTest, TitleRowArrowsAndTheAddressPageViews) {
  std::vector<app::ui::AccountRow> rows(3);
  f_->main().globals().accounts().set_accounts(new app::ui::RowModel<app::ui::AccountRow>(rows));
  f_->install_view("email_addresses_list_view", QStringLiteral("Item { objectName: \"address_list\"; implicitHeight: 20 }"));
  f_->install_view("email_addresses_detail_view", QStringLiteral("Item { objectName: \"address_detail\"; implicitHeight: 20 }"));
  f_->open();
  struct Case {
    bool narrow;
    int page;
    int open_index;
    bool address_arrow;
    bool compact_arrow;
    const char* view;
  };
  const Case cases[] = {
      {false, 0, -1, false, false, "address_list"},
      {false, 0, 2, true, false, "address_detail"},
      // The list shrank under an open address: the list, and the arrow until pressed.
      {false, 0, 3, true, false, "address_list"},
      {false, 4, 1, false, false, nullptr},
      {true, 0, -1, false, true, "address_list"},
      {true, 0, 0, true, false, "address_detail"},
      {true, 6, 0, false, true, nullptr},
  };
  for (const Case& c : cases) {
    std::unique_ptr<NarrowLayout> narrow;
    if (c.narrow) narrow = std::make_unique<NarrowLayout>(f_->state());
    f_->state().set_page_index(c.page);
    f_->state().set_narrow_page_shown(c.narrow);
    f_->state().set_open_address_index(c.open_index);
    f_->settle();
    f_->lay_out();
    const std::string what = std::to_string(c.narrow) + " " + std::to_string(c.page) + " " + std::to_string(c.open_index);
    QQuickItem* address = f_->slot("address_back_slot");
    QQuickItem* compact = f_->slot("compact_back_slot");
    EXPECT_EQ(address != nullptr, c.address_arrow) << what;
    EXPECT_EQ(compact != nullptr, c.compact_arrow) << what;
    // A 36 px arrow centred in the 64 px row, before the page title.
    for (QQuickItem* arrow : {address, compact}) {
      if (!arrow) continue;
      QQuickItem* cell = arrow->parentItem();
      EXPECT_EQ(cell->y(), 14) << what;
      EXPECT_EQ(cell->width(), 36) << what;
      EXPECT_EQ(arrow->height(), 36) << what;
      EXPECT_EQ(f_->item("settings_page_title")->x(), cell->x() + 36 + 8) << what;
    }
    if (!address && !compact) {
      EXPECT_EQ(f_->item("settings_page_title")->x(), 0) << what;
    }
    EXPECT_EQ(f_->item("address_list") != nullptr, c.view && std::string(c.view) == "address_list") << what;
    EXPECT_EQ(f_->item("address_detail") != nullptr, c.view && std::string(c.view) == "address_detail") << what;
  }
  f_->state().set_page_index(0);
  f_->state().set_open_address_index(3);
  f_->settle();
  press(f_->slot("address_back_slot"));
  f_->settle();
  EXPECT_EQ(f_->state().get_open_address_index(), -1);
  EXPECT_EQ(f_->slot("address_back_slot"), nullptr);
}

// The sidebar's hover washes: the close button and a search result take
// #e8e2d3 at alpha 0x12 in the light theme and 0x0f in the dark one, and
// only while the pointer is over them; their texts keep #e8e2d3.
TEST_F(SettingsWindowTest, SidebarHoverWashesFollowTheTheme) {
  f_->open();
  f_->state().set_search_text(QStringLiteral("signature"));
  f_->state().invoke_search_changed(QStringLiteral("signature"));
  f_->settle();
  auto background_of = [](QQuickItem* at) -> QQuickItem* {
    for (QQuickItem* child : at->childItems())
      if (QString::fromLatin1(child->metaObject()->className()).startsWith(QStringLiteral("QQuickRectangle"))) return child;
    return nullptr;
  };
  for (const auto& [dark, alpha] : std::vector<std::pair<bool, int>>{{false, 0x12}, {true, 0x0f}}) {
    f_->main().set_dark_theme(dark);
    f_->settle();
    f_->lay_out();
    for (const char* name : {"settings_close_button", "search_result_0"}) {
      QQuickItem* at = f_->item(name);
      ASSERT_NE(at, nullptr) << name;
      QQuickItem* wash = background_of(at);
      ASSERT_NE(wash, nullptr) << name;
      EXPECT_EQ(wash->property("color").value<QColor>().alpha(), 0) << name << dark;
      QTest::mouseMove(&f_->window(), at->mapToScene(QPointF(at->width() / 2, at->height() / 2)).toPoint());
      f_->settle();
      const QColor hover = wash->property("color").value<QColor>();
      EXPECT_EQ(hover.alpha(), alpha) << name << dark;
      EXPECT_EQ(hover.name(), QStringLiteral("#e8e2d3")) << name << dark;
      QTest::mouseMove(&f_->window(), QPoint(1100, 300));
      f_->settle();
      EXPECT_EQ(wash->property("color").value<QColor>().alpha(), 0) << name << dark;
    }
    EXPECT_EQ(f_->item("result_title")->property("color").value<QColor>().name(), QStringLiteral("#e8e2d3"));
    EXPECT_EQ(f_->item("result_page")->property("color").value<QColor>().name(),
              QString::fromLatin1(dark ? "#8a93a6" : "#93a0b8"));
    EXPECT_EQ(f_->item("settings_window_title")->property("color").value<QColor>().name(), QStringLiteral("#e8e2d3"));
    EXPECT_EQ(f_->item("settings_page_title")->property("color").value<QColor>().name(),
              QString::fromLatin1(dark ? "#f4f1ea" : "#0a1f3d"));
    // The page title is as heavy as the sidebar's window title.
    EXPECT_EQ(f_->item("settings_page_title")->property("font").value<QFont>().weight(), QFont::ExtraBold);
  }
}

// A result whose title or page name is too long for the sidebar keeps one
// line and its 48 px, cut with an ellipsis; a page without a title leaves
// the second line empty.
TEST_F(SettingsWindowTest, LongSearchResultsKeepTheirRowHeight) {
  f_->open();
  const QString long_title = QStringLiteral("Very long setting name ").repeated(6);
  std::vector<app::ui::SettingsSearchEntry> rows(2);
  rows[0].name = long_title;
  rows[0].page = 7;
  rows[1].name = QStringLiteral("Orphan");
  rows[1].page = 11;
  f_->state().set_search_text(QStringLiteral("long"));
  f_->state().set_search_results(new app::ui::RowModel<app::ui::SettingsSearchEntry>(rows));
  f_->settle();
  f_->lay_out();
  QQuickItem* first = f_->item("search_result_0");
  QQuickItem* second = f_->item("search_result_1");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->height(), 48);
  EXPECT_EQ(second->y(), first->y() + 48 + 2);
  QQuickItem* title = f_->item("result_title");
  EXPECT_TRUE(title->property("truncated").toBool());
  EXPECT_EQ(title->property("lineCount").toInt(), 1);
  EXPECT_EQ(title->width(), first->width() - 24);
  QQuickItem* orphan_page = nullptr;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
    for (QQuickItem* child : at->childItems()) {
      if (child->objectName() == QStringLiteral("result_page")) orphan_page = child;
      walk(child);
    }
  };
  walk(second);
  ASSERT_NE(orphan_page, nullptr);
  EXPECT_EQ(orphan_page->property("text").toString(), QString());
}

// The notice bar's Undo button: 12 px on each side of its label in every
// language, tinted only while the pointer is over it, in both themes.
TEST_F(SettingsWindowTest, NoticeUndoButtonIsTintedOnlyUnderThePointer) {
  struct Case {
    int language;
    bool dark;
    const char* label;
    const char* hover;
    const char* text;
  };
  f_->open();
  for (const Case& c : {Case{1, false, "Undo", "#f7f5f0", "#0a1f3d"}, Case{2, true, "Rückgängig", "#172133", "#f4f1ea"}}) {
    f_->main().set_language(c.language);
    f_->main().set_dark_theme(c.dark);
    app::settings::show_settings_notice(f_->settings(), {15, QStringLiteral("ana@example.org"), QStringLiteral("ana@example.org"), 0});
    f_->settle();
    QQuickItem* undo = f_->slot("notice_undo");
    ASSERT_NE(undo, nullptr) << c.label;
    QQuickItem* background = nullptr;
    QQuickItem* caption = nullptr;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
      for (QQuickItem* child : at->childItems()) {
        const QString type = QString::fromLatin1(child->metaObject()->className());
        if (!background && type.startsWith(QStringLiteral("QQuickRectangle"))) background = child;
        if (!caption && child->property("text").toString() == QString::fromUtf8(c.label)) caption = child;
        walk(child);
      }
    };
    walk(undo);
    ASSERT_NE(background, nullptr) << c.label;
    ASSERT_NE(caption, nullptr) << c.label;
    EXPECT_DOUBLE_EQ(undo->width(), caption->property("implicitWidth").toReal() + 24) << c.label;
    EXPECT_DOUBLE_EQ(undo->height(), std::max<qreal>(32, undo->implicitHeight())) << c.label;
    EXPECT_EQ(caption->property("color").value<QColor>().name(), QString::fromLatin1(c.text)) << c.label;
    EXPECT_EQ(background->property("color").value<QColor>().alpha(), 0) << c.label;

    QTest::mouseMove(&f_->window(), undo->mapToScene(QPointF(undo->width() / 2, undo->height() / 2)).toPoint());
    f_->settle();
    EXPECT_EQ(background->property("color").value<QColor>().name(), QString::fromLatin1(c.hover)) << c.label;
    QTest::mouseMove(&f_->window(), QPoint(2, 2));
    f_->settle();
    EXPECT_EQ(background->property("color").value<QColor>().alpha(), 0) << c.label;
  }
}

TEST_F(SettingsWindowTest, NoticesGoAwayUnlessANewerOneCame) {
  f_->open();
  app::settings::show_settings_notice(f_->settings(), {2, QString(), QString(), 0}, 80);
  f_->settle(40);
  // Long enough that a loaded machine cannot let it pass before the look.
  app::settings::show_settings_notice(f_->settings(), {10, QString(), QString(), 0}, 3000);
  f_->settle(100);
  // The first notice's timer has passed: the newer one stays.
  EXPECT_EQ(f_->state().get_toast().kind, 10);
  EXPECT_EQ(text_of(f_->item("notice_text")), QStringLiteral("Contacts synced."));
  EXPECT_TRUE(f_->wait_for([&] { return f_->state().get_toast().kind == 0; }, 20000));
  EXPECT_FALSE(f_->item("settings_notice")->isVisible());
}

// A result handler's notice, shown with no lifetime of its own, stays four
// seconds. A loaded machine makes the timer late by any amount, so only the
// least time it stays is held, and that it goes.
TEST_F(SettingsWindowTest, ANoticeStaysFourSeconds) {
  f_->open();
  QElapsedTimer clock;
  clock.start();
  app::settings::show_settings_notice(f_->settings(), {10, QString(), QString(), 0});
  ASSERT_TRUE(f_->wait_for([&] { return f_->state().get_toast().kind == 0; }, 30000)) << "hung: the notice stays";
  // A timer of seconds may fire up to 5 % early (the toolkit's coarse timers).
  EXPECT_GE(clock.elapsed(), 3750);
}

TEST_F(SettingsWindowTest, GeometryOfTheColumnsAndTheNoticeBar) {
  f_->open();
  struct Case {
    int width;
    double page_column;
    double content_area;
    double toast_width;
    double toast_x;
  };
  for (const Case& c : {Case{1190, 720, 842, 560, 165}, Case{760, 412, 412, 412, 24}, Case{1600, 720, 1252, 560, 370}}) {
    f_->window().resize(c.width, 700);
    EXPECT_TRUE(f_->wait_for([&] { return f_->window().contentItem()->width() == c.width; }));
    f_->settle();
    EXPECT_EQ(f_->item("settings_sidebar")->width(), 300) << c.width;
    EXPECT_EQ(f_->item("settings_title_row")->width(), c.page_column) << c.width;
    EXPECT_EQ(f_->item("settings_title_row")->x(), 24) << c.width;
    EXPECT_EQ(f_->item("settings_content_area")->width(), c.content_area) << c.width;
    EXPECT_EQ(f_->item("page_slot_0")->width(), c.page_column - 14) << c.width;
    // However wide the content area, the page starts at its left edge, under
    // the start of the page title.
    EXPECT_EQ(f_->item("page_slot_0")->mapToItem(f_->item("settings_content_area"), QPointF()).x(), 0) << c.width;
    EXPECT_EQ(f_->item("settings_content_area")->mapToScene(QPointF()).x(),
              f_->item("settings_title_row")->mapToScene(QPointF()).x()) << c.width;
    app::settings::show_settings_notice(f_->settings(), {2, QString(), QString(), 0});
    f_->settle();
    EXPECT_EQ(f_->item("settings_notice")->width(), c.toast_width) << c.width;
    EXPECT_EQ(f_->item("settings_notice")->y(), 700 - 64) << c.width;
    EXPECT_EQ(f_->item("settings_notice")->x(), c.toast_x) << c.width;
    // Without a button the sentence has the whole bar less 16 on each side.
    EXPECT_EQ(f_->item("notice_text")->width(), c.toast_width - 32) << c.width;
  }
  // The narrow layout shows the sidebar or the page.
  auto narrow = std::make_unique<NarrowLayout>(f_->state());
  f_->settle();
  f_->window().resize(400, 600);
  EXPECT_TRUE(f_->wait_for([&] { return f_->window().contentItem()->width() == 400; }));
  EXPECT_EQ(f_->window().minimumWidth(), 0);
  EXPECT_TRUE(f_->item("settings_sidebar")->isVisible());
  EXPECT_EQ(f_->item("settings_sidebar")->width(), 400);
  EXPECT_FALSE(f_->item("settings_main_column")->isVisible());
  press(f_->item("nav_entry_4"));
  f_->settle();
  EXPECT_TRUE(f_->state().get_narrow_page_shown());
  EXPECT_FALSE(f_->item("settings_sidebar")->isVisible());
  EXPECT_EQ(f_->item("settings_title_row")->width(), 368);
  EXPECT_EQ(f_->item("settings_title_row")->x(), 8);
  ASSERT_NE(f_->slot("compact_back_slot"), nullptr);
  EXPECT_EQ(f_->slot("compact_back_slot")->property("accessible_label").toString(), QStringLiteral("Settings"));
  press(f_->slot("compact_back_slot"));
  f_->settle();
  EXPECT_FALSE(f_->state().get_narrow_page_shown());
  narrow.reset();
  f_->settle();
  EXPECT_EQ(f_->window().minimumWidth(), 760);
}

TEST_F(SettingsWindowTest, TitleFollowsTheLanguageAndEveryOwnedCallbackHasAHandler) {
  for (const auto& [language, title] : std::vector<std::pair<int, const char*>>{
           {0, "Réglages"}, {1, "Settings"}, {2, "Einstellungen"}, {3, "Réglages"}}) {
    f_->main().set_language(language);
    f_->settle();
    EXPECT_EQ(f_->window().title(), QString::fromUtf8(title));
  }
  const QStringList missing = f_->state().callbacks_without_handler();
  for (const char* name : {"search_changed", "settings_opened", "settings_closed", "undo_requested",
                           "undo_notifications_requested"}) {
    EXPECT_FALSE(missing.contains(QString::fromLatin1(name))) << name;
  }
}

// A closed window holds only its background, which follows the theme at
// once; each opening builds a new shell that has the keys before any click
// and raises the opening callback once, a repeated "open" changes nothing,
// and the page chosen before closing is the one shown again.
TEST_F(SettingsWindowTest, TheShellLivesOnlyWhileTheWindowIsOpen) {
  int openings = 0;
  f_->state().on_settings_opened([&] { ++openings; });
  EXPECT_EQ(f_->slot("settings_shell_host"), nullptr);
  for (const auto& [dark, colour] : std::vector<std::pair<bool, const char*>>{{true, "#0d1525"}, {false, "#f4f1ea"}}) {
    f_->settings().set_dark(dark);
    EXPECT_EQ(f_->window().color().name(), QString::fromLatin1(colour)) << dark;
    EXPECT_EQ(f_->window().property("dark").toBool(), dark);
  }
  // The root's dark flag is the theme's: setting it recolours the window
  // as the application's call does, and a later call still shows on it.
  for (const auto& [dark, colour] : std::vector<std::pair<bool, const char*>>{{true, "#0d1525"}, {false, "#f4f1ea"}}) {
    EXPECT_TRUE(f_->window().setProperty("dark", dark));
    EXPECT_EQ(f_->settings().globals().theme().get_dark(), dark);
    EXPECT_EQ(f_->window().color().name(), QString::fromLatin1(colour)) << dark;
  }
  f_->settings().set_dark(true);
  EXPECT_TRUE(f_->window().property("dark").toBool());
  f_->settings().set_dark(false);
  EXPECT_FALSE(f_->window().property("dark").toBool());
  // The page the main window prepared, kept across the closing.
  f_->main().globals().settings_state().set_page_index(9);
  QPointer<QQuickItem> earlier;
  for (int round = 1; round <= 2; ++round) {
    f_->open();
    EXPECT_TRUE(earlier.isNull()) << "the shell of the last opening is gone";
    QPointer<QQuickItem> shell = f_->slot("settings_shell_host");
    ASSERT_NE(shell.data(), nullptr) << round;
    EXPECT_EQ(openings, round);
    EXPECT_EQ(f_->window().activeFocusItem(), f_->item("settings_key_scope")) << round;
    EXPECT_NE(f_->slot("page_slot_9"), nullptr) << round;
    f_->state().set_window_shown(true);
    f_->settle();
    EXPECT_EQ(openings, round);
    EXPECT_EQ(f_->slot("settings_shell_host"), shell.data());
    // Escape at the top level closes the window: the frame has the keys.
    key(f_->window(), Qt::Key_Escape);
    f_->settle();
    EXPECT_FALSE(f_->state().get_window_shown()) << round;
    EXPECT_EQ(f_->slot("settings_shell_host"), nullptr) << round;
    EXPECT_TRUE(f_->wait_for([&] { return !f_->window().isVisible(); })) << round;
    earlier = shell;
    f_->settle();
  }
  EXPECT_EQ(f_->state().get_page_index(), 9);
}

TEST_F(SettingsWindowTest, AccessibilityTreeOfTheShell) {
  f_->open();
  app::settings::show_settings_notice(f_->settings(), {15, QStringLiteral("ana@example.org"), QStringLiteral("ana@example.org"), 0});
  f_->settle();
  const QString dump = ui::accessibility_dump(f_->window());
  for (const char* line : {
           "Button \"Close (Esc)\"",
           "StaticText \"Settings\"",
           "EditableText \"Search settings\"",
           // The placeholder of the empty field is read out as a text.
           "StaticText \"Search settings\"",
           "StaticText \"Accounts\"",
           "PageTab \"Email addresses\" checked",
           "PageTab \"Kelvaran+\"",
           "StaticText \"Discover\"",
           "PageTab \"Help and about\"",
           "StaticText \"Email addresses\"",
           "StaticText \"ana@example.org will no longer be suggested.\"",
           "Button \"Undo\"",
       }) {
    EXPECT_TRUE(dump.contains(QString::fromUtf8(line))) << line << "\n" << dump.toStdString();
  }
  f_->state().set_search_text(QStringLiteral("signature"));
  f_->state().invoke_search_changed(QStringLiteral("signature"));
  f_->settle();
  const QString searching = ui::accessibility_dump(f_->window());
  for (const char* line : {"List \"Search results\" (\"3 settings found\")", "Button \"Signatures\"",
                           "Button \"Clear search\""}) {
    EXPECT_TRUE(searching.contains(QString::fromUtf8(line))) << line << "\n" << searching.toStdString();
  }
  EXPECT_FALSE(searching.contains(QStringLiteral("PageTab")));
  EXPECT_FALSE(searching.contains(QStringLiteral("StaticText \"Search settings\"")));
}

// The group captions of the navigation are 12 px bold text with 0.7 px
// between letters, which sets them apart from the entries under them.
TEST_F(SettingsWindowTest, NavigationCaptionsKeepTheirLettering) {
  f_->open();
  QQuickItem* caption = f_->item("nav_heading_text");
  ASSERT_NE(caption, nullptr);
  const QFont font = caption->property("font").value<QFont>();
  EXPECT_EQ(font.pixelSize(), 12);
  EXPECT_EQ(font.weight(), QFont::Bold);
  // The font keeps its spacing in 1/64 px steps.
  EXPECT_NEAR(font.letterSpacing(), 0.7, 1.0 / 64);
  EXPECT_EQ(font.letterSpacingType(), QFont::AbsoluteSpacing);
  // The caption asks for its text's size, whatever row it is given.
  const QQuickItem* heading = caption->parentItem();
  EXPECT_EQ(heading->implicitWidth(), caption->implicitWidth());
  EXPECT_EQ(heading->implicitHeight(), caption->implicitHeight());
  EXPECT_GT(heading->implicitWidth(), 0.0);
}

TEST_F(SettingsWindowTest, AClickReachesTheSameHandlerAsAnAccessibilityPress) {
  f_->open();
  QQuickItem* entry = f_->item("nav_entry_5");
  const QPointF p = entry->mapToScene(QPointF(20, 18));
  QMouseEvent down(QEvent::MouseButtonPress, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&f_->window(), &down);
  QMouseEvent up(QEvent::MouseButtonRelease, p, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&f_->window(), &up);
  f_->settle();
  EXPECT_EQ(f_->state().get_page_index(), 5);
  press(f_->item("nav_entry_6"));
  f_->settle();
  EXPECT_EQ(f_->state().get_page_index(), 6);
}

}  // namespace
}  // namespace kelv::test::settings
