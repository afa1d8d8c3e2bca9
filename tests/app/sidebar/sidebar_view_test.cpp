// The navigation sidebar in the main window, driven by its real handlers:
// which entries the "Inboxes" box shows, the header buttons, the folder
// rows, the inbox-group editor, the 700 ms step and accessibility.
#include "core/storage/db/bound_exec.h"
#include "core/storage/features/local_prefs.h"
#include "core/storage/db/settings.h"
#include "core/storage/db/accounts.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/cache/cache_keys.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/storage/cache/messages.h"
#include "app/sidebar/navigation_store.h"
#include "app/common/prefs_edit_queue.h"
#include "sidebar_fixture.h"
#include "../shell/shell_fixture.h"

#include <QAccessible>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <set>
#include <thread>

#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
#include "app/sidebar/navigation_state.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/state/ui_state.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/canary_listener.h"
#include "support/ui/plain_text_walker.h"

namespace kelv::test::sidebar {
namespace {

using app::common::AccountGroup;
using app::common::AccountGroups;
using app::common::ListView;
using core::records::FolderRole;

// Presses an element through accessibility, as assistive technology does.
void press(QQuickItem* item) {
  ASSERT_NE(item, nullptr);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->actionInterface(), nullptr);
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// Waits for a background write of a setting to land.
bool wait_until_stored(SidebarWindow& s, std::string_view key, const std::string& value) {
  for (int i = 0; i < 200; ++i) {
    auto v = core::storage::kv_setting_get(s.db(), key);
    if (v && *v && **v == value) return true;
    s.settle(10);
  }
  return false;
}

// The rows of a repeated section that take room in the column.
int shown_rows(SidebarWindow& s, const char* prefix, int max) {
  int n = 0;
  for (int i = 0; i < max; ++i) {
    QQuickItem* row = s.item((std::string(prefix) + std::to_string(i)).c_str());
    if (row && row->parentItem() && row->parentItem()->isVisible() && row->parentItem()->height() > 0) ++n;
  }
  return n;
}

struct BoxCase {
  const char* what;
  int accounts;
  int groups;
  bool open;
  std::optional<ListView> view;
  bool all_inboxes, groups_divider, new_group, add_account, addresses;
  int group_rows, account_rows;
};

TEST(SidebarBox, EntriesFollowTheirConditions) {
  SidebarWindow s;
  const AccountGroups two_groups{{"g1", "Work", {"acc-ana"}}, {"g2", "Home", {"acc-ben"}}};
  const BoxCase cases[] = {
      {"one account, no group", 1, 0, true, std::nullopt, false, false, true, true, true, 0, 1},
      {"two accounts", 2, 0, true, ListView{}, true, true, true, true, true, 0, 2},
      {"no account", 0, 0, true, std::nullopt, false, false, false, true, true, 0, 0},
      {"one account and a group", 1, 1, true, std::nullopt, false, true, true, true, true, 1, 1},
      {"closed on all inboxes", 2, 2, false, ListView{}, true, false, false, false, false, 0, 0},
      {"closed on a group", 2, 2, false, ListView{ListView::Kind::Group, "g2"}, false, false, false, false, false, 1, 0},
      {"closed on an account", 2, 2, false, ListView{ListView::Kind::Account, "acc-ben"}, false, false, false, false,
       false, 0, 1},
  };
  for (const auto& c : cases) {
    auto data = navigation(c.accounts);
    for (int i = 0; i < c.groups; ++i) data.groups.push_back(two_groups[static_cast<std::size_t>(i)]);
    data.boxes_open = c.open;
    data.view = c.view;
    s.show(std::move(data));
    EXPECT_EQ(s.slot("all_inboxes_slot") != nullptr, c.all_inboxes) << c.what;
    EXPECT_EQ(s.slot("groups_divider_slot") != nullptr, c.groups_divider) << c.what;
    EXPECT_EQ(s.slot("new_group_slot") != nullptr, c.new_group) << c.what;
    EXPECT_EQ(s.slot("add_account_slot") != nullptr, c.add_account) << c.what;
    EXPECT_EQ(s.slot("email_addresses_slot") != nullptr, c.addresses) << c.what;
    EXPECT_EQ(shown_rows(s, "group_row_", 2), c.group_rows) << c.what;
    EXPECT_EQ(shown_rows(s, "account_row_", 2), c.account_rows) << c.what;
  }
}

// The two dividers of the section list: the one between the groups and the
// accounts in a 9-px band, the one above the folders in a 17-px band, each a
// 1-px line kept 6 px from both ends of the column, in both themes.
TEST(SidebarBox, TheDividersDrawTheirLineInTheMiddleOfTheirBand) {
  SidebarWindow s;
  s.show(navigation(2));
  const struct {
    const char* slot;
    double height;
    double line_y;
  } cases[] = {{"groups_divider_slot", 9, 4}, {"folders_divider_slot", 17, 8}};
  for (const bool dark : {false, true}) {
    s.window().set_dark_theme(dark);
    s.settle();
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.slot << (dark ? " dark" : " light"));
      QQuickItem* band = s.slot(c.slot);
      ASSERT_NE(band, nullptr);
      EXPECT_EQ(band->width(), s.item("sidebar_column")->width());
      EXPECT_EQ(band->height(), c.height);
      QQuickItem* line = named(band, "divider_line");
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(QRectF(line->x(), line->y(), line->width(), line->height()),
                QRectF(6, c.line_y, band->width() - 12, 1));
      EXPECT_EQ(line->property("color").value<QColor>(), dark ? QColor(0xe8, 0xe2, 0xd3, 0x14) : QColor(0xe8, 0xe2, 0xd3, 0x1a));
    }
  }
  s.window().set_dark_theme(false);
}

TEST(SidebarBox, TheCurrentViewIsHighlightedAndTheHeaderTogglesAndStoresTheBox) {
  SidebarWindow s;
  auto data = navigation(2, {{"g1", "Work", {"acc-ana", "acc-ben"}}});
  data.view = ListView{ListView::Kind::Group, "g1"};
  s.show(std::move(data));
  auto& list = s.window().globals().mail_list();
  EXPECT_TRUE(list.get_group_view());
  EXPECT_TRUE(s.item("group_row_0")->property("selected").toBool());
  EXPECT_FALSE(s.item("all_inboxes_entry")->property("selected").toBool());
  // Both inboxes' unread: 3 + 4.
  EXPECT_EQ(s.item("group_row_0")->property("unread").toInt(), 7);
  EXPECT_EQ(s.item("group_row_0")->property("summary").toString(),
            QStringLiteral("Work — 2 addresses, 7 unread"));

  QSignalSpy stored(&list, &app::ui::MailList::sidebar_boxes_openChanged);
  press(s.item("inboxes_header"));
  EXPECT_FALSE(list.get_sidebar_boxes_open());
  EXPECT_EQ(s.item("chevron")->property("source").toString(), QStringLiteral("chevron_right"));
  // Stored for the next start.
  EXPECT_TRUE(wait_until_stored(s, app::sidebar::kBoxesOpenKey, "0"));
  press(s.item("inboxes_header"));
  EXPECT_TRUE(list.get_sidebar_boxes_open());
  EXPECT_EQ(stored.count(), 2);
}

// The header and the flag stay one value in both directions: after a click,
// a change the application makes (a reload of the navigation restores the
// stored flag) still turns the chevron, and the next click turns the box
// from there, not from the header's own last value.
TEST(SidebarBox, TheHeaderFollowsTheFlagSetAfterAClick) {
  SidebarWindow s;
  s.show(navigation(2));
  auto& list = s.window().globals().mail_list();
  QQuickItem* header = s.item("inboxes_header");
  ASSERT_NE(header, nullptr);
  const struct {
    const char* what;
    bool click;  // else the application sets `to`
    bool to;
    bool open;
  } steps[] = {
      {"a click closes the box", true, false, false},
      {"the application opens it again", false, true, true},
      {"the next click closes it", true, false, false},
      {"the application closes it while closed", false, false, false},
      {"a click opens it", true, false, true},
      {"the application closes it", false, false, false},
  };
  for (const auto& step : steps) {
    if (step.click) {
      press(header);
    } else {
      list.set_sidebar_boxes_open(step.to);
    }
    s.settle();
    EXPECT_EQ(list.get_sidebar_boxes_open(), step.open) << step.what;
    EXPECT_EQ(header->property("open").toBool(), step.open) << step.what;
    EXPECT_EQ(s.item("chevron")->property("source").toString().toStdString(),
              step.open ? "chevron_down" : "chevron_right")
        << step.what;
    EXPECT_EQ(s.slot("add_account_slot") != nullptr, step.open) << step.what;
  }
}

// The current account's gear stands over the right end of its row, 6 free
// at the end and centred in the 37, with the icon of an icon button of its
// size in the middle; a click on it opens that account's settings and does
// not select the row again.
TEST(SidebarBox, TheCurrentAccountsGearSitsAtTheRowsEndAndOpensItsSettings) {
  SidebarWindow s;
  auto data = navigation(2);
  data.view = ListView{ListView::Kind::Account, "acc-ben"};
  s.show(std::move(data));
  QQuickItem* row = s.item("account_row_1");
  ASSERT_NE(row, nullptr);
  QQuickItem* gear = named(row, "account_settings_button");
  ASSERT_NE(gear, nullptr);
  const QRectF box = gear->mapRectToItem(row, QRectF(0, 0, gear->width(), gear->height()));
  EXPECT_EQ(box, QRectF(row->width() - 34, 4.5, 28, 28));
  QQuickItem* icon = nullptr;
  for (QQuickItem* child : gear->childItems())
    if (child->property("tint").isValid()) icon = child;
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(QRectF(icon->x(), icon->y(), icon->width(), icon->height()), QRectF(5, 5, 18, 18));
  QSignalSpy selected(row, SIGNAL(clicked()));
  QSignalSpy settings(row, SIGNAL(settings_requested()));
  QTest::mouseClick(s.window().window(), Qt::LeftButton, {}, gear->mapToScene(QPointF(14, 14)).toPoint());
  EXPECT_EQ(settings.count(), 1);
  EXPECT_EQ(selected.count(), 0);

  // Its name follows the language at once, its colours the theme.
  const struct {
    int lang;
    const char* name;
  } names[] = {{1, "Settings for this account"}, {2, "Einstellungen dieses Kontos"}, {0, "Réglages de ce compte"}};
  for (const auto& c : names) {
    s.window().set_language(c.lang);
    EXPECT_EQ(gear->property("accessible_label").toString(), QString::fromUtf8(c.name)) << c.lang;
  }
  const struct {
    bool dark;
    QColor icon, hover;
  } looks[] = {{false, QColor(0x93, 0xa0, 0xb8), QColor(0xe8, 0xe2, 0xd3, 0x12)},
               {true, QColor(0x8a, 0x93, 0xa6), QColor(0xe8, 0xe2, 0xd3, 0x0f)}};
  for (const auto& c : looks) {
    s.window().set_dark_theme(c.dark);
    s.settle();
    EXPECT_EQ(gear->property("icon_color").value<QColor>(), c.icon) << c.dark;
    EXPECT_EQ(gear->property("hover_color").value<QColor>(), c.hover) << c.dark;
  }
  s.window().set_dark_theme(false);
  s.window().set_language(1);
}

// Drags with the left button from `from` by `dy`, in window coordinates.
void drag_vertically(QQuickWindow* w, QPointF from, double dy) {
  QTest::mouseMove(w, from.toPoint());
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from.toPoint());
  QPointF p = from;
  for (int i = 0; i < 5; ++i) {
    p.ry() += dy / 5;
    QMouseEvent move(QEvent::MouseMove, p, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(w, &move);
  }
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p.toPoint());
}

