// The message list in the main window, driven by its real handlers: rows of
// 81 px built only while visible, clicks with and without modifiers, the
// check box through the pointer and through accessibility, the accessible
// summaries, outside text shown literally, growth by a page without a model
// reset, and golden pictures of the list, the combined inbox and the
// conversations in both themes and the three languages.
// The core's headers use names that Qt defines as macros: they go first.
#include "app/list/list_source.h"

#include <functional>
#include <string_view>

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <functional>

#include "app/actions/list_actions.h"
#include "app/helpers/list_filters.h"
#include "app/helpers/names.h"
#include "app/list/list_controller.h"
#include "app/list/notification_targets.h"
#include "app/shell/event_dispatcher.h"
#include "app/sidebar/navigation_state.h"
#include "app/texts/status_texts.h"
#include "app/sidebar/sidebar_handlers.h"
#include "core/state/db_cell.h"
#include "app/state/ui_state.h"
#include "app/ui/globals_record.h"
#include "core/commands/pop3/sync.h"
#include "list_window.h"
#include "shell/shell_fixture.h"
#include "shim/clock.h"
#include "support/log_capture.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/canary_listener.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/qml_engine_fixture.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::app::list {
namespace {

using core::records::MailListItem;
using test::shell::find_item;
using test::shell::wait_until;

// An item named `name` among the items below `under`: the entries a
// Repeater makes hang from the items only, not from their object parents.
QQuickItem* item_below(QQuickItem* under, const QString& name) {
  for (QQuickItem* c : under->childItems()) {
    if (c->objectName() == name) return c;
    if (auto* found = item_below(c, name)) return found;
  }
  return nullptr;
}

constexpr std::int64_t kNow = 1'700'000'000;  // the manual clock's start

MailListItem message(std::uint32_t uid, const char* name, const char* addr, const char* subject, const char* snippet,
                     std::int64_t age_seconds) {
  MailListItem m;
  m.uid = uid;
  m.folder = "INBOX";
  if (name) m.fromName = name;
  if (addr) m.fromAddr = addr;
  if (subject) m.subject = subject;
  if (snippet) m.snippet = snippet;
  m.receivedAt = kNow - age_seconds;
  m.seen = true;
  m.messageId = "<" + std::to_string(uid) + "@example.org>";
  return m;
}

// A small, varied folder: unread and read, starred, answered, forwarded,
// attachments, labels, an important message, an expired offer and one
// conversation of three.
std::vector<ListEntry> sample(const std::string& account, const std::string& other = {}) {
  std::vector<ListEntry> out;
  auto add = [&](MailListItem m, const std::string& acc) { out.push_back(ListEntry{acc, std::move(m)}); };
  auto m1 = message(1, "Camille Roux", "camille@example.org", "Réunion de lancement jeudi",
                    "Bonjour à tous, je vous propose de nous retrouver jeudi à 10 h pour", 600);
  m1.seen = false;
  m1.flagged = true;
  m1.hasAttachments = true;
  m1.labels = {"Projet", "Équipe"};
  add(m1, account);
  auto m2 = message(2, "Jonas Weber", "jonas@example.de", "Angebot für die Wartung",
                    "Anbei das überarbeitete Angebot mit den neuen Preisen", 3600 * 3);
  m2.answered = true;
  m2.threadId = "t-wartung";
  m2.threadSize = 3;
  add(m2, other.empty() ? account : other);
  auto m3 = message(3, nullptr, "factures@fournisseur.example", "Votre facture de décembre",
                    "Votre facture est disponible dans votre espace client", 86400 * 2);
  m3.priority = "high";
  m3.seen = false;
  add(m3, account);
  auto m4 = message(4, "Jonas Weber", "jonas@example.de", "Re: Angebot für die Wartung", "Danke, das passt so", 86400 * 3);
  m4.threadId = "t-wartung";
  m4.threadSize = 3;
  m4.seen = false;
  add(m4, other.empty() ? account : other);
  auto m5 = message(5, "Boutique Lumière", "offres@boutique.example", "-30 % sur toute la collection",
                    "Offre valable jusqu'à dimanche minuit", 86400 * 5);
  m5.category = "promotions";
  m5.expires = kNow - 60;
  add(m5, account);
  auto m6 = message(6, "Sam Taylor", "sam@example.com", "Photos from the weekend", "", 86400 * 40);
  m6.forwarded = true;
  m6.hasAttachments = true;
  add(m6, account);
  auto m7 = message(7, "Jonas Weber", "jonas@example.de", "Re: Angebot für die Wartung", "Noch eine Frage", 86400 * 4);
  m7.threadId = "t-wartung";
  m7.threadSize = 3;
  add(m7, other.empty() ? account : other);
  auto m8 = message(8, nullptr, nullptr, nullptr, "Message sans expéditeur ni objet", 86400 * 400);
  add(m8, account);
  return out;
}

// A conditional part of a row by its name, null once it was destroyed.
QQuickItem* row_part(QQuickItem* row, const char* name) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return row->findChild<QQuickItem*>(QString::fromLatin1(name));
}

class ListView : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    window_ = test::shell::new_main_window();
    ASSERT_TRUE(window_);
    window_->set_database_ready(true);
    give_one_account(*window_);
    controller_ = ListController::install(*window_);
    // The selection bar's and the row menu's actions.
    actions_ = actions::ListActions::install(*window_, controller_);
    window_->window()->show();
  }
  void TearDown() override {
    // Whatever the test showed, no text element may render markup, and
    // nothing shown may have fetched from the canary.
    EXPECT_EQ(test::ui::non_plain_texts(*window_->window()), QStringList());
    EXPECT_EQ(canary_.connections_after(0), 0);
    test::ui::take_qml_warnings();
  }
  test::ui::CanaryListener canary_;

  void load(std::vector<ListEntry> entries, bool conversations, bool unified = false) {
    auto& s = controller_->state();
    s.conversations = conversations;
    s.unified = unified;
    s.account_id = unified ? std::nullopt : std::optional<std::string>("acc-1");
    s.folder = unified ? std::nullopt : std::optional<std::string>("INBOX");
    // The sample's labels are defined, each in its palette colour.
    s.labels.clear();
    for (const char* id : {"Projet", "Équipe"}) {
      const auto c = helpers::palette_color(id);
      s.labels.push_back(ListLabel{id, id, QColor(c.red, c.green, c.blue).name().toStdString()});
    }
    // The sidebar lists the sample's accounts, whose ids are their
    // addresses here.
    std::vector<core::records::Account> accounts;
    for (const auto& e : entries) {
      if (std::none_of(accounts.begin(), accounts.end(), [&](const auto& a) { return a.id == e.account_id; })) {
        core::records::Account a;
        a.id = a.email = e.account_id;
        accounts.push_back(std::move(a));
      }
    }
    s.account_tags = account_tags_of(accounts);
    s.replace_entries(std::move(entries), kNow);
    // The sidebar marks the view over all addresses as it shows it.
    window_->globals().mail_list().set_group_view(unified);
    window_->set_property("list_header_text_2", unified ? QString() : QStringLiteral("inbox"));
    window_->set_property("list_header_text_3", unified ? QString() : QStringLiteral("INBOX"));
    // The combined inbox of all addresses is a group view, as the sidebar
    // makes it.
    window_->globals().mail_list().set_group_view(unified);
    controller_->refresh_message_list();
    settle();
  }
  QString text_of(const char* name) {
    auto* item = find_item(window_->window(), name);
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
  }
  void settle(int ms = 50) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Items a Loader let go are gone before the test looks again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QQuickItem* list() { return find_item(window_->window(), "message_list_view"); }

  // The one account's list loaded, then its search field and the field's
  // text input; false when either is missing.
  bool loaded_search_field(QQuickItem*& field, QQuickItem*& input) {
    load(sample("acc-1"), false);
    field = find_item(window_->window(), "list_search_field");
    input = field ? field->findChild<QQuickItem*>(QStringLiteral("search_field_input")) : nullptr;
    return input != nullptr;
  }
  // The row instances, top to bottom.
  std::vector<QQuickItem*> rows() {
    std::vector<QQuickItem*> out;
    auto* content = list()->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* c : content->childItems()) {
      if (c->property("row_width").isValid()) out.push_back(c);
    }
    std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    return out;
  }
  QPoint at(QQuickItem* item, qreal x, qreal y) { return item->mapToScene(QPointF(x, y)).toPoint(); }
  bool checked(int row) { return controller_->model().rows()[static_cast<std::size_t>(row)].checked; }

  shim::ScopedManualClock clock_;
  std::shared_ptr<shell::MainWindow> window_;
  std::shared_ptr<ListController> controller_;
  std::shared_ptr<actions::ListActions> actions_;
};

// The list's handlers on the window and on its global act only on the
// window's thread: from a worker thread a filter, the row menu's row,
// Control+A and putting away the expired offers change nothing; from the
// window's thread they do.
TEST_F(ListView, ItsHandlersCalledOffTheWindowThreadDoNothing) {
  load(sample("acc-1"), false);
  auto& state = controller_->state();
  auto& calls = window_->callbacks();
  auto& list = window_->globals().mail_list();
  const struct {
    const char* name;
    std::function<void()> call;
    std::function<bool()> took_effect;
    std::function<void()> undo;
    std::function<void()> prepare = {};
  } cases[] = {
      {"the unread filter", [&] { calls.list_pane_index_changed.run(1); }, [&] { return state.filters.unread_only; },
       [&] { calls.list_pane_index_changed.run(0); }},
      {"the row menu's row", [&] { list.invoke_row_menu_requested(0); }, [&] { return state.menu_target.has_value(); },
       [&] { state.clear_menu_targets(); }},
      {"Control+A", [&] { (void)calls.list_key.run(QStringLiteral("a"), Qt::Key_A, Qt::ControlModifier); },
       [&] { return !state.checked.empty(); }, [&] { state.clear_checks(); }},
      // The list of expired offers is left for the whole list.
      {"putting away the expired offers", [&] { list.invoke_put_away_expired_offers(); },
       [&] { return !state.filters.expired_only; }, [] {}, [&] { state.filters.expired_only = true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.prepare) c.prepare();
    ASSERT_FALSE(c.took_effect());
    std::thread(c.call).join();
    EXPECT_FALSE(c.took_effect()) << "from a worker thread";
    c.call();
    EXPECT_TRUE(c.took_effect());
    c.undo();
    settle();
  }
}

TEST_F(ListView, ASignalOfNewMailIsLoggedWithTheLiveMode) {
  test::LogCapture logs("list", spdlog::level::info);
  for (int mode : {0, 2}) {
    window_->globals().mail_list().set_live_state(mode);
    controller_->on_inbox_changed("acc-9");
    EXPECT_TRUE(logs.wait_for("en direct : changement signalé pour acc-9 (mode " + std::to_string(mode) + ")"));
  }
}

// The live switch over a view with nothing to follow (one account whose
// folders are not known yet) stays off, and a session still reporting for
// the generation it runs under is not made stale by the attempt.
TEST_F(ListView, TheLiveSwitchWithNothingToFollowChangesNothing) {
  auto& s = controller_->state();
  s.unified = false;
  s.account_id = "acc-1";
  s.folder.reset();
  const auto generation = s.live_generation;
  controller_->live().toggle_live_following();
  EXPECT_EQ(window_->globals().mail_list().get_live_state(), 0);
  EXPECT_EQ(s.live_generation, generation);
  EXPECT_FALSE(s.live_folder.has_value());
}

// What a live start's outcome makes of the switch, on a folder that is not
// an inbox: one target the server pushes for makes the view pushed (3);
// targets that all lack IDLE keep it on, polled (2); nothing started puts
// it back to off. The user's switch says so; a restart says nothing; an
// outcome of an older start changes nothing.
TEST_F(ListView, ALiveStartsOutcomeSetsTheSwitch) {
  const struct {
    const char* name;
    std::vector<bool> unavailable;  // one flag per target that started
    bool quiet;
    bool stale;
    int state;          // the switch afterwards
    const char* toast;  // "" for none
    const char* logged;
  } cases[] = {
      {"pushed", {false}, false, false, 3, "live-started", "en direct : mode serveur (IDLE)"},
      {"one of two pushed", {true, false}, false, false, 3, "live-started", "en direct : mode serveur (IDLE)"},
      {"no IDLE anywhere", {true, true}, false, false, 2, "live-started", "en direct : mode relève (poll)"},
      {"no IDLE, restarted", {true}, true, false, 2, "", "en direct : mode relève (poll)"},
      {"nothing started", {}, false, false, 0, "live-failed", nullptr},
      {"an older start", {true}, false, true, 1, "", nullptr},
  };
  load(sample("acc-1"), false);
  auto& s = controller_->state();
  auto& g = window_->globals().mail_list();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window_->set_property("toast_visible", false);
    const auto gen = s.start_live_folder({{"acc-1", "Projets"}});
    g.set_live_state(1);
    test::LogCapture logs("list", spdlog::level::info);
    controller_->live().complete_live_start(c.stale ? gen - 1 : gen, c.unavailable, c.quiet);
    EXPECT_EQ(g.get_live_state(), c.state);
    EXPECT_EQ(s.live_folder.has_value(), c.state != 0) << "the folder stays followed while the switch is on";
    const bool toast = *c.toast != 0;
    EXPECT_EQ(window_->property_value("toast_visible").toBool(), toast);
    if (toast) {
      EXPECT_EQ(window_->property_value("toast_notice").value<ui::Notice>().text, QString::fromUtf8(c.toast));
    }
    if (c.logged) {
      EXPECT_TRUE(logs.wait_for(c.logged));
    }
  }
  s.stop_live_folder();
  g.set_live_state(0);
}

TEST_F(ListView, RowsAre81PxAndClicksSelectOrCheckAsTheModifiersSay) {
  std::vector<ListEntry> many;
  for (std::uint32_t uid = 1; uid <= 12; ++uid) many.push_back(ListEntry{"acc-1", message(uid, "Ann", "ann@x.org", "S", "", uid)});
  load(many, false);
  auto r = rows();
  ASSERT_GE(r.size(), 6u);
  for (std::size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i]->height(), 81);
    EXPECT_EQ(r[i]->y(), 81.0 * static_cast<double>(i));
  }
  QQuickWindow* win = window_->window();
  // A plain click opens the row.
  QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier, at(r[2], 200, 40));
  EXPECT_EQ(window_->property_value("selected_message_index").toInt(), 2);
  EXPECT_TRUE(r[2]->property("selected").toBool());
  EXPECT_EQ(controller_->state().open_key, controller_->state().row_key(2));
  // Ctrl-click checks without opening; Shift-click extends from it.
  QTest::mouseClick(win, Qt::LeftButton, Qt::ControlModifier, at(r[3], 200, 40));
  EXPECT_TRUE(checked(3));
  QTest::mouseClick(win, Qt::LeftButton, Qt::ShiftModifier, at(r[5], 200, 40));
  EXPECT_TRUE(checked(4) && checked(5));
  EXPECT_FALSE(checked(2));
  EXPECT_EQ(window_->globals().mail_list().get_selection_count(), 3);
  EXPECT_EQ(window_->globals().mail_list().get_selection_total(), 12);
  // While rows are checked a plain click toggles instead of opening.
  QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier, at(r[4], 200, 40));
  EXPECT_FALSE(checked(4));
  EXPECT_EQ(window_->property_value("selected_message_index").toInt(), 2);
  // The avatar is the check box: it toggles and shows the check mark.
  QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier, at(r[0], 34, 30));
  EXPECT_TRUE(checked(0));
  settle();
  EXPECT_NE(row_part(r[0], "row_check_mark"), nullptr);
  EXPECT_EQ(row_part(r[0], "row_avatar"), nullptr);
  // A right press names the menu's row and clicks nothing.
  QTest::mousePress(win, Qt::RightButton, Qt::NoModifier, at(r[7], 200, 40));
  QTest::mouseRelease(win, Qt::RightButton, Qt::NoModifier, at(r[7], 200, 40));
  EXPECT_EQ(controller_->state().menu_target, controller_->state().row_key(7));
  EXPECT_FALSE(checked(7));
  // It opened the row's menu: Escape closes it.
  settle();
  EXPECT_NE(find_item(win, "list_menu_card"), nullptr);
  QTest::keyClick(win, Qt::Key_Escape);
  settle();
  EXPECT_EQ(find_item(win, "list_menu_card"), nullptr);
  window_->globals().mail_list().invoke_leave_selection();
  EXPECT_EQ(window_->globals().mail_list().get_selection_count(), 0);
  window_->globals().mail_list().invoke_check_all_rows();
  EXPECT_EQ(window_->globals().mail_list().get_selection_count(), 12);
  // The same through the keyboard: Escape leaves, Control+A checks all.
  QTest::keyClick(win, Qt::Key_Escape);
  EXPECT_EQ(window_->globals().mail_list().get_selection_count(), 0);
  QTest::keyClick(win, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(window_->globals().mail_list().get_selection_count(), 12);

  // From another thread the selection callbacks change nothing.
  auto& list = window_->globals().mail_list();
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"leave", [&] { list.invoke_leave_selection(); }},
      {"toggle", [&] { list.invoke_row_check_toggled(1); }},
      {"click", [&] { list.invoke_row_clicked(1, true, false); }},
  };
  for (const auto& [what, call] : calls) {
    std::thread(call).join();
    settle();
    EXPECT_EQ(list.get_selection_count(), 12) << what;
    EXPECT_TRUE(checked(1)) << what;
  }
  list.invoke_leave_selection();
  std::thread([&] { list.invoke_check_all_rows(); }).join();
  settle();
  EXPECT_EQ(list.get_selection_count(), 0) << "check all";

  // Rows are written only into the list's own model: one put in its place
  // is left alone.
  auto* own = window_->get_messages();
  auto* other = new app::ui::RowModel<app::ui::MessageRow>(std::vector<app::ui::MessageRow>(12));
  window_->set_messages(other);
  list.invoke_check_all_rows();
  EXPECT_FALSE(other->rows()[3].checked) << "written into a model that is not the list's";
  window_->set_messages(own);
  settle();
  delete other;
}

// The avatar square is the row's check box for every button: a right press
// there neither opens the row's menu nor takes the row as the menu's target,
// and neither does its release; a right press beside it does both.
TEST_F(ListView, ARightPressOnTheAvatarOpensNoMenu) {
  std::vector<ListEntry> two;
  for (std::uint32_t uid = 1; uid <= 2; ++uid) two.push_back(ListEntry{"acc-1", message(uid, "Ann", "ann@x.org", "S", "", uid)});
  load(two, false);
  auto r = rows();
  ASSERT_GE(r.size(), 2u);
  QQuickWindow* win = window_->window();
  const struct {
    const char* what;
    QPointF at;  // in the row
    bool menu;
  } presses[] = {
      {"inside the avatar square", {34, 30}, false},
      {"on the avatar square's corner", {17, 13}, false},
      {"beside the avatar square", {200, 40}, true},
  };
  for (const auto& p : presses) {
    SCOPED_TRACE(p.what);
    controller_->state().menu_target.reset();
    QTest::mousePress(win, Qt::RightButton, Qt::NoModifier, at(r[1], p.at.x(), p.at.y()));
    QTest::mouseRelease(win, Qt::RightButton, Qt::NoModifier, at(r[1], p.at.x(), p.at.y()));
    settle();
    EXPECT_EQ(controller_->state().menu_target.has_value(), p.menu);
    EXPECT_EQ(find_item(win, "list_menu_card") != nullptr, p.menu);
    if (find_item(win, "list_menu_card")) {
      QTest::keyClick(win, Qt::Key_Escape);
      settle();
    }
    EXPECT_EQ(window_->globals().mail_list().get_selection_count(), 0);
  }
}

// The subject line ends with the count's cell whether or not the row
// counts messages: a message on its own keeps the empty 20-px cell after
// 6 px, so every subject ends at the same place; the pill and its number
// show only with a count. The star of the third line is 15 px in its own
// yellow.
TEST_F(ListView, TheCountCellStaysWithoutACountAndTheStarIsYellow) {
  auto lone = message(1, "Ann", "ann@x.org", "Budget", "", 60);
  lone.flagged = true;
  auto first = message(2, "Bob", "bob@x.org", "Plan", "", 180);
  auto reply = message(3, "Ann", "ann@x.org", "Re: Plan", "", 120);
  first.threadId = reply.threadId = "t-plan";
  first.threadSize = reply.threadSize = 2;
  load({ListEntry{"acc-1", lone}, ListEntry{"acc-1", reply}, ListEntry{"acc-1", first}}, true);
  auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  struct Case {
    int row;
    int count;
  };
  for (const Case c : {Case{0, 0}, Case{1, 2}}) {
    SCOPED_TRACE(c.row);
    auto* row = r[static_cast<std::size_t>(c.row)];
    auto* subject = row->findChild<QQuickItem*>(QStringLiteral("row_subject"));
    auto* cell = row->findChild<QQuickItem*>(QStringLiteral("row_count_cell"));
    ASSERT_NE(subject, nullptr);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->childItems().size(), 2);
    auto* pill = cell->childItems()[0];
    auto* number = cell->childItems()[1];
    const double line = row->width() - 80;
    EXPECT_TRUE(cell->isVisible());
    EXPECT_DOUBLE_EQ(cell->width(), 20);
    EXPECT_DOUBLE_EQ(subject->width(), line - 6 - 20);
    EXPECT_DOUBLE_EQ(cell->mapToItem(row, QPointF(cell->width(), 0)).x(), row->width() - 16);
    EXPECT_EQ(number->property("text").toString(), QString::number(c.count));
    EXPECT_EQ(pill->isVisible(), c.count > 0);
    EXPECT_EQ(number->isVisible(), c.count > 0);
  }
  auto* star = r[0]->findChild<QQuickItem*>(QStringLiteral("row_star"));
  ASSERT_NE(star, nullptr);
  EXPECT_TRUE(star->isVisible());
  EXPECT_EQ(star->width(), 15);
  EXPECT_EQ(star->property("tint").value<QColor>().name(), QStringLiteral("#f5b301"));
}

// The items of a row's line that take a cell, left to right: the row's
// label chips by their index, and its state icons by their picture.
std::vector<QQuickItem*> line_items(QQuickItem* row, const char* property) {
  std::vector<QQuickItem*> out;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    for (QQuickItem* c : item->childItems()) {
      if (c->property(property).isValid() && c->isVisible()) out.push_back(c);
      walk(c);
    }
  };
  walk(row);
  std::sort(out.begin(), out.end(), [row](QQuickItem* a, QQuickItem* b) {
    return a->mapToItem(row, QPointF(0, 0)).x() < b->mapToItem(row, QPointF(0, 0)).x();
  });
  return out;
}

// A message shows at most its first two labels; the later ones take neither
// width nor the line's 6-px spacing, so the subject keeps that room.
TEST_F(ListView, OnlyTheFirstTwoLabelsTakeRoomOnTheSubjectLine) {
  const struct {
    std::vector<std::string> labels;
    std::size_t drawn;
  } cases[] = {{{}, 0}, {{"Projet"}, 1}, {{"Projet", "Équipe"}, 2}, {{"Projet", "Équipe", "Urgent", "Suivi"}, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.labels.size());
    auto m = message(1, "Ann", "ann@x.org", "Budget", "", 60);
    m.labels = c.labels;
    load({ListEntry{"acc-1", m}}, false);
    auto& st = controller_->state();
    for (const char* id : {"Urgent", "Suivi"}) st.labels.push_back(ListLabel{id, id, "#0d7fae"});
    st.replace_entries({ListEntry{"acc-1", m}}, kNow);
    controller_->refresh_message_list();
    settle();
    auto* row = rows().at(0);
    const auto chips = line_items(row, "label_index");
    ASSERT_EQ(chips.size(), c.drawn);
    double taken = 0;
    for (std::size_t i = 0; i < chips.size(); ++i) {
      EXPECT_EQ(chips[i]->property("label_index").toInt(), static_cast<int>(i));
      EXPECT_EQ(chips[i]->width(), chips[i]->property("pill_width").toDouble());
      taken += 6 + chips[i]->width();
    }
    auto* subject = row->findChild<QQuickItem*>(QStringLiteral("row_subject"));
    ASSERT_NE(subject, nullptr);
    // The layout rounds each cell to whole pixels; a hidden label's spacing
    // would cost 6. The line ends with the count's empty 20-px cell.
    EXPECT_NEAR(subject->width(), row->width() - 80 - taken - (6 + 20), 2);
  }
}

