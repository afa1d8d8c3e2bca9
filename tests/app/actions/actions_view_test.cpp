// The row menu of the message list in the main window, against the real
// list and action handlers: its height by its optional rows, its labels in
// the three languages, its actions sent after it closes (by click and
// through accessibility), Escape and the backdrop, the pages its "›" rows
// open, and golden pictures in both themes.
// The core's headers use names that Qt defines as macros: they go first.
#include "app/list/list_source.h"
#include "app/common/prefs_edit_queue.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/features/local_prefs.h"
#include "support/temp_dir.h"

#include <QAccessible>
#include <sqlite3.h>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "app/actions/list_actions.h"
#include "app/helpers/list_filters.h"
#include "app/list/list_controller.h"
#include "app/sidebar/navigation_state.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/state/ui_state.h"
#include "app/texts/status_texts.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "core/state/db_cell.h"
#include "list/list_window.h"
#include "shell/shell_fixture.h"
#include "shim/clock.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/canary_listener.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/qml_engine_fixture.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::app::actions {
namespace {

using core::records::MailListItem;
using list::ListEntry;
using test::shell::find_item;

constexpr std::int64_t kNow = 1'700'000'000;

MailListItem message(std::uint32_t uid, const char* addr, const char* subject, bool seen) {
  MailListItem m;
  m.uid = uid;
  m.folder = "INBOX";
  m.fromName = "Camille Roux";
  if (addr) m.fromAddr = addr;
  m.subject = subject;
  m.snippet = "Bonjour, voici le plan pour jeudi";
  m.receivedAt = kNow - 600 * uid;
  m.seen = seen;
  m.messageId = "<" + std::to_string(uid) + "@example.org>";
  return m;
}

class ActionsView : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    window_ = test::shell::new_main_window();
    ASSERT_TRUE(window_);
    window_->set_database_ready(true);
    list::give_one_account(*window_);
    list_ = list::ListController::install(*window_);
    actions_ = ListActions::install(*window_, list_);
    window_->window()->show();
  }
  void TearDown() override {
    if (saved_folders_) state::ui_state().with_mut([&](state::UiState& u) { u.folders_by_account = *saved_folders_; });
    EXPECT_EQ(test::ui::non_plain_texts(*window_->window()), QStringList());
    EXPECT_EQ(canary_.connections_after(0), 0);
    test::ui::take_qml_warnings();
  }

  void load(std::vector<ListEntry> entries, bool inbox) {
    auto& s = list_->state();
    s.conversations = false;
    s.account_id = "acc-1";
    s.folder = inbox ? "INBOX" : "Projects";
    s.folder_is_inbox = inbox;
    // An inbox shows its smart categories unless a case turns them off.
    window_->globals().mail_list().set_smart_categories_shown(inbox);
    s.replace_entries(std::move(entries), kNow);
    window_->set_property("list_header_text_2", inbox ? QStringLiteral("inbox") : QString());
    window_->set_property("list_header_text_3", QString::fromStdString(*s.folder));
    list_->refresh_message_list();
    settle();
  }
  void settle(int ms = 50) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QQuickItem* row(int i) {
    auto* view = find_item(window_->window(), "message_list_view");
    auto* content = view->property("contentItem").value<QQuickItem*>();
    std::vector<QQuickItem*> out;
    for (QQuickItem* c : content->childItems()) {
      if (c->property("row_width").isValid()) out.push_back(c);
    }
    std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    return out.at(static_cast<std::size_t>(i));
  }
  QPoint at(QQuickItem* item, qreal x, qreal y) { return item->mapToScene(QPointF(x, y)).toPoint(); }
  // The row menu of a row, opened by a right click on it.
  QQuickItem* open_menu(int i) {
    QTest::mouseClick(window_->window(), Qt::RightButton, Qt::NoModifier, at(row(i), 200, 40));
    settle();
    return find_item(window_->window(), "list_menu_card");
  }
  // Searches the visual tree too: a Repeater's rows are not the QObject
  // children of the item that holds them.
  static QQuickItem* visual_find(QQuickItem* from, const QString& name) {
    if (from->objectName() == name) return from;
    for (QQuickItem* c : from->childItems()) {
      if (auto* found = visual_find(c, name)) return found;
    }
    return nullptr;
  }
  QQuickItem* find_any(const char* name) {
    if (auto* item = find_item(window_->window(), name)) return item;
    return visual_find(window_->window()->contentItem(), QString::fromLatin1(name));
  }
  QString label(const char* name) {
    auto* item = find_item(window_->window(), name);
    return item && item->isVisible() ? item->property("text").toString() : QString();
  }
  void press(const char* name) {
    auto* item = find_any(name);
    ASSERT_NE(item, nullptr) << name;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
    ASSERT_TRUE(iface && iface->actionInterface()) << name;
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
  }

  // The folders the list knows of the account, as its folder list gave them.
  void give_folders(std::vector<std::pair<const char*, core::records::FolderRole>> folders) {
    if (!saved_folders_) saved_folders_ = state::ui_state().with([](const state::UiState& u) { return u.folders_by_account; });
    std::vector<core::records::Folder> list;
    for (const auto& [name, role] : folders) {
      core::records::Folder f{};
      f.name = f.displayName = name;
      f.role = role;
      f.selectable = true;
      list.push_back(f);
    }
    state::ui_state().with_mut([&](state::UiState& u) { u.folders_by_account["acc-1"] = std::move(list); });
  }

  test::ui::CanaryListener canary_;
  std::optional<std::map<std::string, std::vector<core::records::Folder>, std::less<>>> saved_folders_;
  shim::ScopedManualClock clock_;
  std::shared_ptr<shell::MainWindow> window_;
  std::shared_ptr<list::ListController> list_;
  std::shared_ptr<ListActions> actions_;
};