// Under the 56-px header and the 56-px compose band the list starts at
// y 112 with 8 px above its first row. A list taller than its room shows
// a bar: turning the wheel over the list or dragging the bar moves it, and
// at its end the last row meets the bottom edge. A list that fits shows no
// bar and does not move.
TEST(SidebarScroll, TheListSitsUnderTheComposeBandAndALongOneScrollsByItsBarAndTheWheel) {
  SidebarWindow s;
  auto data = navigation(4);
  for (int i = 0; i < 16; ++i) data.folders["acc-ana"].push_back(folder("Project " + std::to_string(i), FolderRole::Other));
  data.view = ListView{ListView::Kind::Account, "acc-ana"};
  s.show(std::move(data));
  QQuickWindow* w = s.window().window();
  const QSize before = w->size();
  QQuickItem* sidebar = s.item("sidebar");
  QQuickItem* scroll = s.item("sidebar_scroll");
  QQuickItem* bar = s.item("sidebar_scroll_bar");
  ASSERT_NE(sidebar, nullptr);
  ASSERT_NE(scroll, nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(scroll->y(), 112);
  EXPECT_EQ(s.item("inboxes_header")->mapToItem(sidebar, QPointF(0, 0)).y(), 120);

  auto content_y = [&] { return scroll->property("contentY").toDouble(); };
  struct Case {
    const char* what;
    int height;
    bool scrolls;
  } const cases[] = {{"tall window", 2400, false}, {"low window", 420, true}};
  for (const auto& c : cases) {
    w->resize(before.width(), c.height);
    s.settle();
    scroll->setProperty("contentY", 0);
    s.settle();
    EXPECT_EQ(bar->isVisible(), c.scrolls) << c.what;

    const QPointF middle = scroll->mapToScene(QPointF(scroll->width() / 2, scroll->height() / 2));
    QWheelEvent wheel(middle, w->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    wheel.setTimestamp(static_cast<quint64>(QDateTime::currentMSecsSinceEpoch()));
    wheel.setAccepted(false);
    QGuiApplication::sendEvent(w, &wheel);
    s.settle(600);
    EXPECT_EQ(content_y() > 0, c.scrolls) << c.what << ": the wheel moved the list to " << content_y();
    if (!c.scrolls) continue;

    scroll->setProperty("contentY", 0);
    s.settle();
    const double ratio = scroll->height() / scroll->property("contentHeight").toDouble();
    drag_vertically(w, bar->mapToScene(QPointF(bar->width() / 2, bar->height() / 2)), 40);
    s.settle();
    EXPECT_NEAR(content_y(), 40 / ratio, 1) << c.what << ": dragging the bar";

    // Dragged down to the window's edge, past the list's end.
    const QPointF grip = bar->mapToScene(QPointF(bar->width() / 2, bar->height() / 2));
    drag_vertically(w, grip, c.height - 1 - grip.y());
    s.settle();
    QQuickItem* last = s.item("folder_row_18");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->mapToItem(scroll, QPointF(0, last->height())).y(), scroll->height()) << c.what;
  }
  w->resize(before);
  s.settle();
}

struct ThemeCase {
  int language;
  const char* light_label;
  const char* dark_label;
};

TEST(SidebarHeader, TheThemeButtonNamesTheThemeAClickSwitchesTo) {
  SidebarWindow s;
  s.show(navigation(1));
  const ThemeCase cases[] = {{0, "Thème : Sombre", "Thème : Clair"},
                             {1, "Theme: Dark", "Theme: Light"},
                             {2, "Design: Dunkel", "Design: Hell"},
                             {3, "Thème : Sombre", "Thème : Clair"}};
  for (const auto& c : cases) {
    s.window().set_language(c.language);
    s.window().set_dark_theme(false);
    QQuickItem* button = s.item("theme_button");
    EXPECT_EQ(button->property("accessible_label").toString(), QString::fromUtf8(c.light_label));
    EXPECT_EQ(button->property("icon").toString(), QStringLiteral("moon"));
    press(button);
    EXPECT_TRUE(s.window().get_dark_theme());
    EXPECT_EQ(button->property("accessible_label").toString(), QString::fromUtf8(c.dark_label));
    EXPECT_EQ(button->property("icon").toString(), QStringLiteral("palette"));
  }
  s.window().set_dark_theme(false);
  s.window().set_language(1);
  auto& settings = s.window().globals().settings_state();
  settings.set_page_index(5);
  press(s.item("settings_button"));
  EXPECT_EQ(settings.get_page_index(), 0);
  EXPECT_TRUE(settings.get_settings_open());
  EXPECT_TRUE(s.window().property_value("settings_open").toBool());
  s.window().set_property("settings_open", false);
}

struct FolderCase {
  int language;
  int row;
  const char* label;
  const char* icon;
  int indent;
};

TEST(SidebarFolders, RowsShowRoleNamesDepthsAndTheOpenFolder) {
  SidebarWindow s;
  auto data = navigation(1);
  data.folders["acc-ana"] = {folder("Work/2024", FolderRole::Other, 2), folder("Junk", FolderRole::Spam, 1),
                             folder("INBOX", FolderRole::Inbox, 5), folder("Work", FolderRole::Other),
                             folder("Projects", FolderRole::Other, 0, false), folder("Work.2024", FolderRole::Other)};
  s.show(std::move(data));
  // Sidebar order: inbox, spam, then the others in path order; a folder
  // that only holds others (Projects) cannot be opened and has no row.
  const FolderCase cases[] = {
      {1, 0, "Inbox", "inbox", 0}, {0, 0, "Boîte de réception", "inbox", 0}, {2, 0, "Posteingang", "inbox", 0},
      {0, 1, "Spam", "ban", 0},    {2, 1, "Spam", "ban", 0},                 {1, 2, "Work", "folder", 0},
      {1, 3, "2024", "folder", 18}, {1, 4, "2024", "folder", 18},
  };
  for (const auto& c : cases) {
    s.window().set_language(c.language);
    QQuickItem* row = s.item(("folder_row_" + std::to_string(c.row)).c_str());
    ASSERT_NE(row, nullptr) << c.row;
    QQuickItem* item = named(row, "folder_item");
    EXPECT_EQ(item->property("label").toString(), QString::fromUtf8(c.label)) << c.row;
    EXPECT_EQ(item->property("icon").toString(), QString::fromLatin1(c.icon)) << c.row;
    EXPECT_EQ(item->property("indent").toInt(), c.indent) << c.row;
  }
  s.window().set_language(1);
  auto item_of = [&](int i) {
    return named(s.item(("folder_row_" + std::to_string(i)).c_str()), "folder_item");
  };
  EXPECT_TRUE(item_of(0)->property("selected").toBool());
  EXPECT_EQ(item_of(0)->property("count").toInt(), 5);
  EXPECT_EQ(s.item("folder_row_5"), nullptr);
  press(item_of(2));
  EXPECT_TRUE(item_of(2)->property("selected").toBool());
  EXPECT_FALSE(item_of(0)->property("selected").toBool());

  // A refreshed list (after a folder event) moves the badges.
  app::sidebar::apply_folder_list(s.window(), "acc-ana",
                                      {folder("INBOX", FolderRole::Inbox, 9), folder("Work", FolderRole::Other, 4)});
  s.settle();
  EXPECT_EQ(item_of(0)->property("count").toInt(), 9);
  EXPECT_EQ(item_of(1)->property("label").toString(), QStringLiteral("Work"));
  EXPECT_EQ(item_of(1)->property("count").toInt(), 4);
  EXPECT_TRUE(item_of(1)->property("selected").toBool());
  EXPECT_EQ(s.item("account_row_0")->property("unread").toInt(), 9);
}

// A refreshed folder list keeps the open folder: found, its highlight
// follows it to its new place; gone from the server, the list goes on
// showing it and the highlight stays where it was. An account shown before
// any of its folders was known opens its inbox once the list comes, else
// its first folder it can open.
TEST(SidebarFolders, ARefreshedListKeepsOrRepairsTheOpenFolder) {
  SidebarWindow s;
  int view_changes = 0;
  s.window().callbacks().navigation.view_changed.install([&] { ++view_changes; });
  const auto open_folder = [] {
    return app::sidebar::navigation_state().with(
        [](const app::sidebar::NavigationState& n) { return n.current_folder.value_or("<none>"); });
  };
  auto data = navigation(1);
  data.folders["acc-ana"].push_back(folder("Work", FolderRole::Other));
  s.show(std::move(data));
  app::sidebar::view_select_by_index(s.window(), 3);  // Work
  ASSERT_EQ(open_folder(), "Work");
  int before = view_changes;
  app::sidebar::apply_folder_list(s.window(), "acc-ana",
                                  {folder("Work", FolderRole::Other), folder("INBOX", FolderRole::Inbox)});
  EXPECT_EQ(s.window().property_value("selected_folder_index").toInt(), 1);
  app::sidebar::apply_folder_list(s.window(), "acc-ana",
                                  {folder("INBOX", FolderRole::Inbox), folder("Sent", FolderRole::Sent)});
  EXPECT_EQ(open_folder(), "Work");
  EXPECT_EQ(s.window().property_value("selected_folder_index").toInt(), 1);
  EXPECT_EQ(view_changes, before) << "the list is not sent elsewhere";

  const struct {
    std::vector<core::records::Folder> listed;
    const char* opened;
    int index;
  } cases[] = {
      {{folder("Work", FolderRole::Other), folder("INBOX", FolderRole::Inbox), folder("Sent", FolderRole::Sent)},
       "INBOX", 0},
      {{folder("Work", FolderRole::Other), folder("Sent", FolderRole::Sent)}, "Sent", 0},
      {{folder("Projects", FolderRole::Other, 0, false), folder("Work", FolderRole::Other)}, "Work", 0},
      {{}, "<none>", -1},
  };
  for (const auto& c : cases) {
    auto fresh = navigation(2);
    fresh.folders.erase("acc-ben");
    fresh.view = ListView{ListView::Kind::Account, "acc-ben"};
    s.show(std::move(fresh));
    ASSERT_EQ(open_folder(), "<none>") << c.opened;
    before = view_changes;
    app::sidebar::apply_folder_list(s.window(), "acc-ben", c.listed);
    EXPECT_EQ(open_folder(), c.opened);
    EXPECT_EQ(s.window().property_value("selected_folder_index").toInt(), c.index) << c.opened;
    EXPECT_EQ(view_changes, before + (c.index >= 0 ? 1 : 0)) << c.opened;
  }
  s.window().callbacks().navigation.view_changed.install([] {});
}

TEST(SidebarFolders, SmartCategoriesSitUnderTheInboxAndTakeItsHighlight) {
  SidebarWindow s;
  s.show(navigation(1));
  auto& list = s.window().globals().mail_list();
  std::vector<app::ui::CategoryRow> rows{{"primary", 2}, {"newsletters", 0}, {"promotions", 1}, {"odd", 0}};
  list.set_category_rows(new app::ui::RowModel<app::ui::CategoryRow>(rows));
  list.set_smart_categories_shown(true);
  s.settle();
  QQuickItem* inbox = s.item("folder_row_0");
  EXPECT_EQ(inbox->height(), 37 + 4 * 37);
  QQuickItem* promotions = s.item("category_row_2");
  ASSERT_NE(promotions, nullptr);
  EXPECT_EQ(promotions->property("label").toString(), QStringLiteral("Promotions"));
  EXPECT_EQ(s.item("category_row_3")->property("label").toString(), QStringLiteral("Primary"));
  // The category icons line up with the inbox's own icon.
  const auto icon_x = [](QQuickItem* row) {
    QQuickItem* icon = named(row, "item_icon");
    return icon ? icon->mapToScene(QPointF(0, 0)).x() : -1.0;
  };
  EXPECT_EQ(icon_x(promotions), icon_x(named(inbox, "folder_item")));
  press(promotions);
  EXPECT_EQ(list.get_selected_category(), QStringLiteral("promotions"));
  EXPECT_TRUE(promotions->property("selected").toBool());
  EXPECT_FALSE(named(inbox, "folder_item")->property("selected").toBool());
  EXPECT_FALSE(s.item("category_row_3")->property("selected").toBool());
  // An id of its own is shown as primary but highlighted by its own id:
  // the primary row stays plain.
  press(s.item("category_row_3"));
  EXPECT_EQ(list.get_selected_category(), QStringLiteral("odd"));
  EXPECT_TRUE(s.item("category_row_3")->property("selected").toBool());
  EXPECT_FALSE(s.item("category_row_0")->property("selected").toBool());
  EXPECT_FALSE(promotions->property("selected").toBool());
  press(promotions);
  // Back to the inbox itself.
  press(named(inbox, "folder_item"));
  EXPECT_EQ(list.get_selected_category(), QString());
  EXPECT_TRUE(named(inbox, "folder_item")->property("selected").toBool());
  list.set_smart_categories_shown(false);
  s.settle();
  EXPECT_EQ(s.item("folder_row_0")->height(), 37);
}

// Choosing an account shows none of its folders and no folder until its
// folder list comes (the refresh reports the cached list first): no folder
// can be chosen meanwhile, and the list is not told to read any. The list
// that comes opens the inbox, not narrowed to an account. A choice past
// the end changes nothing.
TEST(SidebarFolders, ChoosingAnAccountWaitsForItsFolderListThenOpensTheInbox) {
  SidebarWindow s;
  int view_changes = 0;
  s.window().callbacks().navigation.view_changed.install([&] { ++view_changes; });
  auto data = navigation(2);
  data.folders["acc-ben"] = {folder("Work", FolderRole::Other, 2), folder("INBOX", FolderRole::Inbox, 7),
                             folder("Sent", FolderRole::Sent)};
  const auto ben_folders = data.folders["acc-ben"];
  data.view = ListView{ListView::Kind::Account, "acc-ana"};
  s.show(std::move(data));
  app::sidebar::view_select_by_index(s.window(), 1);  // Sent of the first account
  s.settle();
  ASSERT_EQ(s.window().property_value("selected_folder_index").toInt(), 1);
  auto item_of = [&](int i) { return named(s.item(("folder_row_" + std::to_string(i)).c_str()), "folder_item"); };
  auto folders_model = [&] {
    return qobject_cast<app::ui::RowModelBase*>(s.window().property_value("folders").value<QObject*>());
  };
  auto shown_folder = [] {
    return app::sidebar::navigation_state().with([](const app::sidebar::NavigationState& n) { return n.current_folder; });
  };
  s.window().set_property("search_active", true);
  s.window().set_property("search_text", QStringLiteral("facture"));

  const int before = view_changes;
  auto* folders_before = folders_model();
  app::sidebar::mailbox_entry_select(s.window(), 1);
  s.settle();
  EXPECT_EQ(view_changes, before + 1);
  EXPECT_EQ(s.window().property_value("selected_account_index").toInt(), 1);
  EXPECT_EQ(s.window().property_value("folder_kind_index").toInt(), -1);
  EXPECT_EQ(s.window().property_value("selected_folder_index").toInt(), -1);
  EXPECT_FALSE(s.window().property_value("search_active").toBool());
  EXPECT_EQ(s.window().property_value("search_text").toString(), QString());
  ASSERT_NE(folders_model(), nullptr);
  EXPECT_NE(folders_model(), folders_before) << "the folder rows are a new model";
  EXPECT_EQ(folders_model()->count(), 0);
  EXPECT_EQ(item_of(0), nullptr);
  EXPECT_EQ(shown_folder(), std::nullopt);
  // Nothing to choose from until the folders come.
  app::sidebar::view_select_by_index(s.window(), 0);
  EXPECT_EQ(view_changes, before + 1);
  EXPECT_EQ(shown_folder(), std::nullopt);

  // The folder list of another account changes nothing here.
  app::sidebar::apply_folder_list(s.window(), "acc-ana", {folder("INBOX", FolderRole::Inbox, 1)});
  s.settle();
  EXPECT_EQ(view_changes, before + 1);
  EXPECT_EQ(folders_model()->count(), 0);

  s.window().globals().mail_list().set_selected_account_id(QStringLiteral("acc-ben"));
  app::sidebar::apply_folder_list(s.window(), "acc-ben", ben_folders);
  s.settle();
  EXPECT_EQ(view_changes, before + 2) << "the inbox opens once";
  EXPECT_EQ(shown_folder(), std::optional<std::string>("INBOX"));
  EXPECT_EQ(s.window().property_value("selected_folder_index").toInt(), 0);
  EXPECT_EQ(s.window().property_value("folder_kind_index").toInt(), -1);
  EXPECT_EQ(s.window().globals().mail_list().get_selected_account_id(), QString());
  const struct {
    int row;
    const char* label;
    int count;
    bool selected;
  } rows[] = {{0, "Inbox", 7, true}, {1, "Sent", 0, false}, {2, "Work", 2, false}};
  for (const auto& r : rows) {
    QQuickItem* item = item_of(r.row);
    ASSERT_NE(item, nullptr) << r.row;
    EXPECT_EQ(item->property("label").toString(), QString::fromUtf8(r.label)) << r.row;
    EXPECT_EQ(item->property("count").toInt(), r.count) << r.row;
    EXPECT_EQ(item->property("selected").toBool(), r.selected) << r.row;
  }
  // The same list again (the server's after the cached one) keeps the
  // open folder and reads nothing more.
  app::sidebar::apply_folder_list(s.window(), "acc-ben", ben_folders);
  s.settle();
  EXPECT_EQ(view_changes, before + 2);

  app::sidebar::mailbox_entry_select(s.window(), 2);
  s.settle();
  EXPECT_EQ(view_changes, before + 2);
  EXPECT_EQ(s.window().property_value("selected_account_index").toInt(), 1);
  s.window().callbacks().navigation.view_changed.install([] {});
}

// Two accounts shown in the view of all of them, or in Ana's alone.
void show_two_accounts(SidebarWindow& s, bool all) {
  auto data = navigation(2);
  if (all) data.view = ListView{};
  else data.view = ListView{ListView::Kind::Account, "acc-ana"};
  s.show(std::move(data));
}

// A folder choice names the account the list is narrowed to, or none: the
// list's account id is that account, else the empty text, in one account's
// view as in the view of all. A place past the end changes nothing, the
// account id included.
TEST(SidebarFolders, AFolderChoiceSetsTheListAccountIdToItsFilter) {
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all ? "all accounts" : "one account");
    SidebarWindow s;
    int view_changes = 0;
    s.window().callbacks().navigation.view_changed.install([&] { ++view_changes; });
    show_two_accounts(s, all);
    auto& list = s.window().globals().mail_list();
    const int past_end = all ? 6 : 3;  // six folder kinds; three folders
    const struct {
      int index;
      std::optional<std::string> filter;
      const char* before;
      const char* after;
      bool changes;
    } cases[] = {
        {1, std::nullopt, "acc-ana", "", true},
        {0, std::string("acc-ana"), "", "acc-ana", true},
        {past_end, std::nullopt, "acc-ana", "acc-ana", false},
        {past_end, std::string("acc-ben"), "", "", false},
        {2, std::nullopt, "acc-ana", "", true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.index);
      list.set_selected_account_id(QString::fromLatin1(c.before));
      const int changes = view_changes;
      const int folder_index = s.window().property_value("selected_folder_index").toInt();
      app::sidebar::view_select_by_index(s.window(), c.index, c.filter);
      EXPECT_EQ(list.get_selected_account_id(), QString::fromLatin1(c.after));
      EXPECT_EQ(view_changes, changes + (c.changes ? 1 : 0));
      if (!c.changes) {
        EXPECT_EQ(s.window().property_value("selected_folder_index").toInt(), folder_index);
      }
    }
    s.window().callbacks().navigation.view_changed.install([] {});
  }
}

