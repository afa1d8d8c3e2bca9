// The privacy page and its two lists on their real handlers over a cache
// database: the choices and switches of images and links, profile
// pictures, the trusted domains and blocked senders with their checks,
// and the crash-report consent shared with the main window's banner.

#include "general_fixture.h"

#include "core/diagnostics/diagnostics.h"
#include "core/keyring/keyring.h"
#include "core/storage/db/settings.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QQuickItem>

#include "../shell/test_database.h"
#include "app/common/quick_replies.h"
#include "app/runtime/ui_post.h"
#include "app/settings/general/general_install.h"
#include "app/settings/general/prefs_controller.h"
#include "app/common/prefs_edit_queue.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "support/temp_dir.h"

namespace kelv::test::settings {
namespace {

using nlohmann::json;

std::vector<std::string> rows_of(app::ui::RowModelBase* model) {
  std::vector<std::string> out;
  if (auto* rows = dynamic_cast<app::ui::RowModel<app::ui::SettingsListEntry>*>(model))
    for (const auto& r : rows->rows()) out.push_back(r.text.toStdString());
  return out;
}

int current(GeneralFixture& f, const char* row) { return in(f.item(row), "choice")->property("current_index").toInt(); }
bool checked(GeneralFixture& f, const char* row) { return f.item(row)->property("checked").toBool(); }

// Adds a text through the list editor as the user does: typed into the
// field, then the add chip.
void add_through_editor(GeneralFixture& f, const char* editor, const QString& text) {
  QQuickItem* field = in(f.item(editor), "list_editor_field");
  ASSERT_NE(field, nullptr);
  field->setProperty("text", text);
  f.settle();
  f.click(in(f.item(editor), "list_editor_add"));
}

// The trusted and blocked senders lines end their cards: hovered, they
// keep the cards' rounded corners, the blocked senders line, alone in its
// card, the top ones too.
TEST(PrivacyPage, TheHoveredLastLinesKeepTheCardsRoundedCorners) {
  GeneralFixture f;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    f.main().set_dark_theme(dark);
    f.open_at(8, 0);
    for (const char* name : {"trusted_senders_link", "blocked_senders_link"}) {
      SCOPED_TRACE(name);
      QQuickItem* line = f.item(name);
      ASSERT_NE(line, nullptr);
      f.scroll_to(line);
      expect_hover_keeps_corners(f, line, dark, std::string_view(name) == "blocked_senders_link");
    }
  }
  f.main().set_dark_theme(false);
}

// Each card's first line starts right under the card's border; every
// following line has a 1 px divider above it.
TEST(PrivacyPage, OnlyFollowingLinesHaveADivider) {
  GeneralFixture f;
  f.open_at(8, 0);
  ASSERT_NE(f.item("privacy_page"), nullptr);
  struct Case {
    const char* line;
    qreal divider;
  } const cases[] = {{"remote_images_row", 0},   {"always_images_row", 1}, {"avatars_row", 1},
                     {"trusted_senders_link", 1}, {"link_cleaning_row", 0}, {"link_confirm_row", 1},
                     {"link_resolve_row", 1},     {"blocked_senders_link", 0}, {"crash_reports_row", 0}};
  for (const Case& c : cases) {
    QQuickItem* line = f.item(c.line);
    ASSERT_NE(line, nullptr) << c.line;
    ASSERT_FALSE(line->childItems().isEmpty()) << c.line;
    // The divider is the line's first child.
    EXPECT_EQ(line->childItems().front()->height(), c.divider) << c.line;
  }
}

TEST(PrivacyPage, ShowsTheStoredPreferencesWithTheirDefaults) {
  GeneralFixture f;
  f.open_at(8, 0);
  ASSERT_NE(f.item("privacy_page"), nullptr);
  // Nothing stored: through the proxy, not for every sender, avatars on,
  // both link protections on.
  EXPECT_EQ(current(f, "remote_images_row"), 0);
  EXPECT_FALSE(checked(f, "always_images_row"));
  EXPECT_TRUE(checked(f, "avatars_row"));
  EXPECT_TRUE(checked(f, "link_cleaning_row"));
  EXPECT_TRUE(checked(f, "link_confirm_row"));
  EXPECT_EQ(current(f, "link_resolve_row"), 0);
  EXPECT_EQ(text_of(in(f.item("trusted_senders_link"), "link_row_value")), QStringLiteral("0"));
  EXPECT_EQ(text_of(in(f.item("blocked_senders_link"), "link_row_value")), QStringLiteral("0"));

  struct Case {
    json prefs;
    int images;
    int resolve;
  } cases[] = {
      {{{"remoteImagesMode", "direct"}, {"linkResolve", "always"}}, 1, 1},
      {{{"remoteImagesMode", "never"}, {"linkResolve", "never"}}, 2, 2},
      {{{"remoteImagesMode", "sometimes"}, {"linkResolve", 2}}, 0, 0},
  };
  for (const Case& c : cases) {
    f.store(c.prefs);
    EXPECT_EQ(current(f, "remote_images_row"), c.images) << c.prefs.dump();
    EXPECT_EQ(current(f, "link_resolve_row"), c.resolve) << c.prefs.dump();
  }
  f.store(json{{"linkCleaning", false}, {"trustedDomains", {"a.example", "b.example"}}});
  EXPECT_FALSE(checked(f, "link_cleaning_row"));
  EXPECT_EQ(text_of(in(f.item("trusted_senders_link"), "link_row_value")), QStringLiteral("2"));
}

TEST(PrivacyPage, ChoicesAndSwitchesAreStored) {
  GeneralFixture f;
  f.open_at(8, 0);
  press(in(in(f.item("remote_images_row"), "choice"), "segment_2"));
  ASSERT_TRUE(f.wait_stored([](const json& p) { return p.value("remoteImagesMode", "") == "never"; }));
  ASSERT_TRUE(f.wait_for([&] { return current(f, "remote_images_row") == 2; }));
  f.click(in(in(f.item("link_resolve_row"), "choice"), "segment_1"));
  ASSERT_TRUE(f.wait_stored([](const json& p) { return p.value("linkResolve", "") == "always"; }));
  // An index the key does not offer stores nothing.
  const int before = f.change_count();
  f.state().invoke_int_pref_changed(QStringLiteral("linkResolve"), 3);
  f.state().invoke_int_pref_changed(QStringLiteral("unknownKey"), 0);
  f.settle(100);
  EXPECT_EQ(f.stored().value("linkResolve", ""), "always");
  EXPECT_EQ(f.change_count(), before);

  press(in(f.item("link_confirm_row"), "switch"));
  ASSERT_TRUE(f.wait_for([&] { return !checked(f, "link_confirm_row"); }));
  EXPECT_EQ(f.stored()["linkConfirm"], false);
  f.click(in(f.item("always_images_row"), "switch"));
  ASSERT_TRUE(f.wait_for([&] { return checked(f, "always_images_row"); }));
  EXPECT_EQ(f.stored()["alwaysShowRemoteImages"], true);

  // Profile pictures are a setting of their own.
  f.click(in(f.item("avatars_row"), "switch"));
  ASSERT_TRUE(f.wait_for([&] { return !checked(f, "avatars_row"); }));
  auto avatars = core::storage::kv_setting_get(f.db(), "avatars");
  ASSERT_TRUE(avatars && *avatars);
  EXPECT_EQ(**avatars, "0");
  EXPECT_FALSE(f.stored().contains("avatars"));
}

// An edit of the inbox pages is stored through their own queue; the
// privacy page's profile-picture switch then rebuilds the record from the
// object that edit saved, not from the one read when the window opened,
// and the lists keep the entries held on this device only.
TEST(PrivacyPage, TheAvatarSwitchKeepsAnInboxEditAndTheDeviceOnlyEntries) {
  GeneralFixture f;
  app::common::set_prefs_database_source(
      [&f]() -> core::Result<std::shared_ptr<core::storage::CacheDb>> { return f.app().db->cache_db(); });
  f.open_at(8, 0);
  f.store(json{{"trustedDomains", {"a.example", "here.example"}}}, json{{"trustedDomains", {"here.example"}}});
  const auto record = [&](const char* key) { return f.state().get_prefs().values.toMap().value(QString::fromLatin1(key)); };
  ASSERT_TRUE(record("conversations").toBool());
  f.state().invoke_bool_pref_changed(QStringLiteral("conversations"), false);
  ASSERT_TRUE(f.wait_stored([](const json& p) { return p.value("conversations", true) == false; }));
  ASSERT_TRUE(f.wait_for([&] { return !record("conversations").toBool(); }));
  EXPECT_EQ(rows_of(f.state().get_trusted_domains()), (std::vector<std::string>{"@a.example", "@here.example"}));
  f.click(in(f.item("avatars_row"), "switch"));
  ASSERT_TRUE(f.wait_for([&] { return !checked(f, "avatars_row"); }));
  EXPECT_FALSE(record("conversations").toBool());
  EXPECT_EQ(rows_of(f.state().get_trusted_domains()), (std::vector<std::string>{"@a.example", "@here.example"}));
  app::common::set_prefs_database_source({});
}

// Every edit of the preference object is stored, even one that leaves it
// as it was, and ends alike whichever page made it: the lists read are
// written back with their text items only, the main window's list is handed
// the saved object for its grouping, and the reply box gets the stored
// quick replies. A failed write refreshes nothing and says so.
TEST(PrivacyLists, AnEditThatChangesNothingIsStoredAndBringsBothWindowsInLine) {
  GeneralFixture f(true, true);
  const json start = {{"quickReplies", {7, "Merci"}},         {"trustedDomains", {1, "a.example"}},
                      {"blockedSenders", {true, "x@y.example"}}, {"notifyOff", {2, "b@c.example"}},
                      {"conversations", false},                  {"conversationsChosen", true}};
  struct Case {
    const char* name;
    std::function<void()> edit;
    const char* key;
    json kept;
    bool general_page;  // stored through the general pages' edits
  };
  app::ui::SettingsState& state = f.state();
  const Case cases[] = {
      {"a trusted domain already listed", [&] { state.invoke_add_trusted_domain(QStringLiteral(" Ana@A.example")); },
       "trustedDomains", {"a.example"}, true},
      {"removing a domain that is not listed", [&] { state.invoke_remove_trusted_domain(QStringLiteral("z.example")); },
       "trustedDomains", {"a.example"}, true},
      {"unblocking an entry that is gone", [&] { state.invoke_unblock_sender(QStringLiteral("nobody@y.example")); },
       "blockedSenders", {"x@y.example"}, true},
      {"notifications on for an address not silenced",
       [&] { state.invoke_notify_toggled(QStringLiteral("D@E.example"), true); }, "notifyOff", {"b@c.example"}, true},
      {"a quick reply already there", [&] { state.invoke_add_quick_reply(QStringLiteral(" Merci ")); },
       "quickReplies", {"Merci"}, false},
      {"the first quick reply moved up", [&] { state.invoke_move_quick_reply(0, -1); }, "quickReplies", {"Merci"},
       false},
  };
  // Stored as another device may have written it, items that are not texts
  // included.
  const auto seed = [&] { ASSERT_TRUE(core::storage::kv_setting_set(f.db(), "prefs", start.dump())); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seed();
    ASSERT_NE(f.stored()[c.key], c.kept);
    app::common::set_quick_reply_texts(std::nullopt);
    const std::size_t told = f.list_view_prefs.size();
    const int syncs = f.change_count();
    c.edit();
    ASSERT_TRUE(f.wait_for([&] { return f.list_view_prefs.size() == told + 1; }));
    EXPECT_EQ(f.stored()[c.key], c.kept) << "written back, text items only";
    EXPECT_EQ(f.list_view_prefs.back()[c.key], c.kept);
    EXPECT_EQ(f.list_view_prefs.back()["conversations"], false);
    EXPECT_EQ(app::common::quick_reply_texts(1), std::vector<std::string>{"Merci"}) << "the reply box's list";
    if (c.general_page) {
      EXPECT_EQ(f.change_count(), syncs + 1) << "the synchronisation is woken";
    }
    EXPECT_NE(state.get_toast().kind, 1) << state.get_toast().text.toStdString();
  }

  // A write that fails (the record reads, the store refuses it): the
  // notice, and neither window moves.
  seed();
  app::common::set_quick_reply_texts(std::nullopt);
  const std::size_t told = f.list_view_prefs.size();
  {
    auto g = f.db().lock();
    ASSERT_TRUE(g.conn().exec("CREATE TRIGGER refuse_prefs BEFORE INSERT ON kvpf_settings "
                              "BEGIN SELECT RAISE(ABORT, 'disque plein'); END"));
  }
  state.invoke_add_trusted_domain(QStringLiteral("new.example"));
  ASSERT_TRUE(f.wait_for([&] { return state.get_toast().kind == 1; }));
  EXPECT_FALSE(state.get_toast().text.isEmpty());
  f.settle(100);
  EXPECT_EQ(f.list_view_prefs.size(), told);
  EXPECT_EQ(app::common::quick_reply_texts(1), app::common::default_quick_replies(1));
  EXPECT_EQ(rows_of(state.get_trusted_domains()), std::vector<std::string>{"@a.example"});
  EXPECT_EQ(f.stored()["trustedDomains"], (json{1, "a.example"})) << "nothing written";
  {
    auto g = f.db().lock();
    ASSERT_TRUE(g.conn().exec("DROP TRIGGER refuse_prefs"));
  }
  app::common::set_quick_reply_texts(std::nullopt);
}

// The list editor's controls stand at the top of their lines: the field
// and the add chip 10 px under the input line's top, each entry's remove
// button 8 px under its line's top (below the 1 px divider).
TEST(PrivacyLists, EditorControlsStandAtTheTopOfTheirLines) {
  GeneralFixture f;
  f.store(json{{"trustedDomains", {"atelier-lune.fr"}}});
  f.open_at(8, 1);
  QQuickItem* editor = f.item("trusted_editor");
  ASSERT_NE(editor, nullptr);
  QQuickItem* input_line = in(editor, "list_editor_input_line");
  QQuickItem* row = in(editor, "list_editor_row_0");
  ASSERT_NE(input_line, nullptr);
  ASSERT_NE(row, nullptr);
  struct Case {
    QQuickItem* item;
    QQuickItem* line;
    qreal top;
  } const cases[] = {{in(editor, "list_editor_field"), input_line, 10},
                     {in(editor, "list_editor_add"), input_line, 10},
                     {in(row, "list_editor_remove"), row, 1 + 8}};
  for (const Case& c : cases) {
    ASSERT_NE(c.item, nullptr);
    EXPECT_EQ(c.item->mapToItem(c.line, QPointF(0, 0)).y(), c.top) << c.item->objectName().toStdString();
  }
  EXPECT_EQ(in(editor, "list_editor_add")->height(), 34);
}

// The page shows the one section its index names, as tall as that section,
// and nothing for another value; a section that comes back is built anew.
TEST(PrivacyPage, ShowsOnlyTheSectionItsIndexNames) {
  GeneralFixture f;
  f.open_at(8, 0);
  const char* sections[] = {"privacy_page", "trusted_senders_page", "blocked_senders_page"};
  for (int section : {0, 1, 2, 3, -1}) {
    f.state().set_section_index(section);
    f.settle();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(f.item(sections[k]) != nullptr, k == section) << section << " " << k;
    QQuickItem* page = f.item("privacy_page_stack");
    ASSERT_NE(page, nullptr) << section;
    const double expected = section >= 0 && section < 3 ? f.item(sections[section])->implicitHeight() : 0;
    EXPECT_EQ(page->implicitHeight(), expected) << section;
  }
  f.state().set_section_index(1);
  f.settle();
  QPointer<QQuickItem> first = f.item("trusted_senders_page");
  ASSERT_FALSE(first.isNull());
  f.state().set_section_index(2);
  f.settle();
  f.state().set_section_index(1);
  f.settle();
  EXPECT_NE(f.item("trusted_senders_page"), nullptr);
  EXPECT_TRUE(first.isNull() || f.item("trusted_senders_page") != first.data()) << "the list is built anew";
}

TEST(PrivacyLists, TrustedDomainsAreStoredBareAndShownWithTheirAt) {
  GeneralFixture f;
  f.open_at(8, 0);
  press(f.item("trusted_senders_link"));
  f.settle();
  ASSERT_NE(f.item("trusted_senders_page"), nullptr);
  EXPECT_EQ(text_of(in(f.item("trusted_editor"), "list_editor_footer"), "note"),
            QStringLiteral("None. Images from the domains listed here load automatically."));
  struct Case {
    const char* typed;
    std::vector<std::string> rows;
  } cases[] = {
      // Stored bare, shown with the "@" of the addresses they cover.
      {"  Ana@Atelier-LUNE.fr ", {"@atelier-lune.fr"}},
      {"@@example.org", {"@atelier-lune.fr", "@example.org"}},
      // Nothing is left of these, or they are there already.
      {"@", {"@atelier-lune.fr", "@example.org"}},
      {"atelier-lune.fr", {"@atelier-lune.fr", "@example.org"}},
      {"zeta.example", {"@atelier-lune.fr", "@example.org", "@zeta.example"}},
  };
  for (const Case& c : cases) {
    add_through_editor(f, "trusted_editor", QString::fromUtf8(c.typed));
    ASSERT_TRUE(f.wait_for([&] { return rows_of(f.state().get_trusted_domains()) == c.rows; })) << c.typed;
    EXPECT_EQ(text_of(in(f.item("trusted_editor"), "list_editor_field")), QString());
  }
  EXPECT_EQ(f.stored()["trustedDomains"], (json{"atelier-lune.fr", "example.org", "zeta.example"}));
  EXPECT_EQ(text_of(in(f.item("trusted_editor"), "list_editor_footer"), "note"), QString());
  // The add chip is inert while the field is empty.
  EXPECT_FALSE(in(f.item("trusted_editor"), "list_editor_add")->isEnabled());

  QQuickItem* second = in(f.item("trusted_editor"), "list_editor_row_1");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(text_of(in(second, "list_editor_remove"), "label"), QStringLiteral("Remove @example.org"));
  press(in(second, "list_editor_remove"));
  ASSERT_TRUE(f.wait_for([&] {
    return rows_of(f.state().get_trusted_domains()) == std::vector<std::string>{"@atelier-lune.fr", "@zeta.example"};
  }));
  EXPECT_EQ(f.stored()["trustedDomains"], (json{"atelier-lune.fr", "zeta.example"}));
  press(in(f.item("trusted_back_header"), "back_header_button"));
  f.settle();
  EXPECT_EQ(f.state().get_section_index(), 0);
  EXPECT_EQ(text_of(in(f.item("trusted_senders_link"), "link_row_value")), QStringLiteral("2"));
}

// A domain trusted from the reader while the settings window is on screen
// shows among its trusted senders at once; the program tells the window
// through `prefs_changed_elsewhere`.
TEST(PrivacyLists, ADomainTrustedElsewhereShowsInTheOpenWindow) {
  GeneralFixture f;
  f.store(json{{"trustedDomains", {"atelier-lune.fr"}}});
  f.open_at(8, 1);
  ASSERT_TRUE(f.wait_for([&] { return rows_of(f.state().get_trusted_domains()) == std::vector<std::string>{"@atelier-lune.fr"}; }));
  f.store(json{{"trustedDomains", {"atelier-lune.fr", "news.example"}}});
  app::settings::general::prefs_changed_elsewhere(f.settings());
  EXPECT_TRUE(f.wait_for([&] {
    return rows_of(f.state().get_trusted_domains()) == std::vector<std::string>{"@atelier-lune.fr", "@news.example"};
  }));
}

// The window can be used while the database is still opening (a large
// cache being brought up to date): what is changed meanwhile is stored
// once it has opened, not refused.
TEST(PrivacyPage, ChangesBeforeTheDatabaseAreStoredOnceItOpens) {
  GeneralFixture f(false);
  f.state().invoke_add_trusted_domain(QStringLiteral("  Ana@Example.ORG "));
  f.state().invoke_bool_pref_changed(QStringLiteral("avatars"), false);
  f.state().invoke_diagnostics_toggled(true);
  f.settle(200);
  EXPECT_NE(f.state().get_toast().kind, 1) << f.state().get_toast().text.toStdString();
  f.open_database();
  ASSERT_TRUE(f.wait_stored([](const json& p) { return p.value("trustedDomains", json()) == json{"example.org"}; }));
  ASSERT_TRUE(f.wait_for([&] { return f.setting("avatars") == "0" && f.setting("diagnostics") == "on"; }));
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_diagnostics_choice() == app::ui::DiagnosticsChoice::On; }));
  EXPECT_NE(f.state().get_toast().kind, 1) << f.state().get_toast().text.toStdString();
}

