// The notifications page and its muted conversations view in the settings
// window, on their real handlers over a cache database: the per-address
// switches, the muted-archive switch, unmuting with its Undo, and the
// background and start-at-sign-in switches on the main window's handlers.

#include "general_fixture.h"

#include "core/storage/features/local_prefs.h"
#include "core/sync/new_mail_notify.h"

#include <gtest/gtest.h>

#include <QFile>

#include "app/desktop/autostart.h"
#include "app/texts/date_texts.h"
#include "app/settings/inbox/inbox_settings.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "support/env_guard.h"

namespace kelv::test::settings {
namespace {

using nlohmann::json;

// Mute times: two days of 2026 (noon UTC, the same day in every zone of
// Europe) and a mute without a recorded time.
constexpr std::int64_t kMarch = 1773835200;  // 18 March 2026
constexpr std::int64_t kJune = 1781006400;   // 9 June 2026

// Four muted conversations make three groups: <a1@x> and <a2@x> share kMarch and so one group,
// <b1@x> stands alone under kJune, and <old@x> has no entry in mutedSince, which puts it in the
// group with the empty key. The row counts and the "3" on the link further down depend on this
// split.
json muted_prefs() {
  return json{{"mutedThreads", {"<a1@x>", "<a2@x>", "<b1@x>", "<old@x>"}},
              {"mutedSince", {{"<a1@x>", kMarch}, {"<a2@x>", kMarch}, {"<b1@x>", kJune}}}};
}

class NotificationsPageTest : public ::testing::Test {
 protected:
  GeneralFixture f;
};

// Changes tray, language, autostart and addresses while the page stays open, so a section or text
// that was worked out just once on opening would fail here.
TEST_F(NotificationsPageTest, SectionsFollowTheAddressesTheTrayAndAutostart) {
  // Set before the window opens, so the page is first built without the sign-in row that is
  // checked below as absent.
  f.main().globals().system_global().set_autostart_available(false);
  // The first number picks the notifications section, the second its view: 0 is the page itself, 1
  // the muted conversations view.
  f.open_at(5, 0);
  ASSERT_NE(f.item("notifications_page"), nullptr);
  // No address: permission, background and muted conversations only.
  EXPECT_EQ(f.slot("address_notifications_slot"), nullptr);
  EXPECT_EQ(text_of(in(f.item("permission_panel"), "panel_row"), "description"), QStringLiteral("Allowed"));
  EXPECT_EQ(f.slot("autostart_slot"), nullptr);
  // With no sign-in row the card holds one row, and the 2 px more are its border, 1 px above and 1
  // px below. A leftover divider or an empty slot with a height would break the sum.
  EXPECT_EQ(f.item("background_card")->height(), f.item("keep_background_row")->height() + 2);

  // Language 0 is French, 1 English and 2 German. The tray decides which sentence appears, because
  // without an icon there is nothing to keep the closed program reachable.
  struct Case {
    bool tray;
    int language;
    const char* description;
  } cases[] = {
      {true, 1, "Closing doesn't quit Kelvaran"},
      {false, 1, "No tray icon here: closing quits"},
      {false, 2, "Kein Symbol hier: Schließen beendet"},
      {true, 0, "Fermer ne quitte pas Kelvaran"},
      // Any other language number is French.
      {true, 3, "Fermer ne quitte pas Kelvaran"},
  };
  for (const Case& c : cases) {
    f.main().globals().system_global().set_tray_available(c.tray);
    f.main().set_language(c.language);
    f.settle();
    EXPECT_EQ(text_of(f.item("keep_background_row"), "description"), QString::fromUtf8(c.description)) << c.language;
  }

  // Back to English from language 3, the last case, before the English labels are compared.
  f.main().set_language(1);
  f.main().globals().system_global().set_autostart_available(true);
  f.set_addresses({"ana@example.org", "ben@example.org", "cleo@example.org"});
  ASSERT_NE(f.slot("autostart_slot"), nullptr);
  EXPECT_EQ(text_of(f.slot("autostart_slot"), "switch_label"), QStringLiteral("Start Kelvaran when you sign in"));
  // Looked up only now: the slot was null while there were no addresses, so a pointer taken
  // earlier would be of no use.
  QQuickItem* section = f.slot("address_notifications_slot");
  ASSERT_NE(section, nullptr);
  for (int i = 0; i < 3; ++i) {
    QQuickItem* row = in(section, QStringLiteral("address_notify_row_%1").arg(i).toLatin1().constData());
    ASSERT_NE(row, nullptr);
    // The divider belongs to the top of a row, so row 0 has none and rows 1 and 2 have one.
    EXPECT_EQ(row->property("divider").toBool(), i != 0);
    // Nothing is stored in notifyOff, and an address that is not listed there counts as switched
    // on.
    EXPECT_TRUE(row->property("checked").toBool());
  }
  EXPECT_EQ(text_of(in(section, "address_notify_row_1"), "switch_label"), QStringLiteral("Notify ben@example.org"));
  f.main().set_language(2);
  f.settle();
  // German puts the address before the verb, so the label has to be a whole sentence for each
  // language with a place for the address, not a fixed prefix.
  EXPECT_EQ(text_of(in(section, "address_notify_row_1"), "switch_label"), QStringLiteral("ben@example.org benachrichtigen"));
  EXPECT_EQ(text_of(in(f.item("muted_conversations_link"), "link_row_value")), QStringLiteral("0"));

  // Each card lays its lines over its whole width from 1 px below its top;
  // what they paint is cut at the inner edge of the border.
  for (const char* name : {"permission_card", "address_notifications_card", "background_card", "muted_card"}) {
    SCOPED_TRACE(name);
    // The trace above names the card in failures reported from inside this shared check.
    expect_lines_span_card(f.item(name));
  }
}

// The muted conversations line ends its card: hovering it fills the line
// and leaves the card's rounded bottom corners as they were, in both themes.
TEST_F(NotificationsPageTest, TheHoveredMutedConversationsLineKeepsTheCardsRoundedCorners) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    // The theme is set before the page is opened, and the line is looked up again in each pass, so
    // no item from the light pass is used in the dark one.
    f.main().set_dark_theme(dark);
    f.open_at(5, 0);
    QQuickItem* line = f.item("muted_conversations_link");
    ASSERT_NE(line, nullptr);
    // The line ends a card low on the page and has to be in view before the pointer can hover it
    // and its corners can be looked at.
    f.scroll_to(line);
    expect_hover_keeps_corners(f, line, dark);
  }
  // The last pass of the loop was dark, so the light theme is put back here.
  f.main().set_dark_theme(false);
}