TEST_F(ActionsView, PanelHeightFollowsTheOptionalRows) {
  struct Case {
    const char* sender;
    bool inbox;
    int height;
  } cases[] = {
      {nullptr, false, 264},                 // neither Category nor Block sender
      {"camille@example.org", false, 298},   // Block sender only
      {nullptr, true, 298},                  // Category only
      {"camille@example.org", true, 332},    // both
  };
  for (const auto& c : cases) {
    load({ListEntry{"acc-1", message(1, c.sender, "Plan", true)}, ListEntry{"acc-1", message(2, c.sender, "B", true)}},
         c.inbox);
    auto* panel = open_menu(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->height(), c.height) << (c.sender ? c.sender : "-") << " inbox " << c.inbox;
    EXPECT_EQ(panel->width(), 252);
    QTest::keyClick(window_->window(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(find_item(window_->window(), "list_menu_card"), nullptr) << "Escape closes it";
  }
}

// "Block sender" and the category page's choice for every message of the
// sender are made only while they are offered, never kept hidden.
TEST_F(ActionsView, OfferedMenuRowsExistOnlyWhileOffered) {
  window_->set_language(1);
  struct Case {
    const char* sender;
    bool inbox;
  } cases[] = {{nullptr, true}, {"camille@example.org", true}, {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sender ? c.sender : "-") + (c.inbox ? " inbox" : ""));
    load({ListEntry{"acc-1", message(1, c.sender, "Plan", true)}, ListEntry{"acc-1", message(2, c.sender, "B", true)}},
         c.inbox);
    ASSERT_NE(open_menu(0), nullptr);
    EXPECT_EQ(find_any("row_menu_block") != nullptr, c.sender != nullptr) << "block entry";
    if (c.inbox) {
      press("row_menu_category");
      EXPECT_EQ(find_any("category_for_sender") != nullptr, c.sender != nullptr) << "sender option";
    }
    QTest::keyClick(window_->window(), Qt::Key_Escape);
    settle();
  }
}

// The first page's rows: icon, hint and colour of each, the read and mute
// rows following their flags while the page is open, and only "Block
// sender" in the danger colour.
TEST_F(ActionsView, TheFirstPagesRowsShowTheirIconsHintsAndStates) {
  window_->set_language(1);
  load({ListEntry{"acc-1", message(1, "camille@example.org", "Plan", false)}}, true);
  ASSERT_NE(open_menu(0), nullptr);
  auto& list = window_->globals().mail_list();
  const struct {
    const char* name;
    const char* icon;
    const char* hint;
    bool danger;
  } rows[] = {
      {"row_menu_category", "inbox", "\u203A", false}, {"row_menu_labels", "tag", "\u203A", false},
      {"row_menu_move", "folder_input", "\u203A", false}, {"row_menu_archive", "archive", "E", false},
      {"row_menu_delete", "trash", "#", false},           {"row_menu_spam", "shield_alert", "", false},
      {"row_menu_block", "ban", "", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    QQuickItem* item = find_any(r.name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->property("icon").toString(), QLatin1String(r.icon));
    EXPECT_EQ(item->property("hint").toString(), QString::fromUtf8(r.hint));
    EXPECT_EQ(item->property("danger").toBool(), r.danger);
  }
  const struct {
    bool all_read, all_muted;
    const char *read_icon, *read_text, *mute_icon, *mute_text;
  } states[] = {
      {false, false, "mail_open", "Mark as read", "bell_off", "Mute"},
      {true, true, "mail", "Mark as unread", "bell", "Unmute notifications"},
  };
  for (const auto& st : states) {
    SCOPED_TRACE(st.read_text);
    list.set_row_menu_all_read(st.all_read);
    list.set_row_menu_all_muted(st.all_muted);
    settle();
    QQuickItem* read = find_any("row_menu_read");
    QQuickItem* mute = find_any("row_menu_mute");
    ASSERT_TRUE(read && mute);
    EXPECT_EQ(read->property("icon").toString(), QLatin1String(st.read_icon));
    EXPECT_EQ(read->property("text").toString(), QLatin1String(st.read_text));
    EXPECT_EQ(read->property("hint").toString(), QStringLiteral("U"));
    EXPECT_EQ(mute->property("icon").toString(), QLatin1String(st.mute_icon));
    EXPECT_EQ(mute->property("text").toString(), QLatin1String(st.mute_text));
    EXPECT_EQ(mute->property("hint").toString(), QString());
  }
  QTest::keyClick(window_->window(), Qt::Key_Escape);
  settle();
}

TEST_F(ActionsView, LabelsFollowTheTargetsAndTheLanguage) {
  struct Case {
    int lang;
    bool seen;
    const char* labels;
    const char* read;
    const char* category;
  } cases[] = {
      {1, true, "Labels", "Mark as unread", "Category"},
      {1, false, "Labels", "Mark as read", "Category"},
      {0, false, "Étiquettes", "Marquer comme lu", "Catégorie"},
      {2, true, "Labels", "Als ungelesen markieren", "Kategorie"},
  };
  for (const auto& c : cases) {
    window_->set_language(c.lang);
    load({ListEntry{"acc-1", message(1, "camille@example.org", "Plan", c.seen)}}, true);
    ASSERT_NE(open_menu(0), nullptr);
    EXPECT_EQ(label("row_menu_labels"), QString::fromUtf8(c.labels));
    EXPECT_EQ(label("row_menu_read"), QString::fromUtf8(c.read));
    EXPECT_EQ(label("row_menu_category"), QString::fromUtf8(c.category));
    const QString dump = test::ui::accessibility_dump(*window_->window());
    EXPECT_TRUE(dump.contains(QStringLiteral("Button \"") + QString::fromUtf8(c.read) + QStringLiteral("\"")))
        << dump.toStdString();
    QTest::keyClick(window_->window(), Qt::Key_Escape);
    settle();
  }
}

TEST_F(ActionsView, ActionRowsCloseTheMenuThenActOnItsRow) {
  window_->set_language(1);
  load({ListEntry{"acc-1", message(1, "camille@example.org", "Plan", false)},
        ListEntry{"acc-1", message(2, "jonas@example.de", "Offer", false)}},
       true);
  // Read, through accessibility: the row changes at once; without a core
  // the server's side fails, and the row goes back with a toast.
  std::vector<bool> marks;
  auto note = [&] {
    if (list_->model().count() > 1 && (marks.empty() || marks.back() != list_->model().rows()[1].unread)) {
      marks.push_back(list_->model().rows()[1].unread);
    }
  };
  QObject::connect(&list_->model(), &QAbstractItemModel::modelReset, note);
  QObject::connect(&list_->model(), &QAbstractItemModel::dataChanged, note);
  ASSERT_NE(open_menu(1), nullptr);
  window_->set_toast_visible(false);
  press("row_menu_read");
  EXPECT_EQ(find_item(window_->window(), "list_menu_card"), nullptr) << "closed before the action";
  ASSERT_TRUE(test::shell::wait_until([&] { return window_->property_value("toast_visible").toBool(); }, 5000));
  ASSERT_GE(marks.size(), 2u);
  EXPECT_FALSE(marks[0]) << "read at once";
  EXPECT_TRUE(marks[1]) << "unread again once the server's side failed";
  EXPECT_TRUE(list_->model().rows()[0].unread) << "only the menu's row";
  EXPECT_EQ(window_->property_value("toast_notice").value<ui::Notice>().text, QStringLiteral("failed"));
  // Archive by a click: the row leaves; without a core the move fails and
  // the toast says so.
  ASSERT_NE(open_menu(0), nullptr);
  window_->set_toast_visible(false);
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(find_item(window_->window(), "row_menu_archive"), 60, 17));
  settle();
  EXPECT_EQ(find_item(window_->window(), "list_menu_card"), nullptr);
  EXPECT_EQ(list_->model().count(), 1);
  ASSERT_TRUE(test::shell::wait_until([&] { return window_->property_value("toast_visible").toBool(); }, 5000));
  const auto n = window_->property_value("toast_notice").value<ui::Notice>();
  EXPECT_EQ(n.text, QStringLiteral("failed"));
  EXPECT_EQ(window_->globals().mail_list().get_toast_count(), 1);
}

TEST_F(ActionsView, BackdropClosesAndPageRowsTurnThePage) {
  using core::records::Folder;
  using core::records::FolderRole;
  state::ui_state().with_mut([](state::UiState& u) {
    u.folders_by_account["acc-1"] = {Folder{"INBOX", "INBOX", 0, 0, FolderRole::Inbox, true},
                                     Folder{"Archives", "Archives", 0, 0, FolderRole::Archive, true}};
  });
  load({ListEntry{"acc-1", message(1, "camille@example.org", "Plan", true)}}, true);
  ASSERT_NE(open_menu(0), nullptr);
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, QPoint(5, 5));
  settle();
  EXPECT_EQ(find_item(window_->window(), "list_menu_card"), nullptr) << "a press outside closes it";
  // "Move to…" turns the same card to the folder page without acting.
  QQuickItem* card = open_menu(0);
  ASSERT_NE(card, nullptr);
  press("row_menu_move");
  EXPECT_EQ(find_item(window_->window(), "list_menu_card"), card);
  EXPECT_EQ(card->property("page").toInt(), 3);
  EXPECT_EQ(find_item(window_->window(), "row_menu_move"), nullptr);
  EXPECT_EQ(list_->model().count(), 1);
  QTest::keyClick(window_->window(), Qt::Key_Escape);
  settle();
  state::ui_state().with_mut([](state::UiState& u) { u.folders_by_account.clear(); });
}