// A label chip is an outlined pill 18 px high and its name's width plus 14,
// outline and text in the label's own colour in both themes (a nameless
// label still draws a 14-px pill); the conversation's count sits on a pill
// 12 px wider than the number and at least 20, tinted by the theme.
TEST_F(ListView, LabelChipsKeepTheirColourAndTheCountPillFitsItsNumber) {
  auto m = message(1, "Ann", "ann@x.org", "Budget", "", 60);
  m.labels = {"rouge", "vide"};
  auto other = message(2, "Bob", "bob@x.org", "Re: Budget", "", 120);
  m.threadId = other.threadId = "t-budget";
  load({ListEntry{"acc-1", other}, ListEntry{"acc-1", m}}, true);
  auto& st = controller_->state();
  st.labels.push_back(ListLabel{"vide", "", "#2f855a"});
  st.labels.push_back(ListLabel{"rouge", "Rouge", "#c53030"});
  const struct {
    const char* name;
    std::uint32_t count;
    bool dark;
    const char* pill;
  } cases[] = {{"two, light", 2, false, "#f1eee7"}, {"two, dark", 2, true, "#1a2438"}, {"many, light", 12345, false, "#f1eee7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m.threadSize = other.threadSize = c.count;
    st.replace_entries({ListEntry{"acc-1", other}, ListEntry{"acc-1", m}}, kNow);
    controller_->refresh_message_list();
    window_->set_dark_theme(c.dark);
    settle();
    auto* row = rows().at(0);
    const auto chips = line_items(row, "label_index");
    ASSERT_EQ(chips.size(), 2u);
    const struct {
      const char* text;
      const char* colour;
    } expected[] = {{"Rouge", "#c53030"}, {"", "#2f855a"}};
    for (std::size_t i = 0; i < chips.size(); ++i) {
      auto* outline = chips[i]->childItems().value(0);
      ASSERT_NE(outline, nullptr);
      auto* text = outline->childItems().value(0);
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->property("text").toString(), QString::fromUtf8(expected[i].text));
      EXPECT_DOUBLE_EQ(outline->width(), text->implicitWidth() + 14);
      EXPECT_DOUBLE_EQ(outline->height(), 18);
      EXPECT_DOUBLE_EQ(outline->property("radius").toDouble(), 9);
      EXPECT_DOUBLE_EQ(text->x(), 7);
      EXPECT_EQ(outline->property("border").value<QObject*>()->property("color").value<QColor>().name(),
                QString::fromLatin1(expected[i].colour));
      EXPECT_EQ(text->property("color").value<QColor>().name(), QString::fromLatin1(expected[i].colour));
      EXPECT_EQ(QAccessible::queryAccessibleInterface(text)->text(QAccessible::Name), QString::fromUtf8(expected[i].text));
    }
    EXPECT_DOUBLE_EQ(chips[1]->width(), 14) << "a nameless label";
    auto* cell = row->findChild<QQuickItem*>(QStringLiteral("row_count_cell"));
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->childItems().size(), 2);
    auto* pill = cell->childItems()[0];
    auto* number = cell->childItems()[1];
    EXPECT_EQ(number->property("text").toString(), QString::number(c.count));
    EXPECT_DOUBLE_EQ(pill->width(), std::max(20.0, number->implicitWidth() + 12));
    EXPECT_DOUBLE_EQ(pill->height(), 18);
    EXPECT_EQ(pill->property("color").value<QColor>().name(), QString::fromLatin1(c.pill));
    if (c.count > 9) {
      EXPECT_GT(pill->width(), 20);
    }
  }
  window_->set_dark_theme(false);
}

// An action that still waits for its server shows a clock between the
// important arrow and the answered arrow, and says so last in the row's
// summary; the clock goes once the server has it.
TEST_F(ListView, AnActionWaitingForItsServerShowsAClockUntilTheServerHasIt) {
  auto m = message(4, "Bob", "bob@x.org", "Offre", "", 60);
  m.priority = "high";
  m.answered = true;
  const struct {
    int lang;
    bool waiting;
    std::vector<QString> icons;
    const char* summary_end;
  } cases[] = {
      {1, true, {"arrow_up", "clock", "reply"}, ", Important, Replied, waiting for the server"},
      {2, true, {"arrow_up", "clock", "reply"}, ", Wichtig, Beantwortet, wartet auf den Server"},
      {1, false, {"arrow_up", "reply"}, ", Important, Replied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    window_->set_language(c.lang);
    load({ListEntry{"acc-1", m}}, false);
    PendingByKey pending;
    if (c.waiting) pending[helpers::message_row_key("acc-1", "INBOX", 4)].seen = true;
    controller_->selection().receive_pending(std::move(pending));
    settle();
    auto* row = rows().at(0);
    std::vector<QString> icons;
    for (QQuickItem* i : line_items(row, "important")) icons.push_back(i->property("source").toString());
    EXPECT_EQ(icons, c.icons);
    const QString summary = row->property("accessible_summary").toString();
    EXPECT_TRUE(summary.endsWith(QString::fromUtf8(c.summary_end))) << summary.toStdString();
  }
}

// A starred message ends its last line with a 15-px amber star at the top
// of the line, in both themes; any other row gives that line's text the
// whole width.
TEST_F(ListView, AStarredRowEndsItsLastLineWithAnAmberStar) {
  load(sample("acc-1"), false);
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    window_->set_dark_theme(dark);
    settle();
    auto r = rows();
    ASSERT_GE(r.size(), 2u);
    for (std::size_t i : {0u, 1u}) {
      const bool starred = i == 0;  // the sample's first message is flagged
      auto* star = row_part(r[i], "row_star");
      auto* text = r[i]->findChild<QQuickItem*>(QStringLiteral("row_line3"));
      ASSERT_NE(text, nullptr);
      // The star exists only on a starred row.
      ASSERT_EQ(star != nullptr, starred);
      const double line_width = text->parentItem()->width();
      if (starred) {
        EXPECT_EQ(star->width(), 15);
        EXPECT_EQ(star->height(), 15);
        EXPECT_EQ(star->mapToItem(text->parentItem(), QPointF(0, 0)).y(), 0) << "at the top of its line";
        EXPECT_EQ(star->property("tint").value<QColor>(), QColor(0xf5, 0xb3, 0x01));
        EXPECT_EQ(text->x() + text->width(), line_width - 6 - 15);
      } else {
        EXPECT_EQ(text->x() + text->width(), line_width) << "no gap where a star would be";
      }
    }
  }
  window_->set_dark_theme(false);
}

// Line 1's state icons: with every fact they stand between the sender and
// the date in the order muted, important, answered, forwarded, attachment,
// 8 px apart and 3 px below the line's top, the paperclip a pixel larger and
// the important arrow alone rose; labels follow the language (French for
// any value but 1 and 2). Without a fact an icon does not exist and leaves
// no spacing behind.
TEST_F(ListView, TheStateIconsStandInTheirOrderAndOnlyWhileTheirFactHolds) {
  const struct {
    bool all;
    int lang;
    bool dark;
    std::vector<const char*> labels;
  } cases[] = {
      {true, 1, false, {"Muted conversation", "Important", "Replied", "Forwarded", "Attachment"}},
      {true, 2, true, {"Stummgeschaltete Unterhaltung", "Wichtig", "Beantwortet", "Weitergeleitet", "Anhang"}},
      {true, 3, false, {"Conversation en sourdine", "Important", "Répondu", "Transféré", "Pièce jointe"}},
      {false, 1, false, {}},
  };
  const char* pictures[] = {"bell_off", "arrow_up", "reply", "forward", "paperclip"};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.all << " " << c.lang << " " << c.dark);
    window_->set_language(c.lang);
    window_->set_dark_theme(c.dark);
    load({ListEntry{"acc-1", message(1, "Ann", "ann@x.org", "Budget", "Chiffres", 60)}}, false);
    auto record = controller_->model().rows().at(0);
    record.muted = record.important = record.answered = record.forwarded = record.has_attachments = c.all;
    controller_->model().set_row(0, record);
    settle();
    QQuickItem* row = rows().at(0);
    QQuickItem* sender = row->findChild<QQuickItem*>(QStringLiteral("row_sender"));
    QQuickItem* date = row->findChild<QQuickItem*>(QStringLiteral("row_date"));
    ASSERT_TRUE(sender && date);
    QQuickItem* line = sender->parentItem();
    const auto left = [line](QQuickItem* i) { return i->mapToItem(line, QPointF(0, 0)).x(); };
    const auto icons = line_items(row, "important");
    ASSERT_EQ(icons.size(), c.labels.size());
    // The layout rounds its cells to whole pixels.
    double end = left(sender) + sender->width();
    for (std::size_t k = 0; k < icons.size(); ++k) {
      QQuickItem* icon = icons[k];
      SCOPED_TRACE(pictures[k]);
      EXPECT_EQ(icon->property("source").toString(), QLatin1String(pictures[k]));
      const double size = k == 4 ? 14 : 13;
      EXPECT_EQ(icon->width(), size);
      EXPECT_EQ(icon->height(), size);
      EXPECT_NEAR(left(icon), end + 8, 1);
      EXPECT_EQ(icon->mapToItem(line, QPointF(0, 0)).y(), 3);
      end = left(icon) + icon->width();
      const QColor tint = icon->property("tint").value<QColor>();
      if (k == 1) {
        EXPECT_EQ(tint, QColor(c.dark ? 0xfb7185 : 0xe11d48));
      } else {
        EXPECT_EQ(tint, QColor(c.dark ? 0x8a93a6 : 0x61697a));
      }
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(icon);
      ASSERT_NE(iface, nullptr);
      EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.labels[k]));
    }
    EXPECT_NEAR(left(date), end + 8, 1);
  }
  window_->set_language(1);
  window_->set_dark_theme(false);
}