TEST_F(NotificationsPageTest, AddressSwitchesStoreTheAddressesWithoutNotifications) {
  f.set_addresses({"ana@example.org", "ben@example.org"});
  // The list starts with an address that is no account here and with a number in place of an
  // address. The first must survive every change the switches make, the second must not upset the
  // reading.
  f.store(json{{"notifyOff", {"old@example.org", 7}}});
  f.open_at(5, 0);
  QQuickItem* ben = in(f.slot("address_notifications_slot"), "address_notify_row_1");
  ASSERT_NE(ben, nullptr);
  EXPECT_TRUE(ben->property("checked").toBool());

  // Off: the address joins the list at its end and the core stops
  // notifying it; the switch moves once the record is stored.
  f.click(in(ben, "switch"));
  ASSERT_TRUE(f.wait_stored([](const json& p) { return p["notifyOff"].size() == 2; }));
  // The entry that belongs to no account is kept and stays first, ben's address is appended, and
  // the number 7 is gone from the written list.
  EXPECT_EQ(f.stored()["notifyOff"], (json{"old@example.org", "ben@example.org"}));
  EXPECT_TRUE(core::sync::is_notify_off(f.db(), "ben@example.org"));
  EXPECT_FALSE(core::sync::is_notify_off(f.db(), "ana@example.org"));
  // The row is fetched again at each try, because the list may be rebuilt after the store. A row
  // that is missing for a moment counts as "not yet" and doesn't end the test.
  ASSERT_TRUE(f.wait_for([&] {
    QQuickItem* row = in(f.slot("address_notifications_slot"), "address_notify_row_1");
    return row && !row->property("checked").toBool();
  }));
  EXPECT_GE(f.change_count(), 1);

  // On again, through accessibility: every entry of the address goes.
  press(in(in(f.slot("address_notifications_slot"), "address_notify_row_1"), "switch"));
  ASSERT_TRUE(f.wait_stored([](const json& p) { return p["notifyOff"].size() == 1; }));
  // Braces around one string make a json array with one element, not a plain string, so this
  // compares list with list.
  EXPECT_EQ(f.stored()["notifyOff"], (json{"old@example.org"}));
  EXPECT_FALSE(core::sync::is_notify_off(f.db(), "ben@example.org"));
}