// A row's menu acts on its row, its pages too; once it is closed the
// selection's menus act on the checked rows again.
TEST_F(ActionsView, AClosedRowMenuGivesTheCheckedRowsBack) {
  load({ListEntry{"acc-1", message(1, "camille@example.org", "Plan", true)},
        ListEntry{"acc-1", message(2, "jonas@example.de", "Offer", true)},
        ListEntry{"acc-1", message(3, "sam@example.com", "Photos", true)}},
       true);
  auto& state = list_->state();
  state.labels = {list::ListLabel{"l1", "Work", "#2563eb"}};
  const auto first = state.row_key(0);
  ASSERT_TRUE(first);
  state.set_label_for_keys({*first}, "l1", true, kNow);
  list_->selection().row_clicked(1, true, false);
  list_->selection().row_clicked(2, true, false);
  auto label_state = [&] {
    auto* labels = dynamic_cast<ui::RowModel<ui::MenuRow>*>(window_->globals().mail_list().get_menu_labels());
    return labels && labels->count() == 1 ? labels->rows()[0].state : -1;
  };
  ASSERT_NE(open_menu(0), nullptr);
  EXPECT_EQ(label_state(), 2) << "the label rows follow the menu's row as it opens";
  // A close from a worker thread leaves the menu's row alone.
  std::thread([&] { window_->globals().mail_list().invoke_row_menu_closed(); }).join();
  EXPECT_EQ(state.menu_target, first);
  press("row_menu_labels");
  EXPECT_EQ(state.menu_target, first) << "the page still belongs to the row";
  EXPECT_EQ(label_state(), 2) << "the row carries the label";
  QTest::keyClick(window_->window(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(state.menu_target);
  EXPECT_EQ(label_state(), 0) << "the closed menu gives the checked rows' labels back";
  list_->prepare_list_menu();
  EXPECT_EQ(label_state(), 0) << "the checked rows carry none";
}

TEST_F(ActionsView, TheMoveToPageOffersTheRowsAccountFoldersAsTheReadersMenuDoes) {
  using core::records::Folder;
  using core::records::FolderRole;
  sidebar::navigation_state().with_mut([](sidebar::NavigationState& n) {
    n.folder_cache["acc-1"] = {Folder{"INBOX", "INBOX", 0, 0, FolderRole::Inbox, true},
                               Folder{"Archives", "Archives", 0, 0, FolderRole::Archive, true},
                               Folder{"Work", "Work", 0, 0, FolderRole::Other, true},
                               Folder{"Junk", "Junk", 0, 0, FolderRole::Spam, true},
                               Folder{"Trash", "Trash", 0, 0, FolderRole::Trash, true}};
  });
  window_->set_language(1);
  load({ListEntry{"acc-1", message(1, "camille@example.org", "Plan", true)},
        ListEntry{"acc-1", message(2, "jonas@example.de", "Offer", true)}},
       true);
  // Nothing is checked: the page is the folders of the row's account but
  // the one it lies in, not the roles of every account.
  ASSERT_NE(open_menu(1), nullptr);
  press("row_menu_move");
  ASSERT_NE(find_item(window_->window(), "list_menu_card"), nullptr);
  QStringList names;
  for (int i = 0; i < 8; ++i) {
    auto* entry = find_any(("menu_folder_entry_" + std::to_string(i)).c_str());
    if (!entry) break;
    names << entry->property("text").toString();
  }
  EXPECT_EQ(names, (QStringList{"Archive", "Work", "Spam", "Trash"}));
  // The choice moves the row the menu was opened on.
  list_->menu().move_checked_to(1);
  EXPECT_FALSE(list_->state().menu_target);
  QTest::keyClick(window_->window(), Qt::Key_Escape);
  settle();
  sidebar::navigation_state().with_mut([](sidebar::NavigationState& n) { n.folder_cache.clear(); });
}

// A move to a row the move menu does not have (before its first or past
// its last) leaves everything as it was: the checked rows, the row the
// menu was opened on and the rows shown.
TEST_F(ActionsView, AMoveToARowTheMenuDoesNotHaveChangesNothing) {
  using core::records::Folder;
  using core::records::FolderRole;
  sidebar::navigation_state().with_mut([](sidebar::NavigationState& n) {
    n.folder_cache["acc-1"] = {Folder{"INBOX", "INBOX", 0, 0, FolderRole::Inbox, true},
                               Folder{"Work", "Work", 0, 0, FolderRole::Other, true},
                               Folder{"Trash", "Trash", 0, 0, FolderRole::Trash, true}};
  });
  load({ListEntry{"acc-1", message(1, "camille@example.org", "Plan", true)},
        ListEntry{"acc-1", message(2, "jonas@example.de", "Offer", true)},
        ListEntry{"acc-1", message(3, "sam@example.com", "Photos", true)}},
       true);
  auto& state = list_->state();
  auto& g = window_->globals().mail_list();
  list_->selection().row_clicked(1, true, false);
  list_->selection().row_clicked(2, true, false);
  const auto checked = state.checked;
  ASSERT_EQ(checked.size(), 2U);
  g.invoke_prepare_list_menu();
  auto* folders = dynamic_cast<ui::RowModel<ui::MenuRow>*>(g.get_menu_folders());
  ASSERT_NE(folders, nullptr);
  const int rows = folders->count();
  ASSERT_GT(rows, 0);
  struct Case {
    const char* name;
    bool menu_on_row;                    // the menu was opened on an unchecked row
    std::function<void(int)> choose;     // how the choice arrives
  };
  const Case cases[] = {
      {"the list's callback, checked rows", false, [&](int i) { g.invoke_menu_move_to(i); }},
      {"the list's callback, the menu's row", true, [&](int i) { g.invoke_menu_move_to(i); }},
      {"the list's own move, checked rows", false, [&](int i) { list_->menu().move_checked_to(i); }},
      {"the list's own move, the menu's row", true, [&](int i) { list_->menu().move_checked_to(i); }},
  };
  for (const auto& c : cases) {
    for (const int index : {-1, rows}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(index));
      if (c.menu_on_row) state.set_menu_targets(0);
      const auto target = state.menu_target;
      ASSERT_EQ(target.has_value(), c.menu_on_row);
      c.choose(index);
      settle();
      EXPECT_EQ(state.checked, checked);
      EXPECT_EQ(state.menu_target, target);
      EXPECT_EQ(state.visible_count(), 3U);
      state.clear_menu_targets();
    }
  }
  sidebar::navigation_state().with_mut([](sidebar::NavigationState& n) { n.folder_cache.clear(); });
}

TEST_F(ActionsView, CategoryPageChecksTheCurrentOneAndSendsTheChoice) {
  window_->set_language(1);
  struct Case {
    const char* sender;
    int height;
  } cases[] = {{nullptr, 136 + 8}, {"camille@example.org", 177 + 8}};
  {
    // With the inbox categories off the menu offers no category move.
    load({ListEntry{"acc-1", message(1, "camille@example.org", "Plan", true)}}, true);
    window_->globals().mail_list().set_smart_categories_shown(false);
    ASSERT_NE(open_menu(0), nullptr);
    EXPECT_EQ(find_any("row_menu_category"), nullptr);
    QTest::keyClick(window_->window(), Qt::Key_Escape);
    settle();
  }
  for (const auto& c : cases) {
    auto m = message(1, c.sender, "Plan", true);
    m.category = "promotions";
    load({ListEntry{"acc-1", m}}, true);
    ASSERT_NE(open_menu(0), nullptr);
    auto* list_pane = find_item(window_->window(), "message_list_pane");
    ASSERT_NE(list_pane, nullptr);
    EXPECT_EQ(list_pane->property("menu_kind").toInt(), 0);
    QQuickItem* menu = find_item(window_->window(), "list_menu_window");
    press("row_menu_category");
    auto* panel = find_item(window_->window(), "list_menu_card");
    ASSERT_NE(panel, nullptr) << "the page turns inside the open menu";
    EXPECT_EQ(find_item(window_->window(), "list_menu_window"), menu) << "the same window";
    EXPECT_EQ(list_pane->property("menu_kind").toInt(), 1) << "the list's menu page follows the turn";
    EXPECT_EQ(panel->height(), c.height);
    auto* current = find_any("category_row_2");
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->property("label").toString(), QStringLiteral("Move to \u201CPromotions\u201D"));
    // The other languages' own quotation marks, the French ones spaced.
    window_->set_language(0);
    EXPECT_EQ(current->property("label").toString(), QStringLiteral("Ranger dans \u00AB Publicit\u00E9 \u00BB"));
    window_->set_language(2);
    EXPECT_EQ(current->property("label").toString(), QStringLiteral("In \u201EWerbung\u201C verschieben"));
    window_->set_language(1);
    EXPECT_EQ(current->property("check_state").toInt(), 2) << "promotions is checked";
    ASSERT_NE(find_any("category_row_0"), nullptr);
    EXPECT_EQ(find_any("category_row_0")->property("check_state").toInt(), 0);
    const char* icons[] = {"inbox", "newspaper", "megaphone", "bell"};
    for (int i = 0; i < 4; ++i) {
      auto* row = find_any(("category_row_" + std::to_string(i)).c_str());
      ASSERT_NE(row, nullptr) << i;
      EXPECT_EQ(row->property("icon").toString(), QString::fromLatin1(icons[i])) << i;
    }
    // A category the list does not know checks no row.
    window_->globals().mail_list().set_category_index(-1);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(find_any(("category_row_" + std::to_string(i)).c_str())->property("check_state").toInt(), 0) << i;
    window_->globals().mail_list().set_category_index(2);
    if (c.sender) {
      const std::pair<int, const char*> sender_labels[] = {{1, "For all emails from camille@example.org"},
                                                           {0, "Pour tous les mails de camille@example.org"},
                                                           {2, "Für alle E-Mails von camille@example.org"}};
      for (const auto& [lang, text] : sender_labels) {
        window_->set_language(lang);
        EXPECT_EQ(find_any("category_for_sender")->property("label").toString(), QString::fromUtf8(text)) << lang;
      }
      window_->set_language(1);
      // The sender choice toggles in place, the menu staying open.
      press("category_for_sender");
      EXPECT_TRUE(window_->globals().mail_list().get_category_for_sender());
      press("category_for_sender");
      EXPECT_FALSE(window_->globals().mail_list().get_category_for_sender());
      EXPECT_NE(find_item(window_->window(), "list_menu_card"), nullptr);
    }
    window_->set_toast_visible(false);
    // A category name the store does not know files nothing and says so.
    window_->globals().mail_list().invoke_move_to_category(QStringLiteral("travel"));
    EXPECT_EQ(list_->state().entries().front().item.category, "promotions");
    ASSERT_TRUE(window_->property_value("toast_visible").toBool());
    EXPECT_EQ(window_->property_value("toast_notice").value<ui::Notice>().text, QStringLiteral("category-failed"));
    window_->set_toast_visible(false);
    press("category_row_1");
    EXPECT_EQ(find_item(window_->window(), "list_menu_card"), nullptr) << "a choice closes the menu";
    EXPECT_EQ(list_->state().entries().front().item.category, "newsletters") << "filed at once";
    // Without a core the choice cannot be kept: a toast says so.
    ASSERT_TRUE(test::shell::wait_until([&] { return window_->property_value("toast_visible").toBool(); }, 5000));
    EXPECT_EQ(window_->property_value("toast_notice").value<ui::Notice>().text, QStringLiteral("category-failed"));
  }
}