// A record that cannot be read leaves the page as it shows: no notice, and
// the crash-report switch is not turned off by the failed read.
TEST(PrivacyPage, AnUnreadableRecordLeavesThePageAsItIs) {
  GeneralFixture f;
  f.state().set_window_shown(true);
  f.settle(200);
  f.state().set_diagnostics_choice(app::ui::DiagnosticsChoice::On);
  const auto shown = f.state().get_prefs().values;
  {
    auto g = f.db().lock();
    ASSERT_TRUE(g.conn().exec("ALTER TABLE kvpf_settings RENAME TO kvpf_settings_away"));
  }
  auto* prefs = app::settings::general::PrefsController::find(f.settings());
  ASSERT_NE(prefs, nullptr);
  prefs->changed_elsewhere();
  f.settle(200);
  EXPECT_EQ(f.state().get_diagnostics_choice(), app::ui::DiagnosticsChoice::On);
  EXPECT_NE(f.state().get_toast().kind, 1) << f.state().get_toast().text.toStdString();
  EXPECT_EQ(f.state().get_prefs().values, shown);
  auto g = f.db().lock();
  ASSERT_TRUE(g.conn().exec("ALTER TABLE kvpf_settings_away RENAME TO kvpf_settings"));
}

TEST(PrivacyLists, BlockedSendersAreCheckedSortedAndSwept) {
  GeneralFixture f;
  f.open_at(8, 2);
  ASSERT_NE(f.item("blocked_senders_page"), nullptr);
  // The sweep the program runs after each block is recorded by the
  // fixture.
  const auto& swept = f.swept;

  add_through_editor(f, "blocked_editor", QStringLiteral("Zoe@Example.ORG"));
  ASSERT_TRUE(f.wait_for([&] { return rows_of(f.state().get_blocked_senders()).size() == 1; }));
  add_through_editor(f, "blocked_editor", QStringLiteral("<bob@lune.fr>"));
  ASSERT_TRUE(f.wait_for([&] { return rows_of(f.state().get_blocked_senders()).size() == 2; }));
  add_through_editor(f, "blocked_editor", QStringLiteral("spam.example"));
  ASSERT_TRUE(f.wait_for([&] { return rows_of(f.state().get_blocked_senders()).size() == 3; }));
  // Whole domains carry their "@" and sort first.
  EXPECT_EQ(f.stored()["blockedSenders"], (json{"@spam.example", "bob@lune.fr", "zoe@example.org"}));
  EXPECT_EQ(rows_of(f.state().get_blocked_senders()),
            (std::vector<std::string>{"spam.example (whole domain)", "bob@lune.fr", "zoe@example.org"}));
  ASSERT_EQ(swept.size(), 3u);
  EXPECT_EQ(swept.back(), (std::vector<std::string>{"@spam.example", "bob@lune.fr", "zoe@example.org"}));
  f.main().set_language(2);
  f.settle();
  EXPECT_EQ(rows_of(f.state().get_blocked_senders()).front(), "spam.example (ganze Domain)");
  f.main().set_language(1);
  f.settle();

  // Neither an address nor a domain: the note, and the list stays.
  for (const char* bad : {"localhost", ".example.com", "example.com.", "under_score.example", "a b@example.com", "   "}) {
    add_through_editor(f, "blocked_editor", QString::fromUtf8(bad));
    EXPECT_TRUE(f.state().get_blocked_entry_invalid()) << bad;
  }
  f.settle(100);
  EXPECT_EQ(f.stored()["blockedSenders"].size(), 3u);
  ASSERT_NE(f.slot("list_editor_note_slot"), nullptr);
  EXPECT_EQ(text_of(f.slot("list_editor_note_slot")),
            QStringLiteral("Enter an address (name@example.com) or a domain (example.com)."));
  // The note outlives the list, until an accepted text.
  press(in(f.item("blocked_back_header"), "back_header_button"));
  f.settle();
  f.state().set_section_index(2);
  f.settle();
  EXPECT_NE(f.slot("list_editor_note_slot"), nullptr);
  add_through_editor(f, "blocked_editor", QStringLiteral("zoe@example.org"));
  ASSERT_TRUE(f.wait_for([&] { return !f.state().get_blocked_entry_invalid(); }));
  EXPECT_EQ(f.slot("list_editor_note_slot"), nullptr);

  // Unblocking the domain row removes the stored entry with its "@".
  QQuickItem* first = in(f.item("blocked_editor"), "list_editor_row_0");
  EXPECT_EQ(text_of(in(first, "list_editor_remove"), "label"), QStringLiteral("Unblock spam.example (whole domain)"));
  press(in(first, "list_editor_remove"));
  ASSERT_TRUE(f.wait_stored([](const json& p) { return p["blockedSenders"].size() == 2; }));
  EXPECT_EQ(f.stored()["blockedSenders"], (json{"bob@lune.fr", "zoe@example.org"}));
}