// An account address written with capitals: its switch stores the address
// in lower case, the form the core looks up, so its notifications really
// stop; an entry stored with capitals is nobody's and leaves every switch on.
TEST_F(NotificationsPageTest, AddressSwitchesStoreAndMatchAddressesInLowerCase) {
  f.set_addresses({"Ana@Example.org", "Ben@Example.org"});
  f.store(json{{"notifyOff", {"ANA@example.org"}}});
  f.open_at(5, 0);
  // A function and not a stored pointer: every use finds the row that exists at that moment, also
  // after the list was filled again.
  const auto row = [&](int i) {
    return in(f.slot("address_notifications_slot"), QStringLiteral("address_notify_row_%1").arg(i).toLatin1().constData());
  };
  ASSERT_NE(row(0), nullptr);
  EXPECT_TRUE(row(0)->property("checked").toBool());
  EXPECT_TRUE(row(1)->property("checked").toBool());

  f.click(in(row(1), "switch"));
  ASSERT_TRUE(f.wait_stored([](const json& p) { return p["notifyOff"].size() == 2; }));
  EXPECT_EQ(f.stored()["notifyOff"], (json{"ANA@example.org", "ben@example.org"}));
  // Asked with the account's own capitals on purpose: the lookup has to lower the address itself
  // to find the stored form.
  EXPECT_TRUE(core::sync::is_notify_off(f.db(), "Ben@Example.org"));
  ASSERT_TRUE(f.wait_for([&] { return row(1) && !row(1)->property("checked").toBool(); }));
  EXPECT_TRUE(row(0)->property("checked").toBool());

  press(in(row(1), "switch"));
  // One entry left means that switching on removed the lower-case form although the account is
  // written with capitals.
  ASSERT_TRUE(f.wait_stored([](const json& p) { return p["notifyOff"].size() == 1; }));
  EXPECT_FALSE(core::sync::is_notify_off(f.db(), "Ben@Example.org"));
}

// Starts with no stored value, which reads as off, then goes on through accessibility and off with
// the pointer, so both ways into the switch are covered.
TEST_F(NotificationsPageTest, MutedArchiveSwitchMovesWithTheStoredRecord) {
  f.open_at(5, 0);
  QQuickItem* row = f.item("muted_archive_row");
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->property("checked").toBool());
  EXPECT_EQ(text_of(row, "title"), QStringLiteral("Arrive read and archived"));
  press(in(row, "switch"));
  // The switch moves after the record is stored, so once it shows as checked the core can be asked
  // at once, with no further wait.
  ASSERT_TRUE(f.wait_for([&] { return f.item("muted_archive_row")->property("checked").toBool(); }));
  EXPECT_TRUE(core::sync::muted_archive_enabled(f.db()));
  f.click(in(f.item("muted_archive_row"), "switch"));
  ASSERT_TRUE(f.wait_for([&] { return !f.item("muted_archive_row")->property("checked").toBool(); }));
  EXPECT_FALSE(core::sync::muted_archive_enabled(f.db()));
}