// The row menu offers category moves in an inbox that shows its categories,
// search results of it included, and nowhere else.
TEST_F(ActionsView, CategoryMovesFollowTheInboxAndItsCategories) {
  struct Case {
    const char* what;
    bool inbox;
    bool categories;
    const char* search;
    bool offered;
  } cases[] = {
      {"inbox with categories", true, true, "", true},
      {"inbox without categories", true, false, "", false},
      {"another folder", false, true, "", false},
      {"a search in the inbox", true, true, "plan", true},
  };
  for (const auto& c : cases) {
    load({ListEntry{"acc-1", message(1, "camille@example.org", "Plan", true)}}, c.inbox);
    window_->globals().mail_list().set_smart_categories_shown(c.categories);
    list_->state().search_query = c.search;
    ASSERT_NE(open_menu(0), nullptr) << c.what;
    EXPECT_EQ(window_->globals().mail_list().get_row_menu_can_categorize(), c.offered) << c.what;
    EXPECT_EQ(find_any("row_menu_category") != nullptr, c.offered) << c.what;
    QTest::keyClick(window_->window(), Qt::Key_Escape);
    settle();
  }
  list_->state().search_query.clear();
}

// Filed "for the sender": every listed message of that address moves at
// once (its case aside), not only the row the menu was opened on; another
// sender's message stays where it was.
TEST_F(ActionsView, CategoryForTheSenderFilesTheSendersOtherMessagesAtOnce) {
  window_->set_language(1);
  load({ListEntry{"acc-1", message(1, "camille@example.org", "Plan", true)},
        ListEntry{"acc-1", message(2, "Camille@Example.ORG", "Menu", true)},
        ListEntry{"acc-1", message(3, "dana@example.org", "Train", true)}},
       true);
  ASSERT_NE(open_menu(0), nullptr);
  press("row_menu_category");
  press("category_for_sender");
  ASSERT_TRUE(window_->globals().mail_list().get_category_for_sender());
  window_->set_toast_visible(false);
  press("category_row_1");
  std::map<std::uint32_t, std::optional<std::string>> filed;
  for (const auto& e : list_->state().entries()) filed[e.item.uid] = e.item.category;
  EXPECT_EQ(filed[1], "newsletters");
  EXPECT_EQ(filed[2], "newsletters") << "the same sender, written in other case";
  EXPECT_EQ(filed[3], std::nullopt) << "another sender";
  ASSERT_TRUE(test::shell::wait_until([&] { return window_->property_value("toast_visible").toBool(); }, 5000));
}

// Once one message is filed under a category on its own, the list offers
// the same for all mail from its sender: the bar names the sender in the
// window's language and its button files the sender's other messages; any
// later change of the list takes the offer back, and a failed filing or a
// filing already made for the sender offers nothing.
TEST_F(ActionsView, AFilingOfOneMessageOffersTheSameForItsSender) {
  window_->set_language(1);
  const std::vector<ListEntry> entries{ListEntry{"acc-1", message(1, "camille@example.org", "Plan", true)},
                                       ListEntry{"acc-1", message(2, "camille@example.org", "Menu", true)},
                                       ListEntry{"acc-1", message(3, "dana@example.org", "Train", true)}};
  auto& g = window_->globals().mail_list();
  auto bar = [&] { return find_item(window_->window(), "sender_rule_offer_bar"); };
  const auto one = targets_of({entries.front()}, "");
  struct Case {
    const char* name;
    std::optional<std::string> sender;  // filed for the sender already
    std::optional<core::CoreError> failure;
    bool offered;
  } cases[] = {
      {"filed on its own", std::nullopt, std::nullopt, true},
      {"filed for the sender", "camille@example.org", std::nullopt, false},
      {"not stored", std::nullopt, core::CoreError::message("refus"), false},
  };
  for (const auto& c : cases) {
    load(entries, true);
    EXPECT_FALSE(g.get_sender_rule_offer()) << c.name;
    actions_->complete_category_action(one, "newsletters", c.sender, c.failure, 1, c.failure ? 1 : 0,
                                       "camille@example.org");
    settle();
    EXPECT_EQ(g.get_sender_rule_offer(), c.offered) << c.name;
    EXPECT_EQ(bar() != nullptr, c.offered) << c.name;
  }
  // The sentence follows the language.
  load(entries, true);
  actions_->complete_category_action(one, "newsletters", std::nullopt, std::nullopt, 1, 0, "camille@example.org");
  settle();
  ASSERT_NE(bar(), nullptr);
  const std::pair<int, const char*> sentences[] = {{1, "For all emails from camille@example.org"},
                                                   {0, "Pour tous les mails de camille@example.org"},
                                                   {2, "Für alle E-Mails von camille@example.org"}};
  for (const auto& [lang, text] : sentences) {
    window_->set_language(lang);
    settle();
    EXPECT_EQ(find_any("sender_rule_sentence")->property("text").toString(), QString::fromUtf8(text)) << lang;
  }
  window_->set_language(1);
  // Any change of the list state takes the offer back; the sender stays
  // named with the list state.
  list_->refresh_message_list();
  settle();
  EXPECT_FALSE(g.get_sender_rule_offer());
  EXPECT_EQ(g.get_sender_rule_sender(), QStringLiteral("camille@example.org"));
  EXPECT_EQ(bar(), nullptr);
  // A taken-back offer files nothing.
  g.invoke_apply_sender_rule();
  for (const auto& e : list_->state().entries()) EXPECT_EQ(e.item.category, std::nullopt) << e.item.uid;
  // Taken, it files the sender's mail (the other message too), not the
  // other sender's, and the offer goes.
  actions_->complete_category_action(one, "newsletters", std::nullopt, std::nullopt, 1, 0, "camille@example.org");
  settle();
  ASSERT_NE(bar(), nullptr);
  window_->set_toast_visible(false);
  press("sender_rule_apply");
  std::map<std::uint32_t, std::optional<std::string>> filed;
  for (const auto& e : list_->state().entries()) filed[e.item.uid] = e.item.category;
  EXPECT_EQ(filed[2], "newsletters") << "the sender's other message";
  EXPECT_EQ(filed[3], std::nullopt) << "another sender";
  EXPECT_FALSE(g.get_sender_rule_offer());
  settle();
  EXPECT_EQ(bar(), nullptr);
  // Without a core the rule cannot be kept: the toast says so.
  ASSERT_TRUE(test::shell::wait_until([&] { return window_->property_value("toast_visible").toBool(); }, 5000));
}