// Blocking runs from the store until the mail of the blocked senders has
// been moved. The field stays open meanwhile: a second sender blocked
// before the first sweep is back keeps the flag up until both sweeps have
// returned, whichever returns first.
TEST(PrivacyLists, BlockingRunsUntilEverySweepReturns) {
  GeneralFixture f;
  f.hold_sweeps = true;
  f.open_at(8, 2);
  ASSERT_NE(f.item("blocked_senders_page"), nullptr);
  EXPECT_FALSE(f.state().get_sender_block_running());

  add_through_editor(f, "blocked_editor", QStringLiteral("zoe@example.org"));
  EXPECT_TRUE(f.state().get_sender_block_running());
  ASSERT_TRUE(f.wait_for([&] { return f.held_sweeps.size() == 1; }));
  f.settle();
  EXPECT_TRUE(f.state().get_sender_block_running());

  QQuickItem* field = in(f.item("blocked_editor"), "list_editor_field");
  field->setProperty("text", QStringLiteral("bob@lune.fr"));
  f.settle();
  EXPECT_TRUE(in(f.item("blocked_editor"), "list_editor_add")->isEnabled());
  f.click(in(f.item("blocked_editor"), "list_editor_add"));
  ASSERT_TRUE(f.wait_for([&] { return f.held_sweeps.size() == 2; }));
  EXPECT_EQ(f.stored()["blockedSenders"], (json{"bob@lune.fr", "zoe@example.org"}));
  EXPECT_EQ(text_of(field), QString());

  // The first sweep back: the second still runs.
  auto first = std::move(f.held_sweeps.front());
  auto second = std::move(f.held_sweeps.back());
  f.held_sweeps.clear();
  first();
  f.settle();
  EXPECT_TRUE(f.state().get_sender_block_running());
  second();
  f.settle();
  EXPECT_FALSE(f.state().get_sender_block_running());

  // A refused text starts no block.
  add_through_editor(f, "blocked_editor", QStringLiteral("localhost"));
  EXPECT_TRUE(f.state().get_blocked_entry_invalid());
  EXPECT_FALSE(f.state().get_sender_block_running());
}