// A mute of 2001 has one digit fewer than one of 2026: the groups still go
// by time, oldest first, and an unmute lifts the group it names. Asked
// twice at once, it lifts once, so its Undo brings the time back too.
TEST_F(NotificationsPageTest, MutedGroupsGoByTimeNotByText) {
  // As text "999993600" sorts after "1773835200", because 9 is greater than 1; as numbers the
  // order is the reverse. An order by text would put the 2001 group last.
  constexpr std::int64_t k2001 = 999993600;  // 9 September 2001
  // The newer mute is stored first, so keeping the order of the list would fail the test just as
  // sorting by text would.
  f.store(json{{"mutedThreads", {"new@x", "old@x"}}, {"mutedSince", {{"new@x", kMarch}, {"old@x", k2001}}}});
  f.open_at(5, 1);
  ASSERT_NE(f.item("muted_conversations_page"), nullptr);
  const QString old_date = QString::fromStdString(app::texts::format_long_date(k2001, 1));
  const QString march = QString::fromStdString(app::texts::format_long_date(kMarch, 1));
  EXPECT_EQ(text_of(f.item("muted_conversation_row_0"), "title_text"), QStringLiteral("Conversation of ") + old_date);
  EXPECT_EQ(text_of(f.item("muted_conversation_row_1"), "title_text"), QStringLiteral("Conversation of ") + march);
  // A group is named by its mute time written as a decimal number, the same key that its row hands
  // over.
  const QString key = QString::number(k2001);
  // The two calls follow each other with no turn of the event loop between them, so the second
  // arrives before the page can have taken the row away.
  f.state().invoke_unmute_conversation(key);
  f.state().invoke_unmute_conversation(key);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_toast().kind == 22; }));
  EXPECT_EQ(f.stored()["mutedThreads"], json{"new@x"});
  // The time has to leave with the conversation; an entry left behind in mutedSince would have no
  // muted thread to belong to.
  EXPECT_EQ(f.stored()["mutedSince"], (json{{"new@x", kMarch}}));
  press(f.slot("notice_undo"));
  ASSERT_TRUE(f.wait_stored([](const json& p) { return p["mutedThreads"].size() == 2; }));
  // Comparing mutedSince shows that the Undo restored the time as well. Had it brought back just
  // the thread, the conversation would return in the group without a date.
  EXPECT_EQ(f.stored()["mutedSince"], (json{{"new@x", kMarch}, {"old@x", k2001}}));
}