TEST_F(ActionsView, KeysMoveThroughTheListAndActOnCheckedRows) {
  load({ListEntry{"acc-1", message(1, "a@example.org", "One", false)},
        ListEntry{"acc-1", message(2, "b@example.org", "Two", false)},
        ListEntry{"acc-1", message(3, "c@example.org", "Three", false)}},
       true);
  QQuickWindow* win = window_->window();
  // Keys go to the active window (on a real X server it must be asked for).
  win->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(win));
  settle();
  auto selected = [&] { return window_->property_value("selected_message_index").toInt(); };
  QTest::keyClick(win, Qt::Key_J);
  EXPECT_EQ(selected(), 0) << "\"j\" without a selection opens the first row";
  QTest::keyClick(win, Qt::Key_Down);
  EXPECT_EQ(selected(), 1);
  QTest::keyClick(win, Qt::Key_K);
  EXPECT_EQ(selected(), 0);
  QTest::keyClick(win, Qt::Key_K);
  EXPECT_EQ(selected(), 0) << "\"k\" on the first row does nothing";
  // With rows checked, "u" marks them, not the open message.
  list_->selection().row_clicked(1, true, false);
  list_->selection().row_clicked(2, true, false);
  std::vector<int> read_rows;
  auto note = [&] {
    int n = 0;
    for (const auto& r : list_->model().rows()) n += r.unread ? 0 : 1;
    read_rows.push_back(n);
  };
  auto c1 = QObject::connect(&list_->model(), &QAbstractItemModel::dataChanged, note);
  auto c2 = QObject::connect(&list_->model(), &QAbstractItemModel::modelReset, note);
  window_->set_toast_visible(false);
  QTest::keyClick(win, 'u');
  settle();
  QObject::disconnect(c1);
  QObject::disconnect(c2);
  ASSERT_FALSE(read_rows.empty());
  EXPECT_EQ(*std::max_element(read_rows.begin(), read_rows.end()), 2) << "the two checked rows, not the open one";
  EXPECT_EQ(list_->state().checked.size(), 2u) << "the rows stay checked";
  // Without a core both fail, and the toast counts them.
  EXPECT_EQ(window_->property_value("toast_notice").value<ui::Notice>().text, QStringLiteral("failed"));
  EXPECT_EQ(window_->globals().mail_list().get_toast_count(), 2);
  // "#" (a shifted key) moves the still checked rows to the trash.
  give_folders({{"INBOX", core::records::FolderRole::Inbox}, {"Trash", core::records::FolderRole::Trash}});
  QTest::keyClick(win, '#', Qt::ShiftModifier);
  EXPECT_EQ(list_->model().count(), 1);
  EXPECT_EQ(list_->model().rows()[0].subject, QStringLiteral("One"));
  settle();
  // Upper case is not bound.
  QTest::keyClick(win, 'E', Qt::ShiftModifier);
  EXPECT_EQ(list_->model().count(), 1);
}