// A category narrows the inbox: chosen while another folder is shown, it
// opens the inbox first, in one account's view as in the view of all.
TEST(SidebarFolders, ACategoryChosenFromAnotherFolderOpensTheInbox) {
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all ? "all accounts" : "one account");
    SidebarWindow s;
    int view_changes = 0;
    s.window().callbacks().navigation.view_changed.install([&] { ++view_changes; });
    show_two_accounts(s, all);
    auto& list = s.window().globals().mail_list();
    list.set_category_rows(new app::ui::RowModel<app::ui::CategoryRow>(
        std::vector<app::ui::CategoryRow>{{"primary", 0}, {"promotions", 1}}));
    list.set_smart_categories_shown(true);
    app::sidebar::view_select_by_index(s.window(), 1);
    s.settle();
    const char* index_name = "selected_folder_index";
    ASSERT_EQ(s.window().property_value(index_name).toInt(), 1);
    const int before = view_changes;
    press(s.item("category_row_1"));
    EXPECT_EQ(list.get_selected_category(), QStringLiteral("promotions"));
    EXPECT_EQ(s.window().property_value(index_name).toInt(), 0) << "the inbox row is the open one";
    EXPECT_EQ(view_changes, before + 1) << "the list is told once";
    EXPECT_TRUE(s.item("category_row_1")->property("selected").toBool());
    EXPECT_FALSE(named(s.item("folder_row_0"), "folder_item")->property("selected").toBool());
    // From the inbox itself nothing moves.
    press(s.item("category_row_0"));
    EXPECT_EQ(s.window().property_value(index_name).toInt(), 0);
    EXPECT_EQ(view_changes, before + 2);
    s.window().callbacks().navigation.view_changed.install([] {});
  }
}

TEST(SidebarFolders, TheAllInboxesViewListsTheSixUnifiedRows) {
  SidebarWindow s;
  auto data = navigation(2, {{"g1", "Only Ana", {"acc-ana"}}});
  data.view = ListView{};
  s.show(std::move(data));
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::FolderRow>*>(
      s.window().property_value("folders").value<QObject*>());
  ASSERT_NE(model, nullptr);
  std::vector<std::pair<QString, int>> got;
  for (const auto& r : model->rows()) got.emplace_back(r.kind, r.unread);
  EXPECT_EQ(got, (std::vector<std::pair<QString, int>>{{"inbox", 7}, {"sent", 0}, {"drafts", 0}, {"archive", 0},
                                                        {"spam", 2}, {"trash", 0}}));
  app::sidebar::ui_tick_700ms(s.window());
  EXPECT_EQ(s.slot("all_inboxes_slot")->property("count").toInt(), 7);
  EXPECT_EQ(s.window().property_value("folder_kind_index").toInt(), 0);
  press(named(s.item("folder_row_4"), "folder_item"));
  EXPECT_EQ(s.window().property_value("folder_kind_index").toInt(), 4);
  EXPECT_EQ(named(s.item("folder_row_4"), "folder_item")->property("label").toString(), QStringLiteral("Spam"));
  EXPECT_TRUE(named(s.item("folder_row_4"), "folder_item")->property("selected").toBool());
  // The sidebar marks the folder kind that the window holds.
  s.window().set_property("folder_kind_index", 2);
  s.settle();
  EXPECT_TRUE(named(s.item("folder_row_2"), "folder_item")->property("selected").toBool());
  EXPECT_FALSE(named(s.item("folder_row_4"), "folder_item")->property("selected").toBool());
  press(named(s.item("group_row_0"), "row_touch"));
  EXPECT_EQ(s.window().globals().inbox_groups().get_current_group_id(), QStringLiteral("g1"));
  EXPECT_EQ(s.window().property_value("folder_kind_index").toInt(), 0);
  model = dynamic_cast<app::ui::RowModel<app::ui::FolderRow>*>(s.window().property_value("folders").value<QObject*>());
  EXPECT_EQ(model->rows()[0].unread, 3);
  EXPECT_EQ(model->rows()[4].unread, 1);
}

TEST(GroupEditor, ChecksTheInputAndStoresANewGroup) {
  SidebarWindow s;
  s.show(navigation(2));
  auto& groups = s.window().globals().inbox_groups();
  press(s.slot("new_group_slot"));
  ASSERT_TRUE(groups.get_group_editor_open());
  s.settle();
  ASSERT_NE(s.item("group_editor"), nullptr);
  EXPECT_EQ(groups.get_member_ticks()->count(), 2);
  EXPECT_EQ(s.item("group_delete_slot")->property("selected").toBool(), false);

  // Before a first attempt nothing is shown; each attempt names what is wrong.
  QMetaObject::invokeMethod(s.item("inbox_group_layer"), "revalidate");
  EXPECT_EQ(groups.get_group_error(), app::ui::GroupError::None);
  groups.invoke_save_group(QString(), groups.get_member_ticks());
  s.settle();
  EXPECT_EQ(groups.get_group_error(), app::ui::GroupError::Name);
  ASSERT_NE(s.slot("group_notice_slot"), nullptr);
  EXPECT_EQ(s.slot("group_notice_slot")->property("text").toString(),
            QStringLiteral("Give the group a name (40 characters at most)."));
  groups.set_group_name(QStringLiteral("Work"));
  groups.invoke_save_group(QStringLiteral("Work"), groups.get_member_ticks());
  EXPECT_EQ(groups.get_group_error(), app::ui::GroupError::NoAccount);
  press(s.item("member_row_1"));
  s.settle();
  EXPECT_EQ(groups.get_group_error(), app::ui::GroupError::None);  // checked again after the tick
  EXPECT_EQ(s.slot("group_notice_slot"), nullptr);
  groups.invoke_save_group(QStringLiteral("  Work  "), groups.get_member_ticks());
  s.settle();
  EXPECT_FALSE(groups.get_group_editor_open());
  ASSERT_EQ(groups.get_group_rows()->count(), 1);
  // The new group is shown at once.
  EXPECT_TRUE(s.window().globals().mail_list().get_group_view());
  EXPECT_FALSE(groups.get_current_group_id().isEmpty());
  EXPECT_EQ(groups.get_current_group_name(), QStringLiteral("Work"));
  s.settle();
  ASSERT_NE(s.item("list_title"), nullptr);
  EXPECT_EQ(s.item("list_title")->property("text").toString(), QStringLiteral("Work"));

  // Stored in the synchronised preferences.
  bool stored = false;
  for (int i = 0; i < 200 && !stored; ++i) {
    auto prefs = core::storage::load_local_prefs(s.db());
    stored = prefs && *prefs && (*prefs)->contains("accountGroups") && (**prefs)["accountGroups"].size() == 1;
    if (!stored) s.settle(10);
  }
  ASSERT_TRUE(stored);
  const auto prefs = *core::storage::load_local_prefs(s.db());
  EXPECT_EQ((*prefs)["accountGroups"][0]["name"], "Work");
  EXPECT_EQ((*prefs)["accountGroups"][0]["accountIds"], nlohmann::json::array({"acc-ben"}));

  // A second group may not take the name, whatever its case.
  press(s.slot("new_group_slot"));
  groups.toggle_member(0);
  groups.invoke_save_group(QStringLiteral("WORK"), groups.get_member_ticks());
  EXPECT_EQ(groups.get_group_error(), app::ui::GroupError::DuplicateName);
  EXPECT_TRUE(groups.get_group_editor_open());
  groups.invoke_close_editor();
  EXPECT_FALSE(groups.get_group_editor_open());
}

// The group editor and its deletion question take the keyboard as they
// open: what is typed goes to the group's name, never to the list's search
// field behind, and Tab does not leave them. Escape goes back as the backdrop does: from the editor to
// the window, whose main view then has the keyboard again, and from the
// question to the editor.
TEST(GroupEditor, EscapeGoesBackAndTheKeysStayInTheDialog) {
  SidebarWindow s;
  s.show(navigation(2));
  auto& groups = s.window().globals().inbox_groups();
  QQuickWindow* win = s.window().window();
  auto* search = s.item("list_search_field");
  ASSERT_NE(search, nullptr);
  const auto focus_in = [win](QQuickItem* item) {
    for (QQuickItem* i = win->activeFocusItem(); i; i = i->parentItem())
      if (i == item) return true;
    return false;
  };
  QMetaObject::invokeMethod(search, "focus_input");
  ASSERT_TRUE(test::shell::wait_until([&] { return focus_in(search); }, 10000));
  press(s.slot("new_group_slot"));
  s.settle();
  ASSERT_NE(s.item("group_editor"), nullptr);
  for (char c : std::string("Work")) QTest::keyClick(win, c);
  s.settle();
  EXPECT_EQ(groups.get_group_name(), QStringLiteral("Work"));
  EXPECT_EQ(search->property("text").toString(), QString());
  // Tab and Shift+Tab keep the keyboard in the editor.
  QTest::keyClick(win, Qt::Key_Tab);
  s.settle();
  EXPECT_TRUE(focus_in(s.item("group_editor"))) << "Tab";
  QTest::keyClick(win, Qt::Key_Tab, Qt::ShiftModifier);
  s.settle();
  EXPECT_TRUE(focus_in(s.item("group_editor"))) << "Shift+Tab";

  struct Case {
    const char* name;
    bool armed;
    const char* closed;
    bool editor_open_after;
  };
  const Case cases[] = {
      {"the deletion question goes back to the editor", true, "group_delete_confirmation", true},
      {"the editor closes", false, "group_editor", false},
  };
  for (const auto& c : cases) {
    groups.set_group_delete_armed(c.armed);
    s.settle();
    QQuickItem* dialog = s.item(c.closed);
    ASSERT_NE(dialog, nullptr) << c.name;
    EXPECT_TRUE(focus_in(dialog)) << c.name;
    QTest::keyClick(win, 'x');
    s.settle();
    EXPECT_EQ(search->property("text").toString(), QString()) << c.name;
    QTest::keyClick(win, Qt::Key_Escape);
    s.settle();
    EXPECT_EQ(s.item(c.closed), nullptr) << c.name;
    EXPECT_FALSE(groups.get_group_delete_armed()) << c.name;
    EXPECT_EQ(groups.get_group_editor_open(), c.editor_open_after) << c.name;
  }
  EXPECT_EQ(win->activeFocusItem(), s.item("main_focus_area"));
}

// The application judges and stores the ticks it is handed, not whatever the
// global holds: Enter in the name field hands over the editor's own ticks.
TEST(GroupEditor, ChecksAndStoresTheTicksItIsGiven) {
  SidebarWindow s;
  s.show(navigation(2));
  auto& groups = s.window().globals().inbox_groups();
  press(s.slot("new_group_slot"));
  s.settle();
  groups.invoke_save_group(QStringLiteral("Home"), groups.get_member_ticks());
  EXPECT_EQ(groups.get_group_error(), app::ui::GroupError::NoAccount);
  app::ui::RowModel<app::ui::MemberTick> other(std::vector<app::ui::MemberTick>{{false}, {true}});
  groups.invoke_validate_group(QStringLiteral("Home"), &other);
  EXPECT_EQ(groups.get_group_error(), app::ui::GroupError::None);
  groups.invoke_validate_group(QStringLiteral("Home"), nullptr);
  EXPECT_EQ(groups.get_group_error(), app::ui::GroupError::NoAccount);

  press(s.item("member_row_0"));
  groups.set_group_name(QStringLiteral("Home"));
  s.settle();
  ASSERT_NE(s.item("group_name_field"), nullptr);
  QMetaObject::invokeMethod(s.item("group_name_field"), "accepted");
  s.settle();
  EXPECT_FALSE(groups.get_group_editor_open());
  ASSERT_EQ(groups.get_group_rows()->count(), 1);
  EXPECT_EQ(groups.get_group_rows()->get(0).value<app::ui::InboxGroupRow>().address_count, 1);
}

// The view of all accounts needs two of them: with one, asking for it
// leaves the account's own view in place.
TEST(SidebarBox, OneAccountHasNoViewOfAllAccounts) {
  SidebarWindow s;
  s.show(navigation(1));
  auto& list = s.window().globals().mail_list();
  ASSERT_FALSE(list.get_group_view());
  list.invoke_show_all_inboxes();
  s.settle();
  EXPECT_FALSE(list.get_group_view());
}