TEST(PrivacyPage, CrashReportConsentReachesTheBanner) {
  GeneralFixture f;
  app::ui::CrashReports& banner = f.main().globals().crash_reports();
  banner.set_consent_banner_visible(true);
  f.open_at(8, 0);
  EXPECT_FALSE(checked(f, "crash_reports_row"));
  press(in(f.item("crash_reports_row"), "switch"));
  ASSERT_TRUE(f.wait_for([&] { return checked(f, "crash_reports_row"); }));
  EXPECT_EQ(f.state().get_diagnostics_choice(), app::ui::DiagnosticsChoice::On);
  EXPECT_EQ(banner.get_consent(), app::ui::CrashConsent::Accepted);
  EXPECT_FALSE(banner.get_consent_banner_visible());
  EXPECT_TRUE(core::diagnostics::diagnostics_enabled());
  f.click(in(f.item("crash_reports_row"), "switch"));
  ASSERT_TRUE(f.wait_for([&] { return !checked(f, "crash_reports_row"); }));
  EXPECT_EQ(banner.get_consent(), app::ui::CrashConsent::Refused);
  auto stored = core::storage::kv_setting_get(f.db(), "diagnostics");
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ(**stored, "off");

  // A negative state: faded, and neither a click nor assistive technology
  // asks for anything.
  int asked = 0;
  f.state().on_diagnostics_toggled([&](bool) { ++asked; });
  for (int state : {2, -1}) {
    f.state().set_diagnostics_choice(static_cast<app::ui::DiagnosticsChoice>(state));
    f.settle();
    f.click(in(f.item("crash_reports_row"), "switch"));
    press(in(f.item("crash_reports_row"), "switch"));
  }
  EXPECT_EQ(asked, 2);
  EXPECT_DOUBLE_EQ(in(f.item("crash_reports_row"), "switch")->opacity(), 0.5);
}