// Marking checked rows read or unread leaves them checked: the rows and the
// batch bar show the new mark at once, so the bar offers the other one for
// the same rows. Here the server cannot be reached: the marks go back, and
// the list is read again; while a search is shown, the search runs again
// and the user stays in its results.
TEST_F(ActionsView, AReadMarkKeepsTheChecksAndAFailureReadsTheListOrTheSearchAgain) {
  const struct {
    const char* what;
    std::string search;
  } cases[] = {{"a folder", ""}, {"a search", "Plan"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    load({ListEntry{"acc-1", message(1, "a@example.org", "Plan", false)},
          ListEntry{"acc-1", message(2, "b@example.org", "Plan B", true)},
          ListEntry{"acc-1", message(3, "c@example.org", "Other", false)}},
         true);
    list_->selection().clear_checked_rows();
    list_->state().search_query = c.search;
    list_->selection().row_clicked(0, true, false);
    list_->selection().row_clicked(1, true, false);
    auto& g = window_->globals().mail_list();
    ASSERT_FALSE(g.get_selection_flag_a());
    const auto generation = list_->state().generation;
    window_->set_toast_visible(false);
    actions_->apply_list_action("seen", actions_->checked_targets());
    EXPECT_EQ(list_->state().checked.size(), 2u) << "the rows stay checked";
    EXPECT_EQ(g.get_selection_count(), 2);
    EXPECT_TRUE(g.get_selection_flag_a()) << "the bar now offers to mark them unread";
    EXPECT_FALSE(list_->model().rows()[0].unread);
    EXPECT_TRUE(list_->model().rows()[2].unread) << "an unchecked row keeps its mark";
    ASSERT_TRUE(test::shell::wait_until([&] { return window_->property_value("toast_visible").toBool(); }, 5000));
    EXPECT_EQ(window_->property_value("toast_notice").value<ui::Notice>().text, QStringLiteral("failed"));
    EXPECT_GT(list_->state().generation, generation) << "the list is read again";
    EXPECT_EQ(list_->state().search_query, c.search);
    EXPECT_EQ(window_->property_value("search_active").toBool(), !c.search.empty());
    EXPECT_EQ(window_->property_value("search_query").toString(), QString::fromStdString(c.search));
    settle();
  }
  list_->state().search_query.clear();
  window_->set_property("search_active", false);
  window_->set_property("search_query", QString());
}

// The message keys are the main view's whatever they find: "e", "#",
// Delete and "u" with nothing checked or open are taken and change nothing,
// and "j" and "k" move through the list while rows are checked, the checks
// staying as they are.
TEST_F(ActionsView, MessageKeysAreTakenWithNothingToActOnAndMovingKeepsTheChecks) {
  load({ListEntry{"acc-1", message(1, "a@example.org", "One", false)},
        ListEntry{"acc-1", message(2, "b@example.org", "Two", false)},
        ListEntry{"acc-1", message(3, "c@example.org", "Three", false)}},
       true);
  give_folders({{"INBOX", core::records::FolderRole::Inbox}, {"Trash", core::records::FolderRole::Trash}});
  auto key = [&](const char* text, int k) { return window_->callbacks().list_key.run(QString::fromLatin1(text), k, 0); };
  auto selected = [&] { return window_->property_value("selected_message_index").toInt(); };
  ASSERT_FALSE(list_->state().open_key);
  const struct {
    const char* text;
    int key;
  } idle_keys[] = {{"e", Qt::Key_E}, {"#", Qt::Key_NumberSign}, {"\x7f", Qt::Key_Delete}, {"u", Qt::Key_U}};
  for (const auto& k : idle_keys) {
    EXPECT_TRUE(key(k.text, k.key)) << k.text;
    EXPECT_EQ(list_->model().count(), 3) << k.text;
    EXPECT_FALSE(list_->state().open_key) << k.text;
  }

  EXPECT_TRUE(key("j", Qt::Key_J));
  ASSERT_EQ(selected(), 0);
  list_->selection().row_clicked(2, true, false);
  const auto checks = list_->state().checked;
  ASSERT_EQ(checks.size(), 1u);
  const struct {
    const char* text;
    int key;
    int row;
  } moves[] = {{"j", Qt::Key_J, 1}, {"j", Qt::Key_J, 2}, {"j", Qt::Key_J, 2}, {"k", Qt::Key_K, 1}};
  for (const auto& m : moves) {
    EXPECT_TRUE(key(m.text, m.key)) << m.text;
    EXPECT_EQ(selected(), m.row) << m.text;
    EXPECT_EQ(list_->state().open_key, list_->state().row_key(m.row)) << m.text;
    EXPECT_EQ(list_->state().checked, checks) << m.text;
  }
}

// "c" asks for an empty composer whether a message is open or no row is
// selected at all.
TEST_F(ActionsView, TheComposeKeyAlwaysAsksForANewMessage) {
  load({ListEntry{"acc-1", message(1, "a@example.org", "One", false)},
        ListEntry{"acc-1", message(2, "b@example.org", "Two", false)}},
       true);
  int new_mail = 0;
  int inline_reply = 0;
  window_->globals().create_actions().on_new_mail([&] { ++new_mail; });
  window_->globals().composer().on_inline_reply_requested([&] { ++inline_reply; });
  auto key = [&](const char* text, int k) { return window_->callbacks().list_key.run(QString::fromLatin1(text), k, 0); };
  ASSERT_LT(window_->property_value("selected_message_index").toInt(), 0);
  EXPECT_TRUE(key("c", Qt::Key_C));
  EXPECT_EQ(new_mail, 1) << "no row selected";
  EXPECT_TRUE(key("j", Qt::Key_J));
  ASSERT_TRUE(list_->state().open_key);
  EXPECT_TRUE(key("c", Qt::Key_C));
  EXPECT_EQ(new_mail, 2) << "a message open";
  EXPECT_EQ(inline_reply, 0);
}

// An open message whose row has no Message-ID takes the one of its loaded
// body; a row that has one keeps it, and rows other than the open one are
// never given the body's.
TEST_F(ActionsView, TheOpenMessageWithoutAMessageIdTakesTheOneOfItsLoadedBody) {
  auto bare = message(1, "a@example.org", "One", false);
  bare.messageId.reset();
  auto other = message(2, "b@example.org", "Two", false);
  other.messageId.reset();
  load({ListEntry{"acc-1", bare}, ListEntry{"acc-1", other}}, false);
  std::vector<std::pair<std::string, std::uint32_t>> asked;
  actions_->set_open_detail_id([&](const std::string& folder, std::uint32_t uid) -> std::optional<std::string> {
    asked.emplace_back(folder, uid);
    return uid == 1 ? std::optional<std::string>("<body-1@example.org>") : std::nullopt;
  });
  EXPECT_TRUE(actions_->reader_action_targets().empty()) << "nothing open";
  ASSERT_TRUE(window_->callbacks().list_key.run(QStringLiteral("j"), Qt::Key_J, 0));
  ASSERT_TRUE(list_->state().open_key);
  auto targets = actions_->reader_action_targets();
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].thread_key, std::optional<std::string>("<body-1@example.org>"));
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::uint32_t>>{{"INBOX", 1}}));
  // The next row's body is not loaded for it: its row stays without one.
  ASSERT_TRUE(window_->callbacks().list_key.run(QStringLiteral("j"), Qt::Key_J, 0));
  targets = actions_->reader_action_targets();
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].uid, 2u);
  EXPECT_FALSE(targets[0].thread_key);
}

// The open message the list no longer shows (its rows replaced since it
// opened, as a reload or a filter can): the actions on the open message
// reach the message the reader shows and it alone, without the
// conversation it belongs to; its loaded body's Message-ID stands in for a
// missing one.
// Moved away, it leaves the reader empty instead of opening a row of the
// list the user never chose. Without a message shown nothing is reached.
TEST_F(ActionsView, AnOpenMessageWithoutARowIsActedOnAlone) {
  give_folders({{"INBOX", core::records::FolderRole::Inbox}, {"Trash", core::records::FolderRole::Trash}});
  auto shown_item = message(1, "a@example.org", "One", true);
  shown_item.threadId = "thread-1";
  shown_item.messageId.reset();
  load({ListEntry{"acc-1", shown_item}, ListEntry{"acc-1", message(2, "b@example.org", "Two", false)}}, true);
  auto key = [&](const char* text, int k) { return window_->callbacks().list_key.run(QString::fromLatin1(text), k, 0); };
  ASSERT_TRUE(key("j", Qt::Key_J));
  ASSERT_EQ(list_->state().open_key, helpers::message_row_key("acc-1", "INBOX", 1));
  // The list now shows other mail; the reader still shows message 1.
  list_->state().replace_entries({ListEntry{"acc-1", message(3, "c@example.org", "Three", false)},
                                  ListEntry{"acc-1", message(4, "d@example.org", "Four", false)}},
                                 kNow);
  list_->refresh_message_list();
  settle();
  ASSERT_FALSE(list_->state().open_row_lead());
  ASSERT_TRUE(window_->property_value("message_open").toBool());
  EXPECT_TRUE(actions_->reader_action_targets().empty()) << "no message shown, nothing reached";

  bool flagged = true;
  actions_->set_shown_message([&]() -> std::optional<ListActions::ShownMessage> {
    ListActions::ShownMessage m;
    m.target = targets_of({ListEntry{"acc-1", shown_item}}, {}).front();
    m.target.seen = shown_item.seen;
    m.flagged = flagged;
    return m;
  });
  actions_->set_open_detail_id([](const std::string& folder, std::uint32_t uid) -> std::optional<std::string> {
    return folder == "INBOX" && uid == 1 ? std::optional<std::string>("<body-1@example.org>") : std::nullopt;
  });
  const auto targets = actions_->reader_action_targets();
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].key, helpers::message_row_key("acc-1", "INBOX", 1));
  EXPECT_FALSE(targets[0].thread_id) << "its conversation is not looked up";
  EXPECT_EQ(targets[0].thread_key, std::optional<std::string>("<body-1@example.org>"));

  // "u" and "s" mark that message, from its own marks.
  std::vector<std::pair<std::vector<std::uint32_t>, bool>> seen_marks, stars;
  auto uids = [](const std::vector<ActionTarget>& ts) {
    std::vector<std::uint32_t> out;
    for (const auto& t : ts) out.push_back(t.uid);
    return out;
  };
  actions_->set_seen_shown([&](const std::vector<ActionTarget>& ts, bool seen) { seen_marks.emplace_back(uids(ts), seen); });
  actions_->set_star_shown([&](const std::vector<ActionTarget>& ts, bool on) { stars.emplace_back(uids(ts), on); });
  EXPECT_TRUE(key("u", Qt::Key_U));
  EXPECT_TRUE(key("s", Qt::Key_S));
  flagged = false;
  EXPECT_TRUE(key("s", Qt::Key_S));
  using Marks = std::vector<std::pair<std::vector<std::uint32_t>, bool>>;
  EXPECT_EQ(seen_marks.front(), (Marks::value_type{{1}, false})) << "read before: now unread";
  EXPECT_EQ(stars.at(0), (Marks::value_type{{1}, false})) << "starred before: the star goes";
  EXPECT_EQ(stars.at(1), (Marks::value_type{{1}, true}));

  // "e" archives it: the reader empties, and the list's rows stay as they
  // were, none of them opened.
  EXPECT_TRUE(key("e", Qt::Key_E));
  EXPECT_FALSE(list_->state().open_key);
  EXPECT_FALSE(window_->property_value("message_open").toBool());
  EXPECT_EQ(window_->property_value("selected_message_index").toInt(), -1);
  EXPECT_EQ(list_->model().count(), 2);
  settle();
}