// The navigation's handlers on the list and on the window act only on the
// window's thread: called from a worker thread they change nothing; the
// same calls from the window's thread take effect.
TEST(SidebarBox, NavigationHandlersCalledOffTheWindowThreadDoNothing) {
  SidebarWindow s;
  auto data = navigation(2);
  data.view = ListView{ListView::Kind::Account, "acc-ana"};
  s.show(std::move(data));
  auto& list = s.window().globals().mail_list();
  auto& calls = s.window().callbacks();
  const auto account = [&] { return s.window().property_value("selected_account_index").toInt(); };
  ASSERT_EQ(account(), 0);
  const struct {
    const char* name;
    std::function<void()> call;
    std::function<bool()> took_effect;
  } cases[] = {
      {"the account row", [&] { calls.sidebar_entry_selected.run(1); }, [&] { return account() == 1; }},
      {"all inboxes", [&] { list.invoke_show_all_inboxes(); }, [&] { return list.get_group_view(); }},
      {"leaving all inboxes", [&] { list.invoke_leave_group_view(); }, [&] { return !list.get_group_view(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::thread(c.call).join();
    s.settle();
    EXPECT_FALSE(c.took_effect()) << "from a worker thread";
    c.call();
    s.settle();
    EXPECT_TRUE(c.took_effect());
  }
}

// The picker's and the editor's handlers act only on the window's thread: a
// call from a worker thread opens, saves and removes nothing.
TEST(GroupEditor, HandlersCalledOffTheWindowThreadDoNothing) {
  SidebarWindow s;
  s.show(navigation(2));
  auto& groups = s.window().globals().inbox_groups();
  std::thread([&] { groups.invoke_new_group(); }).join();
  EXPECT_FALSE(groups.get_group_editor_open()) << "opened from a worker thread";
  press(s.slot("new_group_slot"));
  ASSERT_TRUE(groups.get_group_editor_open());
  groups.toggle_member(0);
  std::thread([&] { groups.invoke_save_group(QStringLiteral("Work"), groups.get_member_ticks()); }).join();
  std::thread([&] { groups.invoke_close_editor(); }).join();
  EXPECT_TRUE(groups.get_group_editor_open());
  EXPECT_EQ(groups.get_group_rows() ? groups.get_group_rows()->count() : 0, 0) << "saved from a worker thread";
  groups.invoke_save_group(QStringLiteral("Work"), groups.get_member_ticks());
  EXPECT_FALSE(groups.get_group_editor_open());
  ASSERT_EQ(groups.get_group_rows()->count(), 1);
}

// With twenty groups a new one is not stored and nothing is said: the editor
// stays open on a valid input. An existing group is still saved.
TEST(GroupEditor, TwentyGroupsTakeNoNewOneButStillSaveTheirOwn) {
  SidebarWindow s;
  AccountGroups twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back({"g" + std::to_string(i), "Group " + std::to_string(i), {"acc-ana"}});
  s.show(navigation(2, twenty));
  auto& groups = s.window().globals().inbox_groups();
  ASSERT_EQ(groups.get_group_rows()->count(), 20);
  groups.invoke_new_group();
  groups.toggle_member(1);
  groups.set_group_name(QStringLiteral("Travel"));
  groups.invoke_save_group(QStringLiteral("Travel"), groups.get_member_ticks());
  s.settle();
  EXPECT_TRUE(groups.get_group_editor_open());
  EXPECT_EQ(groups.get_group_error(), app::ui::GroupError::None);
  EXPECT_EQ(s.slot("group_notice_slot"), nullptr);
  EXPECT_EQ(groups.get_group_rows()->count(), 20);
  groups.invoke_close_editor();

  groups.invoke_edit_group(QStringLiteral("g3"));
  groups.invoke_save_group(QStringLiteral("Travel"), groups.get_member_ticks());
  s.settle();
  EXPECT_FALSE(groups.get_group_editor_open());
  auto* rows = dynamic_cast<app::ui::RowModel<app::ui::InboxGroupRow>*>(groups.get_group_rows());
  ASSERT_TRUE(rows && rows->count() == 20);
  EXPECT_EQ(rows->rows()[3].name, QStringLiteral("Travel"));
}

TEST(GroupEditor, DeletingTheShownGroupAsksFirstAndOffersItBack) {
  SidebarWindow s;
  auto data = navigation(2, {{"g1", "Work", {"acc-ana"}}, {"g2", "Home", {"acc-ben"}}});
  data.view = ListView{ListView::Kind::Group, "g2"};
  s.show(std::move(data));
  auto& groups = s.window().globals().inbox_groups();
  groups.invoke_edit_group(QStringLiteral("g2"));
  s.settle();
  EXPECT_TRUE(s.item("inbox_group_layer")->property("existing_group").toBool());
  // An edit not saved yet survives the question.
  groups.set_group_name(QStringLiteral("Family"));
  press(s.item("member_row_0"));
  QQuickItem* del = named(s.slot("group_delete_slot"), "group_delete_button");
  ASSERT_NE(del, nullptr);
  press(del);
  s.settle();
  EXPECT_TRUE(groups.get_group_delete_armed());
  EXPECT_EQ(s.slot("group_editor_card_slot"), nullptr);
  QQuickItem* confirm = s.slot("group_delete_confirmation_slot");
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->property("title").toString(), QStringLiteral("Delete the group “Family”?"));
  s.window().set_language(0);
  EXPECT_EQ(confirm->property("title").toString(), QStringLiteral("Supprimer le groupe « Family » ?"));
  s.window().set_language(2);
  EXPECT_EQ(confirm->property("title").toString(), QStringLiteral("Gruppe „Family“ löschen?"));
  s.window().set_language(1);
  // Going back keeps the edit.
  groups.set_group_delete_armed(false);
  s.settle();
  EXPECT_NE(s.slot("group_editor_card_slot"), nullptr);
  ASSERT_NE(s.item("group_name_field"), nullptr);
  EXPECT_EQ(s.item("group_name_field")->property("text").toString(), QStringLiteral("Family"));
  EXPECT_TRUE(s.item("member_row_0")->property("checked").toBool());
  EXPECT_TRUE(s.item("member_row_1")->property("checked").toBool());
  groups.set_group_delete_armed(true);

  groups.invoke_delete_group(QStringLiteral("g2"));
  s.settle();
  EXPECT_FALSE(groups.get_group_editor_open());
  EXPECT_EQ(groups.get_group_rows()->count(), 1);
  EXPECT_TRUE(groups.get_current_group_id().isEmpty());
  EXPECT_TRUE(s.window().property_value("toast_visible").toBool());
  EXPECT_EQ(s.window().property_value("toast_text").toString(), QStringLiteral("Group “Home” deleted"));

  s.window().toast_action();
  s.settle();
  EXPECT_EQ(groups.get_group_rows()->count(), 2);
  EXPECT_EQ(groups.get_group_rows()->get(1).value<app::ui::InboxGroupRow>().id, QStringLiteral("g2"));
  EXPECT_EQ(groups.get_current_group_id(), QStringLiteral("g2"));
  // Used once.
  EXPECT_FALSE(app::sidebar::undo_group_removal(s.window()));
}

TEST(SidebarTick, WritesNothingWhenNothingChangedAndRemembersTheViewOnce) {
  SidebarWindow s;
  auto data = navigation(2, {{"g1", "Work", {"acc-ana"}}});
  data.view = ListView{ListView::Kind::Group, "g1"};
  s.show(std::move(data));
  auto& list = s.window().globals().mail_list();
  auto& groups = s.window().globals().inbox_groups();
  app::sidebar::ui_tick_700ms(s.window());
  ASSERT_TRUE(wait_until_stored(s, app::sidebar::kLastViewKey, R"({"id":"g1","kind":"group"})"));

  QSignalSpy total(&list, &app::ui::MailList::unread_totalChanged);
  QSignalSpy rows(&groups, &app::ui::InboxGroups::group_rowsChanged);
  QSignalSpy current(&groups, &app::ui::InboxGroups::current_group_idChanged);
  QSignalSpy name(&groups, &app::ui::InboxGroups::current_group_nameChanged);
  QSignalSpy row_data(groups.get_group_rows(), &QAbstractItemModel::dataChanged);
  QSignalSpy reset(groups.get_group_rows(), &QAbstractItemModel::modelReset);
  (void)core::storage::kv_setting_set(s.db(), app::sidebar::kLastViewKey, "sentinel");
  for (int i = 0; i < 5; ++i) app::sidebar::ui_tick_700ms(s.window());
  s.settle(100);
  for (QSignalSpy* spy : {&total, &rows, &current, &name, &row_data, &reset}) EXPECT_EQ(spy->count(), 0);
  // The view did not change: not written again.
  EXPECT_EQ(**core::storage::kv_setting_get(s.db(), app::sidebar::kLastViewKey), "sentinel");

  // A new unread count changes the total once; a changed row, a new count
  // or a new name, puts a new model in place of the old one, which is not
  // written; renaming the shown group also renames the view.
  const struct {
    const char* what;
    std::function<void()> change;
    QString name;
    int unread;
    int name_changes;
  } changes[] = {
      {"a new unread count",
       [&] { app::sidebar::apply_folder_list(s.window(), "acc-ana", {folder("INBOX", FolderRole::Inbox, 10)}); },
       QStringLiteral("Work"), 10, 0},
      {"the shown group renamed",
       [&] {
         groups.invoke_edit_group(QStringLiteral("g1"));
         s.settle();
         groups.set_group_name(QStringLiteral("Office"));
         groups.invoke_save_group(QStringLiteral("Office"), groups.get_member_ticks());
         s.settle();
       },
       QStringLiteral("Office"), 10, 1},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    rows.clear();
    name.clear();
    QPointer<app::ui::RowModelBase> old = groups.get_group_rows();
    QSignalSpy old_data(old.data(), &QAbstractItemModel::dataChanged);
    QSignalSpy old_reset(old.data(), &QAbstractItemModel::modelReset);
    c.change();
    app::sidebar::ui_tick_700ms(s.window());
    EXPECT_EQ(rows.count(), 1);
    ASSERT_NE(groups.get_group_rows(), nullptr);
    EXPECT_NE(groups.get_group_rows(), old.data());
    EXPECT_EQ(old_data.count() + old_reset.count(), 0) << "the old model is left as it was";
    ASSERT_EQ(groups.get_group_rows()->count(), 1);
    const auto row = groups.get_group_rows()->get(0).value<app::ui::InboxGroupRow>();
    EXPECT_EQ(row.name, c.name);
    EXPECT_EQ(row.count, c.unread);
    EXPECT_EQ(name.count(), c.name_changes);
    EXPECT_EQ(groups.get_current_group_name(), c.name);
    EXPECT_EQ(groups.get_current_group_id(), QStringLiteral("g1"));
    // The next tick finds the rows the same.
    rows.clear();
    app::sidebar::ui_tick_700ms(s.window());
    EXPECT_EQ(rows.count(), 0);
  }
  EXPECT_EQ(row_data.count(), 0) << "no row of a model is rewritten in place";
  EXPECT_EQ(current.count(), 0);
  EXPECT_EQ(total.count(), 1);
  EXPECT_EQ(list.get_unread_total(), 14);
}

// Without any group the picker gets no model at all, and the ticks leave it
// so.
TEST(SidebarTick, NoGroupsLeaveThePickerWithoutAModel) {
  SidebarWindow s;
  auto& groups = s.window().globals().inbox_groups();
  // The window outlives the test: no picker model yet, as at start.
  if (auto* before = groups.get_group_rows()) {
    groups.set_group_rows(nullptr);
    before->deleteLater();
  }
  s.show(navigation(2));
  QSignalSpy rows(&groups, &app::ui::InboxGroups::group_rowsChanged);
  for (int i = 0; i < 3; ++i) app::sidebar::ui_tick_700ms(s.window());
  EXPECT_EQ(groups.get_group_rows(), nullptr);
  EXPECT_EQ(rows.count(), 0);
  EXPECT_TRUE(groups.get_current_group_id().isEmpty());
}

// Saving the groups reads the preference record and writes it back whole:
// the preference edit lock must be held across both, so that no edit from
// another thread (a settings page, a mute) can be stored in between and
// then written over. The probe runs just before the write begins.
// The group dialogs keep their buttons in a window too low for the editor's
// content: the card stops 16 px from the top and bottom edges, its body
// scrolls and the scroll bar shows; in a tall window there is no bar.
TEST(GroupEditor, ALowWindowScrollsTheEditorWithAVisibleBar) {
  SidebarWindow s;
  s.show(navigation(6, {{"g1", "Work", {"acc-ana"}}}));
  s.window().globals().inbox_groups().invoke_edit_group(QStringLiteral("g1"));
  s.settle();
  QQuickWindow* w = s.window().window();
  const QSize before = w->size();
  for (const auto& [height, scrolls] : {std::pair{900, false}, std::pair{260, true}}) {
    w->resize(500, height);
    s.settle();
    QQuickItem* bar = s.item("dialog_scroll_bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->isVisible(), scrolls) << height;
  }
  w->resize(before);
  s.window().globals().inbox_groups().invoke_close_editor();
  s.settle();
}

// Typing in the name field checks nothing before the first save attempt;
// after it, each keystroke checks the input again, and Enter saves as the
// primary button does.
TEST(GroupEditor, TypingChecksAgainOnlyAfterAFirstAttempt) {
  SidebarWindow s;
  s.show(navigation(2));
  auto& groups = s.window().globals().inbox_groups();
  groups.invoke_new_group();
  s.settle();
  QQuickWindow* w = s.window().window();
  w->requestActivate();
  s.settle();
  ASSERT_NE(s.item("group_name_field"), nullptr);
  groups.set_group_error(static_cast<app::ui::GroupError>(-7));  // a value no check gives
  QTest::keyClick(w, 'W');
  QTest::keyClick(w, 'o');
  s.settle();
  EXPECT_EQ(groups.get_group_name(), QStringLiteral("Wo"));
  EXPECT_EQ(groups.get_group_error(), static_cast<app::ui::GroupError>(-7));
  EXPECT_FALSE(groups.get_group_saving());
  groups.set_group_name(QString());
  QTest::keyClick(w, Qt::Key_Return);
  s.settle();
  EXPECT_TRUE(groups.get_group_saving());
  EXPECT_EQ(groups.get_group_error(), app::ui::GroupError::Name);
  QTest::keyClick(w, 'W');
  s.settle();
  EXPECT_EQ(groups.get_group_error(), app::ui::GroupError::NoAccount);
  ASSERT_NE(s.slot("group_notice_slot"), nullptr);
  EXPECT_EQ(s.slot("group_notice_slot")->property("text").toString(), QStringLiteral("Choose at least one address."));
  press(s.item("member_row_0"));
  QTest::keyClick(w, Qt::Key_Return);
  s.settle();
  EXPECT_FALSE(groups.get_group_editor_open());
  ASSERT_EQ(groups.get_group_rows()->count(), 1);
  EXPECT_EQ(groups.get_group_rows()->get(0).value<app::ui::InboxGroupRow>().name, QStringLiteral("W"));
}

// An address added while the editor is open gets a row before it has a
// tick: its click ticks it, and the saved group holds it. An index past the
// addresses shown writes nothing.
TEST(GroupEditor, AnAddressAddedWhileTheEditorIsOpenIsTickedByItsRow) {
  SidebarWindow s;
  s.show(navigation(2));
  auto& groups = s.window().globals().inbox_groups();
  groups.invoke_new_group();
  s.settle();
  s.show(navigation(3));
  ASSERT_EQ(groups.get_member_ticks()->count(), 2);
  ASSERT_NE(s.item("member_row_2"), nullptr);
  EXPECT_FALSE(s.item("member_row_2")->property("checked").toBool());
  press(s.item("member_row_2"));
  s.settle();
  EXPECT_TRUE(s.item("member_row_2")->property("checked").toBool());
  groups.toggle_member(3);
  groups.toggle_member(-1);
  auto* ticks = dynamic_cast<app::ui::RowModel<app::ui::MemberTick>*>(groups.get_member_ticks());
  ASSERT_NE(ticks, nullptr);
  std::vector<bool> checked;
  for (const auto& t : ticks->rows()) checked.push_back(t.checked);
  EXPECT_EQ(checked, (std::vector<bool>{false, false, true}));
  groups.invoke_save_group(QStringLiteral("Late"), groups.get_member_ticks());
  s.settle();
  ASSERT_FALSE(groups.get_group_editor_open());
  ASSERT_EQ(groups.get_group_rows()->count(), 1);
  EXPECT_EQ(groups.get_group_rows()->get(0).value<app::ui::InboxGroupRow>().address_count, 1);
}

// Each address of the editor's list wears the monogram the accounts list
// gives it: a rounded square of the address's colour with its initials.
TEST(GroupEditor, MemberRowsWearTheAddressMonogram) {
  SidebarWindow s;
  s.show(navigation(2));
  auto& groups = s.window().globals().inbox_groups();
  groups.invoke_new_group();
  s.settle();
  const auto* accounts = s.window().globals().accounts().get_accounts();
  ASSERT_NE(accounts, nullptr);
  ASSERT_EQ(accounts->count(), 2);
  for (int i = 0; i < 2; ++i) {
    const auto account = accounts->get(i).value<app::ui::AccountRow>();
    QQuickItem* monogram = named(s.item(("member_row_" + std::to_string(i)).c_str()), "member_monogram");
    ASSERT_NE(monogram, nullptr) << i;
    EXPECT_EQ(monogram->position(), QPointF(34, 9)) << i;
    EXPECT_DOUBLE_EQ(monogram->width(), 26) << i;
    EXPECT_DOUBLE_EQ(monogram->height(), 26) << i;
    EXPECT_NEAR(monogram->property("radius").toDouble(), 0.28 * 26, 1e-9) << i;
    EXPECT_EQ(monogram->property("color").value<QColor>(), account.color) << i;
    ASSERT_EQ(monogram->childItems().size(), 1) << i;
    QQuickItem* letters = monogram->childItems().first();
    EXPECT_EQ(letters->property("text").toString(), account.initials) << i;
    EXPECT_EQ(letters->property("font").value<QFont>().weight(), QFont::Bold) << i;
  }
  groups.invoke_close_editor();
  s.settle();
}

// The editor and the deletion question as assistive technology reads them:
// the name field, the list's label, one check box per address with its
// state and the press that flips it, the deletion entry, the actions.
TEST(GroupEditor, AssistiveTechnologyReadsTheEditorAndTheQuestion) {
  SidebarWindow s;
  s.show(navigation(2, {{"g1", "Work", {"acc-ben"}}}));
  auto& groups = s.window().globals().inbox_groups();
  groups.invoke_edit_group(QStringLiteral("g1"));
  s.settle(100);
  const auto part = [&](const char* from) {
    QString dump = ui::accessibility_dump(*s.window().window());
    const auto at = dump.lastIndexOf(QString::fromUtf8(from));
    if (at < 0) return dump;
    return dump.mid(dump.lastIndexOf(QLatin1Char('\n'), at) + 1);
  };
  EXPECT_EQ(part("StaticText \"Edit group\"").toStdString(), R"(  StaticText "Edit group"
  StaticText "Group name"
  EditableText "Group name" focused
  StaticText "Included addresses"
  CheckBox "Ana Lima — ana@example.org"
  CheckBox "ben@example.org" checked
  Button "Delete group"
    StaticText "Delete group"
  Button "Cancel" ("true")
    StaticText "Cancel"
  Button "Save" ("true")
    StaticText "Save"
)");
  // Each press flips the tick, and the box shows it at once.
  for (const bool ticked : {true, false, true}) {
    press(s.item("member_row_0"));
    s.settle();
    EXPECT_EQ(groups.get_member_ticks()->get(0).value<app::ui::MemberTick>().checked, ticked);
    EXPECT_EQ(s.item("member_row_0")->property("checked").toBool(), ticked);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(s.item("member_row_0"))->state().checked, ticked);
    EXPECT_EQ(named(s.item("member_row_0"), "check_mark") != nullptr, ticked);
  }
  groups.set_group_delete_armed(true);
  s.settle(100);
  EXPECT_EQ(part("StaticText \"Delete the group").toStdString(), R"(  StaticText "Delete the group “Work”?"
  StaticText "Your addresses are not affected: only the grouping goes away."
  Button "Cancel" ("true")
    StaticText "Cancel"
  Button "Delete"
    StaticText "Delete"
)");
  groups.invoke_close_editor();
  s.settle();
}

// The cards' widths follow the window up to their own limit and stay
// centred; the deletion entry keeps its text's width within the column; a
// click on a card does nothing and a click beside it goes back.
TEST(GroupEditor, CardsFollowTheWindowAndAClickBesideThemGoesBack) {
  SidebarWindow s;
  s.show(navigation(2, {{"g1", "Work", {"acc-ben"}}}));
  auto& groups = s.window().globals().inbox_groups();
  QQuickWindow* w = s.window().window();
  const QSize before = w->size();
  struct Case {
    bool question;
    int window_width;
    int card_width;
  };
  const Case cases[] = {{false, 400, 368}, {false, 480, 448}, {false, 1000, 448},
                        {true, 300, 268},  {true, 452, 420},  {true, 1000, 420}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.window_width) + (c.question ? " question" : " editor"));
    groups.invoke_edit_group(QStringLiteral("g1"));
    groups.set_group_delete_armed(c.question);
    w->resize(c.window_width, 700);
    s.settle();
    ASSERT_EQ(w->width(), c.window_width);
    QQuickItem* card = s.item("dialog_card");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->width(), c.card_width);
    EXPECT_EQ(card->x(), (c.window_width - c.card_width) / 2);
    if (!c.question) {
      QQuickItem* del = s.item("group_delete_button");
      ASSERT_NE(del, nullptr);
      EXPECT_EQ(del->width(), std::min(del->implicitWidth(), qreal(c.card_width - 50)));
    }
    QTest::mouseClick(w, Qt::LeftButton, {}, card->mapToScene(QPointF(card->width() / 2, 8)).toPoint());
    s.settle();
    EXPECT_TRUE(groups.get_group_editor_open());
    EXPECT_EQ(groups.get_group_delete_armed(), c.question);
    QTest::mouseClick(w, Qt::LeftButton, {}, card->mapToScene(QPointF(card->width() / 2, -8)).toPoint());
    s.settle();
    // From the question, back to the editor; from the editor, closed.
    EXPECT_EQ(groups.get_group_editor_open(), c.question);
    EXPECT_FALSE(groups.get_group_delete_armed());
    EXPECT_EQ(groups.get_group_rows()->count(), 1);
    groups.invoke_close_editor();
    s.settle();
  }
  // In a column narrower than its text the entry takes the column.
  groups.invoke_edit_group(QStringLiteral("g1"));
  w->resize(120, 700);
  s.settle();
  QQuickItem* del = s.item("group_delete_button");
  ASSERT_NE(del, nullptr);
  EXPECT_GT(del->implicitWidth(), 120 - 32 - 50);
  EXPECT_EQ(del->width(), 120 - 32 - 50);
  groups.invoke_close_editor();
  w->resize(before);
  s.settle();
}