// A row's chips, left to right on their lines: the expired offer after the
// subject, and on the last line a search hit's count, folder and match
// quality, each only while its field says so, in the window's language. The
// match chip is read out by its longer description, the others by their text.
TEST_F(ListView, TheRowChipsSayHowManyWhereAndHowWellASearchHitMatched) {
  const struct {
    int lang;
    int match_count;
    int match_kind;
    const char* folder_name;
    const char* folder_role;
    bool expired;
    std::vector<std::pair<const char*, const char*>> chips;  // text, accessible name
  } cases[] = {
      {1, 3, 2, "Archive", "archive", false,
       {{"3 messages found", "3 messages found"}, {"Archive", "Archive"}, {"Relevant", "Keyword + approximate match"}}},
      {2, 2, 1, "INBOX", "inbox", true,
       {{"Angebot abgelaufen", "Angebot abgelaufen"}, {"2 Nachrichten gefunden", "2 Nachrichten gefunden"},
        {"Posteingang", "Posteingang"}, {"\u00c4hnlich", "Ungef\u00e4hre \u00dcbereinstimmung"}}},
      {0, 2, 3, "Clients/2024", "other", false,
       {{"2 messages trouv\u00e9s", "2 messages trouv\u00e9s"}, {"Clients/2024", "Clients/2024"},
        {"Proche", "Correspondance approch\u00e9e"}}},
      {3, 2, 2, "", "archive", false,
       {{"2 messages trouv\u00e9s", "2 messages trouv\u00e9s"}, {"Pertinent", "Mot-cl\u00e9 + correspondance approch\u00e9e"}}},
      {1, 1, 0, "", "", false, {}},
      {1, 0, -1, "", "inbox", true, {{"Offer expired", "Offer expired"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lang << " " << c.match_count << " " << c.match_kind);
    window_->set_language(c.lang);
    load({ListEntry{"acc-1", message(1, "Ann", "ann@x.org", "Budget", "Chiffres", 60)}}, false);
    auto record = controller_->model().rows().at(0);
    record.match_count = c.match_count;
    record.match_kind = c.match_kind;
    record.folder_name = QString::fromUtf8(c.folder_name);
    record.folder_role = QString::fromUtf8(c.folder_role);
    record.expired = c.expired;
    controller_->model().set_row(0, record);
    settle();
    auto* row = rows().at(0);
    // Line 2 (the expired chip) comes before line 3, each read left to right.
    auto chips = line_items(row, "tone");
    std::stable_sort(chips.begin(), chips.end(), [row](QQuickItem* a, QQuickItem* b) {
      return a->mapToItem(row, QPointF(0, 0)).y() < b->mapToItem(row, QPointF(0, 0)).y();
    });
    std::vector<std::pair<QString, QString>> seen;
    for (QQuickItem* chip : chips) {
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(chip);
      seen.emplace_back(chip->property("text").toString(), iface ? iface->text(QAccessible::Name) : QString());
    }
    std::vector<std::pair<QString, QString>> want;
    for (const auto& [text, name] : c.chips) want.emplace_back(QString::fromUtf8(text), QString::fromUtf8(name));
    EXPECT_EQ(seen, want);
    // The match chip alone carries the sparkle, which makes it 12 px wider
    // than its text and paddings.
    for (QQuickItem* chip : chips) {
      const int tone = chip->property("tone").toInt();
      EXPECT_EQ(chip->property("content_width").toDouble() - chip->childItems().back()->property("implicitWidth").toDouble(),
                tone == 2 ? 24 : 12)
          << chip->property("text").toString().toStdString();
      // Its text is 11 logical pixels whatever the screen's font resolution.
      const QFont font = chip->childItems().back()->property("font").value<QFont>();
      EXPECT_EQ(font.pixelSize(), 11);
      EXPECT_EQ(font.weight(), QFont::Medium);
    }
  }
  window_->set_language(1);
}

// The left edge of a row: the accent bar marks the selected row, except in
// the all-accounts view, where the account's strip takes the same 3-px
// column whether the row is selected or not; an account colour with alpha 0
// counts as none. The unread dot sits left of the avatar, and a checked row
// shows the check circle in the avatar's place.
TEST_F(ListView, TheRowsLeftEdgeShowsTheSelectionOrTheAccountStrip) {
  const struct {
    bool selected;
    QColor account;
    bool unread;
    bool checked;
    bool bar, strip;
    bool narrowed = false;  // the list shows one account's folder
  } cases[] = {
      {true, QColor(0, 0, 0, 0), true, false, true, false},
      {false, QColor(0, 0, 0, 0), false, false, false, false},
      {true, QColor(0x04, 0x78, 0x57), false, false, false, true},
      {false, QColor(0x04, 0x78, 0x57), true, true, false, true},
      {true, QColor(0x04, 0x78, 0x57, 0), false, true, true, false},
      // Narrowed to one account, a row marks no account.
      {true, QColor(0x04, 0x78, 0x57), false, false, true, false, true},
      {false, QColor(0x04, 0x78, 0x57), false, false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.selected << " " << c.account.name(QColor::HexArgb).toStdString() << " "
                                    << c.unread << " " << c.checked << " " << c.narrowed);
    load({ListEntry{"acc-1", message(1, "Ann", "ann@x.org", "Budget", "Chiffres", 60)}}, false, !c.narrowed);
    ASSERT_EQ(window_->globals().mail_list().get_account_filter_on(), c.narrowed);
    auto record = controller_->model().rows().at(0);
    record.account_color = c.account;
    record.unread = c.unread;
    record.checked = c.checked;
    controller_->model().set_row(0, record);
    settle();
    QQuickItem* row = rows().at(0);
    row->setProperty("selected", c.selected);
    settle();
    // Each marker exists only while its condition holds.
    const auto box = [row](QQuickItem* i) {
      return QRectF(i->mapToItem(row, QPointF(0, 0)), QSizeF(i->width(), i->height()));
    };
    QQuickItem* bar = row_part(row, "row_selection_bar");
    QQuickItem* strip = row_part(row, "row_account_strip");
    QQuickItem* dot = row_part(row, "row_unread_dot");
    ASSERT_EQ(bar != nullptr, c.bar);
    ASSERT_EQ(strip != nullptr, c.strip);
    ASSERT_EQ(dot != nullptr, c.unread);
    if (bar) {
      EXPECT_EQ(box(bar), QRectF(0, 0, 3, 81));
      EXPECT_EQ(bar->property("color").value<QColor>(), QColor(0x16, 0x68, 0xc9));
    }
    if (strip) {
      EXPECT_EQ(box(strip), QRectF(0, 0, 3, 81));
      EXPECT_EQ(strip->property("color").value<QColor>(), c.account);
    }
    if (dot) {
      EXPECT_EQ(box(dot), QRectF(7, 22, 8, 8));
    }
    QQuickItem* avatar = row_part(row, "row_avatar");
    QQuickItem* mark = row_part(row, "row_check_mark");
    ASSERT_EQ(avatar != nullptr, !c.checked);
    ASSERT_EQ(mark != nullptr, c.checked);
    if (avatar) {
      EXPECT_EQ(box(avatar), QRectF(16, 12, 36, 36));
    }
    if (mark) {
      EXPECT_EQ(box(mark), QRectF(16, 12, 36, 36));
      EXPECT_EQ(mark->property("radius").toReal(), 18);
      EXPECT_EQ(mark->property("color").value<QColor>(), QColor(0x16, 0x68, 0xc9));
    }
    // Both faces share one 36-pixel box; nothing of it reaches below them.
    QQuickItem* slot = row_part(row, "row_check_box");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(box(slot), QRectF(16, 12, 36, 36));
  }
}

// Keys the search field does not take are the main view's: Escape there
// acts as in the main view, first case first, and gives the keyboard back:
// the open message is closed when the search it stood beside is left, or
// when nothing else was left to undo. The down arrow opens the next row.
TEST_F(ListView, KeysTheSearchFieldLeavesReachTheMainView) {
  struct Case {
    const char* name;
    bool check_a_row;
    const char* query;  // a search shown, or none
    const char* field;
    bool searching_after;
    const char* field_after;
    bool open_after;  // the row opened before Escape
  };
  int closes = 0;
  window_->callbacks().message_list.message_closed.install([&] { ++closes; });
  QQuickWindow* win = window_->window();
  auto* field = find_item(win, "list_search_field");
  ASSERT_NE(field, nullptr);
  const auto in_field = [&] {
    for (QQuickItem* i = win->activeFocusItem(); i; i = i->parentItem()) {
      if (i == field) return true;
    }
    return false;
  };
  for (const auto& c : {
           Case{"checked rows are unchecked first, the search stays", true, "facture", "facture", true, "facture", true},
           Case{"a search shown is left, with the open message", false, "facture", "facture", false, "", false},
           Case{"text typed without a search is emptied", false, "", "factu", false, "", true},
           Case{"with nothing else to undo the open message closes", false, "", "", false, "", false},
       }) {
    load(sample("acc-1"), false);
    auto& s = controller_->state();
    s.open_key.reset();
    controller_->selection().row_clicked(2, false, false);
    ASSERT_TRUE(s.open_key) << c.name;
    EXPECT_TRUE(window_->property_value("message_open").toBool()) << c.name;
    closes = 0;
    s.search_query = c.query;
    window_->set_property("search_query", QString::fromUtf8(c.query));
    window_->set_property("search_active", *c.query != 0);
    window_->set_property("search_text", QString::fromUtf8(c.field));
    if (c.check_a_row) controller_->selection().row_clicked(1, true, false);
    QMetaObject::invokeMethod(field, "focus_input");
    ASSERT_TRUE(wait_until(in_field)) << c.name;
    QTest::keyClick(win, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(s.checked.empty()) << c.name;
    EXPECT_EQ(window_->globals().mail_list().get_selection_count(), 0) << c.name;
    EXPECT_EQ(window_->property_value("search_active").toBool(), c.searching_after) << c.name;
    EXPECT_EQ(s.search_query.empty(), !c.searching_after) << c.name;
    EXPECT_EQ(window_->property_value("search_text").toString(), QString::fromUtf8(c.field_after)) << c.name;
    EXPECT_EQ(field->property("text").toString(), QString::fromUtf8(c.field_after)) << c.name;
    EXPECT_EQ(win->activeFocusItem(), find_item(win, "main_focus_area")) << c.name;
    EXPECT_EQ(s.open_key.has_value(), c.open_after) << c.name;
    EXPECT_EQ(closes, c.open_after ? 0 : 1) << c.name;
    EXPECT_EQ(window_->property_value("selected_message_index").toInt(), c.open_after ? 2 : -1) << c.name;
    EXPECT_EQ(window_->property_value("message_open").toBool(), c.open_after) << c.name;
  }
  // With no message open, Escape has nothing left to close.
  closes = 0;
  QTest::keyClick(win, Qt::Key_Escape);
  settle();
  EXPECT_EQ(closes, 0);
  window_->callbacks().message_list.message_closed.install({});
  controller_->state().search_query.clear();
  window_->set_property("search_active", false);
  load(sample("acc-1"), false);
  QMetaObject::invokeMethod(field, "focus_input");
  ASSERT_TRUE(wait_until(in_field));
  QTest::keyClick(win, Qt::Key_Down);
  EXPECT_EQ(window_->property_value("selected_message_index").toInt(), 0);
}

// One message's read state or star, changed in the reader or announced by
// the core, reaches the row that shows it (its conversation's row when it
// is grouped) and no other; a message the list does not hold, or a mark
// the list does not show, changes no row.
TEST_F(ListView, AMessagesReadStateAndStarReachTheRowThatShowsIt) {
  using Marks = std::vector<std::pair<bool, bool>>;  // (unread, starred) per row
  const auto marks = [&] {
    Marks out;
    for (const auto& r : controller_->model().rows()) out.emplace_back(r.unread, r.starred);
    return out;
  };
  struct Case {
    const char* name;
    std::function<void()> act;
    int row;  // the row that changes, or -1
    std::pair<bool, bool> after;
  };
  auto& c = *controller_;
  // Rows: 1, the conversation of 2, 4 and 7 (its head 2), 3, 5, 6, 8.
  const Case cases[] = {
      {"a star on a message alone", [&] { c.selection().apply_starred_to_ui("acc-1", "INBOX", 3, true); }, 2, {true, true}},
      {"a star taken away", [&] { c.message_marked("acc-1", "INBOX", 1, "flagged", false); }, 0, {true, false}},
      {"read by its seen value", [&] { c.selection().apply_seen_to_ui("acc-1", "INBOX", 3, true); }, 2, {false, false}},
      {"unread by the announced mark", [&] { c.message_marked("acc-1", "INBOX", 6, "seen", false); }, 4,
       {true, false}},
      {"the last unread message of a conversation read", [&] { c.apply_read_to_ui("acc-1", "INBOX", 4); }, 1,
       {false, false}},
      {"a mark the list does not show", [&] { c.message_marked("acc-1", "INBOX", 6, "answered", true); }, -1, {}},
      {"a message of another account", [&] { c.selection().apply_starred_to_ui("acc-2", "INBOX", 6, true); }, -1, {}},
      {"a message of another folder", [&] { c.selection().apply_seen_to_ui("acc-1", "Archive", 1, true); }, -1, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    load(sample("acc-1"), true);
    ASSERT_EQ(controller_->model().count(), 6);
    Marks expected = marks();
    if (k.row >= 0) expected[static_cast<std::size_t>(k.row)] = k.after;
    k.act();
    EXPECT_EQ(marks(), expected);
  }
}

// The window's two marks of the open message follow its changes, from the
// reader, the core or the list itself; a change to another message leaves
// them as they are.
TEST_F(ListView, TheOpenMessagesMarksFollowItsChanges) {
  struct Case {
    const char* name;
    std::function<void()> act;
    bool unread, starred;
  };
  auto& c = *controller_;
  // Message 3 is open: unread, without a star.
  const Case cases[] = {
      {"starred", [&] { c.selection().apply_starred_to_ui("acc-1", "INBOX", 3, true); }, true, true},
      {"marked read", [&] { c.apply_read_to_ui("acc-1", "INBOX", 3); }, false, false},
      {"read, then unread again",
       [&] {
         c.apply_read_to_ui("acc-1", "INBOX", 3);
         c.apply_unread_to_ui("acc-1", "INBOX", 3, true);
       },
       true, false},
      {"announced read by the core", [&] { c.message_marked("acc-1", "INBOX", 3, "seen", true); }, false, false},
      {"another message starred", [&] { c.selection().apply_starred_to_ui("acc-1", "INBOX", 5, true); }, true, false},
      {"the same UID in another folder read", [&] { c.apply_read_to_ui("acc-1", "Archive", 3); }, true, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    load(sample("acc-1"), true);
    c.selection().row_clicked(2, false, false);
    ASSERT_TRUE(c.state().open_key);
    window_->set_open_message_unread(true);
    window_->set_open_message_starred(false);
    k.act();
    EXPECT_EQ(window_->get_open_message_unread(), k.unread);
    EXPECT_EQ(window_->get_open_message_starred(), k.starred);
  }
}

// The MailList global's copies, one way: the search field's text as the
// window holds it, and the category names beside the category rows, in the
// interface language of the moment they were written.
TEST_F(ListView, TheListGlobalMirrorsTheSearchTextAndTheCategoryNames) {
  auto& list = window_->globals().mail_list();
  for (const char* typed : {"facture", "", "r\u00e9union jeudi"}) {
    window_->set_property("search_text", QString::fromUtf8(typed));
    EXPECT_EQ(list.get_search_text().toStdString(), typed);
  }
  list.set_search_text(QStringLiteral("ailleurs"));
  EXPECT_EQ(window_->property_value("search_text").toString().toStdString(), "r\u00e9union jeudi")
      << "the field does not follow the copy";

  const auto names = [&] {
    std::vector<std::string> out;
    auto* model = dynamic_cast<app::ui::RowModel<app::ui::RowLabel>*>(list.get_category_labels());
    if (model)
      for (const auto& r : model->rows()) out.push_back(r.name.toStdString());
    return out;
  };
  const std::map<std::string, int> counts{{"promotions", 3}, {"primary", 12}};
  for (const int lang : {0, 1, 2}) {
    window_->set_language(lang);
    app::sidebar::show_category_counts(*window_, counts);
    const auto l = app::texts::language_of(lang);
    EXPECT_EQ(names(), (std::vector<std::string>{app::texts::smart_category_label(l, "primary"),
                                                 app::texts::smart_category_label(l, "newsletters"),
                                                 app::texts::smart_category_label(l, "promotions"),
                                                 app::texts::smart_category_label(l, "notifications")}))
        << lang;
  }
  window_->set_language(1);
  EXPECT_EQ(names().front(), app::texts::smart_category_label(app::texts::Lang::De, "primary"))
      << "written once, not followed";
}

// A search started, another one, or the search left shows other rows than
// those the open message was opened from: the list's selection and the
// reader go with them (the close hook empties the reader). The same search
// run again (a reload while it is shown) and a blank Enter outside a
// search change no search and leave the message open.
TEST_F(ListView, ASearchStartedOrLeftClosesTheOpenMessage) {
  struct Case {
    const char* name;
    const char* shown;  // the search shown before, or none
    std::function<void()> act;
    bool closes;
  };
  auto& calls = window_->callbacks();
  const Case cases[] = {
      {"a search submitted", "", [&] { calls.search_submitted.run(QStringLiteral(" facture ")); }, true},
      {"another search submitted", "facture", [&] { calls.search_submitted.run(QStringLiteral("photos")); }, true},
      {"the same search submitted again", "facture", [&] { calls.search_submitted.run(QStringLiteral("facture")); },
       true},
      {"the field emptied by hand", "facture", [&] { calls.search_edited.run(QString()); }, true},
      {"Enter on a blank field in a search", "facture", [&] { calls.search_submitted.run(QStringLiteral("  ")); },
       true},
      {"a reload while the search is shown", "facture", [&] { controller_->request_list_reload(); }, false},
      {"the search run again", "facture", [&] { controller_->search_again(); }, false},
      {"Enter on a blank field outside a search", "", [&] { calls.search_submitted.run(QStringLiteral("  ")); },
       false},
      {"text typed outside a search", "", [&] { calls.search_edited.run(QStringLiteral("fac")); }, false},
  };
  int closes = 0;
  window_->callbacks().message_list.message_closed.install([&] { ++closes; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    load(sample("acc-1"), false);
    auto& s = controller_->state();
    s.search_query = c.shown;
    window_->set_property("search_query", QString::fromUtf8(c.shown));
    window_->set_property("search_active", *c.shown != 0);
    s.open_key.reset();
    controller_->selection().row_clicked(2, false, false);
    ASSERT_TRUE(s.open_key);
    const auto opened = *s.open_key;
    closes = 0;
    c.act();
    settle();
    EXPECT_EQ(closes, c.closes ? 1 : 0);
    EXPECT_EQ(s.open_key, c.closes ? std::nullopt : std::optional<std::string>(opened));
    EXPECT_EQ(window_->property_value("message_open").toBool(), !c.closes);
    if (c.closes) {
      EXPECT_EQ(window_->property_value("selected_message_index").toInt(), -1);
    }
  }
  window_->callbacks().message_list.message_closed.install({});
  controller_->state().search_query.clear();
  window_->set_property("search_active", false);
}

// The clear button of the search field, pressed by assistive technology as
// by a click, leaves the search shown and hands the keyboard back to the
// field.
TEST_F(ListView, TheSearchClearButtonAnswersItsAccessibleActionAndKeepsTheFocus) {
  QAccessible::setActive(true);
  window_->set_language(1);
  QQuickWindow* win = window_->window();
  auto* field = find_item(win, "list_search_field");
  ASSERT_NE(field, nullptr);
  load(sample("acc-1"), false);
  auto& s = controller_->state();
  s.search_query = "facture";
  window_->set_property("search_query", QStringLiteral("facture"));
  window_->set_property("search_active", true);
  window_->set_property("search_text", QStringLiteral("facture"));
  QMetaObject::invokeMethod(win->contentItem()->findChild<QQuickItem*>(QStringLiteral("main_focus_area")),
                            "forceActiveFocus");
  settle();
  QQuickItem* clear = nullptr;
  for (auto* c : field->findChildren<QQuickItem*>()) {
    if (c->objectName() == QStringLiteral("search_field_clear")) clear = c;
  }
  ASSERT_NE(clear, nullptr);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(clear);
  ASSERT_TRUE(a && a->actionInterface());
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Clear search"));
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  settle();
  EXPECT_EQ(field->property("text").toString(), QString());
  EXPECT_FALSE(window_->property_value("search_active").toBool());
  EXPECT_TRUE(s.search_query.empty());
  bool in_field = false;
  for (QQuickItem* i = win->activeFocusItem(); i; i = i->parentItem()) in_field = in_field || i == field;
  EXPECT_TRUE(in_field) << "typing can go on in the field";
}

// The search field of the pane: a 36-px box with no border at rest and a
// 2-px accent border while the input has the keyboard, the magnifier at
// the left, "Search emails" while empty, "Search" as its accessible name,
// and a 24-px clear cell only while there is text.
TEST_F(ListView, TheSearchFieldShowsItsTextsAndItsClearCellAsTheTextSays) {
  QAccessible::setActive(true);
  QQuickWindow* win = window_->window();
  load(sample("acc-1"), false);
  auto* field = find_item(win, "list_search_field");
  ASSERT_NE(field, nullptr);
  const auto child = [&](const char* name) { return field->findChild<QQuickItem*>(QString::fromLatin1(name)); };
  auto* input = child("search_field_input");
  auto* box = child("search_field_box");
  auto* magnifier = child("search_field_magnifier");
  ASSERT_TRUE(input && box && magnifier);
  const auto in_field = [&](QQuickItem* item) { return item->mapRectToItem(field, QRectF(0, 0, item->width(), item->height())); };
  EXPECT_EQ(field->height(), 36);
  EXPECT_EQ(box->property("radius").toDouble(), 8);
  EXPECT_EQ(in_field(magnifier), QRectF(12, 10, 16, 16));
  struct Case {
    int lang;
    const char* placeholder;
    const char* name;
    const char* clear;
  } cases[] = {
      {0, "Rechercher dans les mails", "Rechercher", "Effacer la recherche"},
      {1, "Search emails", "Search", "Clear search"},
      {2, "E-Mails durchsuchen", "Suchen", "Suche löschen"},
  };
  for (const auto& c : cases) {
    window_->set_language(c.lang);
    window_->set_property("search_text", QString());
    settle();
    auto* placeholder = child("search_field_placeholder");
    ASSERT_NE(placeholder, nullptr);
    auto* shown = placeholder->property("item").value<QQuickItem*>();
    ASSERT_NE(shown, nullptr) << c.lang << ": the placeholder shows while the field is empty";
    EXPECT_EQ(shown->property("text").toString(), QString::fromUtf8(c.placeholder));
    EXPECT_EQ(shown->property("color").value<QColor>().name(), QStringLiteral("#61697a"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(input)->text(QAccessible::Name), QString::fromUtf8(c.name));
    EXPECT_EQ(child("search_field_clear"), nullptr) << c.lang << ": no clear cell without text";
    window_->set_property("search_text", QStringLiteral("devis"));
    settle();
    EXPECT_EQ(placeholder->property("item").value<QQuickItem*>(), nullptr) << c.lang;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(input)->text(QAccessible::Value), QStringLiteral("devis"));
    auto* clear = child("search_field_clear");
    ASSERT_NE(clear, nullptr) << c.lang;
    EXPECT_EQ(in_field(clear), QRectF(field->width() - 12 - 24, 0, 24, 36));
    // The hover fill covers the whole 24 x 36 cell, shown only while the
    // pointer is over it.
    auto* hover = child("search_field_clear_hover");
    ASSERT_NE(hover, nullptr) << c.lang;
    EXPECT_EQ(in_field(hover), QRectF(field->width() - 12 - 24, 0, 24, 36));
    EXPECT_EQ(hover->property("radius").toDouble(), 4);
    EXPECT_EQ(hover->property("color").value<QColor>().alpha(), 0) << c.lang;
    QTest::mouseMove(win, clear->mapToScene(QPointF(12, 2)).toPoint());
    EXPECT_TRUE(wait_until([&] { return hover->property("color").value<QColor>().alpha() == 255; })) << c.lang;
    EXPECT_EQ(hover->property("color").value<QColor>().name(), QStringLiteral("#f7f5f0")) << c.lang;
    QTest::mouseMove(win, QPoint(2, win->height() - 2));
    EXPECT_TRUE(wait_until([&] { return hover->property("color").value<QColor>().alpha() == 0; })) << c.lang;
    // The input fills what the magnifier and the clear cell leave.
    EXPECT_EQ(in_field(input), QRectF(12 + 16 + 8, 0, field->width() - 12 - 16 - 8 - 8 - 24 - 12, 36));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(clear);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(c.clear));
  }
  // Without a description the placeholder names the input.
  ASSERT_TRUE(field->setProperty("description", QString()));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(input)->text(QAccessible::Name), QStringLiteral("E-Mails durchsuchen"));
  // Without a clear label there is no clear cell, whatever the text.
  field->setProperty("clear_label", QString());
  settle();
  EXPECT_EQ(child("search_field_clear"), nullptr);
  EXPECT_EQ(in_field(input).width(), field->width() - 12 - 16 - 8 - 12);

  // No border at rest; the accent one, 2 px, while the input is focused.
  // Selected text is white on the accent in both themes, as in every text
  // input of the window.
  window_->set_dark_theme(false);
  EXPECT_EQ(box->property("color").value<QColor>().name(), QStringLiteral("#ebe8e0"));
  for (const bool dark : {false, true}) {
    window_->set_dark_theme(dark);
    EXPECT_EQ(input->property("selectionColor").value<QColor>().name(), QStringLiteral("#1668c9")) << dark;
    EXPECT_EQ(input->property("selectedTextColor").value<QColor>().name(), QStringLiteral("#ffffff")) << dark;
  }
  window_->set_dark_theme(false);
  EXPECT_EQ(box->property("border").value<QObject*>()->property("width").toDouble(), 0);
  QMetaObject::invokeMethod(field, "focus_input");
  ASSERT_TRUE(wait_until([&] { return input->hasActiveFocus(); }));
  auto* border = box->property("border").value<QObject*>();
  EXPECT_EQ(border->property("width").toDouble(), 2);
  EXPECT_EQ(border->property("color").value<QColor>().name(), QStringLiteral("#1668c9"));
  window_->set_dark_theme(true);
  EXPECT_EQ(box->property("color").value<QColor>().name(), QStringLiteral("#1a2438"));
  EXPECT_EQ(border->property("color").value<QColor>().name(), QStringLiteral("#4a90e2"));
  find_item(win, "main_focus_area")->forceActiveFocus();
  settle();
  ASSERT_FALSE(input->hasActiveFocus());
  EXPECT_EQ(border->property("width").toDouble(), 0);
  window_->set_dark_theme(false);
}

// What the field reports: every typed change with the whole text, `set_text`
// as if typed, never the clear button's emptying (that is `cleared`, after
// which the keyboard is back in the field); byte offsets of a selection move
// to the next character boundary.
TEST_F(ListView, TheSearchFieldReportsEditsClearsAndSelectsByBytes) {
  QQuickWindow* win = window_->window();
  QQuickItem *field = nullptr, *input = nullptr;
  ASSERT_TRUE(loaded_search_field(field, input));
  QSignalSpy edited(field, SIGNAL(edited(QString)));
  QSignalSpy cleared(field, SIGNAL(cleared()));
  QSignalSpy accepted(field, SIGNAL(accepted()));
  QMetaObject::invokeMethod(field, "focus_input");
  ASSERT_TRUE(wait_until([&] { return input->hasActiveFocus(); }));
  QTest::keyClick(win, Qt::Key_F);
  ASSERT_EQ(edited.count(), 1);
  EXPECT_EQ(edited.takeFirst().at(0).toString(), QStringLiteral("f"));
  settle();
  auto* clear = field->findChild<QQuickItem*>(QStringLiteral("search_field_clear"));
  ASSERT_NE(clear, nullptr);
  EXPECT_TRUE(accepted.isEmpty());
  QTest::keyClick(win, Qt::Key_Return);
  EXPECT_EQ(accepted.count(), 1);
  // The search the Enter started is left by the clear button.
  settle();
  EXPECT_TRUE(window_->property_value("search_active").toBool());
  QTest::mouseClick(win, Qt::LeftButton, {}, at(clear, 12, 18));
  settle();
  EXPECT_EQ(cleared.count(), 1);
  EXPECT_TRUE(edited.isEmpty());
  EXPECT_EQ(field->property("text").toString(), QString());
  EXPECT_EQ(window_->property_value("search_text").toString(), QString());
  EXPECT_FALSE(window_->property_value("search_active").toBool());
  EXPECT_TRUE(controller_->state().search_query.empty());
  EXPECT_TRUE(input->hasActiveFocus());
  EXPECT_EQ(field->findChild<QQuickItem*>(QStringLiteral("search_field_clear")), nullptr);

  QMetaObject::invokeMethod(field, "set_text", Q_ARG(QVariant, QStringLiteral("abc")));
  ASSERT_EQ(edited.count(), 1);
  EXPECT_EQ(edited.takeFirst().at(0).toString(), QStringLiteral("abc"));
  EXPECT_EQ(window_->property_value("search_text").toString(), QStringLiteral("abc"));
  // An empty text set the same way is an edit too, not the clear button.
  QMetaObject::invokeMethod(field, "set_text", Q_ARG(QVariant, QString()));
  ASSERT_EQ(edited.count(), 1);
  EXPECT_EQ(edited.takeFirst().at(0).toString(), QString());
  EXPECT_EQ(cleared.count(), 1);
  EXPECT_EQ(field->property("text").toString(), QString());

  struct Selection {
    const char* text;
    int start, end;  // byte offsets
    const char* selected;
    int cursor;  // in characters
  } selections[] = {
      {"a\xC3\xA9" "b", 2, 4, "b", 3},       // inside the two bytes of é
      {"a\xC3\xA9" "b", 1, 3, "\xC3\xA9", 2},  // on its boundaries
      {"a\xC3\xA9" "b", 0, 99, "a\xC3\xA9" "b", 3},  // past the end
      {"x\xF0\x9F\x93\xA7y", 1, 5, "\xF0\x9F\x93\xA7", 3},  // a four-byte character, two UTF-16 units
      {"x\xF0\x9F\x93\xA7y", 2, 6, "y", 4},
  };
  for (const auto& c : selections) {
    QMetaObject::invokeMethod(field, "set_text", Q_ARG(QVariant, QString::fromUtf8(c.text)));
    QMetaObject::invokeMethod(field, "select_range", Q_ARG(QVariant, c.start), Q_ARG(QVariant, c.end));
    EXPECT_EQ(input->property("selectedText").toString(), QString::fromUtf8(c.selected)) << c.text << c.start;
    EXPECT_EQ(input->property("cursorPosition").toInt(), c.cursor) << c.text << c.start;
  }
}

// A value set by assistive technology is an edit like typing: reported
// once with the whole text, so an emptied field leaves the search shown;
// the program's own writes of the window's search text are not edits.
TEST_F(ListView, AValueSetByAssistiveTechnologyIsReportedAsAnEdit) {
  QAccessible::setActive(true);
  QQuickItem *field = nullptr, *input = nullptr;
  ASSERT_TRUE(loaded_search_field(field, input));
  QSignalSpy edited(field, SIGNAL(edited(QString)));
  QSignalSpy cleared(field, SIGNAL(cleared()));
  const auto set_by_reader = [&](const QString& text) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(input);
    ASSERT_TRUE(a);
    a->setText(QAccessible::Value, text);
    settle();
  };
  set_by_reader(QStringLiteral("devis"));
  ASSERT_EQ(edited.count(), 1);
  EXPECT_EQ(edited.takeFirst().at(0).toString(), QStringLiteral("devis"));
  EXPECT_EQ(window_->property_value("search_text").toString(), QStringLiteral("devis"));
  auto& s = controller_->state();
  s.search_query = "devis";
  window_->set_property("search_query", QStringLiteral("devis"));
  window_->set_property("search_active", true);
  settle();
  edited.clear();
  set_by_reader(QString());
  ASSERT_EQ(edited.count(), 1);
  EXPECT_EQ(edited.takeFirst().at(0).toString(), QString());
  EXPECT_TRUE(cleared.isEmpty());
  EXPECT_FALSE(window_->property_value("search_active").toBool());
  EXPECT_TRUE(s.search_query.empty());
  // The program's writes show in the field without being reported back.
  for (const char* shown : {"facture", ""}) {
    window_->set_property("search_text", QString::fromUtf8(shown));
    settle();
    EXPECT_EQ(field->property("text").toString().toStdString(), shown);
  }
  EXPECT_TRUE(edited.isEmpty());
  // A reader's value after the program's write is still an edit, and the
  // program's next write still reaches the field.
  set_by_reader(QStringLiteral("plan"));
  EXPECT_EQ(edited.count(), 1);
  window_->set_property("search_text", QString());
  settle();
  EXPECT_EQ(field->property("text").toString(), QString());
}

// The field and the main window's search text stay one value: whatever
// changed the field last (typing, its clear button, a text set through
// assistive technology), a text the program sets afterwards (emptied on a
// folder switch, say) shows in the field.
TEST_F(ListView, TheSearchFieldFollowsTheWindowsTextAfterItsOwnChanges) {
  QQuickWindow* win = window_->window();
  QQuickItem *field = nullptr, *input = nullptr;
  ASSERT_TRUE(loaded_search_field(field, input));
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"typed", [&] {
         QMetaObject::invokeMethod(field, "focus_input");
         ASSERT_TRUE(wait_until([&] { return input->hasActiveFocus(); }));
         QTest::keyClick(win, Qt::Key_X);
       }},
      {"cleared by its button", [&] {
         window_->set_property("search_text", QStringLiteral("devis"));
         settle();
         auto* clear = field->findChild<QQuickItem*>(QStringLiteral("search_field_clear"));
         ASSERT_NE(clear, nullptr);
         QTest::mouseClick(win, Qt::LeftButton, {}, at(clear, 12, 18));
       }},
      {"set through assistive technology",
       [&] { QMetaObject::invokeMethod(field, "set_text", Q_ARG(QVariant, QStringLiteral("abc"))); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    c.change();
    settle();
    for (const char* shown : {"facture", ""}) {
      window_->set_property("search_text", QString::fromUtf8(shown));
      settle();
      EXPECT_EQ(field->property("text").toString().toStdString(), shown);
      EXPECT_EQ(input->property("text").toString().toStdString(), shown);
    }
  }
}

// Enter on a field holding only blanks empties it and reads the shown view
// again, whether or not a search was shown.
TEST_F(ListView, EnterOnABlankFieldEmptiesItAndReadsTheViewAgain) {
  QQuickWindow* win = window_->window();
  QQuickItem *field = nullptr, *input = nullptr;
  ASSERT_TRUE(loaded_search_field(field, input));
  QMetaObject::invokeMethod(field, "focus_input");
  ASSERT_TRUE(wait_until([&] { return input->hasActiveFocus(); }));
  auto type = [&](const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(win, *c);
  };
  for (const bool in_search : {true, false}) {
    if (in_search) {
      type("plan");
      QTest::keyClick(win, Qt::Key_Return);
      settle();
      ASSERT_TRUE(window_->property_value("search_active").toBool());
      ASSERT_EQ(field->property("text").toString(), QStringLiteral("plan"));
    }
    QTest::keyClick(win, Qt::Key_A, Qt::ControlModifier);
    type("   ");
    ASSERT_EQ(field->property("text").toString(), QStringLiteral("   "));
    const auto before = controller_->state().generation;
    QTest::keyClick(win, Qt::Key_Return);
    // A new load of the view was asked for.
    EXPECT_GT(controller_->state().generation, before) << "in search: " << in_search;
    EXPECT_EQ(field->property("text").toString(), QString()) << "in search: " << in_search;
    EXPECT_FALSE(window_->property_value("search_active").toBool());
    settle();
  }
}

// The header: the title at its natural width, 19 px weight 800, and the
// count, 13 px, 8 px after it and 2 px lower, both packed at the left of a
// 36-px row padded 16 left and 12 right; a long title is elided and the
// count keeps its whole width; absent while rows are checked.
TEST_F(ListView, TheHeaderPacksTheTitleAndTheCountAtTheLeft) {
  QAccessible::setActive(true);
  window_->set_language(1);
  load(sample("acc-1"), false);
  QQuickWindow* win = window_->window();
  auto* pane = find_item(win, "message_list_pane");
  ASSERT_NE(pane, nullptr);
  struct Case {
    const char* name;  // the folder's own name, the title
    int count;
    const char* count_text;
  } cases[] = {
      {"Devis", 3, "3 unread"},
      {"", 12, "12 unread"},
      {"Correspondance avec les fournisseurs de la saison d'hiver et leurs devis successifs", 1, "1 unread"},
      {"Factures", 0, ""},
  };
  for (const auto& c : cases) {
    window_->set_property("list_header_text_2", QStringLiteral("custom"));
    window_->set_property("list_header_text_3", QString::fromUtf8(c.name));
    window_->set_property("list_header_number", c.count);
    settle();
    auto* header = find_item(win, "list_header");
    auto* title = find_item(win, "list_title");
    auto* count = find_item(win, "list_count_text");
    ASSERT_TRUE(header && title && count) << c.name;
    ASSERT_EQ(title->property("text").toString(), QString::fromUtf8(c.name));
    ASSERT_EQ(count->property("text").toString(), QString::fromUtf8(c.count_text));
    const auto box = [&](QQuickItem* item) { return item->mapRectToItem(header, QRectF(0, 0, item->width(), item->height())); };
    EXPECT_EQ(header->width(), pane->width()) << c.name;
    EXPECT_EQ(header->height(), 36) << c.name;
    const QRectF t = box(title), n = box(count);
    const qreal natural = std::ceil(title->property("implicitWidth").toDouble());
    const qreal room = header->width() - 16 - 8 - n.width() - 8 - 12;
    EXPECT_EQ(t, QRectF(16, 0, std::min(natural, room), 36)) << c.name;
    EXPECT_EQ(title->property("truncated").toBool(), natural > room) << c.name;
    EXPECT_EQ(n, QRectF(t.right() + 8, 2, std::ceil(count->property("implicitWidth").toDouble()), 36)) << c.name;
    if (*c.name == 0) {
      EXPECT_EQ(n.x(), 16 + 8);
    }
    const QFont tf = title->property("font").value<QFont>(), nf = count->property("font").value<QFont>();
    EXPECT_EQ(tf.pixelSize(), 19);
    EXPECT_EQ(tf.weight(), QFont::ExtraBold);
    EXPECT_EQ(nf.pixelSize(), 13);
    EXPECT_EQ(nf.weight(), QFont::Normal);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(title);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::StaticText);
    EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(c.name));
  }
  // The spacer takes every extra pixel of a wider pane: the texts stay put.
  window_->set_property("list_header_text_3", QStringLiteral("Devis"));
  window_->set_property("list_header_number", 3);
  settle();
  const qreal count_x = find_item(win, "list_count_text")->mapToItem(find_item(win, "list_header"), QPointF()).x();
  auto& g = window_->globals().mail_list();
  g.set_list_pane_width(560);
  settle();
  EXPECT_EQ(find_item(win, "list_header")->width(), pane->width());
  EXPECT_EQ(pane->width(), 560);
  EXPECT_EQ(find_item(win, "list_count_text")->mapToItem(find_item(win, "list_header"), QPointF()).x(), count_x);

  for (bool dark : {false, true}) {
    window_->set_dark_theme(dark);
    EXPECT_EQ(find_item(win, "list_title")->property("color").value<QColor>().name(),
              dark ? QStringLiteral("#f4f1ea") : QStringLiteral("#0a1f3d"));
    EXPECT_EQ(find_item(win, "list_count_text")->property("color").value<QColor>().name(),
              dark ? QStringLiteral("#8a93a6") : QStringLiteral("#61697a"));
  }
  window_->set_dark_theme(false);

  // Checked rows take the header away; it comes back with the texts of now.
  controller_->selection().row_clicked(1, true, false);
  settle();
  EXPECT_EQ(find_item(win, "list_header"), nullptr);
  EXPECT_EQ(find_item(win, "list_title"), nullptr);
  window_->set_property("list_header_text_3", QStringLiteral("Archives 2025"));
  controller_->selection().clear_checked_rows();
  settle();
  EXPECT_EQ(text_of("list_title"), QStringLiteral("Archives 2025"));
  EXPECT_EQ(text_of("list_count_text"), QStringLiteral("3 unread"));
}

TEST_F(ListView, AccessibleSummaryAndCheckBoxInTheThreeLanguages) {
  MailListItem m = message(1, "Bob Martin", "bob@example.org", "Budget", "", 60);
  m.seen = false;
  m.flagged = true;
  m.answered = true;
  m.hasAttachments = true;
  m.subject = "Budget";
  struct Case {
    int lang;
    const char* summary_start;
    const char* summary_end;
    const char* select;
    const char* deselect;
  } cases[] = {
      {1, "Unread, starred, Bob Martin, Budget, ", ", attachment, Replied", "Select this email", "Deselect this email"},
      {0, "Non lu, suivi, Bob Martin, Budget, ", ", pièce jointe, Répondu", "Sélectionner ce mail", "Désélectionner ce mail"},
      {2, "Ungelesen, markiert, Bob Martin, Budget, ", ", Anhang, Beantwortet", "Diese E-Mail auswählen", "Diese E-Mail abwählen"},
  };
  for (const auto& c : cases) {
    window_->set_language(c.lang);
    load({ListEntry{"acc-1", m}}, false);
    controller_->selection().clear_checked_rows();
    settle();
    QString dump = test::ui::accessibility_dump(*window_->window());
    const QString summary = rows().at(0)->property("accessible_summary").toString();
    EXPECT_TRUE(summary.startsWith(QString::fromUtf8(c.summary_start))) << summary.toStdString();
    EXPECT_TRUE(summary.endsWith(QString::fromUtf8(c.summary_end))) << summary.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("ListItem \"") + summary + QStringLiteral("\""))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("CheckBox \"") + QString::fromUtf8(c.select) + QStringLiteral("\"")))
        << dump.toStdString();
    // A press through accessibility reaches the same handler as a click.
    auto* box = rows().at(0)->findChild<QQuickItem*>(QStringLiteral("row_check_touch"));
    ASSERT_NE(box, nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(iface->actionInterface(), nullptr);
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_TRUE(checked(0));
    dump = test::ui::accessibility_dump(*window_->window());
    EXPECT_TRUE(dump.contains(QStringLiteral("CheckBox \"") + QString::fromUtf8(c.deselect) + QStringLiteral("\" checked")))
        << dump.toStdString();
  }
}