// While the database is still opening the window cannot know the stored
// consent: the switch is faded and inert rather than showing a refusal
// the user never gave; it follows the stored consent once the window
// reads it.
TEST(PrivacyPage, CrashSwitchWaitsForTheStoredConsent) {
  core::keyring::set_keyring_backend(std::make_shared<core::keyring::MemorySecretBackend>());
  app::runtime::install_ui_pump();
  SettingsFixture f;
  auto cell = core::state::db_cell_new();
  app::settings::general::PrefsCore core;
  core.db = cell;
  core.request_settings_sync = [] {};
  core.sweep_blocked = [](std::vector<std::string>, std::function<void()> finished) { finished(); };
  update_client::UpdaterCell updates;
  app::settings::general::install_settings_callbacks(f.settings(), f.main(), std::move(core), updates);
  f.main().globals().settings_state().invoke_open_settings_page(8, 0);
  f.open();
  f.settle(80);
  QQuickItem* sw = in(f.item("crash_reports_row"), "switch");
  ASSERT_NE(sw, nullptr);
  EXPECT_DOUBLE_EQ(sw->opacity(), 0.5);
  press(sw);
  f.settle(100);
  EXPECT_EQ(f.state().get_toast().text, QString());
  EXPECT_FALSE(f.item("crash_reports_row")->property("checked").toBool());

  TempDir dir;
  shell::open_test_database((dir.path() / "kelv-mails.sqlite").string(), cell, false);
  ASSERT_TRUE(f.wait_for([&] { return cell->cache_db() != nullptr; }, 20000));
  ASSERT_TRUE(core::storage::kv_setting_set(*cell->cache_db(), "diagnostics", "on"));
  f.state().set_window_shown(false);
  f.state().set_window_shown(true);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_diagnostics_choice() == app::ui::DiagnosticsChoice::On; }));
  f.settle();
  EXPECT_TRUE(f.item("crash_reports_row")->property("checked").toBool());
  EXPECT_DOUBLE_EQ(in(f.item("crash_reports_row"), "switch")->opacity(), 1.0);
}