TEST(SidebarStore, SavingGroupsHoldsThePreferenceEditLockUntilTheWrite) {
  SidebarWindow s;
  ASSERT_TRUE(core::storage::save_local_prefs(s.db(), nlohmann::json{{"linkConfirm", false}}));
  struct Probe {
    bool probed = false;
    bool another_edit_could_start = false;
  } probe;
  const auto on_statement = [](unsigned, void* ctx, void*, void* sql) -> int {
    auto& p = *static_cast<Probe*>(ctx);
    if (p.probed || std::string_view(static_cast<const char*>(sql)) != "BEGIN IMMEDIATE") return 0;
    p.probed = true;
    std::thread other([&p] {
      auto& lock = app::common::prefs_edit_lock();
      if (lock.try_lock()) {
        p.another_edit_could_start = true;
        lock.unlock();
      }
    });
    other.join();
    return 0;
  };
  {
    auto g = s.db().lock();
    ASSERT_EQ(sqlite3_trace_v2(g.conn().raw(), SQLITE_TRACE_STMT, on_statement, &probe), SQLITE_OK);
  }
  const auto saved = app::sidebar::save_account_groups(s.db(), {{"g1", "Both", {"acc-ana"}}});
  {
    auto g = s.db().lock();
    sqlite3_trace_v2(g.conn().raw(), 0, nullptr, nullptr);
  }
  ASSERT_TRUE(saved) << saved.error().text();
  ASSERT_TRUE(probe.probed) << "the save writes in a transaction of its own";
  EXPECT_FALSE(probe.another_edit_could_start) << "another preference edit could slip between the read and the write";
  auto stored = core::storage::load_local_prefs(s.db());
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((**stored)["linkConfirm"], false) << "the other preferences stay";
  EXPECT_EQ((**stored)["accountGroups"].size(), 1u);
}

// Every edit of the groups is saved from the blocking pool, where a later
// save can reach the store before an earlier one: quick moves still leave
// the order of the last one stored.
TEST(SidebarStore, QuickGroupMovesLeaveTheLastOrderStored) {
  SidebarWindow s;
  s.show(navigation(2, {{"g1", "One", {"acc-ana"}}, {"g2", "Two", {"acc-ana"}}, {"g3", "Three", {"acc-ana"}}}));
  auto& groups = s.window().globals().inbox_groups();
  for (int i = 0; i < 60; ++i) groups.invoke_move_group(QStringLiteral("g1"), i % 2 == 0 ? 1 : -1);
  groups.invoke_move_group(QStringLiteral("g1"), 1);
  ASSERT_TRUE(app::sidebar::wait_for_navigation_writes(std::chrono::seconds(10)));
  auto stored = core::storage::load_local_prefs(s.db());
  ASSERT_TRUE(stored && *stored);
  std::string order;
  for (const auto& g : app::common::parse_account_groups((**stored)["accountGroups"])) order += g.id;
  EXPECT_EQ(order, "g2g1g3");
}