TEST_F(ListView, EveryCallbackOfTheListAndTheGroupsHasAHandler) {
  // The list's handlers are in place (fixture); the navigation's join them
  // as at start-up, without a database yet.
  app::sidebar::install_sidebar_handlers(*window_, core::state::db_cell_new());
  // The actions on messages (fixture) join them too, as at start-up.
  actions_ = actions::ListActions::install(*window_, controller_);
  EXPECT_EQ(window_->globals().mail_list().callbacks_without_handler(), QStringList());
  EXPECT_EQ(window_->globals().inbox_groups().callbacks_without_handler(), QStringList());
}

TEST_F(ListView, FallbacksAndOutsideMarkupShowLiterally) {
  test::ui::CanaryListener canary;
  const std::string hostile = "<b>x</b><img src=http://127.0.0.1:" + std::to_string(canary.port()) + "/>";
  MailListItem m = message(1, hostile.c_str(), "evil@example.org", hostile.c_str(), hostile.c_str(), 60);
  MailListItem empty = message(2, nullptr, nullptr, nullptr, nullptr, 60);
  MailListItem blank = message(3, "  ", nullptr, "  ", nullptr, 60);
  window_->set_language(1);
  load({ListEntry{"acc-1", m}, ListEntry{"acc-1", empty}, ListEntry{"acc-1", blank}}, false);
  auto r = rows();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0]->findChild<QQuickItem*>(QStringLiteral("row_subject"))->property("text").toString().toStdString(), hostile);
  EXPECT_EQ(r[0]->findChild<QQuickItem*>(QStringLiteral("row_sender"))->property("text").toString().toStdString(), hostile);
  EXPECT_TRUE(test::ui::non_plain_texts(*window_->window()).isEmpty());
  EXPECT_EQ(canary.connections_after(300), 0);
  EXPECT_EQ(r[1]->findChild<QQuickItem*>(QStringLiteral("row_sender"))->property("text").toString(), QStringLiteral("Unknown sender"));
  EXPECT_EQ(r[1]->findChild<QQuickItem*>(QStringLiteral("row_subject"))->property("text").toString(), QStringLiteral("(no subject)"));
  // A record whose sender or subject is spaces shows them as they are: only
  // an empty text takes the fallback. (The list handlers themselves name a
  // blank sender by the address and leave a blank subject empty.)
  auto spaced = controller_->model().rows().at(2);
  spaced.sender = QStringLiteral("  ");
  spaced.subject = QStringLiteral("  ");
  controller_->model().set_row(2, spaced);
  settle();
  EXPECT_EQ(r[2]->findChild<QQuickItem*>(QStringLiteral("row_sender"))->property("text").toString(), QStringLiteral("  "));
  EXPECT_EQ(r[2]->findChild<QQuickItem*>(QStringLiteral("row_subject"))->property("text").toString(), QStringLiteral("  "));
  // A language switch rewrites the fallbacks and the dates at once.
  MailListItem old = message(4, "A", "a@x", "S", "", 86400 * 40);
  load({ListEntry{"acc-1", old}, ListEntry{"acc-1", empty}}, false);
  EXPECT_EQ(controller_->model().rows().front().date_text, QStringLiteral("5 Oct"));
  window_->set_language(2);
  settle();
  EXPECT_EQ(controller_->model().rows().front().date_text, QStringLiteral("5. Okt"));
  r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1]->findChild<QQuickItem*>(QStringLiteral("row_subject"))->property("text").toString(), QStringLiteral("(kein Betreff)"));
  EXPECT_EQ(r[1]->findChild<QQuickItem*>(QStringLiteral("row_sender"))->property("text").toString(), QStringLiteral("Unbekannter Absender"));
}