// Shift with Down or Up checks the cursor's row and the next one that way,
// and the cursor follows; the checks shown on the rows and the selection
// bar's count follow each press, and the open message stays.
TEST_F(ActionsView, ShiftWithAnArrowChecksOneMoreRow) {
  load({ListEntry{"acc-1", message(1, "a@example.org", "One", false)},
        ListEntry{"acc-1", message(2, "b@example.org", "Two", false)},
        ListEntry{"acc-1", message(3, "c@example.org", "Three", false)},
        ListEntry{"acc-1", message(4, "d@example.org", "Four", false)}},
       true);
  QQuickWindow* win = window_->window();
  win->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(win));
  settle();
  QTest::keyClick(win, Qt::Key_J);
  QTest::keyClick(win, Qt::Key_J);
  ASSERT_EQ(window_->property_value("selected_message_index").toInt(), 1);
  const auto open = list_->state().open_key;
  ASSERT_TRUE(open);
  struct Step {
    Qt::Key key;
    std::vector<bool> checked;
    int cursor;
  };
  const Step steps[] = {
      {Qt::Key_Down, {false, true, true, false}, 2},
      {Qt::Key_Down, {false, true, true, true}, 3},
      {Qt::Key_Down, {false, true, true, true}, 3},  // the last row: the cursor stays in the list
      {Qt::Key_Up, {false, true, true, true}, 2},
      {Qt::Key_Up, {false, true, true, true}, 1},
      {Qt::Key_Up, {true, true, true, true}, 0},
      {Qt::Key_Up, {true, true, true, true}, 0},
  };
  int n = 0;
  for (const auto& step : steps) {
    ++n;
    QTest::keyClick(win, step.key, Qt::ShiftModifier);
    std::vector<bool> shown;
    for (const auto& r : list_->model().rows()) shown.push_back(r.checked);
    EXPECT_EQ(shown, step.checked) << "press " << n;
    EXPECT_EQ(window_->property_value("selected_message_index").toInt(), step.cursor) << "press " << n;
    const int count = static_cast<int>(std::count(step.checked.begin(), step.checked.end(), true));
    EXPECT_EQ(window_->globals().mail_list().get_selection_count(), count) << "press " << n;
  }
  EXPECT_EQ(list_->state().open_key, open) << "the open message stays";

  // With no cursor, Shift+Up starts on the last row and Shift+Down on the first.
  const Step from_nowhere[] = {
      {Qt::Key_Up, {false, false, false, true}, 3},
      {Qt::Key_Down, {true, false, false, false}, 0},
  };
  for (const auto& step : from_nowhere) {
    list_->selection().clear_checked_rows();
    window_->set_property("selected_message_index", -1);
    settle();
    QTest::keyClick(win, step.key, Qt::ShiftModifier);
    std::vector<bool> shown;
    for (const auto& r : list_->model().rows()) shown.push_back(r.checked);
    EXPECT_EQ(shown, step.checked) << "no cursor, key " << step.key;
    EXPECT_EQ(window_->property_value("selected_message_index").toInt(), step.cursor) << "no cursor, key " << step.key;
    EXPECT_EQ(window_->globals().mail_list().get_selection_count(), 1) << "no cursor, key " << step.key;
  }
}

// A preferences store of the test's own, which the settings' queue of
// preference edits writes to until the test ends.
struct PrefsStore {
  test::TempDir dir;
  std::shared_ptr<core::storage::CacheDb> db;
  PrefsStore() {
    auto opened = core::storage::db_open(dir.path() / "prefs.sqlite", std::string(64, 'c'), {}, {});
    if (opened) db = *opened;
    common::set_prefs_database_source(
        [db = db]() -> core::Result<std::shared_ptr<core::storage::CacheDb>> { return db; });
  }
  ~PrefsStore() { common::set_prefs_database_source({}); }
};

// The list's mute goes through the settings' queue of preference edits:
// only its conversation changes in the stored record (a mute another view
// stored meanwhile stays), the rows follow once it is stored, and a second
// press while the first is stored is the same request.
TEST_F(ActionsView, MuteChangesOnlyItsConversationInTheStore) {
  PrefsStore prefs;
  ASSERT_TRUE(prefs.db);
  const std::shared_ptr<core::storage::CacheDb> db = prefs.db;
  load({ListEntry{"acc-1", message(1, "camille@example.org", "Plan", true)}}, true);
  // Stored after the list read the record: the list does not know it.
  ASSERT_TRUE(core::storage::save_local_prefs(
      *db, nlohmann::json{{"mutedThreads", {"<other@x>"}}, {"mutedSince", {{"<other@x>", 5}}}, {"darkMail", "asis"}}));
  const auto stored = [&] {
    auto p = core::storage::load_local_prefs(*db);
    return p && *p ? **p : nlohmann::json::object();
  };
  const auto targets = [] {
    return targets_of({ListEntry{"acc-1", message(1, "camille@example.org", "Plan", true)}}, "");
  };
  const auto wait_muted = [&](bool muted) {
    QElapsedTimer t;
    t.start();
    while (list_->state().muted_ids.contains("1@example.org") != muted && t.elapsed() < 10000) settle(20);
    return list_->state().muted_ids.contains("1@example.org") == muted;
  };
  actions_->apply_list_action("mute", targets());
  actions_->apply_list_action("mute", targets());
  ASSERT_TRUE(wait_muted(true));
  settle(200);
  EXPECT_TRUE(list_->state().muted_ids.contains("1@example.org")) << "the repeat did not unmute it";
  nlohmann::json p = stored();
  EXPECT_EQ(p["mutedThreads"], (nlohmann::json{"<other@x>", "1@example.org"}));
  EXPECT_EQ(p["mutedSince"]["<other@x>"], 5);
  EXPECT_TRUE(p["mutedSince"].contains("1@example.org"));
  EXPECT_EQ(p["darkMail"], "asis");
  EXPECT_TRUE(list_->state().muted_ids.contains("other@x")) << "the list took the stored record";

  actions_->apply_list_action("mute", targets());
  ASSERT_TRUE(wait_muted(false));
  p = stored();
  EXPECT_EQ(p["mutedThreads"], (nlohmann::json{"<other@x>"}));
  EXPECT_EQ(p["mutedSince"], (nlohmann::json{{"<other@x>", 5}}));

  // A store that cannot be read: nothing changes, the toast says so.
  common::set_prefs_database_source([]() -> core::Result<std::shared_ptr<core::storage::CacheDb>> {
    return std::unexpected(core::CoreError::database(core::DatabaseFailure(SQLITE_CANTOPEN, "unable to open database file")));
  });
  window_->set_toast_visible(false);
  actions_->apply_list_action("mute", targets());
  QElapsedTimer t;
  t.start();
  while (!window_->property_value("toast_visible").toBool() && t.elapsed() < 10000) settle(20);
  EXPECT_TRUE(window_->property_value("toast_visible").toBool());
  EXPECT_FALSE(list_->state().muted_ids.contains("1@example.org"));
}