// The groups travel to the user's other devices: a stored change wakes the
// settings synchronisation, a refused one does not.
TEST(SidebarStore, SavedGroupsWakeTheSettingsSynchronisation) {
  SidebarWindow s;
  int wakes = 0;
  std::string stored_at_wake;
  const auto wake = [&] {
    ++wakes;
    auto prefs = core::storage::load_local_prefs(s.db());
    if (prefs && *prefs) stored_at_wake = (**prefs)["accountGroups"].dump();
  };
  ASSERT_TRUE(app::sidebar::save_account_groups(s.db(), {{"g1", "Both", {"acc-ana"}}}, wake));
  EXPECT_EQ(wakes, 1);
  EXPECT_NE(stored_at_wake.find("\"g1\""), std::string::npos) << "the wake-up follows the write";

  {
    auto g = s.db().lock();
    ASSERT_TRUE(core::storage::exec_bound(
        g.conn(), "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON kvpf_settings BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  EXPECT_FALSE(app::sidebar::save_account_groups(s.db(), {{"g2", "Other", {"acc-ana"}}}, wake));
  EXPECT_EQ(wakes, 1);
}

TEST(SidebarStore, StartUpReadsPrunedGroupsTheRememberedViewAndTheBoxState) {
  SidebarWindow s;
  for (const auto& a : {account("acc-ana", "ana@example.org"), account("acc-ben", "ben@example.org")}) {
    ASSERT_TRUE(core::storage::account_insert(s.db(), a));
  }
  ASSERT_TRUE(app::sidebar::save_account_groups(
      s.db(), {{"g1", "Both", {"acc-ana", "gone"}}, {"g2", "Gone", {"gone"}}, {"g3", "Ben", {"acc-ben"}}}));
  ASSERT_TRUE(app::sidebar::save_last_view(s.db(), R"({"id":"g3","kind":"group"})"));
  ASSERT_TRUE(core::storage::kv_setting_set(s.db(), app::sidebar::kBoxesOpenKey, "0"));
  auto loaded = app::sidebar::load_navigation(s.db());
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_EQ(loaded->accounts.size(), 2u);
  EXPECT_TRUE(loaded->groups_pruned);
  EXPECT_EQ(loaded->groups, (AccountGroups{{"g1", "Both", {"acc-ana"}}, {"g3", "Ben", {"acc-ben"}}}));
  EXPECT_EQ(loaded->view, (ListView{ListView::Kind::Group, "g3"}));
  EXPECT_EQ(loaded->boxes_open, false);

  s.show(std::move(*loaded));
  EXPECT_EQ(s.window().globals().inbox_groups().get_current_group_id(), QStringLiteral("g3"));
  EXPECT_FALSE(s.window().globals().mail_list().get_sidebar_boxes_open());
  // The pruned list is written back.
  ASSERT_TRUE(app::sidebar::wait_for_navigation_writes(std::chrono::seconds(10)));
  auto again = app::sidebar::load_navigation(s.db());
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->groups_pruned);
  EXPECT_EQ(again->groups.size(), 2u);
}

// The view remembered by an earlier release, under its earlier key, is read
// when the current key has no row, and copied under the current key; the
// current key wins once it holds a view. The earlier row is left as it was.
TEST(SidebarStore, AViewRememberedUnderTheEarlierKeyIsReadOnceAndKeptUnderTheCurrentOne) {
  // The keys as stores hold them: internal state now, the earlier release's
  // preference-like key before.
  constexpr std::string_view earlier_key = "lastListView";
  constexpr std::string_view current_key = "last_list_view";
  const std::string ben = R"({"id":"acc-ben","kind":"account"})";
  const std::string all = R"({"kind":"all"})";
  const struct {
    const char* what;
    std::optional<std::string> earlier, current;
    std::optional<ListView> view;
    std::optional<std::string> current_after;
  } cases[] = {
      {"only the earlier key", ben, std::nullopt, ListView{ListView::Kind::Account, "acc-ben"}, ben},
      {"both keys", ben, all, ListView{}, all},
      {"neither key", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SidebarWindow s;
    for (const auto& a : {account("acc-ana", "ana@example.org"), account("acc-ben", "ben@example.org")}) {
      ASSERT_TRUE(core::storage::account_insert(s.db(), a));
    }
    if (c.earlier) {
      ASSERT_TRUE(core::storage::kv_setting_set(s.db(), earlier_key, *c.earlier));
    }
    if (c.current) {
      ASSERT_TRUE(core::storage::kv_setting_set(s.db(), current_key, *c.current));
    }
    auto loaded = app::sidebar::load_navigation(s.db());
    ASSERT_TRUE(loaded) << loaded.error().text();
    EXPECT_EQ(loaded->view, c.view);
    auto current = core::storage::kv_setting_get(s.db(), current_key);
    ASSERT_TRUE(current);
    EXPECT_EQ(*current, c.current_after);
    EXPECT_EQ(*core::storage::kv_setting_get(s.db(), earlier_key), c.earlier);
    if (!c.view) continue;
    // The view shown at start is the one read, and the next changes of
    // view are stored under the current key only (two of them, so that
    // the last one differs from whatever was remembered before).
    s.show(std::move(*loaded));
    for (const int account : {0, 1}) {
      app::sidebar::ui_tick_700ms(s.window());
      app::sidebar::mailbox_entry_select(s.window(), account);
      app::sidebar::ui_tick_700ms(s.window());
      ASSERT_TRUE(app::sidebar::wait_for_navigation_writes(std::chrono::seconds(10)));
    }
    EXPECT_TRUE(wait_until_stored(s, current_key, ben));
    EXPECT_EQ(*core::storage::kv_setting_get(s.db(), earlier_key), c.earlier);
  }
}

// A store without accounts (a device whose accounts are not in yet, while
// the synchronised preferences already hold the groups) leaves the groups
// alone: pruning them against nothing would delete every one, here and on
// the other devices.
// A stored group naming no account is not read as a group even then.
TEST(SidebarStore, GroupsAreNotPrunedWithoutAnyAccount) {
  SidebarWindow s;
  const AccountGroups stored{{"g0", "Nobody", {}}, {"g1", "Both", {"acc-ana", "acc-ben"}}};
  ASSERT_TRUE(app::sidebar::save_account_groups(s.db(), stored));
  auto loaded = app::sidebar::load_navigation(s.db());
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_TRUE(loaded->accounts.empty());
  EXPECT_FALSE(loaded->groups_pruned);
  EXPECT_EQ(loaded->groups, (AccountGroups{{"g1", "Both", {"acc-ana", "acc-ben"}}}));
}

// The navigation is the one reader of the stored accounts: from a store
// holding two accounts (one with a cached folder list) to the window's
// account rows (the Accounts model and the root's are the same), the inbox
// count, the folder rows of the first account, the shared selection record
// and the message list's account list; the selection follows its account
// when another one goes.
TEST(SidebarStore, TheStoredAccountsReachEveryReader) {
  SidebarWindow s;
  ASSERT_TRUE(core::storage::account_insert(s.db(), account("a1", "ana@example.org")));
  ASSERT_TRUE(core::storage::account_insert(s.db(), account("b2", "bob@example.org")));
  ASSERT_TRUE(core::storage::folders_cache_put(
      s.db(), "a1",
      {folder("Projets", FolderRole::Other), folder("INBOX", FolderRole::Inbox, 5), folder("Projets/2025", FolderRole::Other, 2)}));
  std::vector<std::vector<std::string>> listed;
  s.window().callbacks().accounts_read.install(
      [&](const std::vector<std::string>& ids,
          const std::map<std::string, std::vector<core::records::Folder>, std::less<>>& folders) {
        listed.push_back(ids);
        EXPECT_EQ(folders.contains("a1"), std::find(ids.begin(), ids.end(), "a1") != ids.end());
      });
  auto loaded = app::sidebar::load_navigation(s.db());
  ASSERT_TRUE(loaded) << loaded.error().text();
  loaded->view = ListView{ListView::Kind::Account, "a1"};
  s.show(std::move(*loaded));

  auto* accounts = dynamic_cast<app::ui::RowModel<app::ui::AccountRow>*>(s.window().globals().accounts().get_accounts());
  ASSERT_NE(accounts, nullptr);
  ASSERT_EQ(accounts->count(), 2);
  EXPECT_EQ(accounts->rows()[0].unread, 5);
  EXPECT_EQ(accounts->rows()[1].unread, 0);
  EXPECT_EQ(s.window().property_value("accounts").value<QObject*>(), accounts);
  app::sidebar::ui_tick_700ms(s.window());
  EXPECT_EQ(s.window().globals().mail_list().get_unread_total(), 5);
  auto* folders = dynamic_cast<app::ui::RowModel<app::ui::FolderRow>*>(s.window().property_value("folders").value<QObject*>());
  ASSERT_NE(folders, nullptr);
  std::vector<std::string> rows;
  for (const auto& r : folders->rows()) {
    rows.push_back(r.display_name.toStdString() + "|" + r.kind.toStdString() + "|" + std::to_string(r.depth) + "|" +
                   std::to_string(r.unread));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"INBOX|inbox|0|5", "Projets|other|0|0", "Projets/2025|other|1|2"}));
  // Told once for the accounts read and again as the account's folder
  // list came, each time with every account.
  ASSERT_FALSE(listed.empty());
  for (const auto& ids : listed) EXPECT_EQ(ids, (std::vector<std::string>{"a1", "b2"}));
  {
    auto shared = app::state::ui_state().borrow();
    ASSERT_EQ(shared->accounts.size(), 2u);
    EXPECT_EQ(shared->accounts[1].address, "bob@example.org");
    EXPECT_EQ(shared->selected_account, std::optional<std::size_t>(0));
    EXPECT_EQ(shared->inbox_unread.at("a1"), 5u);
  }

  // The second account is shown; the first one goes: the selection follows
  // its account to its new place.
  press(named(s.item("account_row_1"), "row_touch"));
  ASSERT_TRUE(core::storage::account_delete(s.db(), "a1"));
  loaded = app::sidebar::load_navigation(s.db());
  ASSERT_TRUE(loaded);
  loaded->view = ListView{ListView::Kind::Account, "b2"};
  s.show(std::move(*loaded));
  EXPECT_EQ(accounts->count(), 1);
  EXPECT_EQ(app::state::ui_state().borrow()->selected_account, std::optional<std::size_t>(0));
  EXPECT_EQ(s.window().property_value("selected_account_index").toInt(), 0);
  EXPECT_EQ(listed.back(), (std::vector<std::string>{"b2"}));
  app::sidebar::ui_tick_700ms(s.window());
  EXPECT_EQ(s.window().globals().mail_list().get_unread_total(), 0);

  // In the all-inboxes view the first account writes for the window (a
  // mailto link waits for one).
  ASSERT_TRUE(core::storage::account_insert(s.db(), account("c3", "cy@example.org")));
  loaded = app::sidebar::load_navigation(s.db());
  ASSERT_TRUE(loaded);
  loaded->view = ListView{};
  s.show(std::move(*loaded));
  EXPECT_EQ(s.window().property_value("selected_account_index").toInt(), -1);
  EXPECT_EQ(app::state::ui_state().borrow()->selected_account, std::optional<std::size_t>(0));
  ASSERT_TRUE(app::state::open_message_key());
  EXPECT_EQ(app::state::open_message_key()->address, "bob@example.org");
  s.window().callbacks().accounts_read.install([](const auto&, const auto&) {});
}

// The first account added in a run that started without one opens the
// first-run tour once, unless it was seen; an account to show wins over
// the remembered view, the first account standing in for a vanished one.
TEST(SidebarStore, TheFirstAccountOpensTheTourOnceAndAnAddedAccountIsShown) {
  SidebarWindow s;
  int tours = 0;
  s.window().callbacks().navigation.welcome_tour.install([&] { ++tours; });
  const struct {
    const char* what;
    int accounts;
    bool seen;
    std::optional<std::string> select;
    int tours_after;
    int shown_account;
  } steps[] = {
      {"a start without accounts", 0, false, std::nullopt, 0, -1},
      {"the first account", 1, false, std::nullopt, 1, 0},
      {"a second one", 2, false, std::string("acc-ben"), 1, 1},
      {"an account to show that is gone", 2, false, std::string("acc-zoe"), 1, 0},
      {"all removed again", 0, false, std::nullopt, 1, -1},
      {"an account after the tour was seen", 1, true, std::nullopt, 1, 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    auto data = navigation(step.accounts);
    data.welcome_seen = step.seen;
    data.select_account_id = step.select;
    data.view = ListView{ListView::Kind::Account, "acc-ana"};
    s.show(std::move(data));
    EXPECT_EQ(tours, step.tours_after);
    EXPECT_EQ(s.window().property_value("selected_account_index").toInt(), step.shown_account);
  }
  s.window().callbacks().navigation.welcome_tour.install([] {});
}

// A synchronisation between the devices can add or remove accounts behind
// the window: the rows follow, and the view shown stays while its account
// or group is there (the same account at its new place, the same folder,
// no list reload); only a view that went is replaced.
TEST(SidebarStore, ASynchronisationKeepsTheShownViewWhileItIsThere) {
  SidebarWindow s;
  int view_changes = 0;
  s.window().callbacks().navigation.view_changed.install([&] { ++view_changes; });
  auto stored = [&](const char* id, const char* email, std::int64_t created) {
    auto a = account(id, email);
    a.createdAt = created;
    ASSERT_TRUE(core::storage::account_insert(s.db(), a));
    ASSERT_TRUE(core::storage::folders_cache_put(
        s.db(), id, {folder("INBOX", FolderRole::Inbox, 1), folder("Sent", FolderRole::Sent)}));
  };
  stored("a1", "ana@example.org", 10);
  stored("b2", "bob@example.org", 20);
  auto rows = [&] {
    std::vector<std::string> ids;
    auto* m = dynamic_cast<app::ui::RowModel<app::ui::AccountRow>*>(s.window().globals().accounts().get_accounts());
    if (m) for (const auto& r : m->rows()) ids.push_back(r.id.toStdString());
    return ids;
  };
  const struct {
    const char* what;
    bool all_view;
    std::function<void()> elsewhere;
    std::vector<std::string> rows_after;
    // The account row shown after the synchronisation, -1 for a combined view.
    int shown_row;
    bool all_view_after;
    bool sent_still_open;
    bool view_changed;
  } cases[] = {
      {"an account added under the all-inboxes view", true, [&] { stored("c3", "cy@example.org", 5); },
       {"c3", "a1", "b2"}, -1, true, false, true},
      {"another account removed", false, [&] { ASSERT_TRUE(core::storage::account_delete(s.db(), "c3")); },
       {"a1", "b2"}, 1, false, true, false},
      {"an account added before the shown one", false, [&] { stored("d4", "dee@example.org", 5); },
       {"d4", "a1", "b2"}, 2, false, true, false},
      // Two accounts left: the default view, all inboxes, takes its place.
      {"the shown account removed", false, [&] { ASSERT_TRUE(core::storage::account_delete(s.db(), "b2")); },
       {"d4", "a1"}, -1, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto loaded = app::sidebar::load_navigation(s.db());
    ASSERT_TRUE(loaded) << loaded.error().text();
    loaded->view = c.all_view ? ListView{} : ListView{ListView::Kind::Account, "b2"};
    s.show(std::move(*loaded));
    ASSERT_EQ(s.window().globals().mail_list().get_group_view(), c.all_view);
    if (!c.all_view) app::sidebar::view_select_by_index(s.window(), 1);  // Sent, after INBOX
    const int sent_row = s.window().property_value("selected_folder_index").toInt();
    if (!c.all_view) {
      ASSERT_EQ(sent_row, 1);
    }
    const int changes_before = view_changes;

    c.elsewhere();
    app::shell::AppEventListener{}.dispatch("sync:changed", nlohmann::json::object());
    ASSERT_TRUE(test::shell::wait_until([&] { return rows() == c.rows_after; }, 5000)) << rows().size();
    s.settle();
    EXPECT_EQ(s.window().property_value("selected_account_index").toInt(), c.shown_row);
    EXPECT_EQ(s.window().globals().mail_list().get_group_view(), c.all_view_after);
    if (c.sent_still_open) {
      EXPECT_EQ(s.window().property_value("selected_folder_index").toInt(), sent_row);
    }
    EXPECT_EQ(view_changes > changes_before, c.view_changed);
  }
  s.window().callbacks().navigation.view_changed.install([] {});
}

// Refreshed folders counted in conversations lose the unread messages
// that repeat a conversation; the account row and badge follow, and the
// adjustment stays for a later refresh that brings none.
TEST(SidebarFolders, ConversationCountsAdjustTheRefreshedFigures) {
  SidebarWindow s;
  s.show(navigation(1));
  auto item_of = [&](int i) { return named(s.item(("folder_row_" + std::to_string(i)).c_str()), "folder_item"); };
  app::sidebar::apply_folder_list(s.window(), "acc-ana",
                                      {folder("INBOX", FolderRole::Inbox, 6), folder("Work", FolderRole::Other, 2)},
                                      app::sidebar::UnreadAdjustment{{"INBOX", 4}, {"Work", 9}});
  s.settle();
  EXPECT_EQ(item_of(0)->property("count").toInt(), 2);
  EXPECT_EQ(item_of(1)->property("count").toInt(), 1);
  EXPECT_EQ(s.item("account_row_0")->property("unread").toInt(), 2);
  app::sidebar::apply_folder_list(s.window(), "acc-ana", {folder("INBOX", FolderRole::Inbox, 5)});
  s.settle();
  EXPECT_EQ(item_of(0)->property("count").toInt(), 1);
  // Counting messages, the server's figures stand.
  app::sidebar::apply_conversation_prefs(s.window(), nlohmann::json{{"unreadCount", "messages"}});
  app::sidebar::apply_folder_list(s.window(), "acc-ana", {folder("INBOX", FolderRole::Inbox, 5)});
  s.settle();
  EXPECT_EQ(item_of(0)->property("count").toInt(), 5);
  app::sidebar::apply_conversation_prefs(s.window(), nlohmann::json::object());
  // The adjustment is kept for the process (one window in the program):
  // the next test's account starts without one.
  app::sidebar::apply_folder_list(s.window(), "acc-ana", {}, app::sidebar::UnreadAdjustment{});
}

// The figures shown from the folder cache before an account's first
// refresh count what the refreshed ones count: unread conversations, by
// default, and messages when the user asked for messages. Three unread
// messages of the server's inbox, two of them in one conversation, read 2
// on the account's row before and after the refresh, while another
// account is shown (whose own folder list is read at once).
TEST(SidebarStore, TheCachedFiguresCountWhatTheRefreshedOnesCount) {
  struct Case {
    const char* what;
    nlohmann::json prefs;
    int inbox;
  } const cases[] = {
      {"conversations", nlohmann::json::object(), 2},
      {"messages", nlohmann::json{{"unreadCount", "messages"}}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SidebarWindow s;
    for (const auto& a : {account("acc-ana", "ana@example.org"), account("acc-ben", "ben@example.org")})
      ASSERT_TRUE(core::storage::account_insert(s.db(), a));
    const std::vector<core::records::Folder> listed = {folder("INBOX", FolderRole::Inbox, 3),
                                                       folder("Work", FolderRole::Other, 2)};
    ASSERT_TRUE(core::storage::folders_cache_put(s.db(), "acc-ana", listed));
    ASSERT_TRUE(core::storage::folders_cache_put(s.db(), "acc-ben", {folder("INBOX", FolderRole::Inbox, 0)}));
    ASSERT_TRUE(core::storage::save_local_prefs(s.db(), c.prefs));
    const std::tuple<const char*, std::uint32_t, const char*> rows[] = {
        {"INBOX", 1, "t1"}, {"INBOX", 2, "t1"}, {"INBOX", 3, "t2"}, {"Work", 1, "t3"}, {"Work", 2, "t3"}};
    for (const auto& [name, uid, thread] : rows) {
      core::records::MailListItem item;
      item.uid = uid;
      item.folder = name;
      item.subject = std::string("unread ") + thread;
      ASSERT_TRUE(core::storage::envelopes_upsert_with_rule(s.db(), "acc-ana", name, item, std::nullopt));
      auto g = s.db().lock();
      ASSERT_TRUE(core::storage::exec_bound(g.conn(), "UPDATE emails_cache SET thread_id = ?1 WHERE id = ?2",
                                            std::string(thread), core::storage::cache_id("acc-ana", name, uid)));
    }
    const auto ana_row = [&] {
      s.settle();
      for (int i = 0; i < 2; ++i) {
        QQuickItem* row = s.item(("account_row_" + std::to_string(i)).c_str());
        if (row && row->property("name").toString() == QStringLiteral("ana@example.org"))
          return row->property("unread").toInt();
      }
      ADD_FAILURE() << "no row for ana";
      return -1;
    };
    auto loaded = app::sidebar::load_navigation(s.db());
    ASSERT_TRUE(loaded) << loaded.error().text();
    loaded->view = ListView{ListView::Kind::Account, "acc-ben"};
    s.show(std::move(*loaded));
    const int before = ana_row();
    EXPECT_EQ(before, c.inbox);
    // The refresh: the server's list again, with the counts read as a
    // folder refresh reads them.
    auto counts = core::storage::unread_threads_by_folder(s.db(), "acc-ana");
    ASSERT_TRUE(counts);
    app::sidebar::apply_folder_list(s.window(), "acc-ana", listed,
                                    app::sidebar::UnreadAdjustment(counts->begin(), counts->end()));
    EXPECT_EQ(ana_row(), before);
    app::sidebar::apply_conversation_prefs(s.window(), nlohmann::json::object());
    app::sidebar::apply_folder_list(s.window(), "acc-ana", {}, app::sidebar::UnreadAdjustment{});
  }
}

// The move menu of the messages the user acts on is built from the folder
// cache, and its rows map back to their targets; a position outside the
// last menu moves nothing.
TEST(SidebarMoveMenu, RowsComeFromTheFolderCache) {
  SidebarWindow s;
  s.show(navigation(2));
  using app::sidebar::MessageRef;
  const auto one = app::sidebar::offer_move_menu({MessageRef{"acc-ana", "INBOX", 4}, MessageRef{"acc-ana", "INBOX", 9}});
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].role, "sent");
  EXPECT_EQ(one[1].role, "spam");
  EXPECT_EQ(one[1].label, "Junk");
  const auto both = app::sidebar::offer_move_menu({MessageRef{"acc-ana", "INBOX", 4}, MessageRef{"acc-ben", "INBOX", 2}});
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].role, "inbox");
  EXPECT_EQ(both[1].role, "spam");
  EXPECT_EQ(both[1].label, "");
}