// The list shows a vertical scroll bar while its rows are taller than it,
// at its right edge, following the rows as they scroll.
TEST_F(ListView, AListTallerThanThePaneShowsItsScrollBar) {
  load({ListEntry{"acc-1", message(1, "Ann", "ann@x.org", "S", "", 1)}}, false);
  settle();
  auto* bar = find_item(window_->window(), "message_list_scroll_bar");
  EXPECT_TRUE(bar == nullptr || !bar->isVisible()) << "one row: no bar";
  std::vector<ListEntry> many;
  for (std::uint32_t uid = 1; uid <= 200; ++uid) many.push_back(ListEntry{"acc-1", message(uid, "Ann", "ann@x.org", "S", "", uid)});
  load(many, false);
  settle();
  bar = find_item(window_->window(), "message_list_scroll_bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  QQuickItem* pane = find_item(window_->window(), "message_list_pane");
  const QRectF view = list()->mapRectToItem(pane, QRectF(0, 0, list()->width(), list()->height()));
  const QRectF r = bar->mapRectToItem(pane, QRectF(0, 0, bar->width(), bar->height()));
  EXPECT_NEAR(r.top(), view.top(), 0.5) << "at the top of the rows";
  EXPECT_GT(r.left(), view.right() - 16) << "along the right edge";
  EXPECT_LE(r.right(), view.right());
  EXPECT_LT(r.height(), view.height() / 4) << "200 rows: a short thumb";
  list()->setProperty("contentY", list()->property("contentHeight").toReal() - list()->height());
  settle();
  const QRectF end = bar->mapRectToItem(pane, QRectF(0, 0, bar->width(), bar->height()));
  EXPECT_NEAR(end.bottom(), view.bottom(), 1.0) << "scrolled to the end: the thumb at the bottom";
}

// Of 10,000 rows only those that meet the visible part of the list exist,
// wherever it is scrolled; a row scrolled away and back is made again from
// the model, with its state. A page of more rows is appended without a
// reset of the model.
TEST_F(ListView, TenThousandRowsKeepOnlyTheRowsInViewAndAPageAppendsWithoutReset) {
  std::vector<ListEntry> many;
  for (std::uint32_t uid = 1; uid <= 10'000; ++uid) {
    many.push_back(ListEntry{"acc-1", message(uid, "Ann", "ann@x.org", ("Subject " + std::to_string(uid)).c_str(), "snippet", uid)});
  }
  load(many, false);
  controller_->selection().row_clicked(0, true, false);
  settle();
  ASSERT_TRUE(checked(0));
  // The indexes of the rows the view meets, the first and the last.
  const auto in_view = [&] {
    const qreal top = list()->property("contentY").toReal();
    const qreal bottom = top + list()->height();
    return std::pair(static_cast<int>(std::floor(top / 81)), static_cast<int>(std::ceil(bottom / 81)) - 1);
  };
  const auto subject_of = [](QQuickItem* r) { return r->property("row").value<ui::MessageRow>().subject; };
  // Off the 81-px boundaries, so that every edge of the view cuts a row.
  for (const qreal y : {0.0, 81.0 * 5000 + 40, 81.0 * 9000 + 17, 23.0}) {
    list()->setProperty("contentY", y);
    settle();
    const auto [first, last] = in_view();
    const auto r = rows();
    ASSERT_EQ(static_cast<int>(r.size()), last - first + 1) << "at " << y;
    EXPECT_EQ(subject_of(r.front()), QStringLiteral("Subject %1").arg(first + 1)) << "at " << y;
    EXPECT_EQ(subject_of(r.back()), QStringLiteral("Subject %1").arg(last + 1)) << "at " << y;
  }
  // Back at the top after the trip: the first row made again, still checked.
  const auto r = rows();
  EXPECT_EQ(subject_of(r.front()), QStringLiteral("Subject 1"));
  EXPECT_TRUE(r.front()->property("checked").toBool());
  EXPECT_FALSE(r[1]->property("checked").toBool());
  controller_->selection().row_clicked(0, true, false);
  settle();

  QAbstractItemModelTester tester(&controller_->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy reset(&controller_->model(), &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&controller_->model(), &QAbstractItemModel::rowsInserted);
  std::vector<ListEntry> page;
  for (std::uint32_t uid = 10'001; uid <= 10'050; ++uid) {
    page.push_back(ListEntry{"acc-1", message(uid, "Ann", "ann@x.org", "Subject", "snippet", uid)});
  }
  controller_->loader().receive_more(controller_->state().generation, 1, page);
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(controller_->model().count(), 10'050);
  EXPECT_EQ(controller_->state().extra_pages, 1u);
  // A page from a load that is no longer current changes nothing.
  controller_->loader().receive_more(controller_->state().generation + 1, 2, page);
  EXPECT_EQ(controller_->state().extra_pages, 1u);
}

// An inbox showing fewer than 15 rows asks for its next page by itself
// while older mail exists, outside a search; a failed page leaves the rows
// and says why above the list (no core here: every page fails).
TEST_F(ListView, AnInboxWithFewRowsAsksForTheNextPageByItself) {
  const struct {
    const char* name;
    std::uint32_t rows;
    bool more, inbox;
    const char* query;
    bool asks;
  } cases[] = {
      {"14 rows", 14, true, true, "", true},
      {"15 rows", 15, true, true, "", false},
      {"no older mail", 3, false, true, "", false},
      {"not an inbox", 3, true, false, "", false},
      {"a search", 3, true, true, "x", false},
  };
  for (const auto& c : cases) {
    std::vector<ListEntry> entries;
    for (std::uint32_t uid = 1; uid <= c.rows; ++uid)
      entries.push_back(ListEntry{"acc-1", message(uid, "Ann", "ann@x.org", "Subject", "", uid)});
    controller_->state().more_available = false;
    window_->set_property("list_notice", QVariant::fromValue(ui::Notice{}));
    load(entries, false);
    auto& st = controller_->state();
    st.folder_is_inbox = c.inbox;
    st.search_query = c.query;
    st.more_available = c.more;
    controller_->refresh_message_list();
    EXPECT_EQ(window_->property_value("list_loading").toBool(), c.asks) << c.name;
    ASSERT_TRUE(wait_until([&] { return !window_->property_value("list_loading").toBool(); })) << c.name;
    EXPECT_EQ(controller_->model().count(), static_cast<int>(c.rows)) << c.name;
    EXPECT_EQ(window_->property_value("list_notice").value<ui::Notice>().kind, c.asks ? 13 : 0) << c.name;
    st.search_query.clear();
    st.more_available = false;
  }
}

TEST_F(ListView, AReloadChangesTheRowsInPlaceKeepingTheScrollAndTheOpenMessage) {
  std::vector<ListEntry> loaded;
  for (std::uint32_t uid = 200; uid >= 1; --uid) {
    loaded.push_back(ListEntry{"acc-1", message(uid, "Ann", "ann@x.org", ("Subject " + std::to_string(uid)).c_str(),
                                              "", 1000 - uid)});
  }
  load(loaded, false);
  controller_->selection().row_clicked(120, false, false);
  const auto open = controller_->state().open_key;
  list()->setProperty("contentY", 81.0 * 100);
  settle();
  auto top_subject = [&] {
    const qreal y = list()->property("contentY").toReal();
    for (QQuickItem* r : rows()) {
      if (r->y() + r->height() > y + 1) return r->property("row").value<ui::MessageRow>().subject;
    }
    return QString();
  };
  const QString top = top_subject();
  ASSERT_EQ(top, QStringLiteral("Subject 100"));

  QAbstractItemModelTester tester(&controller_->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy reset(&controller_->model(), &QAbstractItemModel::modelReset);
  // The server's answer: two new messages on top, one expunged above the
  // view, one below it, and a flag changed.
  std::vector<ListEntry> fresh;
  for (std::uint32_t uid : {202u, 201u}) {
    fresh.push_back(ListEntry{"acc-1", message(uid, "Ben", "ben@x.org", "New", "", 1000 - uid)});
  }
  for (const auto& e : loaded) {
    if (e.item.uid == 150 || e.item.uid == 20) continue;
    fresh.push_back(e);
    if (e.item.uid == 110) fresh.back().item.flagged = true;
  }
  controller_->loader().receive_rows(controller_->state().generation, fresh, true);
  settle();
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(controller_->model().count(), 200);
  EXPECT_EQ(controller_->state().open_key, open);
  EXPECT_EQ(window_->property_value("selected_message_index").toInt(), *controller_->state().row_holding_key(*open));
  const int flagged = *controller_->state().row_of_key(helpers::message_row_key("acc-1", "INBOX", 110));
  EXPECT_TRUE(controller_->model().rows()[static_cast<std::size_t>(flagged)].starred);
  EXPECT_EQ(top_subject(), top) << "the rows in view stay in view";
  // Mostly other rows (another folder's, a search's): replaced at once.
  std::vector<ListEntry> other;
  for (std::uint32_t uid = 1000; uid < 1010; ++uid) other.push_back(ListEntry{"acc-1", message(uid, "C", "c@x", "S", "", uid)});
  controller_->loader().receive_rows(controller_->state().generation, other, true);
  EXPECT_EQ(reset.count(), 1);
}

TEST_F(ListView, NewCategoriesFromTheSmartSortingReadTheShownViewAgain) {
  // The dispatcher hands events to the user-interface thread through the
  // process's window.
  (void)test::shell::process_main_window();
  shell::AppEventListener listener;
  const struct Case {
    const char* name;
    bool unified;
    bool folder;
    const char* search;
    bool reloads;
  } cases[] = {
      {"one folder", false, true, "", true},
      {"the combined inbox", true, false, "", true},
      {"during a search", false, true, "facture", false},
      {"no view shown", false, false, "", false},
  };
  for (const auto& c : cases) {
    load({ListEntry{"acc-1", message(1, "Ann", "ann@x.org", "Hello", "", 10)}}, false, c.unified);
    auto& s = controller_->state();
    if (!c.folder) s.folder.reset();
    s.search_query = c.search;
    window_->set_property("list_loading", false);
    const auto before = s.generation;
    listener.dispatch("mail:categories_changed", nullptr);
    // The answer of an event comes through the event loop: wait for a
    // reload, or give the handler the same time to start none.
    const bool reloaded = test::shell::wait_until([&] { return s.generation != before; }, c.reloads ? 5000 : 300);
    EXPECT_EQ(reloaded, c.reloads) << c.name;
    s.search_query.clear();
  }
}

// After a send, a list that shows the sending account's Sent folder reads
// again at once, and mail to one's own address is looked for a moment
// later; other views are left alone.
TEST_F(ListView, ASentMessageReloadsTheSentFolderItLandsIn) {
  using core::records::Folder;
  using core::records::FolderRole;
  const auto folder = [](const char* name, FolderRole role) {
    Folder f{};
    f.name = f.displayName = name;
    f.role = role;
    f.selectable = true;
    return f;
  };
  const auto saved = state::ui_state().with([](const state::UiState& u) { return u.folders_by_account; });
  state::ui_state().with_mut([&](state::UiState& u) {
    u.folders_by_account["acc-1"] = {folder("INBOX", FolderRole::Inbox), folder("Envoyés", FolderRole::Sent)};
  });
  const struct Case {
    const char* name;
    bool unified;
    const char* shown;  // folder, or combined kind
    const char* search;
    const char* sender;
    bool to_self;
    bool at_once;
    bool after_a_moment;
  } cases[] = {
      {"its Sent folder", false, "Envoyés", "", "acc-1", false, true, false},
      {"another account's send", false, "Envoyés", "", "acc-2", false, false, false},
      {"its inbox", false, "INBOX", "", "acc-1", false, false, false},
      {"the combined Sent folders", true, "sent", "", "acc-1", false, true, false},
      {"the combined inbox", true, "inbox", "", "acc-1", false, false, false},
      {"its Sent folder during a search", false, "Envoyés", "facture", "acc-1", false, false, false},
      {"mail to oneself, inbox shown", false, "INBOX", "", "acc-1", true, false, true},
  };
  for (const auto& c : cases) {
    load({ListEntry{"acc-1", message(1, "Ann", "ann@x.org", "Hello", "", 10)}}, false, c.unified);
    auto& s = controller_->state();
    if (c.unified) s.combined_kind = c.shown;
    else s.folder = c.shown;
    s.search_query = c.search;
    window_->set_property("list_loading", false);
    const auto before = s.generation;
    controller_->message_sent(c.sender, c.to_self);
    EXPECT_EQ(s.generation != before, c.at_once) << c.name;
    const auto first = s.generation;
    clock_->advance(std::chrono::milliseconds(1400));
    settle(100);
    EXPECT_EQ(s.generation, first) << c.name << ": nothing before 1.5 s";
    clock_->advance(std::chrono::milliseconds(100));
    const bool later = wait_until([&] { return s.generation != first; }, c.after_a_moment ? 5000 : 300);
    EXPECT_EQ(later, c.after_a_moment) << c.name;
    s.search_query.clear();
    settle(100);
  }
  state::ui_state().with_mut([&](state::UiState& u) { u.folders_by_account = saved; });
}

TEST_F(ListView, InTheOnePaneLayoutAnOpenedMessageTakesTheListsPlace) {
  load({ListEntry{"acc-1", message(1, "Ann", "ann@x.org", "Hello", "", 10)},
        ListEntry{"acc-1", message(2, "Ben", "ben@x.org", "Hi", "", 20)}},
       false);
  controller_->selection().row_clicked(0, false, false);
  EXPECT_EQ(window_->property_value("view_mode").toInt(), 1) << "side by side, the list stays";
  {
    // The offscreen platform cannot pass the dropped minimum size on.
    test::ui::ToleratedWarnings size_hints;
    window_->set_narrow_layout(true);
    for (const QString& w : test::ui::take_qml_warnings()) EXPECT_TRUE(w.contains("propagateSizeHints")) << w.toStdString();
  }
  controller_->selection().row_clicked(1, false, false);
  EXPECT_EQ(window_->property_value("view_mode").toInt(), 2);
  EXPECT_TRUE(window_->property_value("reader_visible").toBool());
  EXPECT_FALSE(window_->property_value("list_visible").toBool());
  // Ticking rows is no opening.
  window_->set_property("view_mode", 1);
  controller_->selection().row_clicked(0, true, false);
  EXPECT_EQ(window_->property_value("view_mode").toInt(), 1);
}

// The open message keeps its row selected when a newer reply comes to lead
// its conversation: the row is found by the message it holds, not by the
// message that heads it.
TEST_F(ListView, TheOpenMessagesRowStaysSelectedWhenANewerReplyLeadsIt) {
  auto entries = sample("acc-1");
  load(entries, true);
  auto& s = controller_->state();
  const std::string opened = helpers::message_row_key("acc-1", "INBOX", 2);
  const int row = *s.row_of_key(opened);
  controller_->selection().row_clicked(row, false, false);
  ASSERT_EQ(s.open_key, opened);
  auto reply = message(50, "Jonas Weber", "jonas@example.de", "Re: Angebot für die Wartung", "Gerne", 60);
  reply.threadId = "t-wartung";
  reply.threadSize = 4;
  entries.push_back(ListEntry{"acc-1", reply});
  controller_->loader().receive_rows(s.generation, entries, true);
  settle();
  const auto holding = s.row_holding_key(opened);
  ASSERT_TRUE(holding);
  ASSERT_EQ(s.row_key(*holding), helpers::message_row_key("acc-1", "INBOX", 50)) << "the reply leads it now";
  EXPECT_EQ(s.open_key, opened);
  EXPECT_EQ(window_->property_value("selected_message_index").toInt(), *holding);
  EXPECT_EQ(s.open_row_lead(), s.row_key(*holding));
}

// A clicked notification opens its message's row wherever the message
// stands in it: the head of a conversation or one of its older members.
// Rows checked in the list neither keep it from opening (a click would only
// toggle a check then) nor change, its own row included.
TEST_F(ListView, ANotificationOpensTheRowHoldingItsMessage) {
  load(sample("acc-1"), true);
  auto hooks = notification_target_hooks_for(*window_, controller_);
  auto& s = controller_->state();
  const auto conversation = s.row_of_key(helpers::message_row_key("acc-1", "INBOX", 2));
  ASSERT_TRUE(conversation);
  ASSERT_EQ(s.row_holding_key(helpers::message_row_key("acc-1", "INBOX", 4)), conversation);
  ASSERT_NE(s.row_key(*conversation), helpers::message_row_key("acc-1", "INBOX", 4)) << "uid 4 heads no row";
  const int other = *conversation == 0 ? 1 : 0;
  enum class Checked { None, AnotherRow, ItsRow };
  struct Case {
    const char* name;
    const char* folder;
    std::uint32_t uid;
    Checked checked;
    bool opens;
  } cases[] = {
      {"member inside a conversation", "INBOX", 4, Checked::None, true},
      {"head of the conversation", "INBOX", 2, Checked::None, true},
      {"another row checked", "INBOX", 4, Checked::AnotherRow, true},
      {"its own row checked", "INBOX", 2, Checked::ItsRow, true},
      {"message not listed", "INBOX", 99, Checked::None, false},
      {"another folder", "Sent", 4, Checked::AnotherRow, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    controller_->message_list_reset();
    controller_->selection().clear_checked_rows();
    if (c.checked != Checked::None)
      controller_->selection().row_clicked(c.checked == Checked::ItsRow ? *conversation : other, true, false);
    const auto checked_before = s.checked;
    ASSERT_EQ(checked_before.empty(), c.checked == Checked::None);
    EXPECT_EQ(hooks.open_row(c.folder, c.uid), c.opens);
    EXPECT_EQ(s.open_key.has_value(), c.opens);
    EXPECT_EQ(s.checked, checked_before) << "the checked rows changed";
    EXPECT_EQ(window_->globals().mail_list().get_selection_count(), static_cast<int>(checked_before.size()));
    if (c.opens) {
      EXPECT_EQ(s.open_key, s.row_key(*conversation));
      EXPECT_EQ(window_->property_value("selected_message_index").toInt(), *conversation);
      EXPECT_TRUE(window_->property_value("message_open").toBool());
    }
  }
  controller_->selection().clear_checked_rows();
}

// The reader removed its message: a row that went whole leaves the model by
// itself, the next row opens even while other rows are checked (and they
// stay checked), and a message the list no longer holds empties the reader.
TEST_F(ListView, AfterTheReaderRemovesItsMessageTheNextRowOpensOrTheReaderEmpties) {
  std::vector<ListEntry> five;
  for (std::uint32_t uid = 5; uid >= 1; --uid)
    five.push_back(ListEntry{"acc-1", message(uid, "Ann", "ann@x.org", "Subject", "", 1000 - uid)});
  struct Case {
    const char* name;
    bool check_another;
    bool open_elsewhere;  // the open message is not among the listed ones
  } cases[] = {
      {"nothing checked", false, false},
      {"another row checked", true, false},
      {"open message no longer listed", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    load(five, false);
    auto& s = controller_->state();
    controller_->selection().row_clicked(1, false, false);
    const auto removed = *s.row_key(1);
    const auto next = *s.row_key(2);
    const auto other = *s.row_key(4);
    if (c.check_another) controller_->selection().row_clicked(4, true, false);
    if (c.open_elsewhere) {
      // The view moved on: the list holds other messages than the open one.
      std::vector<ListEntry> others;
      for (std::uint32_t uid = 25; uid >= 21; --uid)
        others.push_back(ListEntry{"acc-1", message(uid, "Bo", "bo@x.org", "Other", "", 1000 - uid)});
      s.replace_entries(std::move(others), kNow);
      controller_->refresh_message_list();
      s.open_key = removed;
      window_->set_property("message_open", true);
    }
    QSignalSpy gone(&controller_->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&controller_->model(), &QAbstractItemModel::modelReset);
    controller_->message_removed("acc-1", "INBOX", 4);
    settle();
    if (c.open_elsewhere) {
      EXPECT_FALSE(s.open_key.has_value());
      EXPECT_FALSE(window_->property_value("message_open").toBool());
      EXPECT_EQ(window_->property_value("selected_message_index").toInt(), -1);
      continue;
    }
    EXPECT_EQ(gone.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(controller_->model().count(), 4);
    EXPECT_EQ(s.open_key, next) << "the row after the removed one";
    EXPECT_TRUE(window_->property_value("message_open").toBool());
    EXPECT_EQ(s.checked.contains(other), c.check_another);
    EXPECT_EQ(s.checked.size(), c.check_another ? 1u : 0u);
  }
}

TEST_F(ListView, ARowChosenOutsideTheViewScrollsIntoIt) {
  std::vector<ListEntry> loaded;
  for (std::uint32_t uid = 200; uid >= 1; --uid)
    loaded.push_back(ListEntry{"acc-1", message(uid, "Ann", "ann@x.org", "Subject", "", 1000 - uid)});
  load(loaded, false);
  const qreal view_height = list()->height();
  ASSERT_GT(view_height, 81.0 * 3);
  auto shown_whole = [&](int row) {
    const qreal y = list()->property("contentY").toReal();
    return row * 81.0 >= y - 0.5 && (row + 1) * 81.0 <= y + view_height + 0.5;
  };
  // A row in view stays where it is.
  controller_->selection().row_clicked(1, false, false);
  settle();
  EXPECT_DOUBLE_EQ(list()->property("contentY").toReal(), 0.0);
  // Further down (the next-message key, a notice's message): brought in.
  controller_->selection().row_clicked(150, false, false);
  settle();
  EXPECT_TRUE(shown_whole(150)) << list()->property("contentY").toReal();
  // And back up.
  controller_->selection().row_clicked(3, false, false);
  settle();
  EXPECT_TRUE(shown_whole(3)) << list()->property("contentY").toReal();
}

TEST_F(ListView, StaleResultsAreDroppedAndFullPagesOfferMore) {
  auto& s = controller_->state();
  s.account_id = "acc-1";
  s.folder = "INBOX";
  s.generation = 7;
  std::vector<ListEntry> fifty;
  for (std::uint32_t uid = 1; uid <= 50; ++uid) fifty.push_back(ListEntry{"acc-1", message(uid, "A", "a@x", "S", "", uid)});
  controller_->loader().receive_rows(6, fifty, true);
  EXPECT_EQ(controller_->model().count(), 0);
  window_->set_property("list_loading", true);
  controller_->loader().receive_rows(7, fifty, false);
  EXPECT_EQ(controller_->model().count(), 50);
  EXPECT_TRUE(window_->property_value("has_more_messages").toBool());
  EXPECT_TRUE(window_->property_value("list_loading").toBool()) << "the cached page leaves the load running";
  // Unread mail may hide in the pages not loaded: the header says "at least".
  window_->set_language(1);
  fifty.front().item.seen = false;
  controller_->loader().receive_rows(7, fifty, false);
  settle();
  auto* count = find_item(window_->window(), "list_count_text");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->property("text").toString(), QStringLiteral("\u2265 1 unread"));
  fifty.pop_back();
  controller_->loader().receive_rows(7, fifty, true);
  settle();
  EXPECT_EQ(count->property("text").toString(), QStringLiteral("1 unread")) << "the whole folder is listed";
  EXPECT_FALSE(window_->property_value("has_more_messages").toBool());
  EXPECT_FALSE(window_->property_value("list_loading").toBool());
  controller_->loader().receive_error(6, core::CoreError::imap("ancienne"));
  EXPECT_EQ(window_->property_value("list_notice").value<ui::Notice>().kind, 0);
  controller_->loader().receive_error(7, core::CoreError::imap("serveur injoignable"));
  EXPECT_EQ(window_->property_value("list_notice").value<ui::Notice>().kind, 12);
}

TEST_F(ListView, AFurtherPageWithNewerMailKeepsTheListNewestFirst) {
  constexpr std::int64_t kYear = 365 * 86400;
  auto& s = controller_->state();
  s.account_id = "acc-1";
  s.folder = "INBOX";
  s.generation = 4;
  for (bool conversations : {false, true}) {
    s.conversations = conversations;
    controller_->loader().receive_rows(4, {ListEntry{"acc-1", message(90, "A", "a@x", "2011", "", 1 * kYear)},
                                  ListEntry{"acc-1", message(80, "B", "b@x", "2009", "", 3 * kYear)},
                                  ListEntry{"acc-1", message(70, "C", "c@x", "2009 too", "", 3 * kYear + 86400)}},
                             true);
    // The next page reaches back above the 2009 rows.
    controller_->loader().receive_more(4, 1, std::vector<ListEntry>{ListEntry{"acc-1", message(20, "D", "d@x", "2010", "", 2 * kYear)},
                                                           ListEntry{"acc-1", message(10, "E", "e@x", "2008", "", 4 * kYear)}});
    QStringList subjects;
    for (const auto& r : controller_->model().rows()) subjects << r.subject;
    EXPECT_EQ(subjects, (QStringList{"2011", "2010", "2009", "2009 too", "2008"})) << conversations;
    EXPECT_EQ(s.extra_pages, 1u);
  }
}

// A group's name or "All inboxes" titles the list only in a group view
// without a folder kind: a group view that names a folder of its own, or
// an account's view, is titled by its folder. The pane words the title and
// the figure, and the header shows them.
TEST_F(ListView, TheGroupTitleNeedsAGroupViewWithoutAFolderKind) {
  struct Case {
    bool group_view;
    const char* kind;
    const char* name;
    const char* group_id;
    const char* title;
  } cases[] = {
      {true, "", "", "", "All inboxes"},
      {true, "", "", "g-1", "Famille"},
      {true, "", "Projets", "g-1", "Famille"},
      {true, "", "Projets", "", "All inboxes"},
      {true, "archive", "", "g-1", "Archive"},
      {false, "", "Projets", "g-1", "Projets"},
      {false, "", "", "", ""},
  };
  window_->set_language(1);
  load({}, false);
  auto& g = window_->globals();
  auto* pane = find_item(window_->window(), "message_list_pane");
  ASSERT_NE(pane, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + "/" + c.name + "/" + c.group_id + (c.group_view ? " group view" : ""));
    g.mail_list().set_group_view(c.group_view);
    g.inbox_groups().set_current_group_id(QString::fromUtf8(c.group_id));
    g.inbox_groups().set_current_group_name(QStringLiteral("Famille"));
    window_->set_property("list_header_text_2", QString::fromUtf8(c.kind));
    window_->set_property("list_header_text_3", QString::fromUtf8(c.name));
    window_->set_property("list_header_number", 2);
    settle();
    EXPECT_EQ(pane->property("title_text").toString().toStdString(), c.title);
    EXPECT_EQ(text_of("list_title").toStdString(), c.title);
    EXPECT_EQ(pane->property("count_text").toString(), QStringLiteral("2 unread"));
    EXPECT_EQ(text_of("list_count_text"), QStringLiteral("2 unread"));
  }
  g.mail_list().set_group_view(false);
  g.inbox_groups().set_current_group_id(QString());
}

// A right press beside the avatar asks for the row's menu at the pointer's
// place in the window, and the press's modifiers are kept for the click.
TEST_F(ListView, ARightPressAsksForTheMenuAtThePointerAndKeepsItsModifiers) {
  std::vector<ListEntry> two;
  for (std::uint32_t uid = 1; uid <= 2; ++uid) two.push_back(ListEntry{"acc-1", message(uid, "Ann", "ann@x.org", "S", "", uid)});
  load(two, false);
  auto r = rows();
  ASSERT_GE(r.size(), 2u);
  QQuickWindow* win = window_->window();
  QSignalSpy menu(r[1], SIGNAL(context_menu_requested(QPointF)));
  ASSERT_TRUE(menu.isValid());
  const struct {
    Qt::KeyboardModifiers mods;
    bool toggle;
    bool range;
  } cases[] = {
      {Qt::NoModifier, false, false},
      {Qt::ControlModifier, true, false},
      {Qt::ShiftModifier, false, true},
      {Qt::MetaModifier | Qt::ShiftModifier, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mods));
    menu.clear();
    const QPoint p = at(r[1], 200, 40);
    QTest::mousePress(win, Qt::RightButton, c.mods, p);
    QTest::mouseRelease(win, Qt::RightButton, c.mods, p);
    settle();
    ASSERT_EQ(menu.count(), 1);
    EXPECT_EQ(menu.takeFirst().at(0).toPointF().toPoint(), p);
    EXPECT_EQ(r[1]->property("toggle_held").toBool(), c.toggle);
    EXPECT_EQ(r[1]->property("range_held").toBool(), c.range);
    if (find_item(win, "list_menu_card")) {
      QTest::keyClick(win, Qt::Key_Escape);
      settle();
    }
  }
}

// Enter with a query empties the list at once: until the results come the
// list says that it searches, and no row of the folder stays under the
// search's title.
TEST_F(ListView, ASubmittedSearchEmptiesTheListUntilItsResultsCome) {
  window_->set_language(1);
  load(sample("acc-1"), false);
  ASSERT_GT(controller_->model().count(), 0);
  controller_->loader().submit_search("  facture ");
  EXPECT_EQ(controller_->model().count(), 0);
  EXPECT_EQ(window_->property_value("search_query").toString(), QStringLiteral("facture"));
  EXPECT_TRUE(window_->property_value("search_active").toBool());
  EXPECT_TRUE(window_->property_value("list_loading").toBool());
  EXPECT_FALSE(window_->property_value("has_more_messages").toBool());
  EXPECT_NE(find_item(window_->window(), "list_searching_message"), nullptr);
  settle();
}

TEST_F(ListView, HeaderNoticeAndEmptyTextsFollowTheViewAndTheLanguage) {
  struct Case {
    int lang;
    const char* query;
    int count;
    bool partial;
    const char* title;
    const char* count_text;
  } cases[] = {
      {1, "", 0, false, "Inbox", ""},
      {0, "", 1, false, "Boîte de réception", "1 non lu"},
      {0, "", 7, true, "Boîte de réception", "≥ 7 non lus"},
      {1, "", 7, true, "Inbox", "≥ 7 unread"},
      {2, "", 3, false, "Posteingang", "3 ungelesen"},
      {1, "budget \"Q3\"", 0, false, "Search: \"budget \"Q3\"\"", "0 conversations"},
      {0, "budget", 0, false, "Recherche : « budget »", "0 conversation"},
      {0, "budget", 2, false, "Recherche : « budget »", "2 conversations"},
      {1, "budget", 1, false, "Search: \"budget\"", "1 conversation"},
      {2, "budget", 1, false, "Suche: „budget“", "1 Unterhaltung"},
      {2, "budget", 4, false, "Suche: „budget“", "4 Unterhaltungen"},
  };
  load({}, false);
  for (const auto& c : cases) {
    window_->set_language(c.lang);
    window_->set_property("search_query", QString::fromUtf8(c.query));
    window_->set_property("list_header_number", c.count);
    window_->set_property("list_header_flag", c.partial);
    EXPECT_EQ(text_of("list_title").toStdString(), c.title) << c.lang << c.query;
    EXPECT_EQ(text_of("list_count_text").toStdString(), c.count_text) << c.lang << c.query << c.count;
  }
  window_->set_property("search_query", QString());
  // Over all addresses without a folder kind the title is the inbox group's
  // name, or "All inboxes" outside a group; a category names the list
  // before either; a folder kind shown over all addresses names itself.
  window_->set_language(2);
  load({}, false, true);
  auto& mail_list = window_->globals().mail_list();
  auto& groups = window_->globals().inbox_groups();
  struct TitleCase {
    bool all_addresses;
    const char* kind;
    const char* group_id;
    const char* category;
    const char* title;
  } titles[] = {
      {true, "", "", "", "Alle Postfächer"},
      {true, "", "g1", "", "Kunden"},
      {true, "", "g1", "promotions", "Werbung"},
      {true, "sent", "", "", "Gesendet"},
      {false, "custom", "g1", "", "Devis"},
  };
  for (const auto& c : titles) {
    mail_list.set_group_view(c.all_addresses);
    groups.set_current_group_id(QString::fromUtf8(c.group_id));
    groups.set_current_group_name(QStringLiteral("Kunden"));
    mail_list.set_shown_category(QString::fromUtf8(c.category));
    window_->set_property("list_header_text_2", QString::fromUtf8(c.kind));
    window_->set_property("list_header_text_3", QStringLiteral("Devis"));
    EXPECT_EQ(text_of("list_title").toStdString(), c.title) << c.all_addresses << c.kind << c.group_id << c.category;
  }
  mail_list.set_group_view(false);
  groups.set_current_group_id(QString());
  mail_list.set_shown_category(QString());

  // An empty list says so, unless a notice stands above it; while a search
  // runs it says that it searches.
  window_->set_language(1);
  load({}, false);
  EXPECT_EQ(text_of("list_empty_text"), QStringLiteral("No messages"));
  EXPECT_TRUE(find_item(window_->window(), "list_empty_message")->isVisible());
  EXPECT_EQ(find_item(window_->window(), "list_searching_message"), nullptr);
  // A folder that loads says nothing yet; a search that runs says so.
  window_->set_property("list_loading", true);
  settle();
  EXPECT_EQ(find_item(window_->window(), "list_empty_message"), nullptr);
  EXPECT_EQ(find_item(window_->window(), "list_searching_message"), nullptr);
  window_->set_property("search_active", true);
  settle();
  ASSERT_NE(find_item(window_->window(), "list_searching_message"), nullptr);
  EXPECT_EQ(find_item(window_->window(), "list_empty_message"), nullptr);
  EXPECT_EQ(text_of("list_empty_text"), QStringLiteral("Searching…"));
  window_->set_property("list_loading", false);
  settle();
  EXPECT_EQ(find_item(window_->window(), "list_searching_message"), nullptr);
  EXPECT_EQ(text_of("list_empty_text"), QStringLiteral("No results"));
  window_->set_property("search_active", false);
  controller_->state().generation = 3;
  controller_->loader().receive_error(3, core::CoreError::imap("connect 127.0.0.1:1993 — Connection refused"));
  settle();
  auto* hidden_line = find_item(window_->window(), "list_empty_message");
  EXPECT_TRUE(hidden_line == nullptr || !hidden_line->isVisible());
  // The notice says what happened and what to do, in the window's
  // language; the socket's words stay in its details.
  EXPECT_EQ(text_of("list_notice_text"),
            QStringLiteral("Couldn't refresh the list: The server can't be reached. Check your internet connection or "
                           "try again later."));
  EXPECT_EQ(window_->property_value("list_notice").value<ui::Notice>().detail,
            QStringLiteral("IMAP: connect 127.0.0.1:1993 — Connection refused"));
  window_->set_language(0);
  settle();
  EXPECT_TRUE(text_of("list_notice_text").startsWith(QStringLiteral("Actualisation impossible : Le serveur ne répond pas.")))
      << text_of("list_notice_text").toStdString();
  // Once the server answers again the notice goes.
  controller_->loader().receive_rows(3, {ListEntry{"acc-1", message(1, "A", "a@x", "S", "", 1)}}, true);
  settle();
  EXPECT_EQ(window_->property_value("list_notice").value<ui::Notice>().kind, 0);
}

// The empty list's line stands in the rows' place: as wide as the pane,
// centred in the height under the header, and one line whatever the pane's
// width, neither wrapped nor shortened.
TEST_F(ListView, TheEmptyLineIsOneCentredLineInTheRowsPlace) {
  struct Case {
    float pane_width;
    int lang;
    const char* text;
  } cases[] = {
      {360, 1, "No messages"},
      {420, 2, "Keine Nachrichten"},
      {120, 0, "Aucun message"},
  };
  load({}, false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pane_width);
    window_->set_language(c.lang);
    window_->globals().mail_list().set_list_pane_width(c.pane_width);
    settle();
    QQuickItem* pane = find_item(window_->window(), "message_list_pane");
    QQuickItem* box = find_item(window_->window(), "list_empty_message");
    QQuickItem* text = find_item(window_->window(), "list_empty_text");
    ASSERT_TRUE(pane && box && text);
    EXPECT_EQ(text->property("text").toString().toStdString(), c.text);
    const QRectF r = text->mapRectToItem(pane, QRectF(0, 0, text->width(), text->height()));
    EXPECT_EQ(r.x(), 0);
    EXPECT_EQ(r.width(), pane->width());
    // It stretches over the rest of the pane under the bars, down to the
    // list view, which keeps at least its 50 px and reaches the bottom.
    const QRectF l = list()->mapRectToItem(pane, QRectF(0, 0, list()->width(), list()->height()));
    EXPECT_EQ(r.bottom(), l.top());
    EXPECT_GE(l.height(), 50);
    EXPECT_EQ(l.bottom(), pane->height());
    EXPECT_GT(r.height(), 3 * text->property("implicitHeight").toReal());
    EXPECT_EQ(text->property("verticalAlignment").toInt(), Qt::AlignVCenter);
    EXPECT_EQ(text->property("horizontalAlignment").toInt(), Qt::AlignHCenter);
    EXPECT_EQ(text->property("lineCount").toInt(), 1);
    EXPECT_EQ(text->property("truncated").toBool(), false);
    // The window's own font.
    const QFont font = text->property("font").value<QFont>();
    EXPECT_EQ(font.pointSizeF(), QGuiApplication::font().pointSizeF());
    EXPECT_EQ(font.pixelSize(), QGuiApplication::font().pixelSize());
    EXPECT_EQ(font.weight(), QGuiApplication::font().weight());
  }
  // A narrow pane and a long sentence: still one whole line.
  window_->globals().mail_list().set_list_pane_width(120);
  window_->set_property("search_active", true);
  window_->set_language(0);
  settle();
  QQuickItem* text = find_item(window_->window(), "list_empty_text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->property("text").toString(), QStringLiteral("Aucun résultat"));
  EXPECT_EQ(text->property("lineCount").toInt(), 1);
  EXPECT_FALSE(text->property("truncated").toBool());
  // A row takes the place back at once.
  window_->set_property("search_active", false);
  load({ListEntry{"acc-1", message(1, "A", "a@x", "S", "", 1)}}, false);
  auto* line = find_item(window_->window(), "list_empty_message");
  EXPECT_TRUE(line == nullptr || !line->isVisible());
  EXPECT_GT(list()->height(), 50);
  // However narrow the pane is made, the list keeps 50 px across.
  window_->globals().mail_list().set_list_pane_width(30);
  settle();
  EXPECT_GE(list()->width(), 50);
}

// The list's account filter follows the view: on for one account's folder,
// off for the combined view, written only when it changes; turning it off
// drops the account the list was narrowed to, so that no later view is
// narrowed to it by mistake.
TEST_F(ListView, TheAccountFilterFollowsTheViewAndLeavesWithItsAccount) {
  auto& g = window_->globals().mail_list();
  controller_->state().unified = true;
  controller_->refresh_message_list();
  ASSERT_FALSE(g.get_account_filter_on());
  int changes = 0;
  auto counted = QObject::connect(&g, &ui::MailList::account_filter_onChanged, [&] { ++changes; });
  const struct {
    bool unified;
    const char* chosen;   // selected_account_id before the list is written
    bool filter;
    const char* after;    // selected_account_id after
    int changes;          // writes of the filter so far
  } steps[] = {
      {false, "acc-1", true, "acc-1", 1},
      {false, "acc-1", true, "acc-1", 1},  // unchanged: not written again
      {true, "acc-1", false, "", 2},
      {true, "", false, "", 2},
      {false, "acc-1", true, "acc-1", 3},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << s.unified << " " << s.chosen);
    controller_->state().unified = s.unified;
    controller_->state().account_id = s.unified ? std::nullopt : std::optional<std::string>("acc-1");
    g.set_selected_account_id(QString::fromLatin1(s.chosen));
    controller_->refresh_message_list();
    EXPECT_EQ(g.get_account_filter_on(), s.filter);
    EXPECT_EQ(g.get_selected_account_id(), QString::fromLatin1(s.after));
    EXPECT_EQ(changes, s.changes);
  }
  QObject::disconnect(counted);
  settle();
}

// What the header calls an empty list and what the list says about it,
// by view: a chosen inbox category names the list and explains its
// emptiness before the unread filter does; a folder kind no address has
// comes before both; outside an inbox the category plays no part.
TEST_F(ListView, TheTitleAndTheEmptyTextFollowTheCategoryAndTheFolderKind) {
  struct Case {
    int lang;
    bool combined;     // the view over all addresses
    const char* kind;  // the kind of folder shown
    const char* category;  // selected_category, "" none
    bool no_folder;    // no address has a folder of the kind
    int segment;       // list_pane_index
    const char* query;
    const char* title;
    const char* empty;
    int smart;  // the category's number the list publishes, -1 none
  } cases[] = {
      {1, false, "inbox", "newsletters", false, 0, "", "Newsletters", "No email in this category.", 1},
      {2, false, "inbox", "promotions", false, 1, "", "Werbung", "Keine E-Mails in dieser Kategorie.", 2},
      {0, false, "inbox", "primary", false, 0, "", "Principal", "Aucun mail dans cette catégorie.", 0},
      {1, false, "inbox", "travel", false, 0, "", "Primary", "No email in this category.", 0},
      {0, false, "inbox", "", false, 1, "", "Boîte de réception", "Aucun message non lu", -1},
      {1, true, "inbox", "notifications", false, 0, "", "Notifications", "No email in this category.", 3},
      {1, true, "archive", "", true, 1, "", "Archive", "No address has a folder of this kind.", -1},
      {2, true, "archive", "", false, 1, "", "Archiv", "Keine ungelesenen Nachrichten", -1},
      {1, false, "sent", "newsletters", false, 0, "", "Sent", "No messages", -1},
      {0, false, "inbox", "newsletters", false, 0, "x", "Recherche : « x »", "Aucun résultat", -1},
  };
  auto& g = window_->globals().mail_list();
  for (const auto& c : cases) {
    const std::string where = std::to_string(c.lang) + " " + c.kind + " " + c.category;
    window_->set_language(c.lang);
    load({}, false, c.combined);
    auto& s = controller_->state();
    const bool inbox = std::string_view(c.kind) == "inbox";
    s.folder_is_inbox = inbox;
    s.combined_kind = c.kind;
    s.search_query = c.query;
    g.set_group_view(c.combined);
    window_->set_property("list_header_text_2", c.combined && inbox ? QString() : QString::fromUtf8(c.kind));
    g.set_no_folder_of_kind(c.no_folder);
    g.set_selected_category(QString::fromUtf8(c.category));
    window_->set_property("list_pane_index", c.segment);
    window_->set_property("search_query", QString::fromUtf8(c.query));
    window_->set_property("search_active", *c.query != 0);
    controller_->refresh_message_list();
    settle();
    EXPECT_EQ(text_of("list_title").toStdString(), c.title) << where;
    EXPECT_EQ(text_of("list_empty_text").toStdString(), c.empty) << where;
    EXPECT_EQ(g.get_unread_only(), c.segment == 1) << where;
    EXPECT_EQ(g.get_smart_category(), c.smart) << where;
  }
  controller_->state().search_query.clear();
  g.set_selected_category(QString());
  g.set_group_view(false);
  g.set_no_folder_of_kind(false);
  window_->set_property("search_query", QString());
  window_->set_property("search_active", false);
  window_->set_property("list_pane_index", 0);
}

// The entry under the rows exists only while a further page can be
// fetched, takes its 48 px from the list then, and asks for the page only
// while no load runs.
// The optional strips of the pane are made while their condition holds and
// dropped when it ends, holding nothing in between; the list takes back
// their room.
TEST_F(ListView, TheOptionalStripsExistOnlyWhileTheirConditionHolds) {
  window_->set_language(1);
  load(sample("acc-1"), false);
  window_->set_property("list_loading", false);
  window_->set_property("has_more_messages", false);
  window_->set_property("list_notice", QVariant::fromValue(ui::Notice{}));
  settle();
  struct Case {
    const char* item;                        // an element of the strip
    std::function<void(bool)> set;           // the strip's condition on or off
    qreal room;                              // what it takes from the list
  } cases[] = {
      {"load_more_button", [&](bool on) { window_->set_property("has_more_messages", on); }, 48},
      {"list_notice_text",
       [&](bool on) {
         window_->set_property("list_notice",
                               QVariant::fromValue(on ? ui::Notice{QStringLiteral("x"), QString(), 12} : ui::Notice{}));
       },
       -1},
      {"list_filter_chips",
       [&](bool on) {
         if (on) controller_->selection().clear_checked_rows();
         else controller_->selection().row_clicked(0, true, false);
       },
       -1},
      {"list_empty_text", [&](bool on) { on ? load({}, false) : load(sample("acc-1"), false); }, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    c.set(false);
    settle();
    EXPECT_EQ(find_item(window_->window(), c.item), nullptr) << "absent while its condition is false";
    const qreal without = list()->height();
    c.set(true);
    settle();
    auto* item = find_item(window_->window(), c.item);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isVisible());
    if (c.room > 0) {
      EXPECT_NEAR(list()->height(), without - c.room, 0.5);
    }
    c.set(false);
    settle();
    EXPECT_EQ(find_item(window_->window(), c.item), nullptr) << "dropped when its condition ends";
    EXPECT_NEAR(list()->height(), without, 0.5) << "no room is kept for it";
    if (std::string_view(c.item) == "list_filter_chips") c.set(true);
  }
  settle();
}

TEST_F(ListView, TheLoadMoreEntryAsksForAPageWhileNoLoadRuns) {
  load(sample("acc-1"), false);
  window_->set_property("list_loading", false);
  window_->set_property("has_more_messages", false);
  settle();
  const qreal full = list()->height();
  auto* button = find_item(window_->window(), "load_more_button");
  EXPECT_TRUE(button == nullptr || !button->isVisible()) << "no further page: no entry";
  window_->set_property("has_more_messages", true);
  settle();
  button = find_item(window_->window(), "load_more_button");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisible());
  EXPECT_NEAR(list()->height(), full - 48, 0.5);
  for (const auto& [lang, label] : {std::pair{0, "Charger plus de messages"}, std::pair{1, "Load more messages"},
                                    std::pair{2, "Weitere Nachrichten laden"}}) {
    window_->set_language(lang);
    EXPECT_EQ(button->property("label").toString().toStdString(), label);
  }
  // Centred over the line; in a pane narrower than the button it keeps
  // its minimum width from the pane's left edge.
  auto* entry = find_item(window_->window(), "load_more_entry");
  ASSERT_NE(entry, nullptr);
  EXPECT_DOUBLE_EQ(button->x(), (entry->width() - button->width()) / 2);
  const qreal wide = entry->width();
  entry->setWidth(10);
  settle();
  EXPECT_DOUBLE_EQ(button->width(), button->property("minimum_width").toDouble());
  EXPECT_DOUBLE_EQ(button->x(), 0);
  entry->setWidth(wide);
  settle();
  // The plain button is transparent at rest, so the line, across the whole
  // entry through the button's middle, shows under it as beside it; under
  // the pointer the button takes the hover colour.
  window_->set_dark_theme(false);
  settle();
  auto* line = find_item(window_->window(), "load_more_line");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->mapRectToItem(entry, QRectF(0, 0, line->width(), line->height())), QRectF(0, 23.5, entry->width(), 1));
  EXPECT_DOUBLE_EQ(button->y() + button->height() / 2, 24);
  auto* fill = button->findChild<QQuickItem*>(QStringLiteral("push_button_background"));
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->property("color").value<QColor>().alpha(), 0);
  const QImage shot = window_->window()->grabWindow();
  // The picture is in device pixels, whatever ratio it reports.
  const qreal scale = static_cast<qreal>(shot.width()) / window_->window()->width();
  const auto line_at = [&](qreal x) {
    for (qreal y = 20; y <= 28; y += 0.5) {
      const QPoint p = (entry->mapToScene(QPointF(x, y)) * scale).toPoint();
      const QColor c = shot.pixelColor(p);
      if (std::abs(c.red() - 0xe6) <= 8 && std::abs(c.green() - 0xe3) <= 8 && std::abs(c.blue() - 0xdc) <= 8) return true;
    }
    return false;
  };
  EXPECT_TRUE(line_at(2)) << "beside the button";
  EXPECT_TRUE(line_at(button->x() + 4)) << "under the button, left of its caption";
  EXPECT_TRUE(line_at(button->x() + button->width() - 4)) << "under the button, right of its caption";
  QTest::mouseMove(window_->window(), at(button, 4, 16));
  EXPECT_TRUE(wait_until([&] { return fill->property("color").value<QColor>() == QColor(0xf7, 0xf5, 0xf0); }));
  QTest::mouseMove(window_->window(), QPoint(2, 2));
  EXPECT_TRUE(wait_until([&] { return fill->property("color").value<QColor>().alpha() == 0; }));
  // Assistive technology finds the label as a text under the button.
  QAccessible::setActive(true);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->childCount(), 1);
  EXPECT_EQ(node->child(0)->role(), QAccessible::StaticText);
  EXPECT_EQ(node->child(0)->text(QAccessible::Name), node->text(QAccessible::Name));
  window_->set_property("list_loading", true);
  settle();
  EXPECT_FALSE(button->isEnabled()) << "a load runs";
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(button, button->width() / 2, 16));
  settle(100);
  EXPECT_EQ(window_->property_value("list_notice").value<ui::Notice>().kind, 0) << "no page was asked for";
  window_->set_property("list_loading", false);
  settle();
  ASSERT_TRUE(button->isEnabled());
  // Without a core the page cannot come, and the list says so.
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(button, button->width() / 2, 16));
  EXPECT_TRUE(wait_until([&] { return window_->property_value("list_notice").value<ui::Notice>().kind != 0; }, 5000))
      << "the click asked for the next page";
  window_->set_property("list_notice", QVariant::fromValue(ui::Notice{}));
  window_->set_property("has_more_messages", false);
  settle();
  EXPECT_NEAR(list()->height(), full, 0.5) << "no empty room is left below the list";
}