// A reply that came after its conversation was muted shows muted through
// the message it answers: the row menu says so, and the switch unmutes that
// message's id rather than muting the reply's own.
TEST_F(ActionsView, UnmutingAReplyUnmutesTheMessageItIsMutedThrough) {
  PrefsStore prefs;
  ASSERT_TRUE(prefs.db);
  const std::shared_ptr<core::storage::CacheDb> db = prefs.db;
  ASSERT_TRUE(core::storage::save_local_prefs(
      *db, nlohmann::json{{"mutedThreads", {"<1@example.org>"}}, {"mutedSince", {{"<1@example.org>", 5}}}}));
  MailListItem reply = message(2, "camille@example.org", "Re: Plan", true);
  reply.inReplyTo = "<1@example.org>";
  list_->state().muted_ids = {"1@example.org"};
  load({ListEntry{"acc-1", reply}}, true);
  actions_->row_menu_opened(0);
  EXPECT_TRUE(window_->globals().mail_list().get_row_menu_all_muted());

  actions_->apply_list_action("mute", targets_of({ListEntry{"acc-1", reply}}, ""));
  QElapsedTimer t;
  t.start();
  while (list_->state().muted_ids.contains("1@example.org") && t.elapsed() < 10000) settle(20);
  EXPECT_FALSE(list_->state().muted_ids.contains("1@example.org"));
  EXPECT_FALSE(list_->state().muted_ids.contains("2@example.org")) << "the reply was muted instead";
  auto p = core::storage::load_local_prefs(*db);
  ASSERT_TRUE(p && *p);
  EXPECT_EQ((**p)["mutedThreads"], nlohmann::json::array());
}

// A move takes off the list only the messages it will really move: those
// already in the destination, and those of an account without a folder of
// the role, stay where they are. The second account's folders are not known:
// its archive is found or made by the move itself.
TEST_F(ActionsView, AMoveTakesOffOnlyTheMessagesThatMove) {
  using core::records::FolderRole;
  give_folders({{"INBOX", FolderRole::Inbox}, {"Archive", FolderRole::Archive}, {"Trash", FolderRole::Trash}});
  const auto in = [](std::uint32_t uid, const char* where, const char* account = "acc-1") {
    MailListItem m = message(uid, "camille@example.org", "Plan", true);
    m.folder = where;
    return ListEntry{account, m};
  };
  struct Case {
    const char* name;
    std::function<void(ListActions&, std::vector<ActionTarget>)> act;
    std::vector<std::uint32_t> staying;
  };
  const Case cases[] = {
      {"spam, with no spam folder", [](ListActions& a, auto t) { a.apply_list_action("spam", std::move(t)); },
       {1, 2, 3, 4}},
      {"archive, one already archived", [](ListActions& a, auto t) { a.apply_list_action("archive", std::move(t)); },
       {2}},
      {"back to the inbox",
       [](ListActions& a, auto t) { a.move_to(std::move(t), {MoveDestination::Kind::Role, FolderRole::Inbox, {}}, "back-to-inbox"); },
       {1, 3, 4}},
      {"to a named folder, exact case",
       [](ListActions& a, auto t) { a.move_to(std::move(t), {MoveDestination::Kind::Folder, {}, "archive"}, "moved-to"); },
       {}},
      {"to the folder it lies in",
       [](ListActions& a, auto t) { a.move_to(std::move(t), {MoveDestination::Kind::Folder, {}, "Archive"}, "moved-to"); },
       {2}},
  };
  for (const auto& c : cases) {
    const std::vector<ListEntry> entries{in(1, "INBOX"), in(2, "Archive"), in(3, "INBOX"), in(4, "INBOX", "acc-2")};
    load(entries, true);
    std::vector<ActionTarget> targets;
    for (const auto& e : entries) {
      auto one = targets_of({e}, "");
      targets.insert(targets.end(), one.begin(), one.end());
    }
    c.act(*actions_, std::move(targets));
    std::vector<std::uint32_t> staying;
    for (const auto& e : list_->state().entries()) staying.push_back(e.item.uid);
    EXPECT_EQ(staying, c.staying) << c.name;
    settle(200);
  }
}

// The toast's target names where the last action took its messages: an
// action that concerned none leaves it as it was, and a sender's category
// rule names that sender even when no message changed category.
TEST_F(ActionsView, TheToastTargetFollowsOnlyActionsOnMessages) {
  const std::vector<ListEntry> entries{ListEntry{"acc-1", message(1, "camille@example.org", "Plan", true)}};
  load(entries, true);
  struct Case {
    const char* name;
    std::optional<std::string> sender;
    int changed;
    const char* target;
  };
  const Case cases[] = {
      {"nothing changed", std::nullopt, 0, "Archives"},
      {"one filed", std::nullopt, 1, ""},
      {"a sender's rule, nothing changed", "camille@example.org", 0, "camille@example.org"},
  };
  auto& g = window_->globals().mail_list();
  // The list state read back by the handlers: an inbox, not combined, no
  // search, one row shown of one loaded.
  EXPECT_TRUE(g.get_mirror_flag_b());
  EXPECT_FALSE(g.get_mirror_flag_c());
  EXPECT_FALSE(g.get_mirror_flag_d());
  EXPECT_EQ(g.get_list_counter_b(), 1);
  EXPECT_EQ(g.get_list_counter_c(), 1);
  for (const auto& c : cases) {
    g.set_toast_target(QStringLiteral("Archives"));
    actions_->complete_category_action(targets_of(entries, ""), "promotions", c.sender, std::nullopt, c.changed, 0);
    EXPECT_EQ(g.get_toast_target().toStdString(), c.target) << c.name;
    settle();
  }
}

TEST_F(ActionsView, EveryCallbackOfTheListHasAHandler) {
  app::sidebar::install_sidebar_handlers(*window_, core::state::db_cell_new());
  actions_ = ListActions::install(*window_, list_);
  EXPECT_EQ(window_->globals().mail_list().callbacks_without_handler(), QStringList());
}

QString reference(const QString& name) {
  return QString::fromUtf8(qgetenv("KELV_TEST_DATA")) + QStringLiteral("/ui/screens/actions/") + name +
         QStringLiteral(".png");
}

TEST_F(ActionsView, GoldenPicturesOfTheRowMenu) {
  const char* languages[] = {"fr", "en", "de"};
  for (int lang = 0; lang < 3; ++lang) {
    for (bool dark : {false, true}) {
      window_->set_language(lang);
      window_->set_dark_theme(dark);
      load({ListEntry{"acc-1", message(1, "camille@example.org", "Plan de jeudi", false)},
            ListEntry{"acc-1", message(2, "jonas@example.de", "Angebot", true)},
            ListEntry{"acc-1", message(3, "sam@example.com", "Photos", true)}},
           true);
      auto* panel = open_menu(0);
      ASSERT_NE(panel, nullptr);
      settle(150);
      auto* pane = find_item(window_->window(), "list_pane");
      ASSERT_NE(pane, nullptr);
      QRectF box = pane->mapRectToScene(QRectF(0, 0, pane->width(), pane->height()));
      box = box.united(panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height())).adjusted(0, 0, 8, 8));
      const QImage shot = window_->window()->grabWindow().copy(box.toRect());
      const QString name = QStringLiteral("row_menu_%1_%2").arg(QLatin1String(languages[lang]),
                                                                dark ? QStringLiteral("dark") : QStringLiteral("light"));
      const auto same = test::ui::compare_with_reference(shot, reference(name), 16, 0.005);
      EXPECT_TRUE(same.same) << name.toStdString() << ": " << same.detail.toStdString();
      // Its category page, the sender choice offered.
      press("row_menu_category");
      settle(150);
      panel = find_item(window_->window(), "list_menu_card");
      ASSERT_NE(panel, nullptr);
      QRectF page = pane->mapRectToScene(QRectF(0, 0, pane->width(), pane->height()));
      page = page.united(panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height())).adjusted(0, 0, 8, 8));
      const QString page_name = QStringLiteral("category_page_%1_%2")
                                    .arg(QLatin1String(languages[lang]),
                                         dark ? QStringLiteral("dark") : QStringLiteral("light"));
      const auto same_page = test::ui::compare_with_reference(window_->window()->grabWindow().copy(page.toRect()),
                                                              reference(page_name), 16, 0.005);
      EXPECT_TRUE(same_page.same) << page_name.toStdString() << ": " << same_page.detail.toStdString();
      QTest::keyClick(window_->window(), Qt::Key_Escape);
      settle();
    }
  }
  window_->set_dark_theme(false);
}

}  // namespace
}  // namespace kelv::app::actions