// A folder is named alike in the move menu and in the sidebar: a folder
// whose parent is not listed by its whole path in both ("Lists / Kernel",
// not the "Kernel" the server's display name gives), a nested one by its
// last segment under its parent in the sidebar and, the menu being flat, by
// its whole path there and in the toast of the move.
TEST(SidebarMoveMenu, AFolderIsNamedByItsPathInTheMenuAsInTheSidebar) {
  SidebarWindow s;
  auto data = navigation(1);
  const auto named_folder = [](std::string name, std::string shown) {
    return core::records::Folder{std::move(name), std::move(shown), 0, 0, FolderRole::Other, true};
  };
  data.folders["acc-ana"] = {folder("INBOX", FolderRole::Inbox, 1), folder("Sent", FolderRole::Sent),
                             named_folder("Lists/Kernel", "Kernel"), named_folder("Work", "Work"),
                             named_folder("Work/2027", "2027"), named_folder("Archives.Old", "Old")};
  data.view = ListView{ListView::Kind::Account, "acc-ana"};
  s.show(std::move(data));
  s.settle();
  auto item_of = [&](int i) { return named(s.item(("folder_row_" + std::to_string(i)).c_str()), "folder_item"); };
  std::vector<std::string> sidebar;
  for (int i = 0; item_of(i); ++i) sidebar.push_back(item_of(i)->property("label").toString().toStdString());
  EXPECT_EQ(sidebar, (std::vector<std::string>{"Inbox", "Sent", "Archives / Old", "Lists / Kernel", "Work", "2027"}));
  std::set<std::string> menu;
  const auto rows = app::sidebar::offer_move_menu({app::sidebar::MessageRef{"acc-ana", "INBOX", 4}});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].role != "other") continue;
    menu.insert(rows[i].label);
    // The toast of the move names the folder as the menu row did.
    const auto choice = app::sidebar::move_menu_choice(static_cast<int>(i), "acc-ana");
    ASSERT_TRUE(choice) << rows[i].label;
    EXPECT_EQ(choice->shown, rows[i].label);
  }
  EXPECT_EQ(menu, (std::set<std::string>{"Archives / Old", "Lists / Kernel", "Work", "Work / 2027"}));
}

TEST(SidebarPrefs, ConversationPreferencesRebuildTheListOnlyWhenAFlagChanges) {
  SidebarWindow s;
  s.show(navigation(1));
  int reloads = 0;
  s.window().callbacks().navigation.view_changed.install([&] { ++reloads; });
  struct Case {
    const char* prefs;
    int reloads_after;
  };
  // Start: conversations on, counted by conversation.
  const Case cases[] = {
      {R"({"conversations": true})", 0},
      {R"({"conversations": false})", 1},
      {R"({"conversations": false, "conversationsChosen": false})", 2},
      {R"({"conversations": "no"})", 2},
      {R"({"unreadCount": "messages"})", 3},
      {R"({"unreadCount": "Messages"})", 4},
      {R"([])", 4},
  };
  for (const auto& c : cases) {
    app::sidebar::apply_conversation_prefs(s.window(), nlohmann::json::parse(c.prefs));
    EXPECT_EQ(reloads, c.reloads_after) << c.prefs;
  }
  s.window().callbacks().navigation.view_changed.install(nullptr);
}

// Where a row's content starts and where its name and count cell end,
// in the row's own coordinates. A group or account row keeps the width of
// its number (of "0" when there is no count) and its 12-px spacing while
// the number is hidden; a sidebar entry (folder, category, box entry) has
// no count cell without a count, and its label takes that room.
struct RowEdgeCase {
  const char* what;
  const char* row;
  const char* inner;  // the entry inside a folder row, or null
  const char* start;  // the first element of the content
  const char* text;
  const char* count;
  double start_x;
  double right_padding;
  bool count_cell;  // the count cell is there
};

TEST(SidebarRows, TheCountCellAndEachRowKindsPadding) {
  SidebarWindow s;
  auto data = navigation(2, {{"g1", "Work", {"acc-ana", "acc-ben"}}, {"g2", "Empty", {}}});
  data.view = ListView{ListView::Kind::Account, "acc-ana"};
  s.show(std::move(data));
  const RowEdgeCase cases[] = {
      {"folder with unread mail", "folder_row_0", "folder_item", "item_icon", "item_label", "item_badge", 12, 10, true},
      {"folder without unread mail", "folder_row_1", "folder_item", "item_icon", "item_label", "item_badge", 12, 10,
       false},
      {"entry without a count", "new_group_entry", nullptr, "item_icon", "item_label", "item_badge", 12, 10, false},
      {"group with unread mail", "group_row_0", nullptr, "initials_square", "row_name", "row_badge", 12, 10, true},
      {"group without unread mail", "group_row_1", nullptr, "initials_square", "row_name", "row_badge", 12, 10, true},
      {"account", "account_row_1", nullptr, "initials_square", "row_name", "row_badge", 12, 10, true},
      {"account with its settings button", "account_row_0", nullptr, "initials_square", "row_name", "row_badge", 12,
       40, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QQuickItem* row = s.item(c.row);
    ASSERT_NE(row, nullptr);
    if (c.inner) row = named(row, c.inner);
    QQuickItem* start = named(row, c.start);
    QQuickItem* text = named(row, c.text);
    QQuickItem* count = named(row, c.count);
    ASSERT_TRUE(start && text);
    EXPECT_DOUBLE_EQ(start->mapToItem(row, QPointF(0, 0)).x(), c.start_x);
    const double text_end = text->mapToItem(row, QPointF(text->width(), 0)).x();
    ASSERT_EQ(count != nullptr, c.count_cell);
    const double cell = count ? 12 + count->implicitWidth() : 0;
    if (count) {
      EXPECT_GT(count->implicitWidth(), 0);
    }
    EXPECT_DOUBLE_EQ(text_end + cell, row->width() - c.right_padding);
  }
  EXPECT_FALSE(named(s.item("group_row_1"), "row_badge")->isVisible());
}

// One sidebar entry as its inputs change: the number exists only above 0
// and makes the label bold, in a 20-px box as wide as the number; without
// it the label takes the number's cell and spacing. The icon exists only
// while the entry has one and then pushes the label 17 + 12 px to the
// right of the indented padding.
TEST(SidebarRows, AnEntrysCountLabelAndIconFollowItsInputs) {
  SidebarWindow s;
  s.show(navigation(1));
  QQuickItem* entry = named(s.item("folder_row_1"), "folder_item");
  ASSERT_NE(entry, nullptr);
  struct Case {
    const char* what;
    int count;
    bool active;
    const char* icon;
    double indent;
    bool number_shown;
    bool bold;
  };
  const Case cases[] = {
      {"no count", 0, false, "send", 0, false, false},
      {"a count", 3, false, "send", 0, true, true},
      {"a negative count", -2, false, "send", 0, false, false},
      {"no count on the current view", 0, true, "send", 0, false, true},
      {"a wide count", 12345, false, "send", 0, true, true},
      {"no icon, indented", 0, false, "", 18, false, false},
      {"an icon, indented", 7, true, "send", 36, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    entry->setProperty("count", c.count);
    entry->setProperty("active", c.active);
    entry->setProperty("icon", QString::fromLatin1(c.icon));
    entry->setProperty("indent", c.indent);
    s.settle();
    QQuickItem* label = named(entry, "item_label");
    QQuickItem* cell = named(entry, "count_cell");
    QQuickItem* badge = named(entry, "item_badge");
    QQuickItem* icon = named(entry, "item_icon");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->property("font").value<QFont>().weight(), c.bold ? QFont::Bold : QFont::Medium);

    const bool has_icon = *c.icon != '\0';
    EXPECT_EQ(icon != nullptr, has_icon) << "the icon exists only with one";
    EXPECT_DOUBLE_EQ(label->mapToItem(entry, QPointF(0, 0)).x(), c.indent + 12 + (has_icon ? 17 + 12 : 0));
    if (icon) {
      EXPECT_EQ(icon->mapToItem(entry, QPointF(0, 0)), QPointF(c.indent + 12, 10));
      EXPECT_EQ(icon->width(), 17);
      EXPECT_EQ(icon->property("tint").value<QColor>(), QColor(c.active ? "#e8e2d3" : "#93a0b8"));
    }

    const double label_end = label->mapToItem(entry, QPointF(label->width(), 0)).x();
    ASSERT_EQ(cell != nullptr, c.number_shown) << "the number's cell exists only with a count above 0";
    ASSERT_EQ(badge != nullptr, c.number_shown);
    if (!cell) {
      EXPECT_DOUBLE_EQ(label_end, entry->width() - 10) << "the label takes the number's room";
      continue;
    }
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->property("text").toString(), QString::number(c.count));
    // The number's box: 20 px high at y 8.5, as wide as the number, which
    // sits in its middle; the label ends its spacing before it.
    EXPECT_EQ(cell->mapToItem(entry, QPointF(0, 0)).y(), 8.5);
    EXPECT_EQ(cell->height(), 20);
    EXPECT_GT(cell->width(), 0);
    EXPECT_DOUBLE_EQ(cell->width(), badge->implicitWidth());
    EXPECT_DOUBLE_EQ(badge->y(), (20 - badge->implicitHeight()) / 2);
    EXPECT_DOUBLE_EQ(badge->x(), 0);
    EXPECT_DOUBLE_EQ(label_end + 12 + cell->width(), entry->width() - 10);
    EXPECT_DOUBLE_EQ(cell->mapToItem(entry, QPointF(cell->width(), 0)).x(), entry->width() - 10);
  }

  // A long label is cut with an ellipsis: before the number's box, which
  // keeps its full width; without a number, only at the right padding.
  entry->setProperty("icon", QStringLiteral("send"));
  entry->setProperty("indent", 0);
  entry->setProperty("label", QString(200, QLatin1Char('m')));
  double cut_with_count = 0;
  for (const int count : {12345, 0}) {
    SCOPED_TRACE(count);
    entry->setProperty("count", count);
    s.settle();
    QQuickItem* label = named(entry, "item_label");
    EXPECT_EQ(label->property("elide").toInt(), static_cast<int>(Qt::ElideRight));
    EXPECT_TRUE(label->property("truncated").toBool());
    const double label_end = label->mapToItem(entry, QPointF(label->width(), 0)).x();
    if (QQuickItem* cell = named(entry, "count_cell")) {
      EXPECT_DOUBLE_EQ(cell->width(), named(entry, "item_badge")->implicitWidth());
      EXPECT_LT(label_end, cell->mapToItem(entry, QPointF(0, 0)).x());
      cut_with_count = label->width();
    } else {
      EXPECT_DOUBLE_EQ(label_end, entry->width() - 10);
      EXPECT_GT(label->width(), cut_with_count + 12) << "the freed cell goes to the label";
    }
  }

  // The current entry under the pointer keeps its own colour; another one
  // takes the hover fill.
  entry->setProperty("active", true);
  QTest::mouseMove(s.window().window(), entry->mapToScene(QPointF(40, 18)).toPoint());
  s.settle();
  EXPECT_EQ(named(entry, "highlight")->property("color").value<QColor>(), QColor(QStringLiteral("#8c1668c9")));
  entry->setProperty("active", false);
  s.settle();
  EXPECT_EQ(named(entry, "highlight")->property("color").value<QColor>(), QColor(QStringLiteral("#12e8e2d3")));
}