// The entry lies below the list, so the rows of a page it asked for would
// arrive out of sight: the list scrolls to put the first of them at its
// top. A page the list fetched by itself (a short inbox, a category
// filling up) leaves the view where it was, and so does a page that
// brought nothing new.
TEST_F(ListView, APageAskedForByLoadMoreComesIntoView) {
  const auto index_at_top = [&] {
    int index = -1;
    QMetaObject::invokeMethod(list(), "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, 20),
                              Q_ARG(qreal, list()->property("contentY").toReal() + 40));
    return index;
  };
  struct Case {
    const char* name;
    bool by_user;
    int page_rows;
    int top_after;  // -1: the view has not moved
  };
  const Case cases[] = {
      {"asked for by the user", true, 30, 30},
      {"fetched by the list itself", false, 30, -1},
      {"asked for, but empty", true, 0, -1},
  };
  for (const auto& c : cases) {
    std::vector<ListEntry> first;
    for (std::uint32_t uid = 200; uid > 170; --uid)
      first.push_back(ListEntry{"acc-1", message(uid, "Ann", "ann@x.org", "First page", "", 3600 + (200 - uid) * 60)});
    load(first, false);
    window_->set_property("list_loading", false);
    window_->set_property("has_more_messages", true);
    QMetaObject::invokeMethod(list(), "positionViewAtBeginning");
    settle();
    ASSERT_EQ(index_at_top(), 0) << c.name;
    const qreal top = list()->property("contentY").toReal();
    controller_->loader().request_more_messages(c.by_user);
    std::vector<ListEntry> page;
    for (std::uint32_t uid = 100; uid > 100 - static_cast<std::uint32_t>(c.page_rows); --uid)
      page.push_back(ListEntry{"acc-1", message(uid, "Ben", "ben@x.org", "Older page", "", 86400 * 40 + (100 - uid) * 60)});
    // The page arrives before the request's own (failing) answer.
    controller_->loader().receive_more(controller_->state().generation, 1, page);
    settle(100);
    EXPECT_EQ(controller_->model().count(), 30 + c.page_rows) << c.name;
    if (c.top_after < 0) {
      EXPECT_EQ(list()->property("contentY").toReal(), top) << c.name;
    } else {
      EXPECT_EQ(index_at_top(), c.top_after) << c.name;
      EXPECT_EQ(controller_->model().rows()[static_cast<std::size_t>(c.top_after)].subject, QStringLiteral("Older page"));
    }
    window_->set_property("list_notice", QVariant::fromValue(ui::Notice{}));
  }
}

// Every control a screen reader reaches in the list pane has a name in
// each language: the search field and its buttons, the filter tabs, the
// rows and their star, the footer; with rows checked, the selection bar's
// actions too. The footer's button is among the names, so the walk reads
// the pane.
TEST_F(ListView, EveryControlOfTheListIsNamedInEachLanguage) {
  // The sidebar beside the list shows an address as the program gives it.
  auto* accounts = new ui::RowModel<ui::AccountRow>(window_->window());
  ui::AccountRow account;
  account.id = QStringLiteral("acc-1");
  account.email = QStringLiteral("ana@example.org");
  accounts->set_rows({account});
  window_->set_accounts(accounts);
  load(sample("acc-1"), false);
  window_->set_property("list_loading", false);
  window_->set_property("has_more_messages", true);
  for (bool checked : {false, true}) {
    if (checked) controller_->selection().row_clicked(1, true, false);
    for (int language : {0, 1, 2}) {
      window_->set_language(language);
      settle(80);
      const auto seen = test::ui::control_names(*window_->window());
      EXPECT_EQ(seen.unnamed.join(" | ").toStdString(), "") << "language " << language << (checked ? ", a row checked" : "");
      const QString more = language == 1 ? QStringLiteral("Load more messages")
                           : language == 2 ? QStringLiteral("Weitere Nachrichten laden")
                                           : QStringLiteral("Charger plus de messages");
      EXPECT_TRUE(seen.named.contains(more)) << "language " << language << ": " << seen.named.join(" | ").toStdString();
    }
  }
}

TEST_F(ListView, GoneFoldersAndAccountsAndTheMenuPlace) {
  std::vector<ListEntry> some;
  for (std::uint32_t uid = 1; uid <= 3; ++uid) some.push_back(ListEntry{"acc-1", message(uid, "A", "a@x", "S", "", uid)});
  load(some, false);
  controller_->selection().row_clicked(0, true, false);
  ASSERT_EQ(controller_->state().checked.size(), 1u);
  // Another account went away: the marks go, the view stays.
  controller_->accounts_changed({"acc-1"});
  EXPECT_TRUE(controller_->state().checked.empty());
  EXPECT_EQ(controller_->state().account_id, "acc-1");
  EXPECT_EQ(controller_->model().count(), 3);
  // A read of the stored accounts that changes nothing keeps the marks.
  controller_->selection().row_clicked(1, true, false);
  const std::map<std::string, std::vector<core::records::Folder>, std::less<>> none;
  window_->callbacks().accounts_read.run({"acc-1"}, none);
  window_->callbacks().accounts_read.run({"acc-1"}, none);
  EXPECT_EQ(controller_->state().checked.size(), 1u) << "the first read names the accounts; the second repeats them";
  window_->callbacks().accounts_read.run({"acc-1", "acc-9"}, none);
  EXPECT_TRUE(controller_->state().checked.empty());
  // A folder list with or without the shown folder leaves it shown: the
  // navigation opens another folder only when none is open.
  core::records::Folder inbox{"Boîte", "Boîte", 0, 0, core::records::FolderRole::Inbox, true};
  core::records::Folder other{"Projets", "Projets", 0, 0, core::records::FolderRole::Other, true};
  controller_->state().folder = "Projets";
  using Folders = std::map<std::string, std::vector<core::records::Folder>, std::less<>>;
  window_->callbacks().accounts_read.run({"acc-1", "acc-9"}, Folders{{"acc-1", {inbox, other}}});
  EXPECT_EQ(controller_->state().folder, "Projets");
  window_->callbacks().accounts_read.run({"acc-1", "acc-9"}, Folders{{"acc-1", {inbox}}});
  EXPECT_EQ(controller_->state().folder, "Projets");
  EXPECT_EQ(controller_->state().account_id, "acc-1");

  // The right press places the menu inside the pane.
  auto* pane = find_item(window_->window(), "message_list_pane");
  ASSERT_NE(pane, nullptr);

  // Dragging the right edge resizes the pane within 280 and 640 (it starts
  // 360 wide); the width reached is committed once, on release.
  std::vector<float> committed;
  window_->globals().mail_list().on_list_pane_width_committed([&](float width) { committed.push_back(width); });
  auto* handle = find_item(window_->window(), "list_resize_handle");
  ASSERT_NE(handle, nullptr);
  const QPoint grip = at(handle, 3, 300);
  QTest::mousePress(window_->window(), Qt::LeftButton, Qt::NoModifier, grip);
  QTest::mouseMove(window_->window(), grip + QPoint(100, 0));
  EXPECT_FLOAT_EQ(window_->globals().mail_list().get_list_pane_width(), 460.0f);
  QTest::mouseMove(window_->window(), grip + QPoint(300, 0));
  EXPECT_FLOAT_EQ(window_->globals().mail_list().get_list_pane_width(), 640.0f);
  QTest::mouseMove(window_->window(), grip - QPoint(300, 0));
  EXPECT_FLOAT_EQ(window_->globals().mail_list().get_list_pane_width(), 280.0f);
  EXPECT_TRUE(committed.empty()) << "nothing is stored while the edge moves";
  QTest::mouseRelease(window_->window(), Qt::LeftButton, Qt::NoModifier, grip - QPoint(300, 0));
  EXPECT_EQ(committed, std::vector<float>{280.0f});
  window_->globals().mail_list().set_list_pane_width(0);
  settle();
  const QPointF origin = pane->mapToScene(QPointF(0, 0));
  struct Case {
    double x, y, menu_x, menu_y;
  } cases[] = {{origin.x() - 40, origin.y() + 10, 0, 10},
               {origin.x() + 100, origin.y() + 200, 100, 200},
               {origin.x() + 5000, origin.y() - 5, pane->width() - 8, -5}};
  for (const auto& c : cases) {
    QMetaObject::invokeMethod(pane, "show_list_menu", Q_ARG(QVariant, 0), Q_ARG(QVariant, c.x), Q_ARG(QVariant, c.y));
    EXPECT_DOUBLE_EQ(pane->property("menu_x").toDouble(), c.menu_x) << c.x;
    EXPECT_DOUBLE_EQ(pane->property("menu_y").toDouble(), c.menu_y) << c.y;
  }
}

// The band over the list: the search field 12 px in and down, as wide as
// the pane less the button and the margins, the button 46 px from the right
// edge at the same top; checking a row folds the band to nothing. The pane
// is as wide as its column and lies over the column's right border, its
// rows included, with the resize strip astride the edge.
TEST_F(ListView, TheSearchBandAndTheResizeStripSitAtTheirPlacesAndTheBandFoldsWhileRowsAreChecked) {
  load(sample("acc-1"), false);
  QQuickItem* pane = find_item(window_->window(), "message_list_pane");
  auto* field = find_item(window_->window(), "list_search_field");
  auto* button = find_item(window_->window(), "check_mail_button");
  ASSERT_TRUE(pane && field && button);
  const auto in_pane = [&](QQuickItem* item) { return item->mapToItem(pane, QPointF(0, 0)); };
  EXPECT_EQ(in_pane(field), QPointF(12, 12));
  EXPECT_EQ(field->height(), 36);
  EXPECT_DOUBLE_EQ(field->width(), pane->width() - 68);
  EXPECT_EQ(in_pane(button), QPointF(pane->width() - 46, 12));
  EXPECT_EQ(button->size(), QSizeF(34, 34));
  // The resize strip stands 3 px on each side of the column's right edge,
  // over the column's border.
  QQuickItem* column = find_item(window_->window(), "list_pane");
  QQuickItem* border = find_item(window_->window(), "list_pane_border");
  auto* handle = find_item(window_->window(), "list_resize_handle");
  ASSERT_TRUE(column && border && handle);
  EXPECT_EQ(handle->mapToItem(column, QPointF(0, 0)).x(), column->width() - 3);
  EXPECT_EQ(handle->width(), 6);
  EXPECT_EQ(border->mapToItem(column, QPointF(0, 0)).x(), column->width() - 1);
  EXPECT_EQ(border->width(), 1);
  const auto stacked = column->childItems();
  const auto border_at = std::find(stacked.begin(), stacked.end(), border);
  const auto pane_at = std::find(stacked.begin(), stacked.end(), pane);
  ASSERT_TRUE(border_at != stacked.end() && pane_at != stacked.end());
  EXPECT_LT(border_at, pane_at) << "the border lies under the pane and its strip";
  // The pane and its list take the column's whole width: a row's
  // background reaches the edge, over the border.
  EXPECT_EQ(pane->mapToItem(column, QPointF(0, 0)).x(), 0);
  EXPECT_EQ(pane->width(), column->width());
  EXPECT_EQ(list()->mapToItem(column, QPointF(0, 0)).x(), 0);
  EXPECT_EQ(list()->width(), column->width());
  ASSERT_FALSE(rows().empty());
  QQuickItem* first_row = rows().front();
  EXPECT_EQ(first_row->mapToItem(column, QPointF(first_row->width(), 0)).x(), column->width());
  controller_->selection().row_clicked(1, true, false);
  settle();
  ASSERT_EQ(window_->globals().mail_list().get_selection_count(), 1);
  EXPECT_EQ(field->parentItem()->parentItem()->height(), 0) << "the band takes no room";
  EXPECT_FALSE(field->parentItem()->parentItem()->isVisible() && field->parentItem()->parentItem()->height() > 0);
  controller_->selection().clear_checked_rows();
}

TEST_F(ListView, ConversationsNameTheUserInTheWindowsLanguage) {
  MailListItem mine = message(1, "Alice", "alice@example.test", "Plan", "", 60);
  MailListItem theirs = message(2, "Bruno Petit", "bruno@example.org", "Re: Plan", "", 30);
  mine.threadId = theirs.threadId = "t";
  mine.threadSize = theirs.threadSize = 2;
  controller_->state().own_addresses = {"alice@example.test"};
  struct Case {
    int lang;
    const char* sender;
  } cases[] = {{0, "moi, Bruno"}, {2, "ich, Bruno"}, {1, "me, Bruno"}};
  for (const auto& c : cases) {
    window_->set_language(c.lang);
    EXPECT_FALSE(window_->globals().mail_list().get_me_label().isEmpty());
    load({ListEntry{"acc-1", theirs}, ListEntry{"acc-1", mine}}, true);
    ASSERT_EQ(controller_->model().count(), 1);
    EXPECT_EQ(controller_->model().rows().front().sender.toStdString(), c.sender);
  }
}

TEST_F(ListView, TheUnreadFigureCountsConversationsOrMessages) {
  auto entries = sample("acc-1");
  entries[6].item.seen = false;  // a second unread message in the conversation of three
  struct Case {
    bool conversations, count_conversations;
    int figure;
  } cases[] = {{true, true, 3}, {true, false, 4}, {false, true, 4}};
  for (const auto& c : cases) {
    controller_->state().count_conversations = c.count_conversations;
    load(entries, c.conversations);
    EXPECT_EQ(window_->property_value("list_header_number").toInt(), c.figure) << c.conversations << c.count_conversations;
  }
  controller_->state().count_conversations = true;
}

TEST_F(ListView, TheRefreshButtonChecksOnceOrFollowsLive) {
  struct Case {
    int lang;
    const char* label;
    const char* hint;
    const char* live_label;
    const char* live_hint;
  } cases[] = {
      {1, "Check for new mail", "Check for new mail — long press or right-click: live", "Stop following live",
       "The folder updates by itself. Tap to stop."},
      {0, "Relever les mails", "Relever les mails — appui long ou clic droit : en direct",
       "Arrêter le suivi en direct", "Le dossier se met à jour seul. Appuyer pour arrêter."},
      {2, "E-Mails abrufen", "E-Mails abrufen — lange drücken oder Rechtsklick: live", "Live-Verfolgung beenden",
       "Der Ordner aktualisiert sich selbst. Tippen zum Beenden."},
  };
  load(sample("acc-1"), false);
  auto& g = window_->globals().mail_list();
  auto* button = find_item(window_->window(), "check_mail_button");
  ASSERT_NE(button, nullptr);
  auto* dot = find_item(window_->window(), "live_dot");
  ASSERT_NE(dot, nullptr);
  for (const auto& c : cases) {
    window_->set_language(c.lang);
    g.set_live_state(0);
    EXPECT_EQ(button->property("label").toString(), QString::fromUtf8(c.label));
    EXPECT_EQ(button->property("hint").toString(), QString::fromUtf8(c.hint));
    EXPECT_FALSE(dot->isVisible());
    g.set_live_state(1);
    EXPECT_EQ(button->property("label").toString(), QString::fromUtf8(c.live_label));
    EXPECT_EQ(button->property("hint").toString(), QString::fromUtf8(c.live_hint));
    EXPECT_TRUE(dot->isVisible());
  }
  // While live, a click stops following instead of checking.
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(button, 17, 17));
  settle();
  EXPECT_EQ(g.get_live_state(), 0);
  EXPECT_FALSE(controller_->state().live_folder);
  // A right-button press asks to follow the shown folder; without a core
  // to follow it with, the button falls back and a toast says so.
  const auto before = controller_->state().live_generation;
  test::LogCapture logs("list", spdlog::level::warn);
  QTest::mousePress(window_->window(), Qt::RightButton, {}, at(button, 17, 17));
  QTest::mouseRelease(window_->window(), Qt::RightButton, {}, at(button, 17, 17));
  ASSERT_TRUE(wait_until([&] { return controller_->state().live_generation == before + 2; }, 5000))
      << "started for the shown folder, then stopped for want of a core";
  EXPECT_EQ(g.get_live_state(), 0);
  EXPECT_FALSE(controller_->state().live_folder);
  EXPECT_TRUE(window_->property_value("toast_visible").toBool());
  EXPECT_EQ(window_->property_value("toast_notice").value<ui::Notice>().text, QStringLiteral("live-failed"));
  EXPECT_TRUE(logs.wait_for("warning en direct acc-1/")) << "the refused start names the account and the folder";
}