// Follows one record through the whole view: open it from the link, read the rows, unmute a group,
// undo that, undo once more in vain, then empty the list and go back.
TEST_F(NotificationsPageTest, MutedGroupsUnmuteAndUndo) {
  // <b1@x> is muted on this device only.
  f.store(muted_prefs(), json{{"mutedThreads", {"<b1@x>"}}});
  f.open_at(5, 0);
  // The link counts groups, not conversations: the four muted threads make 3 rows.
  EXPECT_EQ(text_of(in(f.item("muted_conversations_link"), "link_row_value")), QStringLiteral("3"));
  press(f.item("muted_conversations_link"));
  f.settle();
  EXPECT_EQ(f.state().get_section_index(), 1);
  ASSERT_NE(f.item("muted_conversations_page"), nullptr);
  EXPECT_EQ(f.slot("muted_empty_slot"), nullptr);

  const QString march = QString::fromStdString(app::texts::format_long_date(kMarch, 1));
  const QString june = QString::fromStdString(app::texts::format_long_date(kJune, 1));
  // The expected titles and buttons are built from the same date formatter as the page's texts, so
  // the table fixes the wording around the date and not the date format.
  struct Row {
    const char* name;
    QString title;
    QString description;
    QString unmute;
    bool divider;
  } rows[] = {
      // The empty key first, then the keys in ascending text order.
      {"muted_conversation_row_0", QStringLiteral("Conversations from before mute dates were kept"),
       QStringLiteral("1 message"), QStringLiteral("Unmute "), false},
      {"muted_conversation_row_1", QStringLiteral("Conversation of ") + march, QStringLiteral("2 messages"),
       QStringLiteral("Unmute ") + march, true},
      {"muted_conversation_row_2", QStringLiteral("Conversation of ") + june,
       QStringLiteral("1 message · On this device only (Gmail via Google)"), QStringLiteral("Unmute ") + june, true},
  };
  for (const Row& r : rows) {
    QQuickItem* row = f.item(r.name);
    ASSERT_NE(row, nullptr) << r.name;
    EXPECT_EQ(text_of(row, "title_text"), r.title);
    EXPECT_EQ(text_of(row, "description_text"), r.description);
    // The group without a time has no date to add, so its label is the bare prefix with the space
    // at its end.
    EXPECT_EQ(text_of(in(row, "unmute_button"), "label"), r.unmute);
    // The divider item exists in every row; the first one has height 0 where the others have 1.
    EXPECT_EQ(in(row, "muted_row_divider")->height(), r.divider ? 1 : 0) << r.name;
  }

  // Unmuting the March group: its two conversations leave the record, the
  // row goes once that is stored, and the notice offers the Undo.
  f.click(in(f.item("muted_conversation_row_1"), "unmute_button"));
  // From 3 rows to 2. The row leaves after the record is stored, so the stored lists can be read
  // right after this wait.
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_muted_conversations()->count() == 2; }));
  // Sorted before comparing, because an Undo may put the threads back at another place in the list
  // and the order has no meaning here.
  const auto muted_now = [&] {
    auto list = f.stored()["mutedThreads"].get<std::vector<std::string>>();
    std::sort(list.begin(), list.end());
    return list;
  };
  EXPECT_EQ(muted_now(), (std::vector<std::string>{"<b1@x>", "<old@x>"}));
  EXPECT_FALSE(f.stored()["mutedSince"].contains("<a1@x>"));
  // Kind 22 is the notice for lifted mutes, the one that carries this Undo.
  EXPECT_EQ(f.state().get_toast().kind, 22);
  EXPECT_EQ(text_of(f.item("notice_text")), QStringLiteral("Notifications restored: Conversation of ") + march + ".");

  QQuickItem* undo = f.slot("notice_undo");
  ASSERT_NE(undo, nullptr);
  press(undo);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_muted_conversations()->count() == 3; }));
  EXPECT_EQ(f.stored()["mutedSince"]["<a1@x>"], kMarch);
  EXPECT_EQ(muted_now(), (std::vector<std::string>{"<a1@x>", "<a2@x>", "<b1@x>", "<old@x>"}));
  EXPECT_FALSE(f.item("settings_notice")->isVisible());
  // The Undo was spent: a second one changes nothing.
  f.state().invoke_undo_notifications_requested();
  // Nothing is expected to happen, so there is no condition to wait for; the pause gives an
  // unwanted second restore time to reach the record.
  f.settle(80);
  // Still four threads. A second restore that appended the March group again would give 6.
  EXPECT_EQ(f.stored()["mutedThreads"].size(), 4u);

  // Unmuting everything leaves the note; the back header goes home.
  for (int left = 3; left > 0; --left) {
    // Row 0 is whichever group is first at that moment. Waiting for the count to fall to 2, 1 and
    // then 0 makes sure the next press meets a new row and not the one just unmuted.
    press(in(f.item("muted_conversation_row_0"), "unmute_button"));
    ASSERT_TRUE(f.wait_for([&] { return f.state().get_muted_conversations()->count() == left - 1; }));
  }
  ASSERT_NE(f.slot("muted_empty_slot"), nullptr);
  EXPECT_EQ(text_of(f.slot("muted_empty_slot")), QStringLiteral("No muted conversations."));
  // The note takes the place of the rows; no row of the last group may stay behind it.
  EXPECT_EQ(f.item("muted_conversation_row_0"), nullptr);
  press(in(f.item("muted_back_header"), "back_header_button"));
  f.settle();
  EXPECT_EQ(f.state().get_section_index(), 0);
  EXPECT_NE(f.item("notifications_page"), nullptr);
}