// The blocked page's placeholder and the note after a refused text give a
// sample address and a sample domain in the window's language, word for word.
TEST(PrivacyLists, TheBlockedPageSamplesFollowTheLanguage) {
  GeneralFixture f;
  f.open_at(8, 2);
  f.state().set_blocked_entry_invalid(true);
  struct Case {
    int lang;
    const char* placeholder;
    const char* note;
  } cases[] = {
      {0, "prenom@exemple.fr ou exemple.fr", "Saisissez une adresse (prenom@exemple.fr) ou un domaine (exemple.fr)."},
      {1, "name@example.com or example.com", "Enter an address (name@example.com) or a domain (example.com)."},
      {2, "vorname@beispiel.de oder beispiel.de",
       "Geben Sie eine Adresse (vorname@beispiel.de) oder eine Domain (beispiel.de) ein."},
      {3, "prenom@exemple.fr ou exemple.fr", "Saisissez une adresse (prenom@exemple.fr) ou un domaine (exemple.fr)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    f.main().set_language(c.lang);
    f.settle();
    EXPECT_EQ(in(f.item("blocked_editor"), "list_editor_field")->property("placeholder").toString(),
              QString::fromUtf8(c.placeholder));
    ASSERT_NE(f.slot("list_editor_note_slot"), nullptr);
    EXPECT_EQ(text_of(f.slot("list_editor_note_slot")), QString::fromUtf8(c.note));
  }
}

// Opening either list moves no keyboard focus: its field takes the
// keyboard only when the user clicks into it. A list opened again after
// going back starts with an empty field, still without the focus.
TEST(PrivacyLists, OpeningAListLeavesTheKeyboardAlone) {
  const struct {
    const char* link;
    const char* editor;
    const char* back;
  } cases[] = {{"trusted_senders_link", "trusted_editor", "trusted_back_header"},
               {"blocked_senders_link", "blocked_editor", "blocked_back_header"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.editor);
    GeneralFixture f;
    f.open_at(8, 0);
    press(f.item(c.link));
    f.settle();
    QQuickItem* field = in(f.item(c.editor), "list_editor_field");
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->property("input_focused").toBool());
    f.click(field);
    f.settle();
    EXPECT_TRUE(field->property("input_focused").toBool()) << "a click still gives it the keyboard";
    field->setProperty("text", QStringLiteral("half typed"));
    press(in(f.item(c.back), "back_header_button"));
    f.settle();
    press(f.item(c.link));
    f.settle();
    field = in(f.item(c.editor), "list_editor_field");
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->property("input_focused").toBool());
    EXPECT_TRUE(field->property("text").toString().isEmpty());
  }
}