// The list pulled down past its first row and let go asks the shown folder
// of its server, and only that: a short pull, a drag up the list and a drag
// that starts below the top ask nothing.
TEST_F(ListView, AListPulledDownPastItsTopAsksTheServer) {
  struct Case {
    const char* name;
    int start_row;  // rows scrolled before the drag
    int dy;         // pointer travel, down positive
    int asks;
  } cases[] = {
      {"long pull", 0, 300, 1},
      {"short pull", 0, 60, 0},
      {"drag up", 0, -300, 0},
      {"pull from further down", 20, 300, 0},
  };
  std::vector<ListEntry> loaded;
  for (std::uint32_t uid = 60; uid >= 1; --uid)
    loaded.push_back(ListEntry{"acc-1", message(uid, "Ann", "ann@x.org", "Subject", "", 1000 - uid)});
  load(loaded, false);
  int server = 0, checks = 0;
  window_->callbacks().server_refresh_requested.install([&] { ++server; });
  window_->callbacks().refresh_requested.install([&] { ++checks; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server = 0;
    list()->setProperty("contentY", 81.0 * c.start_row);
    settle();
    // Near the top for a pull, near the bottom for a drag up: the pointer
    // stays inside the window.
    const QPoint from = at(list(), list()->width() / 2, c.dy > 0 ? 20 : list()->height() - 20);
    QTest::mousePress(window_->window(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 16; ++step)
      QTest::mouseMove(window_->window(), from + QPoint(0, c.dy * step / 16), 16);
    QTest::mouseRelease(window_->window(), Qt::LeftButton, {}, from + QPoint(0, c.dy), 16);
    ASSERT_TRUE(wait_until([&] { return !list()->property("moving").toBool(); }, 5000));
    EXPECT_EQ(server, c.asks);
  }
  EXPECT_EQ(checks, 0) << "a pull is no check of every account";
}

// The button's own inputs decide its three states: the loader arc only
// while checking and not live; green turning arrows and the dot while live,
// where a click asks to stop following instead of checking once.
TEST_F(ListView, TheRefreshButtonsStatesFollowItsLiveAndCheckingInputs) {
  load(sample("acc-1"), false);
  window_->set_dark_theme(false);
  auto* button = find_item(window_->window(), "check_mail_button");
  ASSERT_NE(button, nullptr);
  auto* icon = button->findChild<QQuickItem*>(QStringLiteral("check_mail_icon"));
  auto* dot = button->findChild<QQuickItem*>(QStringLiteral("live_dot"));
  ASSERT_TRUE(icon && dot);
  struct Case {
    bool live, checking;
    const char* icon;
    const char* tint;
    int refreshes, toggles;
  } cases[] = {
      {false, false, "refresh", "#46536a", 1, 0},
      {false, true, "spinner", "#46536a", 1, 0},
      {true, true, "refresh", "#059669", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.live << c.checking);
    // Written as a host would bind them, the pane's own bindings let go.
    ASSERT_TRUE(QQmlProperty::write(button, QStringLiteral("live"), c.live));
    ASSERT_TRUE(QQmlProperty::write(button, QStringLiteral("checking"), c.checking));
    settle();
    EXPECT_EQ(icon->property("source").toString(), QString::fromLatin1(c.icon));
    EXPECT_EQ(icon->property("tint").value<QColor>().name(), QString::fromLatin1(c.tint));
    EXPECT_EQ(dot->isVisible(), c.live);
    QSignalSpy refreshes(button, SIGNAL(refresh()));
    QSignalSpy toggles(button, SIGNAL(toggle_live()));
    QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(button, 17, 17));
    EXPECT_EQ(refreshes.count(), c.refreshes);
    EXPECT_EQ(toggles.count(), c.toggles);
  }
}

TEST_F(ListView, ARefreshTooSoonAfterAPop3FetchSaysWhenTheNextCanRun) {
  // The inbox of a POP3 address fetched 15 s ago: its mailbox is fetched
  // at most once a minute, and the check says when the next can run.
  auto& times = core::commands::pop3::pop3_last_fetch_times();
  times.record("acc-1", clock_->now());
  clock_->advance(std::chrono::seconds(15));
  load(sample("acc-1"), false);
  auto* button = find_item(window_->window(), "check_mail_button");
  ASSERT_NE(button, nullptr);
  struct Case {
    int lang;
    const char* text;
  } cases[] = {
      {1, "Mail for this address was fetched less than a minute ago. The next fetch can run in 45 s."},
      {0, "Les mails de cette adresse ont été relevés il y a moins d'une minute. Prochaine relève possible dans 45 s."},
      {2, "Die E-Mails dieser Adresse wurden vor weniger als einer Minute abgerufen. Der nächste Abruf ist in 45 s "
          "möglich."},
  };
  for (const auto& c : cases) {
    window_->set_language(c.lang);
    window_->set_property("toast_visible", false);
    QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(button, 17, 17));
    settle();
    EXPECT_TRUE(window_->property_value("toast_visible").toBool()) << c.lang;
    EXPECT_EQ(window_->property_value("toast_text").toString(), QString::fromUtf8(c.text));
  }
  // A wait of less than a second still names one; once the minute is over
  // the check fetches and says nothing.
  clock_->advance(std::chrono::milliseconds(44'500));
  EXPECT_EQ(core::commands::pop3::pop3_refresh_wait("acc-1"), std::chrono::seconds(1));
  clock_->advance(std::chrono::milliseconds(500));
  EXPECT_EQ(core::commands::pop3::pop3_refresh_wait("acc-1"), std::nullopt);
  window_->set_property("toast_visible", false);
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(button, 17, 17));
  settle();
  EXPECT_FALSE(window_->property_value("toast_visible").toBool());
  // An address never fetched by POP3 (an IMAP one) is never told to wait.
  EXPECT_EQ(core::commands::pop3::pop3_refresh_wait("acc-imap"), std::nullopt);
  times.forget("acc-1");
}

TEST_F(ListView, AClickWhileTheListLoadsStillChecks) {
  // The spinner only shows that a load runs; a click then checks again
  // (here the too-soon notice of a POP3 inbox shows that it did).
  auto& times = core::commands::pop3::pop3_last_fetch_times();
  times.record("acc-1", clock_->now());
  load(sample("acc-1"), false);
  window_->set_language(1);
  auto* button = find_item(window_->window(), "check_mail_button");
  ASSERT_NE(button, nullptr);
  window_->set_property("list_loading", true);
  window_->set_property("toast_visible", false);
  settle();
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(button, 17, 17));
  settle();
  EXPECT_TRUE(window_->property_value("toast_visible").toBool());
  times.forget("acc-1");
}

TEST_F(ListView, TheLabelChipOpensTheLabelFilter) {
  window_->set_language(1);
  load(sample("acc-1"), false);
  EXPECT_EQ(find_item(window_->window(), "label_filter_chip"), nullptr) << "no labels: no chip";
  ListPrefs prefs;
  prefs.labels = {{"Projet", "Project", "#2f855a"}, {"Équipe", "Team", "#c05621"}};
  controller_->loader().apply_preferences(prefs);
  settle();
  auto* chip = find_item(window_->window(), "label_filter_chip");
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->property("text").toString(), QStringLiteral("Labels"));
  EXPECT_EQ(chip->height(), 28);
  // Its text has the chip widget's own 12.5 px.
  const std::function<QQuickItem*(QQuickItem*)> caption = [&](QQuickItem* under) -> QQuickItem* {
    for (QQuickItem* c : under->childItems()) {
      if (c->property("text").toString() == QStringLiteral("Labels") && c->property("font").isValid()) return c;
      if (auto* found = caption(c)) return found;
    }
    return nullptr;
  };
  auto* chip_text = caption(chip);
  ASSERT_NE(chip_text, nullptr);
  EXPECT_DOUBLE_EQ(chip_text->property("font").value<QFont>().pointSizeF() / 0.75, 12.5);
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(chip, 10, 14));
  settle();
  auto* card = find_item(window_->window(), "list_menu_card");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->height(), 3 * 34 + 8 + 8) << "the page and 4 px above and below it";
  EXPECT_EQ(card->width(), 252);
  EXPECT_NEAR(card->mapToScene({0, 0}).y(), chip->mapToScene({0, 0}).y() + 28, 0.5) << "right under the chip";
  EXPECT_EQ(find_item(window_->window(), "label_filter_all")->property("check_state").toInt(), 2);
  auto* team = item_below(card, QStringLiteral("label_filter_entry_1"));
  ASSERT_NE(team, nullptr);
  EXPECT_EQ(team->property("label").toString(), QStringLiteral("Team"));
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(team, 40, 17));
  settle();
  EXPECT_EQ(find_item(window_->window(), "list_menu_card"), nullptr) << "a choice closes the menu";
  EXPECT_EQ(window_->globals().mail_list().get_label_filter_index(), 1);
  EXPECT_EQ(chip->property("text").toString(), QStringLiteral("Team"));
  ASSERT_EQ(controller_->model().count(), 1) << "only the message labelled Team";
  EXPECT_EQ(controller_->model().rows().front().subject, QStringLiteral("Réunion de lancement jeudi"));
  // "All labels" lifts the filter through the same callback.
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(chip, 10, 14));
  settle();
  auto* all = find_item(window_->window(), "label_filter_all");
  ASSERT_NE(all, nullptr);
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(all, 40, 17));
  settle();
  EXPECT_EQ(find_item(window_->window(), "list_menu_card"), nullptr);
  EXPECT_EQ(window_->globals().mail_list().get_label_filter_index(), -1);
  EXPECT_EQ(controller_->model().count(), 8);
  window_->globals().mail_list().choose_label_filter(1);
  settle();
  ASSERT_EQ(controller_->model().count(), 1);
  // The label is deleted: the filter goes and every message shows again.
  prefs.labels.pop_back();
  controller_->loader().apply_preferences(prefs);
  controller_->refresh_message_list();
  settle();
  EXPECT_EQ(window_->globals().mail_list().get_label_filter_index(), -1);
  EXPECT_EQ(chip->property("text").toString(), QStringLiteral("Labels"));
  EXPECT_EQ(controller_->model().count(), 8);
}

// The label filter narrows the rows already read; picking the label already
// in force again closes the menu and leaves the rows as they are.
TEST_F(ListView, PickingTheLabelFilterInForceAgainLeavesTheRows) {
  window_->set_language(1);
  load(sample("acc-1"), false);
  ListPrefs prefs;
  prefs.labels = {{"Projet", "Project", "#2f855a"}, {"Équipe", "Team", "#c05621"}};
  controller_->loader().apply_preferences(prefs);
  settle();
  auto& g = window_->globals().mail_list();
  g.choose_label_filter(1);
  settle();
  ASSERT_EQ(controller_->model().count(), 1);
  QSignalSpy resets(&controller_->model(), &QAbstractItemModel::modelReset);
  QSignalSpy changes(&controller_->model(), &QAbstractItemModel::dataChanged);
  auto* chip = find_item(window_->window(), "label_filter_chip");
  ASSERT_NE(chip, nullptr);
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(chip, 10, 14));
  settle();
  auto* card = find_item(window_->window(), "list_menu_card");
  ASSERT_NE(card, nullptr);
  auto* team = item_below(card, QStringLiteral("label_filter_entry_1"));
  ASSERT_NE(team, nullptr);
  EXPECT_EQ(team->property("check_state").toInt(), 2);
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(team, 40, 17));
  settle();
  EXPECT_EQ(find_item(window_->window(), "list_menu_card"), nullptr);
  EXPECT_EQ(g.get_label_filter_index(), 1);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(controller_->model().count(), 1);
}

TEST_F(ListView, TheCategoriesShowUnderTheInboxWhileTheirSwitchIsOn) {
  load(sample("acc-1"), false);
  auto& g = window_->globals().mail_list();
  ListPrefs prefs;
  controller_->loader().apply_preferences(prefs);
  EXPECT_TRUE(g.get_smart_categories_shown());
  g.set_selected_category(QStringLiteral("newsletters"));
  prefs.inbox_categories = false;
  controller_->loader().apply_preferences(prefs);
  EXPECT_FALSE(g.get_smart_categories_shown());
  EXPECT_EQ(g.get_selected_category(), QString()) << "the list shows the whole inbox again";
}

TEST_F(ListView, TheSelectionBarsMoveAndLabelPages) {
  using core::records::Folder;
  using core::records::FolderRole;
  const std::vector<Folder> folders{Folder{"INBOX", "INBOX", 0, 0, FolderRole::Inbox, true},
                                    Folder{"Projets", "Projets", 0, 0, FolderRole::Other, true},
                                    Folder{"[Gmail]", "[Gmail]", 0, 0, FolderRole::Other, false}};
  sidebar::navigation_state().with_mut([&](sidebar::NavigationState& n) { n.folder_cache["acc-1"] = folders; });
  window_->set_language(1);
  load(sample("acc-1"), false);
  ListPrefs prefs;
  prefs.labels = {{"Projet", "Project", "#2f855a"}, {"Perso", "Personal", "#6b46c1"}};
  controller_->loader().apply_preferences(prefs);
  controller_->selection().row_clicked(0, true, false);  // labelled Projet
  controller_->selection().row_clicked(2, true, false);
  settle();
  std::function<QQuickItem*(QQuickItem*, const QString&)> entry = [&](QQuickItem* under, const QString& name) -> QQuickItem* {
    for (QQuickItem* c : under->childItems()) {
      if (c->objectName() == name) return c;
      if (auto* found = entry(c, name)) return found;
    }
    return nullptr;
  };
  // Labels: Project is on one of the two (partly), Personal on none.
  auto* label_button = find_item(window_->window(), "selection_label");
  ASSERT_NE(label_button, nullptr);
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(label_button, 16, 16));
  settle();
  auto* card = find_item(window_->window(), "list_menu_card");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->height(), 2 * 34 + 8 + 8);
  EXPECT_NEAR(card->mapToScene({0, 0}).y(), label_button->mapToScene({0, 0}).y() + 32, 0.5);
  auto* project = entry(card, QStringLiteral("menu_label_entry_0"));
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->property("check_state").toInt(), 1);
  EXPECT_EQ(entry(card, QStringLiteral("menu_label_entry_1"))->property("check_state").toInt(), 0);
  // Only the filter page has "All labels", and the hint exists only
  // without labels.
  EXPECT_EQ(entry(card, QStringLiteral("menu_no_labels")), nullptr) << "labels: no hint";
  EXPECT_EQ(entry(card, QStringLiteral("label_filter_all")), nullptr) << "labels: no \"All labels\"";
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(project, 60, 17));
  settle();
  // The page stays open for the next label, its mark following the rows.
  card = find_item(window_->window(), "list_menu_card");
  ASSERT_NE(card, nullptr) << "toggling a label keeps the page open";
  ASSERT_NE(entry(card, QStringLiteral("menu_label_entry_0")), nullptr);
  EXPECT_EQ(entry(card, QStringLiteral("menu_label_entry_0"))->property("check_state").toInt(), 2);
  EXPECT_EQ(entry(card, QStringLiteral("menu_label_entry_1"))->property("check_state").toInt(), 0);
  // A click outside closes it.
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, QPoint(2, window_->window()->height() - 2));
  settle();
  EXPECT_EQ(find_item(window_->window(), "list_menu_card"), nullptr);
  for (int row : {0, 2}) {
    const auto labels = controller_->model().rows()[static_cast<std::size_t>(row)].labels.toList();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QVariant& l) {
      return l.toMap().value("name").toString() == QStringLiteral("Project");
    })) << "partly on: now on both, row " << row;
  }
  EXPECT_EQ(controller_->state().checked.size(), 2u) << "labelling keeps the selection";
  // Move: the account's selectable folders but the one they all lie in.
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(find_item(window_->window(), "selection_move"), 16, 16));
  settle();
  card = find_item(window_->window(), "list_menu_card");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->height(), 1 * 34 + 8 + 8);
  auto* projets = entry(card, QStringLiteral("menu_folder_entry_0"));
  ASSERT_NE(projets, nullptr);
  EXPECT_EQ(projets->property("text").toString(), QStringLiteral("Projets"));
  EXPECT_EQ(projets->property("icon").toString(), QString()) << "folder rows carry no icon";
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(projets, 60, 17));
  settle(200);
  EXPECT_TRUE(controller_->state().checked.empty()) << "the move leaves the selection";
  EXPECT_EQ(find_item(window_->window(), "selection_bar"), nullptr);
  // The rows leave at once; without a core the move fails, and the toast
  // says so.
  EXPECT_EQ(controller_->model().count(), 6);
  ASSERT_TRUE(test::shell::wait_until([&] { return window_->property_value("toast_visible").toBool(); }, 5000));
  EXPECT_EQ(window_->property_value("toast_notice").value<ui::Notice>().kind,
            static_cast<int>(texts::NoticeKind::MoveFailed));
  sidebar::navigation_state().with_mut([](sidebar::NavigationState& n) { n.folder_cache.clear(); });

  // Without any label the labels page says so, on a row of its own.
  controller_->loader().apply_preferences(ListPrefs{});
  controller_->selection().row_clicked(0, true, false);
  settle();
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(find_item(window_->window(), "selection_label"), 16, 16));
  settle();
  card = find_item(window_->window(), "list_menu_card");
  ASSERT_NE(card, nullptr);
  auto* hint = entry(card, QStringLiteral("menu_no_labels"));
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->property("text").toString(), QStringLiteral("No labels."));
  EXPECT_EQ(card->height(), 34 + 8 + 8);
  window_->set_language(2);
  EXPECT_EQ(hint->property("text").toString(), QStringLiteral("Keine Labels."));
}

TEST_F(ListView, TheLabelsPageSaysSoWhenThereIsNoLabel) {
  window_->set_language(1);
  load(sample("acc-1"), false);
  ListPrefs prefs;
  prefs.labels = {};
  controller_->loader().apply_preferences(prefs);
  controller_->selection().row_clicked(0, true, false);
  settle();
  auto* label_button = find_item(window_->window(), "selection_label");
  ASSERT_NE(label_button, nullptr);
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(label_button, 16, 16));
  settle();
  auto* card = find_item(window_->window(), "list_menu_card");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->height(), 34 + 8 + 8);
  auto* note = find_item(window_->window(), "menu_no_labels");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->mapToItem(card, {0, 0}), QPointF(14, 4 + 8)) << "8 px under the top of the page";
  EXPECT_LT(note->height(), 34 - 8) << "the note at its own height, whole inside the page";
  EXPECT_DOUBLE_EQ(note->property("font").value<QFont>().pointSizeF() / 0.75, 12.5) << "a 12.5-px note";
  EXPECT_EQ(note->property("color").value<QColor>(), QColor(0x61, 0x69, 0x7a)) << "in the muted text colour";
  const std::pair<int, const char*> texts[] = {{1, "No labels."}, {0, "Aucune étiquette."}, {2, "Keine Labels."}};
  for (const auto& [lang, text] : texts) {
    window_->set_language(lang);
    EXPECT_EQ(note->property("text").toString(), QString::fromUtf8(text));
  }
  QTest::keyClick(window_->window(), Qt::Key_Escape);
  settle();
  EXPECT_EQ(find_item(window_->window(), "list_menu_card"), nullptr);
}

// The list's menu is one window: from a row's actions the labels and the
// folders open inside it, the pane's menu page following;
// the card is its page and 4 px above and below, 8 px with no page at all.
// The menu's close is taken once: a second one changes nothing.
TEST_F(ListView, TheListMenuTurnsItsPagesInsideOneWindow) {
  window_->set_language(1);
  std::vector<ListEntry> two;
  for (std::uint32_t uid = 1; uid <= 2; ++uid) two.push_back(ListEntry{"acc-1", message(uid, "Ann", "ann@x.org", "S", "", uid)});
  load(two, false);
  ListPrefs prefs;
  prefs.labels = {{"Projet", "Project", "#2f855a"}, {"Perso", "Personal", "#6b46c1"}};
  controller_->loader().apply_preferences(prefs);
  settle();
  auto r = rows();
  ASSERT_GE(r.size(), 2u);
  QQuickWindow* win = window_->window();
  auto* pane = find_item(win, "message_list_pane");
  ASSERT_NE(pane, nullptr);
  int closes = 0;
  window_->globals().mail_list().on_row_menu_closed([&closes] { ++closes; });
  struct Case {
    const char* entry;  // on the row's actions
    int page;
    const char* shown;  // an item of the page turned to
    double page_height;
  } cases[] = {
      {"row_menu_labels", 2, "menu_label_entry_1", 2 * 34 + 8},
      {"row_menu_move", 3, nullptr, 8},  // no folder to move to: an empty list
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    QTest::mouseClick(win, Qt::RightButton, Qt::NoModifier, at(r[1], 200, 40));
    settle();
    QQuickItem* menu = find_item(win, "list_menu_window");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(pane->property("menu_kind").toInt(), 0);
    const QPointF place = find_item(win, "list_menu_card")->mapToScene(QPointF(0, 0));
    auto* entry = find_item(win, c.entry);
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier, at(entry, 60, 17));
    settle();
    EXPECT_EQ(find_item(win, "list_menu_window"), menu) << "the same window, not a new one";
    EXPECT_EQ(closes, 0) << "turning a page closes nothing";
    EXPECT_EQ(pane->property("menu_kind").toInt(), c.page);
    auto* card = find_item(win, "list_menu_card");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->property("page").toInt(), c.page);
    EXPECT_EQ(card->mapToScene(QPointF(0, 0)), place) << "the page turns in place";
    EXPECT_EQ(find_item(win, "row_menu_archive"), nullptr) << "the row's actions are gone";
    if (c.shown != nullptr) {
      EXPECT_NE(item_below(card, QString::fromLatin1(c.shown)), nullptr);
    }
    auto* page = find_item(win, "list_menu_page");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->height(), c.page_height);
    EXPECT_EQ(card->height(), c.page_height + 8);
    QTest::keyClick(win, Qt::Key_Escape);
    settle();
    EXPECT_EQ(find_item(win, "list_menu_window"), nullptr);
    EXPECT_EQ(closes, 1);
    closes = 0;
  }
  // The label filter opens on its own page alone; a page number without a
  // page leaves the card its 8 px.
  QMetaObject::invokeMethod(pane, "show_list_menu", Q_ARG(QVariant, 4), Q_ARG(QVariant, 100), Q_ARG(QVariant, 100));
  settle();
  auto* card = find_item(win, "list_menu_card");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->property("page").toInt(), 4);
  EXPECT_EQ(pane->property("menu_kind").toInt(), 4);
  EXPECT_NE(find_item(win, "label_filter_all"), nullptr);
  EXPECT_EQ(find_item(win, "row_menu_category"), nullptr);
  EXPECT_EQ(card->height(), 3 * 34 + 8 + 8);
  card->setProperty("page", 7);
  settle();
  EXPECT_EQ(card->height(), 8);
  EXPECT_EQ(pane->property("menu_kind").toInt(), 7);
  // Closing twice: the second close finds no menu and leaves the list as
  // it is.
  QMetaObject::invokeMethod(card, "close");
  settle();
  EXPECT_EQ(find_item(win, "list_menu_window"), nullptr);
  EXPECT_EQ(closes, 1);
  QMetaObject::invokeMethod(pane, "close_list_menu");
  settle();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(pane->property("list_menu_open").toBool());
}

// The menu's card: white with a warm border in the light theme, the dark
// card and its border in the dark one, the same soft shadow 6 px down in
// both, and its page 4 px under its top edge.
TEST_F(ListView, TheMenuCardTakesTheThemesColoursAndKeepsItsShadow) {
  load({ListEntry{"acc-1", message(1, "Ann", "ann@x.org", "S", "", 1)}}, false);
  QQuickWindow* win = window_->window();
  auto* pane = find_item(win, "message_list_pane");
  ASSERT_NE(pane, nullptr);
  QMetaObject::invokeMethod(pane, "show_list_menu", Q_ARG(QVariant, 4), Q_ARG(QVariant, 100), Q_ARG(QVariant, 100));
  settle();
  auto* card = find_item(win, "list_menu_card");
  ASSERT_NE(card, nullptr);
  ASSERT_EQ(card->childItems().size(), 3);
  QQuickItem* shadow = card->childItems()[0];
  QQuickItem* face = card->childItems()[1];
  QQuickItem* page = card->childItems()[2];
  const struct {
    bool dark;
    const char *face, *border;
  } themes[] = {{false, "#ffffff", "#e6e3dc"}, {true, "#131c2e", "#212c41"}};
  for (const auto& t : themes) {
    SCOPED_TRACE(t.dark);
    window_->set_dark_theme(t.dark);
    settle();
    EXPECT_EQ(face->property("color").value<QColor>().name(), QString::fromLatin1(t.face));
    EXPECT_EQ(face->property("border").value<QObject*>()->property("color").value<QColor>().name(),
              QString::fromLatin1(t.border));
    EXPECT_DOUBLE_EQ(face->property("radius").toDouble(), 10);
    EXPECT_EQ(shadow->property("color").value<QColor>().name(QColor::HexArgb), QStringLiteral("#26000000"));
    EXPECT_DOUBLE_EQ(shadow->y(), 6);
    EXPECT_DOUBLE_EQ(shadow->property("blur").toDouble(), 14);
    EXPECT_DOUBLE_EQ(page->y(), 4);
    EXPECT_DOUBLE_EQ(card->width(), 252);
  }
  window_->set_dark_theme(false);
  QMetaObject::invokeMethod(card, "close");
  settle();
}

// The list pages grow with their rows, keeping 8 px free under the last,
// up to 320 px; beyond that they scroll, and only then show a bar.
TEST_F(ListView, AListPageGrowsTo320PxThenScrollsWithABar) {
  using core::records::Folder;
  using core::records::FolderRole;
  struct Case {
    bool folders;  // the move page of the selection bar, else the label filter
    int count;     // folders besides the inbox, or labels
    double page;   // the page's height
    bool bar;
  } cases[] = {
      {false, 0, 42, false},  {false, 2, 110, false}, {false, 8, 314, false},
      {false, 9, 320, true},  {true, 9, 314, false},  {true, 12, 320, true},
  };
  window_->set_language(1);
  for (const Case& c : cases) {
    SCOPED_TRACE((c.folders ? "folders " : "labels ") + std::to_string(c.count));
    std::vector<Folder> folders{Folder{"INBOX", "INBOX", 0, 0, FolderRole::Inbox, true}};
    for (int i = 0; i < c.count; ++i) {
      const std::string name = "Dossier " + std::to_string(i + 10);
      folders.push_back(Folder{name, name, 0, 0, FolderRole::Other, true});
    }
    sidebar::navigation_state().with_mut([&](sidebar::NavigationState& n) { n.folder_cache["acc-1"] = folders; });
    load(sample("acc-1"), false);
    ListPrefs prefs;
    for (int i = 0; c.folders ? i < 1 : i < c.count; ++i) {
      const std::string name = "Label " + std::to_string(i);
      prefs.labels.push_back({name, name, "#2f855a"});
    }
    controller_->loader().apply_preferences(prefs);
    settle();
    if (c.folders) {
      controller_->selection().row_clicked(0, true, false);
      settle();
      QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(find_item(window_->window(), "selection_move"), 16, 16));
    } else if (c.count > 0) {
      QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(find_item(window_->window(), "label_filter_chip"), 10, 14));
    } else {
      controller_->selection().row_clicked(0, true, false);
      settle();
      QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(find_item(window_->window(), "selection_label"), 16, 16));
    }
    settle();
    auto* card = find_item(window_->window(), "list_menu_card");
    ASSERT_NE(card, nullptr);
    auto* page = find_item(window_->window(), "list_menu_page");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->height(), c.page);
    EXPECT_EQ(page->mapToItem(card, {0, 0}).y(), 4);
    EXPECT_EQ(card->height(), c.page + 8);
    const int rows = c.folders ? c.count : c.count == 0 ? 0 : c.count + 1;
    EXPECT_EQ(page->property("contentHeight").toDouble(), std::max(c.page, 34.0 * rows));
    auto* bar = find_item(window_->window(), "list_menu_scroll_bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->isVisible(), c.bar);
    QTest::keyClick(window_->window(), Qt::Key_Escape);
    settle();
    controller_->selection().clear_checked_rows();
    settle();
  }
  sidebar::navigation_state().with_mut([](sidebar::NavigationState& n) { n.folder_cache.clear(); });
}