// Hands the view rows made by hand, so that a count of 0, which no stored group has, can be
// checked too.
TEST(MutedRowTexts, CountsInEveryLanguage) {
  GeneralFixture f;
  f.store(json{{"mutedThreads", {"<x@x>"}}, {"mutedSince", {{"<x@x>", kJune}}}});
  f.open_at(5, 1);
  // French uses the singular for 0 ("0 message") where English and German use the plural ("0
  // messages", "0 Nachrichten"). A null tail means that the button's label is not compared in that
  // case.
  struct Case {
    int language;
    int count;
    const char* description;
    const char* unmute_tail;
  } cases[] = {
      {1, 0, "0 messages", nullptr},        {1, 1, "1 message", nullptr},
      {2, 0, "0 Nachrichten", " reaktivieren"}, {2, 1, "1 Nachricht", " reaktivieren"},
      {0, 0, "0 message", nullptr},         {0, 2, "2 messages", nullptr},
  };
  for (const Case& c : cases) {
    f.main().set_language(c.language);
    app::ui::MutedConversation m;
    // A key that isn't empty makes this a dated group, while its date text is left unset. The
    // button then shows just the words around the date.
    m.key = QStringLiteral("1");
    m.message_count = c.count;
    f.state().set_muted_conversations(new app::ui::RowModel<app::ui::MutedConversation>({m}));
    f.settle();
    QQuickItem* row = f.item("muted_conversation_row_0");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(text_of(row, "description_text"), QString::fromUtf8(c.description)) << c.language << " " << c.count;
    if (c.unmute_tail) {
      // The whole label is compared. In German the date comes first, so with an empty date the
      // label begins with the space before the verb.
      EXPECT_EQ(text_of(in(row, "unmute_button"), "label"), QString::fromUtf8(c.unmute_tail));
    }
  }
  f.main().set_language(0);
  f.settle();
  // The row of the last case is still in place. In French the verb comes first, so the empty date
  // leaves a space at the end.
  EXPECT_EQ(text_of(in(f.item("muted_conversation_row_0"), "unmute_button"), "label"), QStringLiteral("Réactiver "));
}

TEST(BackgroundSwitches, ReachTheMainWindowsHandlers) {
  // Declared before the guard and the fixture, so it is destroyed after them: the directory
  // outlives the window and the changed environment.
  TempDir config;
  EnvGuard env;
  // Has to come before the handlers are installed and used, so that the entry is written below the
  // temporary directory and not in the autostart folder of whoever runs the test.
  env.set("XDG_CONFIG_HOME", config.path().string());
  GeneralFixture f;
  app::ui::SystemGlobal& system = f.main().globals().system_global();
  app::desktop::install_autostart_toggle(system);
  std::vector<bool> keep;
  // The handler sets the property itself. The switch shows that property and doesn't turn on its
  // own, so a handler that only took note of the request would leave it as it was.
  system.on_keep_in_background_toggled([&](bool on) {
    keep.push_back(on);
    system.set_keep_in_background(on);
  });
  system.set_keep_in_background(true);
  f.open_at(5, 0);
  ASSERT_NE(f.slot("autostart_slot"), nullptr);
  EXPECT_FALSE(f.slot("autostart_slot")->property("checked").toBool());

  press(in(f.slot("autostart_slot"), "switch"));
  f.settle();
  // The desktop environment reads the entries in the autostart folder of the configuration
  // directory, so this file existing is what makes the program start at sign-in.
  const auto entry = config.path() / "autostart" / "app.kelv.mails.desktop";
  EXPECT_TRUE(std::filesystem::exists(entry));
  EXPECT_TRUE(f.slot("autostart_slot")->property("checked").toBool());
  QFile file(QString::fromStdString(entry.string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("--masque"));
  f.click(in(f.slot("autostart_slot"), "switch"));
  f.settle();
  // Switching off deletes the entry instead of keeping a disabled one.
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(f.slot("autostart_slot")->property("checked").toBool());

  f.click(in(f.item("keep_background_row"), "switch"));
  f.settle();
  // Exactly one call, with false: the switch was on before, and one click asks for the opposite
  // once.
  EXPECT_EQ(keep, std::vector<bool>{false});
  EXPECT_FALSE(f.item("keep_background_row")->property("checked").toBool());
}

TEST(BackgroundSwitches, AutostartWithoutAConfigurationDirectoryStaysOff) {
  EnvGuard env;
  // Both variables have to go, since the configuration directory falls back to .config below HOME
  // when XDG_CONFIG_HOME is unset.
  env.set("XDG_CONFIG_HOME", std::nullopt);
  env.set("HOME", std::nullopt);
  GeneralFixture f;
  app::desktop::install_autostart_toggle(f.main().globals().system_global());
  f.open_at(5, 0);
  press(in(f.slot("autostart_slot"), "switch"));
  f.settle();
  // The switch shows the outcome and not the press: with nowhere to write the entry it has to read
  // as off.
  EXPECT_FALSE(f.slot("autostart_slot")->property("checked").toBool());
}

// The address switch is listed as checked because no address is stored as off; the other three are
// listed without a state, being off here.
TEST_F(NotificationsPageTest, AccessibilityTree) {
  f.set_addresses({"ana@example.org"});
  f.main().globals().system_global().set_autostart_available(true);
  f.open_at(5, 0);
  f.expect_accessible({
           "StaticText \"Permission\"",
           "StaticText \"System notifications\"",
           "StaticText \"Allowed\"",
           "StaticText \"Per address\"",
           "CheckBox \"Notify ana@example.org\" checked",
           "CheckBox \"Keep Kelvaran in the background\"",
           "CheckBox \"Start Kelvaran when you sign in\"",
           "CheckBox \"Arrive read and archived\"",
           "Button \"Muted conversations\"",
       });
}

class NotificationsLook : public ::testing::TestWithParam<Look> {};

TEST_P(NotificationsLook, MatchesTheReference) {
  const Look& c = GetParam();
  GeneralFixture f;
  // Tray, autostart and background are fixed by hand, so the picture doesn't depend on the desktop
  // the test runs on.
  f.main().globals().system_global().set_autostart_available(true);
  f.main().globals().system_global().set_tray_available(true);
  f.main().globals().system_global().set_keep_in_background(true);
  f.set_addresses({"camille.martin@example.org", "atelier@lune.example", "jonas.weber@example.de"});
  json prefs = muted_prefs();
  // One address of three is off, so the picture holds switches in both positions.
  prefs["notifyOff"] = {"atelier@lune.example"};
  prefs["mutedArchive"] = true;
  f.store(prefs, json{{"mutedThreads", {"<b1@x>"}}});
  f.show_look(c);
  // The variant is the number of the view: 0 draws the page, 1 the muted conversations.
  f.open_at(5, c.variant);
  f.expect_reference(QString::fromLatin1(c.name));
}

// The fields are the reference's name, the language, dark or not, and the view. Across the two
// views each language appears once light and once dark, for example French as the light page and
// the dark muted list.
INSTANTIATE_TEST_SUITE_P(Themes, NotificationsLook,
                         ::testing::Values(Look{"settings_notifications_fr_light", 0, false, 0},
                                           Look{"settings_notifications_en_dark", 1, true, 0},
                                           Look{"settings_notifications_de_light", 2, false, 0},
                                           Look{"settings_muted_en_light", 1, false, 1},
                                           Look{"settings_muted_fr_dark", 0, true, 1},
                                           Look{"settings_muted_de_dark", 2, true, 1}),
                         look_name);

}  // namespace
}  // namespace kelv::test::settings