// A group row's tile, name weight and summary: one address with one unread
// message takes the singular words, an unnamed group without addresses a
// "?" and no unread part, in each language; the shown group is bold even
// without unread mail.
TEST(SidebarRows, GroupRowsNameTheirAddressesAndUnreadMailInEachLanguage) {
  SidebarWindow s;
  auto data = navigation(2, {{"g1", "Solo", {"acc-ana"}}, {"g2", "", {}}});
  data.folders["acc-ana"][0] = folder("INBOX", FolderRole::Inbox, 1);
  data.view = ListView{ListView::Kind::Group, "g2"};
  s.show(std::move(data));
  QQuickItem* solo = s.item("group_row_0");
  QQuickItem* unnamed = s.item("group_row_1");
  ASSERT_TRUE(solo && unnamed);
  EXPECT_EQ(solo->property("initials").toString(), QStringLiteral("S"));
  EXPECT_EQ(unnamed->property("initials").toString(), QStringLiteral("?"));
  EXPECT_EQ(named(solo, "row_name")->property("font").value<QFont>().weight(), QFont::Bold);
  EXPECT_TRUE(named(solo, "row_badge")->isVisible());
  EXPECT_EQ(named(solo, "row_badge")->property("text").toString(), QStringLiteral("1"));
  // No unread mail, but the shown group.
  EXPECT_FALSE(named(unnamed, "row_badge")->isVisible());
  EXPECT_EQ(named(unnamed, "row_name")->property("font").value<QFont>().weight(), QFont::Bold);

  const struct {
    int language;
    const char* solo;
    const char* unnamed;
  } cases[] = {
      {1, "Solo — 1 address, 1 unread", " — 0 addresses"},
      {2, "Solo — 1 Adresse, 1 ungelesen", " — 0 Adressen"},
      {0, "Solo — 1 adresse, 1 non lu", " — 0 adresse"},
  };
  for (const auto& c : cases) {
    s.window().set_language(c.language);
    s.settle();
    EXPECT_EQ(solo->property("summary").toString(), QString::fromUtf8(c.solo)) << c.language;
    EXPECT_EQ(unnamed->property("summary").toString(), QString::fromUtf8(c.unnamed)) << c.language;
  }
  s.window().set_language(1);

  // Another view: the unnamed group without unread mail is of medium weight.
  press(named(solo, "row_touch"));
  s.settle();
  EXPECT_FALSE(unnamed->property("selected").toBool());
  EXPECT_EQ(named(unnamed, "row_name")->property("font").value<QFont>().weight(), QFont::Medium);
}

// While a group is shown no account row is selected or carries the gear,
// even with an account index still set; the selected row keeps its colour
// under the pointer.
TEST(SidebarRows, AGroupViewSelectsNoAccountAndTheSelectionOutlastsTheHover) {
  SidebarWindow s;
  auto data = navigation(2, {{"g1", "Work", {"acc-ana", "acc-ben"}}});
  data.view = ListView{ListView::Kind::Group, "g1"};
  s.show(std::move(data));
  s.window().set_property("selected_account_index", 0);
  s.settle();
  QQuickItem* account = s.item("account_row_0");
  ASSERT_NE(account, nullptr);
  EXPECT_FALSE(account->property("selected").toBool());
  EXPECT_EQ(named(account, "account_settings_button"), nullptr);

  QQuickItem* group = s.item("group_row_0");
  ASSERT_NE(group, nullptr);
  const QColor selected = named(group, "highlight")->property("color").value<QColor>();
  EXPECT_EQ(selected, QColor(QStringLiteral("#8c1668c9")));
  QTest::mouseMove(s.window().window(), group->mapToScene(QPointF(40, 18)).toPoint());
  s.settle();
  EXPECT_TRUE(named(group, "row_touch")->property("containsMouse").toBool());
  EXPECT_EQ(named(group, "highlight")->property("color").value<QColor>(), selected);
  // An unselected row under the pointer takes the hover fill.
  QTest::mouseMove(s.window().window(), account->mapToScene(QPointF(40, 18)).toPoint());
  s.settle();
  EXPECT_EQ(named(account, "highlight")->property("color").value<QColor>(), QColor(QStringLiteral("#12e8e2d3")));
}

TEST(SidebarRows, LeavingAGroupViewDropsItsFlagGroupAndCategoryTab) {
  SidebarWindow s;
  auto data = navigation(2, {{"g1", "Work", {"acc-ana", "acc-ben"}}});
  data.view = ListView{ListView::Kind::Group, "g1"};
  s.show(std::move(data));
  auto& list = s.window().globals().mail_list();
  list.set_selected_category(QStringLiteral("promotions"));
  ASSERT_TRUE(list.get_group_view());
  app::sidebar::leave_group_view(s.window());
  s.settle();
  EXPECT_FALSE(list.get_group_view());
  EXPECT_TRUE(list.get_selected_category().isEmpty());
  EXPECT_EQ(s.window().globals().inbox_groups().get_current_group_id(), QString());
  // Leaving a view that is not a group's changes nothing.
  list.set_selected_category(QStringLiteral("promotions"));
  app::sidebar::leave_group_view(s.window());
  EXPECT_EQ(list.get_selected_category(), QStringLiteral("promotions"));
}

TEST(SidebarAccessibility, EveryEntryIsNamedAndAPressReachesTheHandler) {
  SidebarWindow s;
  auto data = navigation(2, {{"g1", "Work", {"acc-ana", "acc-ben"}}});
  data.view = ListView{ListView::Kind::Account, "acc-ana"};
  s.show(std::move(data));
  const QString dump = ui::accessibility_dump(*s.window().window());
  for (const char* expected :
       {"Button \"Theme: Dark\"", "Button \"Settings\"", "Button \"Compose\"", "Button \"Inboxes\"",
        "Button \"All inboxes\"", "Button \"Work — 2 addresses, 7 unread\"", "Button \"ana@example.org\"",
        "Button \"Settings for this account\"", "StaticText \"ana@example.org\"", "StaticText \"AL\"",
        "Button \"New group\"", "Button \"Add an account\"", "Button \"Email addresses\"",
        "Button \"Inbox\"", "Button \"Sent\"", "Button \"Spam\""}) {
    EXPECT_TRUE(dump.contains(QString::fromUtf8(expected))) << expected << "\n" << dump.toStdString();
  }
  // The second account's row, pressed through accessibility, selects it.
  press(named(s.item("account_row_1"), "row_touch"));
  EXPECT_EQ(s.window().property_value("selected_account_index").toInt(), 1);
  EXPECT_TRUE(s.item("account_row_1")->property("selected").toBool());
  EXPECT_NE(named(s.item("account_row_1"), "account_settings_button"), nullptr);
  press(named(s.item("group_row_0"), "row_touch"));
  EXPECT_EQ(s.window().globals().inbox_groups().get_current_group_id(), QStringLiteral("g1"));
  press(s.slot("all_inboxes_slot"));
  EXPECT_TRUE(s.window().globals().inbox_groups().get_current_group_id().isEmpty());
  EXPECT_TRUE(s.window().globals().mail_list().get_group_view());
}

// The compose band's split button and its chooser: the main part gives the
// chooser its 36 px and 4 px of gap only while the chooser is offered; the
// chooser opens once however often it is asked for, names its entries in the
// window's language, and an entry closes it before its action runs.
QString accessible_name(QQuickItem* item) {
  QAccessibleInterface* a = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  return a ? a->text(QAccessible::Name) : QStringLiteral("<none>");
}

int open_choosers(SidebarWindow& s) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  int n = 0;
  for (QQuickItem* c : s.window().window()->contentItem()->childItems()) {
    if (c->objectName() == QStringLiteral("compose_chooser")) ++n;
  }
  return n;
}

TEST(SidebarCompose, TheChooserTakesItsCellOpensOnceAndClosesBeforeItsAction) {
  SidebarWindow s;
  s.show(navigation(1));
  auto& create = s.window().globals().create_actions();
  QQuickItem* compose = s.item("compose_button");
  ASSERT_NE(compose, nullptr);
  create.set_actions_ready(false);
  s.settle();
  EXPECT_EQ(compose->width(), 248);
  EXPECT_EQ(s.item("compose_main")->width(), 248);
  EXPECT_EQ(s.slot("chooser_segment_slot"), nullptr);
  create.set_actions_ready(true);
  s.settle();
  EXPECT_EQ(s.item("compose_main")->width(), 208);
  QQuickItem* segment = s.slot("chooser_segment_slot");
  ASSERT_NE(segment, nullptr);
  EXPECT_EQ(segment->mapToItem(compose, QPointF(0, 0)), QPointF(212, 0));
  EXPECT_EQ(segment->width(), 36);

  const struct {
    int language;
    const char* compose;
    const char* choose;
    const char* mail;
    const char* event;
  } cases[] = {
      {1, "Compose", "Choose: mail or event", "New mail", "New event"},
      {2, "Verfassen", "Wählen: E-Mail oder Termin", "Neue E-Mail", "Neuer Termin"},
      {0, "Écrire", "Choisir : mail ou événement", "Nouveau mail", "Nouvel événement"},
      {3, "Écrire", "Choisir : mail ou événement", "Nouveau mail", "Nouvel événement"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    s.window().set_language(c.language);
    s.settle();
    EXPECT_EQ(accessible_name(s.item("compose_main")), QString::fromUtf8(c.compose));
    EXPECT_EQ(accessible_name(segment), QString::fromUtf8(c.choose));
    EXPECT_EQ(segment->property("popup_id").toInt(), 0);
    press(segment);
    const int first = segment->property("popup_id").toInt();
    press(segment);
    s.settle();
    EXPECT_EQ(open_choosers(s), 1) << "a second opening replaces the first";
    EXPECT_NE(first, 0);
    EXPECT_NE(segment->property("popup_id").toInt(), 0);
    EXPECT_NE(segment->property("popup_id").toInt(), first) << "the chooser open is the second one";
    QQuickItem* mail = s.item("new_mail_entry");
    QQuickItem* event = s.item("new_event_entry");
    ASSERT_NE(mail, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(mail->property("text").toString(), QString::fromUtf8(c.mail));
    EXPECT_EQ(event->property("text").toString(), QString::fromUtf8(c.event));
    // The panel ends flush with the chooser's right edge, 4 px under it.
    QQuickItem* panel = s.item("chooser_panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->mapToItem(segment, QPointF(0, 0)), QPointF(-188, 48));
    EXPECT_EQ(panel->size(), QSizeF(224, 76));
    press(s.slot("chooser_segment_slot"));
    s.settle();
    EXPECT_EQ(open_choosers(s), 1);
    QMetaObject::invokeMethod(compose, "close_chooser");
    s.settle();
    EXPECT_EQ(open_choosers(s), 0);
    EXPECT_EQ(segment->property("popup_id").toInt(), 0);
  }
  // With the pointer: a click on the segment while the chooser is open
  // closes it and opens a new one; a click elsewhere only closes it.
  auto click_at = [&](QQuickItem* item, QPointF at) {
    QTest::mouseClick(s.window().window(), Qt::LeftButton, {}, item->mapToScene(at).toPoint());
    s.settle();
  };
  click_at(segment, QPointF(18, 22));
  ASSERT_EQ(open_choosers(s), 1);
  const int clicked_first = segment->property("popup_id").toInt();
  click_at(segment, QPointF(18, 22));
  EXPECT_EQ(open_choosers(s), 1) << "the click reaches the segment through the chooser's outside area";
  EXPECT_NE(segment->property("popup_id").toInt(), clicked_first);
  EXPECT_NE(segment->property("popup_id").toInt(), 0);
  click_at(s.item("compose_main"), QPointF(4, 4));
  EXPECT_EQ(open_choosers(s), 0);
  EXPECT_EQ(segment->property("popup_id").toInt(), 0);

  // Each entry closes the chooser first, then asks for its kind of draft.
  std::vector<std::string> calls;
  auto note = [&](const char* what) {
    const bool open = compose->property("chooser").value<QObject*>() != nullptr ||
                      s.slot("chooser_segment_slot")->property("popup_id").toInt() != 0;
    calls.push_back(std::string(what) + (open ? " open" : " closed"));
  };
  create.on_new_mail([&] { note("mail"); });
  create.on_new_event([&] { note("event"); });
  for (const char* entry : {"new_event_entry", "new_mail_entry"}) {
    press(s.slot("chooser_segment_slot"));
    s.settle();
    press(s.item(entry));
    s.settle();
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"event closed", "mail closed"}));
  EXPECT_EQ(open_choosers(s), 0);
}

// The compose button fills the band less its 12-px margins, but a sidebar
// narrower than the button's icon, label and chooser leaves it at that
// minimum instead of cutting the label or the chooser off.
TEST(SidebarCompose, TheButtonFillsTheBandDownToItsMinimumWidth) {
  SidebarWindow s;
  s.show(navigation(1));
  auto& create = s.window().globals().create_actions();
  QQuickItem* sidebar = s.item("sidebar");
  QQuickItem* compose = s.item("compose_button");
  QQuickItem* content = s.item("compose_content");
  ASSERT_NE(sidebar, nullptr);
  ASSERT_NE(compose, nullptr);
  ASSERT_NE(content, nullptr);
  const struct {
    double sidebar_width;
    bool chooser;
    bool at_minimum;
  } cases[] = {
      {272, false, false}, {272, true, false}, {200, true, false},
      {60, false, true},   {60, true, true},   {0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sidebar_width << (c.chooser ? " with chooser" : ""));
    create.set_actions_ready(c.chooser);
    sidebar->setWidth(c.sidebar_width);
    s.settle();
    const double minimum = content->implicitWidth() + (c.chooser ? 40 : 0);
    ASSERT_GT(content->implicitWidth(), 36) << "the icon, the gap and the label";
    if (c.at_minimum) {
      EXPECT_EQ(compose->width(), minimum);
    } else {
      EXPECT_EQ(compose->width(), c.sidebar_width - 24);
    }
    EXPECT_EQ(compose->x(), 12);
    EXPECT_GE(s.item("compose_main")->width(), content->implicitWidth()) << "the label is whole";
  }
}

}  // namespace
}  // namespace kelv::test::sidebar