TEST_F(ListView, FilterChipsNarrowTheRows) {
  window_->set_language(1);
  load(sample("acc-1"), false);
  auto* chips = find_item(window_->window(), "list_filter_chips");
  ASSERT_NE(chips, nullptr);
  EXPECT_EQ(chips->property("options").toStringList(),
            (QStringList{QStringLiteral("All"), QStringLiteral("Unread"), QStringLiteral("Expired (1)")}));
  EXPECT_EQ(controller_->model().count(), 8);
  chips->setProperty("selected_index", 1);
  settle();
  EXPECT_EQ(controller_->model().count(), 3);
  auto* line = find_item(window_->window(), "expired_view_line");
  auto* line_cell = find_item(window_->window(), "expired_view_line_cell");
  auto* list_view = find_item(window_->window(), "message_list_view");
  ASSERT_TRUE(line && line_cell && list_view);
  // The line's 1-px cell is kept above the rows while the line is hidden.
  const auto bottom_of = [](QQuickItem* item) { return item->mapToScene(QPointF(0, item->height())).y(); };
  EXPECT_FALSE(line->isVisible());
  EXPECT_EQ(line_cell->height(), 1);
  EXPECT_EQ(list_view->mapToScene(QPointF(0, 0)).y(), bottom_of(line_cell));
  chips->setProperty("selected_index", 2);
  settle();
  ASSERT_EQ(controller_->model().count(), 1);
  EXPECT_TRUE(controller_->model().rows().front().expired);
  // The expired offers' view closes its band with a second line.
  EXPECT_TRUE(line->isVisible());
  EXPECT_EQ(line->height(), 1);
  EXPECT_EQ(line_cell->height(), 1);
  EXPECT_EQ(list_view->mapToScene(QPointF(0, 0)).y(), bottom_of(line_cell));
  window_->set_property("search_active", true);
  EXPECT_EQ(chips->property("options").toStringList().size(), 2);
  window_->set_property("search_active", false);
  // Nothing expired any more: the filter goes back to every message.
  std::vector<ListEntry> fresh = sample("acc-1");
  fresh.erase(fresh.begin() + 4);
  load(fresh, false);
  controller_->set_filter(2);
  settle();
  EXPECT_EQ(window_->property_value("list_pane_index").toInt(), 0);
  EXPECT_EQ(controller_->model().count(), 7);
  window_->set_language(2);
  EXPECT_EQ(chips->property("options").toStringList(), (QStringList{QStringLiteral("Alle"), QStringLiteral("Ungelesen")}));
}

TEST_F(ListView, SelectionBarCountsAndActsOnTheCheckedRows) {
  struct Case {
    int lang;
    const char* one;
    const char* two;
    const char* description;  // two of eight
    const char* group;
    const char* mark_read;
    const char* mark_unread;
    const char* mute;
  } cases[] = {
      {1, "1 selected", "2 selected", "2 emails selected of 8", "Actions on the selection", "Mark as read",
       "Mark as unread", "Mute"},
      {0, "1 sélectionné", "2 sélectionnés", "2 mails sélectionnés sur 8", "Actions sur la sélection",
       "Marquer comme lu", "Marquer comme non lu", "Sourdine"},
      {2, "1 ausgewählt", "2 ausgewählt", "2 E-Mails ausgewählt von 8", "Aktionen für die Auswahl",
       "Als gelesen markieren", "Als ungelesen markieren", "Stummschalten"},
  };
  for (const auto& c : cases) {
    window_->set_language(c.lang);
    load(sample("acc-1"), false);
    EXPECT_EQ(find_item(window_->window(), "selection_bar"), nullptr) << "no bar without checked rows";
    controller_->selection().row_clicked(0, true, false);  // unread
    settle();
    auto* bar = find_item(window_->window(), "selection_bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), 84);
    EXPECT_EQ(text_of("selection_count_text"), QString::fromUtf8(c.one));
    // 15 logical pixels, bold, whatever the screen's font resolution.
    const QFont count_font = find_item(window_->window(), "selection_count_text")->property("font").value<QFont>();
    EXPECT_EQ(count_font.pixelSize(), 15);
    EXPECT_EQ(count_font.weight(), QFont::Bold);
    EXPECT_EQ(find_item(window_->window(), "list_title"), nullptr) << "the header gives way to the bar";
    controller_->selection().row_clicked(1, true, false);  // read
    settle();
    EXPECT_EQ(text_of("selection_count_text"), QString::fromUtf8(c.two));
    const QString dump = test::ui::accessibility_dump(*window_->window());
    EXPECT_TRUE(dump.contains(QStringLiteral("Grouping \"") + QString::fromUtf8(c.group) + QStringLiteral("\"")))
        << dump.toStdString();
    EXPECT_EQ(bar->property("description").toString(), QString::fromUtf8(c.description));
    auto* seen = find_item(window_->window(), "selection_seen");
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->property("accessible_label").toString(), QString::fromUtf8(c.mark_read)) << "one is unread";
    ASSERT_NE(find_item(window_->window(), "selection_mute"), nullptr) << "the messages have Message-IDs";
    EXPECT_EQ(find_item(window_->window(), "selection_mute")->property("accessible_label").toString(),
              QString::fromUtf8(c.mute));
    EXPECT_EQ(find_item(window_->window(), "selection_mute")->mapToScene({0, 0}).x() -
                  find_item(window_->window(), "selection_select_all")->mapToScene({0, 0}).x(),
              7 * 34)
        << "the eighth button of its row";
    // Marking read goes through the handler: both rows read at once; they
    // stay checked, and the bar now offers to mark them unread.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(seen);
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(iface->actionInterface(), nullptr);
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(controller_->model().rows()[0].unread) << "read at once";
    // Before the server's answer comes back.
    ASSERT_NE(find_item(window_->window(), "selection_bar"), nullptr) << "the rows stay checked";
    EXPECT_EQ(text_of("selection_count_text"), QString::fromUtf8(c.two));
    EXPECT_EQ(find_item(window_->window(), "selection_seen")->property("accessible_label").toString(),
              QString::fromUtf8(c.mark_unread));
    // Without a core the server's side fails: the rows are unread again, once
    // the failure has come back, and the bar offers to mark them read.
    EXPECT_TRUE(wait_until([&] { return controller_->model().rows()[0].unread; }, 5000));
    settle();
    EXPECT_EQ(find_item(window_->window(), "selection_seen")->property("accessible_label").toString(),
              QString::fromUtf8(c.mark_read));
    EXPECT_EQ(controller_->state().checked.size(), 2u);
    controller_->selection().clear_checked_rows();
    settle();
    // All read: the button offers unread.
    int read_row = 0;
    while (controller_->model().rows()[static_cast<std::size_t>(read_row)].unread) ++read_row;
    controller_->selection().row_clicked(read_row, true, false);
    settle();
    EXPECT_EQ(find_item(window_->window(), "selection_seen")->property("accessible_label").toString(),
              QString::fromUtf8(c.mark_unread));
    auto* leave = find_item(window_->window(), "selection_leave");
    ASSERT_NE(leave, nullptr);
    QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(leave, 17, 17));
    settle();
    EXPECT_TRUE(controller_->state().checked.empty());
  }
  // Without a Message-ID there is no conversation to mute.
  auto plain = sample("acc-1");
  plain[0].item.messageId.reset();
  load(plain, false);
  controller_->selection().row_clicked(0, true, false);
  settle();
  EXPECT_EQ(find_item(window_->window(), "selection_mute"), nullptr);
  QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(find_item(window_->window(), "selection_select_all"), 16, 16));
  settle();
  EXPECT_EQ(controller_->state().checked.size(), 8u);
  EXPECT_NE(find_item(window_->window(), "selection_mute"), nullptr);
}

// An account chosen in the sidebar: the list of the account left goes at
// once, in a new model, with its open message, its notice, its further
// pages and its title, and nothing is read until the account's folder list
// opens its inbox; a load of the view left that answers meanwhile is
// dropped. The opened row's subject reaches the reader pane.
TEST_F(ListView, AnAccountChosenEmptiesTheListUntilItsInboxOpens) {
  using core::records::FolderRole;
  sidebar::navigation_state().with_mut([](sidebar::NavigationState& n) {
    n.accounts.clear();
    for (const char* id : {"acc-1", "acc-2"}) {
      core::records::Account a;
      a.id = a.email = id;
      n.accounts.push_back(std::move(a));
    }
    n.all_accounts_view = false;
    n.selected_account = 0;
    n.current_folder = std::string("INBOX");
  });
  load(sample("acc-1"), false);
  ASSERT_GT(controller_->model().count(), 2);
  ASSERT_TRUE(controller_->message_row_select(1));
  settle();
  const QString subject = controller_->model().rows()[1].subject;
  ASSERT_FALSE(subject.isEmpty());
  EXPECT_EQ(window_->property_value("selected_row_text").toString(), subject);
  // Handed on to the reader pane as it is.
  auto* pane = find_item(window_->window(), "reader_pane");
  ASSERT_NE(pane, nullptr);
  ASSERT_FALSE(pane->childItems().isEmpty());
  EXPECT_EQ(pane->childItems().front()->property("selected_row_text").toString(), subject);
  window_->set_property("has_more_messages", true);
  window_->set_property("list_notice", QVariant::fromValue(ui::Notice{QStringLiteral("x"), QString(), 13}));
  auto* before = window_->get_messages();
  ASSERT_EQ(before, &controller_->model());
  const std::uint64_t left_generation = controller_->state().generation;
  const auto left_rows = controller_->state().entries();

  sidebar::mailbox_entry_select(*window_, 1);
  settle();
  EXPECT_NE(window_->get_messages(), before) << "a fresh model";
  EXPECT_EQ(window_->get_messages(), &controller_->model());
  EXPECT_EQ(controller_->model().count(), 0);
  EXPECT_EQ(controller_->state().account_id, std::optional<std::string>("acc-2"));
  EXPECT_EQ(controller_->state().folder, std::nullopt);
  EXPECT_FALSE(window_->property_value("has_more_messages").toBool());
  EXPECT_FALSE(window_->property_value("list_loading").toBool()) << "nothing is read yet";
  const auto notice = window_->property_value("list_notice").value<ui::Notice>();
  EXPECT_TRUE(notice.text.isEmpty());
  EXPECT_EQ(notice.kind, 0);
  EXPECT_EQ(window_->property_value("selected_message_index").toInt(), -1);
  EXPECT_FALSE(window_->property_value("message_open").toBool());
  EXPECT_EQ(window_->property_value("selected_row_text").toString(), QString());
  EXPECT_EQ(window_->property_value("list_header_text_3").toString(), QString());
  EXPECT_EQ(window_->property_value("list_header_number").toInt(), 0);
  controller_->loader().receive_rows(left_generation, left_rows, true);
  settle();
  EXPECT_EQ(controller_->model().count(), 0) << "rows of the view left came in";

  // The account's folder list comes: its inbox opens and is read.
  sidebar::apply_folder_list(*window_, "acc-2",
                             {core::records::Folder{"INBOX", "INBOX", 0, 0, FolderRole::Inbox, true}});
  settle();
  EXPECT_EQ(controller_->state().account_id, std::optional<std::string>("acc-2"));
  EXPECT_EQ(controller_->state().folder, std::optional<std::string>("INBOX"));
  EXPECT_EQ(window_->property_value("list_header_text_3").toString(), QStringLiteral("INBOX"));
  EXPECT_EQ(window_->globals().mail_list().get_selected_account_id(), QString());
}

// The unread filter belongs to the view it was chosen in: another folder
// opens with all its messages and the chips back on the first choice.
TEST_F(ListView, AnotherViewOpensWithoutTheUnreadFilter) {
  load(sample("acc-1"), false);
  window_->set_property("list_pane_index", 1);
  controller_->set_filter(1);
  settle();
  ASSERT_TRUE(controller_->state().filters.unread_only);
  controller_->show_folder("acc-1", "Sent");
  settle();
  EXPECT_FALSE(controller_->state().filters.unread_only);
  EXPECT_EQ(window_->property_value("list_pane_index").toInt(), 0);
}

TEST_F(ListView, ExpiredOffersBarSaysHowManyAndWhereTheyGo) {
  using core::records::Folder;
  using core::records::FolderRole;
  auto with_folders = [](std::vector<Folder> folders) {
    state::ui_state().with_mut([&](state::UiState& u) { u.folders_by_account["acc-1"] = folders; });
  };
  const Folder inbox{"INBOX", "INBOX", 0, 0, FolderRole::Inbox, true};
  const Folder trash{"Corbeille", "Corbeille", 0, 0, FolderRole::Trash, true};
  const Folder archive{"Archives", "Archives", 0, 0, FolderRole::Archive, true};
  // The button archives when every offer's account has an archive (also
  // for an offer that already lies in it), else it moves to the trash,
  // also when an account has neither folder.
  struct Case {
    int lang;
    std::vector<Folder> folders;
    const char* offers_in;  // the folder the messages lie in, when not their own
    int action;
    const char* sentence;
    const char* plural;  // for 3
    const char* button;
  } cases[] = {
      {1, {inbox, archive, trash}, nullptr, 1, "1 expired offer: no longer useful, it can be put away.",
       "3 expired offers: no longer useful, they can be put away.", "Archive all"},
      {0, {inbox, trash}, nullptr, 2, "1 offre expirée : plus utile, elle peut être rangée.",
       "3 offres expirées : plus utiles, elles peuvent être rangées.", "Tout mettre à la corbeille"},
      {2, {inbox, archive}, nullptr, 1, "1 abgelaufenes Angebot: nicht mehr nützlich, es kann weggeräumt werden.",
       "3 abgelaufene Angebote: nicht mehr nützlich, sie können weggeräumt werden.", "Alle archivieren"},
      {1, {inbox, archive}, "Archives", 1, "1 expired offer: no longer useful, it can be put away.",
       "3 expired offers: no longer useful, they can be put away.", "Archive all"},
      {2, {inbox}, nullptr, 2, "1 abgelaufenes Angebot: nicht mehr nützlich, es kann weggeräumt werden.",
       "3 abgelaufene Angebote: nicht mehr nützlich, sie können weggeräumt werden.", "Alle in den Papierkorb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    window_->set_language(c.lang);
    with_folders(c.folders);
    auto rows = sample("acc-1");
    if (c.offers_in)
      for (auto& r : rows) r.item.folder = c.offers_in;
    load(rows, false);
    EXPECT_EQ(window_->globals().mail_list().get_expired_offer_action(), c.action);
    controller_->set_filter(2);
    window_->set_property("list_pane_index", 2);
    settle();
    auto* bar = find_item(window_->window(), "expired_offers_bar");
    if (!c.sentence) {
      EXPECT_EQ(bar, nullptr) << "nowhere to put them: no bar";
      continue;
    }
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(text_of("expired_offers_sentence"), QString::fromUtf8(c.sentence));
    auto* button = find_item(window_->window(), "expired_offers_put_away");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("label").toString(), QString::fromUtf8(c.button));
    EXPECT_EQ(button->height(), 32);
    window_->set_property("expired_offer_count", 3);
    EXPECT_EQ(text_of("expired_offers_sentence"), QString::fromUtf8(c.plural));
    window_->set_property("expired_offer_count", 1);
    window_->set_property("search_active", true);
    settle();
    EXPECT_EQ(find_item(window_->window(), "expired_offers_bar"), nullptr) << "hidden during a search";
    window_->set_property("search_active", false);
    settle();
    // The click reaches the handler: the view goes back to every message
    // (the move itself needs the core, which reports back on the notice).
    QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(find_item(window_->window(), "expired_offers_put_away"), 10, 10));
    settle(200);
    EXPECT_EQ(window_->property_value("list_pane_index").toInt(), 0);
    EXPECT_EQ(find_item(window_->window(), "expired_offers_bar"), nullptr);
  }
  with_folders({});
}

QString reference(const QString& name) {
  return QString::fromUtf8(qgetenv("KELV_TEST_DATA")) + QStringLiteral("/ui/screens/list/") + name + QStringLiteral(".png");
}

TEST_F(ListView, GoldenPicturesOfTheListTheCombinedInboxAndConversations) {
  struct View {
    const char* name;
    bool conversations;
    bool unified;
  } views[] = {{"list", false, false}, {"unified", false, true}, {"conversations", true, false}};
  const char* languages[] = {"fr", "en", "de"};
  for (const auto& v : views) {
    for (int lang = 0; lang < 3; ++lang) {
      for (bool dark : {false, true}) {
        window_->set_language(lang);
        window_->set_dark_theme(dark);
        load(v.unified ? sample("camille@travail.example", "jonas@maison.example") : sample("acc-1"), v.conversations,
             v.unified);
        controller_->selection().row_clicked(1, false, false);
        settle(150);
        auto* pane = find_item(window_->window(), "list_pane");
        ASSERT_NE(pane, nullptr);
        const QRectF box = pane->mapRectToScene(QRectF(0, 0, pane->width(), pane->height()));
        const QImage shot = window_->window()->grabWindow().copy(box.toRect());
        const QString name = QStringLiteral("%1_%2_%3").arg(QLatin1String(v.name), QLatin1String(languages[lang]),
                                                             dark ? QStringLiteral("dark") : QStringLiteral("light"));
        const auto same = test::ui::compare_with_reference(shot, reference(name), 16, 0.005);
        EXPECT_TRUE(same.same) << name.toStdString() << ": " << same.detail.toStdString();
        controller_->state().open_key.reset();
      }
    }
  }
  window_->set_dark_theme(false);
}

TEST_F(ListView, GoldenPicturesOfTheSelectionBarTheExpiredOffersBarAndTheLabelMenu) {
  using core::records::Folder;
  using core::records::FolderRole;
  state::ui_state().with_mut([](state::UiState& u) {
    u.folders_by_account["acc-1"] = {Folder{"INBOX", "INBOX", 0, 0, FolderRole::Inbox, true},
                                     Folder{"Archives", "Archives", 0, 0, FolderRole::Archive, true}};
  });
  const char* languages[] = {"fr", "en", "de"};
  auto grab = [&](const QString& name) {
    auto* pane = find_item(window_->window(), "list_pane");
    ASSERT_NE(pane, nullptr);
    QRectF box = pane->mapRectToScene(QRectF(0, 0, pane->width(), pane->height()));
    // A menu open over the pane's edge is taken in whole.
    if (auto* card = find_item(window_->window(), "list_menu_card")) {
      box = box.united(card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).adjusted(0, 0, 8, 8));
    }
    const QImage shot = window_->window()->grabWindow().copy(box.toRect());
    const auto same = test::ui::compare_with_reference(shot, reference(name), 16, 0.005);
    EXPECT_TRUE(same.same) << name.toStdString() << ": " << same.detail.toStdString();
  };
  for (int lang = 0; lang < 3; ++lang) {
    for (bool dark : {false, true}) {
      window_->set_language(lang);
      window_->set_dark_theme(dark);
      const QString suffix = QStringLiteral("%1_%2").arg(QLatin1String(languages[lang]),
                                                         dark ? QStringLiteral("dark") : QStringLiteral("light"));
      load(sample("acc-1"), false);
      controller_->selection().row_clicked(0, true, false);
      controller_->selection().row_clicked(2, true, false);
      settle(150);
      grab(QStringLiteral("selection_") + suffix);
      controller_->selection().clear_checked_rows();
      controller_->set_filter(2);
      window_->set_property("list_pane_index", 2);
      settle(150);
      grab(QStringLiteral("expired_") + suffix);
      controller_->set_filter(0);
      window_->set_property("list_pane_index", 0);
      // The label filter's menu, open under its chip with one label chosen.
      ListPrefs prefs;
      prefs.labels = {{"Projet", "Projet", "#2f855a"}, {"Équipe", "Équipe", "#c05621"}, {"Perso", "Perso", "#6b46c1"}};
      controller_->loader().apply_preferences(prefs);
      window_->globals().mail_list().choose_label_filter(1);
      settle();
      auto* chip = find_item(window_->window(), "label_filter_chip");
      ASSERT_NE(chip, nullptr);
      QTest::mouseClick(window_->window(), Qt::LeftButton, {}, at(chip, 10, 14));
      settle(150);
      grab(QStringLiteral("label_menu_") + suffix);
      QTest::keyClick(window_->window(), Qt::Key_Escape);
      settle();
      EXPECT_EQ(find_item(window_->window(), "list_menu_card"), nullptr) << "Escape closes the menu";
      window_->globals().mail_list().choose_label_filter(-1);
      controller_->loader().apply_preferences(ListPrefs{});
    }
  }
  window_->set_dark_theme(false);
  state::ui_state().with_mut([](state::UiState& u) { u.folders_by_account.clear(); });
}

// A clicked new-mail notice reads the navigation as the sidebar holds it and
// opens its message in the list, also when it is not the lead of its
// conversation.
TEST_F(ListView, ANoticeTargetReadsTheNavigationAndOpensItsMessage) {
  core::records::Account account;
  account.id = "acc-1";
  core::records::Folder inbox;
  inbox.name = "INBOX";
  core::records::Folder work;
  work.name = "Work";
  sidebar::navigation_state().with_mut([&](sidebar::NavigationState& n) {
    n.accounts = {account};
    n.selected_account = 0;
    n.all_accounts_view = false;
    n.current_folders = {inbox, work};
    n.current_folder = "INBOX";
  });
  load(sample("acc-1"), true);
  const auto hooks = notification_target_hooks_for(*window_, controller_);
  const auto view = hooks.view();
  EXPECT_EQ(view.account_ids, std::vector<std::string>{"acc-1"});
  EXPECT_EQ(view.selected, std::optional<std::size_t>(0));
  EXPECT_FALSE(view.unified);
  EXPECT_EQ(view.shown_folder, std::optional<std::string>("INBOX"));
  EXPECT_EQ(view.folders, (std::vector<std::string>{"INBOX", "Work"}));

  EXPECT_FALSE(hooks.open_row("INBOX", 99)) << "not loaded (yet)";
  EXPECT_FALSE(hooks.open_row("Work", 4)) << "another folder is shown";
  // Message 4 is inside the conversation whose newest message leads it.
  ASSERT_TRUE(hooks.open_row("INBOX", 4));
  // The row opened is the conversation that holds it.
  const auto& st = controller_->state();
  std::optional<int> holding;
  for (std::size_t i = 0; i < st.visible().size(); ++i)
    for (const auto m : st.visible()[i].memberIndices)
      if (st.entries()[m].item.uid == 4) holding = static_cast<int>(i);
  ASSERT_TRUE(holding);
  EXPECT_EQ(st.open_key, st.row_key(*holding));
  sidebar::navigation_state().with_mut([](sidebar::NavigationState& n) { n = {}; });
}

// Switching to a group's inbox, or to all inboxes, opens it with every
// message: a label filter chosen before is lifted at once, the chip back on
// all labels, also when the group shown is shown again (as after an edit).
TEST_F(ListView, AGroupViewOpensWithoutALabelFilter) {
  core::records::Account first, second;
  first.id = first.email = "acc-1";
  second.id = second.email = "acc-2";
  sidebar::navigation_state().with_mut([&](sidebar::NavigationState& n) {
    n.accounts = {first, second};
    n.groups = {{"g1", "Work", {"acc-1", "acc-2"}}};
    n.selected_account = 0;
    n.all_accounts_view = false;
    n.current_folder = "INBOX";
  });
  load(sample("acc-1"), false);
  auto& s = controller_->state();
  auto& g = window_->globals().mail_list();
  const struct {
    const char* name;
    std::function<void()> switch_view;
  } cases[] = {
      {"all inboxes", [&] { sidebar::show_all_inboxes(*window_); }},
      {"a group", [&] { sidebar::select_account_group(*window_, "g1"); }},
      {"the group shown, again", [&] { sidebar::select_account_group(*window_, "g1"); }},
  };
  const auto labels = s.labels;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The view's load may bring the stored labels meanwhile; the sample's
    // stand.
    s.labels = labels;
    g.choose_label_filter(1);
    ASSERT_EQ(s.filters.label, std::optional<std::string>("Équipe"));
    ASSERT_EQ(g.get_label_filter_index(), 1);
    c.switch_view();
    EXPECT_TRUE(s.unified);
    EXPECT_EQ(s.filters.label, std::nullopt);
    EXPECT_EQ(g.get_label_filter_index(), -1);
    settle();
  }
  sidebar::navigation_state().with_mut([](sidebar::NavigationState& n) { n = {}; });
}

}  // namespace
}  // namespace kelv::app::list