namespace kelv::test::settings {
namespace {

// Every request of the general pages reaches a handler once the program's
// installer ran.
TEST(GeneralPages, EveryCallbackOfThePagesHasItsHandler) {
  GeneralFixture f;
  const QStringList missing = f.state().callbacks_without_handler();
  for (const char* name :
       {"bool_pref_changed", "int_pref_changed", "theme_choice_changed", "language_choice_changed", "notify_toggled",
        "diagnostics_toggled", "add_trusted_domain", "remove_trusted_domain", "block_sender", "unblock_sender",
        "unmute_conversation", "undo_notifications_requested", "contacts_page_opened", "contact_search_changed",
        "hide_contact", "unhide_contact", "add_contact_server", "remove_contact_server", "sync_contacts",
        "address_book_action", "refresh_storage", "clear_cache", "image_cache_limit_changed", "rebuild_index",
        "check_for_updates", "update_channel_changed", "check_service", "set_directory_url", "api_url_submitted",
        "measure_conversations", "enter_developer_mode", "leave_developer_mode", "remove_api_key"}) {
    EXPECT_FALSE(missing.contains(QString::fromLatin1(name))) << name;
  }
  // These two globals are checked as a whole, without a list of names: a callback added to either
  // of them needs a handler or this fails.
  EXPECT_TRUE(f.settings().globals().system_global().callbacks_without_handler().isEmpty());
  EXPECT_TRUE(f.settings().globals().update_status_global().callbacks_without_handler().isEmpty());
  // Every page of the window has its view.
  for (const char* view : {"notification_settings_view", "muted_conversations_view", "contacts_page", "appearance_page",
                           "privacy_page", "storage_page", "help_page"}) {
    // Reading a property that doesn't exist gives an empty variant and from it a null pointer, so
    // a renamed view fails here by name.
    EXPECT_NE(f.window().property(view).value<QObject*>(), nullptr) << view;
  }
}

// Opening the window reads the stored object once for every page, as the
// program installs them: the inbox and writing pages' lists and the general
// pages' lists come from that one read, each set in the order of its key.
TEST(GeneralPages, OpeningTheWindowFillsEveryListFromOneReadInKeyOrder) {
  GeneralFixture f;
  app::settings::inbox::install_inbox_settings(f.settings());
  f.set_addresses({"ana@example.org"});
  // Lets the work started by the new address finish before the signals are connected, so that it
  // can't appear in the recorded order.
  f.settle();
  // Written straight to storage while the window is still hidden, so showing it is what brings
  // these values into the lists.
  auto saved = core::storage::save_local_prefs(f.db(), json::parse(R"({
      "quickReplies": ["Merci !"],
      "labels": [{"id": "l1", "name": "Travaux", "color": "#16a34a"}],
      "categoryRules": [{"id": "r1", "match": "any", "category": "promotions",
                         "conditions": [{"field": "subject", "value": "promo"}]}],
      "notifyOff": ["ana@example.org"],
      "mutedThreads": ["<a@x>"], "mutedSince": {"<a@x>": 1773835200},
      "trustedDomains": ["a.example"],
      "blockedSenders": ["@b.example"]})"), std::nullopt);
  ASSERT_TRUE(saved) << saved.error().text();

  app::ui::SettingsState& s = f.state();
  std::vector<std::string> order;
  const auto note = [&order](const char* key) {
    // Repeats in a row count once, so a model that resets and then reports changed data gives one
    // entry. A key that comes back after another one is recorded again, so a second read of the
    // object would make the list longer than seven.
    if (order.empty() || order.back() != key) order.push_back(key);
  };
  // The inbox pages keep their models and fill them again; the general
  // pages hand the state new ones.
  for (const auto& [model, key] : {std::pair{s.get_quick_replies(), "quickReplies"},
                                   std::pair{s.get_labels(), "labels"},
                                   std::pair{s.get_category_rules(), "categoryRules"}}) {
    ASSERT_NE(model, nullptr) << key;
    // Both signals are watched, because a model that is kept may be refilled by a reset or changed
    // in place.
    QObject::connect(model, &QAbstractItemModel::modelReset, &s, [note, key] { note(key); });
    QObject::connect(model, &QAbstractItemModel::dataChanged, &s, [note, key] { note(key); });
  }
  // Here the property's change signal is watched and not the model's: a connection to the old
  // model would stay silent when a new one replaces it.
  QObject::connect(&s, &app::ui::SettingsState::notify_offChanged, &s, [note] { note("notifyOff"); });
  QObject::connect(&s, &app::ui::SettingsState::muted_conversationsChanged, &s, [note] { note("mutedThreads"); });
  QObject::connect(&s, &app::ui::SettingsState::trusted_domainsChanged, &s, [note] { note("trustedDomains"); });
  QObject::connect(&s, &app::ui::SettingsState::blocked_sendersChanged, &s, [note] { note("blockedSenders"); });

  s.set_window_shown(true);
  // blockedSenders is the last key in the expected order, so its one row means the others were set
  // before it. The pointer is tested first because there may be no model yet.
  ASSERT_TRUE(f.wait_for([&] { return s.get_blocked_senders() && s.get_blocked_senders()->rowCount() == 1; }));
  // Waits on after the last list, so that a second, late read would still land in the recorded
  // order.
  f.settle(200);
  // This is not the order of the stored object: json keeps its keys sorted, which would put
  // blockedSenders first. The order comes from the code that hands the values out.
  EXPECT_EQ(order, (std::vector<std::string>{"quickReplies", "labels", "categoryRules", "notifyOff", "mutedThreads",
                                             "trustedDomains", "blockedSenders"}));
  EXPECT_EQ(s.get_quick_replies()->rowCount(), 1);
  EXPECT_EQ(s.get_labels()->rowCount(), 1);
  EXPECT_EQ(s.get_category_rules()->rowCount(), 1);
  EXPECT_EQ(s.get_muted_conversations()->rowCount(), 1);
}

}  // namespace
}  // namespace kelv::test::settings