TEST(PrivacyPage, StackShowsOneViewBySection) {
  GeneralFixture f;
  f.open_at(8, 0);
  press(f.item("blocked_senders_link"));
  f.settle();
  EXPECT_EQ(f.item("privacy_page"), nullptr);
  EXPECT_NE(f.item("blocked_senders_page"), nullptr);
  f.state().set_section_index(3);
  f.settle();
  EXPECT_EQ(f.item("blocked_senders_page"), nullptr);
  EXPECT_EQ(f.item("privacy_page"), nullptr);
  f.state().set_section_index(0);
  f.settle();
  EXPECT_NE(f.item("privacy_page"), nullptr);
}

TEST(PrivacyPage, AccessibilityTree) {
  GeneralFixture f;
  f.open_at(8, 0);
  f.expect_accessible({
           "StaticText \"Images\"", "Grouping \"Remote images\"", "CheckBox \"Always show images\"",
           "CheckBox \"Profile pictures\" checked", "Button \"Trusted senders\"",
           "CheckBox \"Remove trackers from links\" checked", "Grouping \"Shortened links\"",
           "Button \"Blocked senders\"", "CheckBox \"Send crash reports\"",
       });
}

class PrivacyLook : public ::testing::TestWithParam<Look> {};

TEST_P(PrivacyLook, MatchesTheReference) {
  const Look& c = GetParam();
  GeneralFixture f;
  f.store(json{{"remoteImagesMode", "direct"},
               {"trustedDomains", {"atelier-lune.fr", "example.org"}},
               {"blockedSenders", {"@promo.example", "offres@boutique.example"}}});
  f.show_look(c);
  f.open_at(8, c.variant);
  if (c.variant == 2) f.state().set_blocked_entry_invalid(true);
  f.expect_reference(QString::fromLatin1(c.name));
}

INSTANTIATE_TEST_SUITE_P(Themes, PrivacyLook,
                         ::testing::Values(Look{"settings_privacy_fr_light", 0, false, 0},
                                           Look{"settings_privacy_en_dark", 1, true, 0},
                                           Look{"settings_privacy_de_light", 2, false, 0},
                                           Look{"settings_blocked_en_light", 1, false, 2},
                                           Look{"settings_blocked_de_dark", 2, true, 2},
                                           Look{"settings_trusted_fr_dark", 0, true, 1}),
                         look_name);

}  // namespace
}  // namespace kelv::test::settings
