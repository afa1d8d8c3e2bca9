// The desktop integration views in the real main window with their
// handlers: the first-run tour and its stored flag, the banner stack's
// areas and heights, the connection lines from the watchers' events, the
// crash-report answer, and the shortcuts dialog.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextOption>

#include <algorithm>
#include <functional>
#include <memory>

#include "app/desktop/connection_status.h"
#include "app/desktop/desktop_views.h"
#include "app/desktop/tour.h"
#include "app/desktop/autostart.h"
#include "app/shell/apt_offer.h"
#include "app/shell/crash_consent.h"
#include "app/shell/keep_background.h"
#include "app/shell/update_offer.h"
#include "app/shell/event_dispatcher.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "shell/memory_settings.h"
#include "shell/shell_fixture.h"
#include "support/log_capture.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/canary_listener.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/qml_engine_fixture.h"

namespace kelv::app::desktop {
namespace {

using test::shell::loaded;

// By object name, through the visual tree as well (delegates of a
// repeater are not object children of the window).
QQuickItem* find_visual(QQuickItem* from, const QString& name) {
  if (!from) return nullptr;
  if (from->objectName() == name) return from;
  for (QQuickItem* child : from->childItems()) {
    if (auto* found = find_visual(child, name)) return found;
  }
  return nullptr;
}

QQuickItem* find_item(QQuickWindow* window, const char* name) {
  if (auto* item = test::shell::find_item(window, name)) return item;
  return find_visual(window->contentItem(), QString::fromLatin1(name));
}
using test::shell::wait_until;

// The accessible nodes under one part of the window, as text: role, name,
// description, states and the default action (the first the node offers).
// Items that are not accessible themselves are looked through.
void dump_accessible(QAccessibleInterface* node, int depth, QString& out) {
  if (!node || !node->isValid() || depth > 64) return;
  const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
  QString line = QString(depth * 2, QLatin1Char(' ')) + QString::fromLatin1(roles.valueToKey(node->role()));
  if (const QString name = node->text(QAccessible::Name); !name.isEmpty()) line += QStringLiteral(" \"%1\"").arg(name);
  if (const QString d = node->text(QAccessible::Description); !d.isEmpty()) line += QStringLiteral(" (\"%1\")").arg(d);
  const QAccessible::State state = node->state();
  if (state.disabled) line += QStringLiteral(" disabled");
  if (state.focused) line += QStringLiteral(" focused");
  if (state.checked) line += QStringLiteral(" checked");
  if (auto* actions = node->actionInterface(); actions && !actions->actionNames().isEmpty())
    line += QStringLiteral(" [%1]").arg(actions->actionNames().first());
  out += line + QLatin1Char('\n');
  for (int i = 0; i < node->childCount(); ++i) dump_accessible(node->child(i), depth + 1, out);
}

void dump_accessible_under(QQuickItem* item, QString& out) {
  if (!item || !item->isVisible()) return;
  if (auto* node = QAccessible::queryAccessibleInterface(item)) {
    dump_accessible(node, 0, out);
    return;
  }
  for (QQuickItem* child : item->childItems()) dump_accessible_under(child, out);
}

// Compares with the stored reference, written once when missing under
// KELV_UPDATE_SCREENSHOTS=1 (a change goes through a reviewed commit).
void expect_reference_dump(const QString& dump, const QString& name) {
  const QString path = qEnvironmentVariable("KELV_TEST_DATA") + QStringLiteral("/ui/desktop/") + name + QStringLiteral(".a11y.txt");
  QFile f(path);
  if (!f.exists() && qEnvironmentVariable("KELV_UPDATE_SCREENSHOTS") == QStringLiteral("1")) {
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dump.toUtf8());
    f.close();
  }
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  EXPECT_EQ(dump.toStdString(), QString::fromUtf8(f.readAll()).toStdString()) << name.toStdString();
}

// The process window with this area's views and handlers, once.
struct DesktopWindow {
  shell::MainWindow& window;
  std::shared_ptr<test::shell::MemorySettings> settings;
  bool database_open = true;
  ForgetAccountStatus forget_account_status;
};

DesktopWindow& desktop_window() {
  static DesktopWindow* w = [] {
    auto& window = test::shell::process_main_window();
    auto* d = new DesktopWindow{window, std::make_shared<test::shell::MemorySettings>(), true, {}};
    d->forget_account_status = install_desktop_views(window, [d]() -> std::shared_ptr<core::diagnostics::SettingsAccess> {
      return d->database_open ? d->settings : nullptr;
    });
    shell::install_crash_report_callbacks(window, [d]() -> core::Result<std::shared_ptr<core::diagnostics::SettingsAccess>> {
      return std::shared_ptr<core::diagnostics::SettingsAccess>(d->settings);
    });
    // The rest of what the program installs on the globals this area draws.
    shell::install_update_handlers(window, std::make_shared<const shell::UpdateHooks>());
    shell::install_apt_offer_callbacks(window, {});
    (void)shell::install_keep_background_toggle(
        window, [d]() -> core::Result<std::shared_ptr<core::diagnostics::SettingsAccess>> {
          return std::shared_ptr<core::diagnostics::SettingsAccess>(d->settings);
        });
    install_autostart_toggle(window.globals().system_global());
    window.window()->resize(1000, 700);
    (void)window.show();
    return d;
  }();
  return *w;
}

ui::AccountRow account_row(const char* id, const char* label, bool needs_sign_in = false, int kind = 0) {
  ui::AccountRow r;
  r.id = QString::fromLatin1(id);
  r.email = QString::fromLatin1(label);
  r.label = QString::fromLatin1(label);
  r.needs_sign_in = needs_sign_in;
  r.sign_in_refused = needs_sign_in;
  r.sign_in_kind = kind;
  return r;
}

class DesktopViews : public ::testing::Test {
 protected:
  void SetUp() override {
    d_ = &desktop_window();
    g_ = &d_->window.globals();
    w_ = d_->window.window();
    d_->database_open = true;
    d_->window.set_language(1);
    d_->window.set_dark_theme(false);
    g_->tour().set_visible(false);
    g_->mail_list().set_shortcuts_open(false);
    g_->accounts().set_accounts(new ui::RowModel<ui::AccountRow>(&g_->accounts()));
    g_->apt_source().set_apt_offer_state(app::ui::AptOfferState::Hidden);
    g_->updater().set_update_state(app::ui::UpdateState::None);
    g_->updater().set_banner_hidden(false);
    g_->updater().set_mandatory(false);
    g_->crash_reports().set_consent(app::ui::CrashConsent::Accepted);
    g_->crash_reports().set_details_open(false);
    g_->accounts().set_reauth_account_index(-1);
    settle();
  }
  // Every text the window shows is plain, and nothing it showed reached out.
  void TearDown() override {
    EXPECT_EQ(test::ui::non_plain_texts(*w_->contentItem()), QStringList());
    EXPECT_EQ(canary_.connections_after(0), 0);
  }
  void settle(int ms = 50) { QTest::qWait(ms); }
  QQuickItem* item(const char* name) { return find_item(w_, name); }
  double banner_height() { return item("banner_area")->height(); }
  void set_accounts(std::vector<ui::AccountRow> rows) {
    g_->accounts().set_accounts(new ui::RowModel<ui::AccountRow>(std::move(rows), &g_->accounts()));
    settle();
  }
  void key(int k, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w_, &press);
  }

  DesktopWindow* d_ = nullptr;
  ui::GlobalsRecord* g_ = nullptr;
  QQuickWindow* w_ = nullptr;
  test::ui::CanaryListener canary_;
};

// --- The first-run tour -------------------------------------------------

TEST_F(DesktopViews, TourShowsOnlyWhenNotSeen) {
  using Values = std::map<std::string, std::string>;
  test::shell::MemorySettings seen(Values{{"kelvaran.welcome.v1", "1"}}), other(Values{{"kelvaran.welcome.v1", "yes"}}), empty;
  EXPECT_TRUE(tour_seen(seen));
  EXPECT_FALSE(tour_seen(other));
  EXPECT_FALSE(tour_seen(empty));
  empty.fail_reads(true);
  EXPECT_FALSE(tour_seen(empty));
  show_tour_unless_seen(g_->tour(), true);
  EXPECT_FALSE(g_->tour().get_visible());
  g_->tour().set_step(2);
  show_tour_unless_seen(g_->tour(), false);
  EXPECT_TRUE(g_->tour().get_visible());
  EXPECT_EQ(g_->tour().get_step(), 0);
}

// The start-up tour is decided once per mark: a decision without a mark,
// or a second one, shows nothing; without the settings store the mark is
// used up.
TEST(StartupTour, ShowsOncePerPendingMark) {
  using Values = std::map<std::string, std::string>;
  test::shell::MemorySettings seen(Values{{"kelvaran.welcome.v1", "1"}}), zero(Values{{"kelvaran.welcome.v1", "0"}}),
      yes(Values{{"kelvaran.welcome.v1", "yes"}}), empty, failing;
  failing.fail_reads(true);
  int shown = 0;
  const auto show = [&] { ++shown; };
  show_welcome_tour_once(true, nullptr, show);  // whatever was left pending
  struct Step {
    bool mark;
    kelv::core::diagnostics::SettingsAccess* settings;
    int shown_after;
  };
  const Step steps[] = {
      {false, &empty, 0},  // no mark: nothing
      {true, &empty, 1},   {false, &empty, 1},  // a second decision: nothing
      {true, &seen, 1},    {true, &zero, 2},    {true, &yes, 3},
      {true, &failing, 4}, {true, nullptr, 4},  {false, &empty, 4},  // the mark was used up
  };
  for (std::size_t k = 0; k < std::size(steps); ++k) {
    if (steps[k].mark) show_welcome_tour_once(false, nullptr, show);
    show_welcome_tour_once(true, steps[k].settings, show);
    EXPECT_EQ(shown, steps[k].shown_after) << k;
  }
}

TEST_F(DesktopViews, ReturnWalksThePagesAndEndsTheTourOnce) {
  d_->settings = std::make_shared<test::shell::MemorySettings>();
  const int writes = d_->settings->writes();
  show_tour_unless_seen(g_->tour(), false);
  ASSERT_TRUE(wait_until([&] { return loaded(w_, "tour_slot") != nullptr; }));
  settle();
  for (int step : {0, 1, 2}) {
    EXPECT_EQ(g_->tour().get_step(), step);
    EXPECT_EQ(item("tour_skip_slot")->property("active").toBool(), step != 2) << step;
    EXPECT_EQ(item("tour_back_slot")->property("active").toBool(), step > 0) << step;
    EXPECT_EQ(item("tour_next")->property("label").toString(), step == 2 ? "Get started" : "Next");
    key(Qt::Key_Return, QStringLiteral("\r"));
    settle();
  }
  EXPECT_FALSE(g_->tour().get_visible());
  EXPECT_EQ(d_->settings->value("kelvaran.welcome.v1"), "1");
  EXPECT_EQ(d_->settings->writes(), writes + 1);
  EXPECT_EQ(g_->tour().get_step(), 2);
}

TEST_F(DesktopViews, EscapeEndsTheTourOnAnyStepAndOtherKeysPassOn) {
  for (int step : {0, 1, 2}) {
    g_->tour().set_step(step);
    g_->tour().set_visible(true);
    ASSERT_TRUE(wait_until([&] { return loaded(w_, "tour_slot") != nullptr; }));
    settle();
    key(Qt::Key_A, QStringLiteral("a"));
    EXPECT_TRUE(g_->tour().get_visible());
    key(Qt::Key_Escape, QStringLiteral("\u001b"));
    settle();
    EXPECT_FALSE(g_->tour().get_visible()) << step;
  }
}

// A replay asked from the settings window starts the tour again from its
// first page, whatever page it ended on, and closes the window's menus
// first: those drawn over the whole window would lie over the tour's card.
TEST_F(DesktopViews, ARestartedTourClosesTheMenusAndStartsFromItsFirstPage) {
  g_->tour().set_step(2);
  g_->tour().set_visible(false);
  auto* list_pane = find_item(w_, "message_list_pane");
  auto* compose = find_item(w_, "compose_button");
  ASSERT_NE(list_pane, nullptr);
  ASSERT_NE(compose, nullptr);
  list_pane->setProperty("list_menu_open", true);
  g_->reader().set_reader_menu_open(true);
  // The chooser opens from the compose button's segment, which shows once
  // the compose actions are ready.
  g_->create_actions().set_actions_ready(true);
  settle();
  QMetaObject::invokeMethod(compose, "open_chooser");
  settle();
  ASSERT_NE(compose->property("chooser").value<QObject*>(), nullptr);
  ASSERT_NE(find_item(w_, "list_menu_window"), nullptr);

  g_->tour().replay();
  settle();
  EXPECT_FALSE(list_pane->property("list_menu_open").toBool());
  EXPECT_EQ(find_item(w_, "list_menu_window"), nullptr);
  EXPECT_FALSE(g_->reader().get_reader_menu_open());
  EXPECT_EQ(compose->property("chooser").value<QObject*>(), nullptr);
  EXPECT_TRUE(g_->tour().get_visible());
  EXPECT_EQ(g_->tour().get_step(), 0);
  ASSERT_TRUE(wait_until([&] { return loaded(w_, "tour_slot") != nullptr; }));
  settle();
  key(Qt::Key_Escape, QStringLiteral("\u001b"));
  settle();
  EXPECT_FALSE(g_->tour().get_visible());
}

TEST_F(DesktopViews, TourClosedBeforeTheDatabaseOpensIsNotRemembered) {
  d_->settings = std::make_shared<test::shell::MemorySettings>();
  d_->database_open = false;
  g_->tour().set_visible(true);
  settle();
  g_->tour().finished();
  EXPECT_FALSE(g_->tour().get_visible());
  EXPECT_FALSE(d_->settings->value("kelvaran.welcome.v1"));
  // A store that fails is only logged.
  d_->database_open = true;
  d_->settings->fail_writes(true);
  test::LogCapture logs("app", spdlog::level::warn);
  g_->tour().set_visible(true);
  g_->tour().finished();
  d_->settings->fail_writes(false);
  EXPECT_FALSE(g_->tour().get_visible());
  ASSERT_FALSE(logs.lines().empty());
  EXPECT_NE(logs.lines().back().find("visite : mémorisation impossible : "), std::string::npos);
}

TEST_F(DesktopViews, RestartShowsTheFirstPageAgain) {
  g_->tour().set_step(2);
  g_->tour().replay();
  EXPECT_TRUE(g_->tour().get_visible());
  EXPECT_EQ(g_->tour().get_step(), 0);
}

TEST_F(DesktopViews, TourCardGeometryFollowsTheWindow) {
  struct Case {
    int w, h;
    double card_x, card_w;
    double min_card_h;
  };
  const Case cases[] = {{1000, 700, 270, 460, 237}, {400, 700, 24, 352, 237}, {600, 240, 70, 460, 237}};
  g_->tour().set_step(1);
  g_->tour().set_visible(true);
  for (const auto& c : cases) {
    w_->resize(c.w, c.h);
    settle(100);
    auto* card = item("tour_card");
    ASSERT_TRUE(card);
    EXPECT_DOUBLE_EQ(card->width(), c.card_w) << c.w;
    EXPECT_DOUBLE_EQ(card->x(), c.card_x) << c.w;
    EXPECT_GE(card->height(), c.min_card_h);
    EXPECT_NEAR(card->y(), (c.h - card->height()) / 2, 0.5);
  }
  w_->resize(1000, 700);
  g_->tour().set_visible(false);
}

// Where the header's and the footer's parts sit on the card, on each step:
// the dots' row and Skip 12 below the top, the dots 17 lower inside their
// row, Back and Next 10 below the divider, 20 in from the card's sides.
TEST_F(DesktopViews, TourHeaderAndFooterPartsSitOnTheCard) {
  g_->tour().set_visible(true);
  for (int step : {0, 1, 2}) {
    SCOPED_TRACE(step);
    g_->tour().set_step(step);
    settle(250);  // past the dots' width animation
    QQuickItem* card = item("tour_card");
    ASSERT_NE(card, nullptr);
    const double divider = card->height() - 65;
    auto top_left = [&](const char* name) {
      QQuickItem* it = item(name);
      return it ? it->mapToItem(card, QPointF(0, 0)) : QPointF(-1000, -1000);
    };
    struct Part {
      const char* name;
      bool shown;
      double y;
      double height;
      double x;  // negative: the right edge's distance from the card's right side
    } const parts[] = {
        {"tour_dots_row", true, 12, 40, 20},
        {"tour_dot_0", true, 29, 6, 20},
        {"tour_skip", step != 2, 12, 32, -20},
        {"tour_back", step > 0, divider + 1 + 10, 32, 20},
        {"tour_next", true, divider + 1 + 10, 44, -20},
    };
    for (const Part& p : parts) {
      QQuickItem* it = item(p.name);
      ASSERT_EQ(it != nullptr && it->isVisible(), p.shown) << p.name;
      if (!p.shown) continue;
      const QPointF at = top_left(p.name);
      EXPECT_DOUBLE_EQ(at.y(), p.y) << p.name;
      EXPECT_DOUBLE_EQ(it->height(), p.height) << p.name;
      if (p.x >= 0) EXPECT_DOUBLE_EQ(at.x(), p.x) << p.name;
      // The layout puts a button of fractional width on a whole pixel.
      else EXPECT_NEAR(card->width() - (at.x() + it->width()), -p.x, 1.0) << p.name;
    }
  }
  g_->tour().set_step(0);
  g_->tour().set_visible(false);
}

// The card keeps one height on every page, the tallest page's, in each
// language: Back, Next and Get started stay under the pointer from page to
// page instead of moving with each page's text.
TEST_F(DesktopViews, TourButtonsStayInPlaceFromPageToPage) {
  w_->resize(1000, 700);
  g_->tour().set_visible(true);
  for (int language : {0, 1, 2}) {
    SCOPED_TRACE(language);
    d_->window.set_language(language);
    std::vector<QPointF> next_at;
    std::vector<double> heights, pages;
    for (int step : {0, 1, 2}) {
      g_->tour().set_step(step);
      settle(100);
      QQuickItem* card = item("tour_card");
      QQuickItem* next = item("tour_next");
      QQuickItem* page = item("tour_page_slot");
      ASSERT_TRUE(card && next && page);
      heights.push_back(card->height());
      next_at.push_back(next->mapToScene(QPointF(next->width(), 0)));
      pages.push_back(page->height());
    }
    EXPECT_NE(*std::min_element(pages.begin(), pages.end()), *std::max_element(pages.begin(), pages.end()))
        << "pages of different heights, or the case shows nothing";
    for (std::size_t i = 1; i < heights.size(); ++i) {
      EXPECT_DOUBLE_EQ(heights[i], heights[0]) << i;
      EXPECT_DOUBLE_EQ(next_at[i].y(), next_at[0].y()) << i;
      // The layout puts a button of fractional width on a whole pixel.
      EXPECT_NEAR(next_at[i].x(), next_at[0].x(), 1.0) << i;
    }
    // The tallest page fits: the card is its height, nothing scrolls.
    EXPECT_DOUBLE_EQ(heights[0], 52 + 20 + *std::max_element(pages.begin(), pages.end()) + 16 + 65);
  }
  d_->window.set_language(1);
  g_->tour().set_step(0);
  g_->tour().set_visible(false);
}

// A page keeps 24 free on both sides of the card's page column, whatever
// the width: a column narrower than 48 gives it a negative width.
TEST_F(DesktopViews, TourPageIsTheColumnLess48) {
  g_->tour().set_step(1);
  g_->tour().set_visible(true);
  for (int w : {1000, 400, 80}) {
    w_->resize(w, 700);
    settle(100);
    auto* body = item("tour_body");
    auto* page = item("tour_page_slot");
    ASSERT_TRUE(body && page);
    const double column = body->property("availableWidth").toDouble();
    EXPECT_DOUBLE_EQ(page->x(), 24) << w;
    EXPECT_DOUBLE_EQ(page->width(), column - 48) << w;
    if (w == 80) {
      EXPECT_LT(page->width(), 0);
    }
  }
  w_->resize(1000, 700);
  g_->tour().set_visible(false);
}

// The cards' heading tiles: the privacy and notifications cards take the
// accent tones in both themes, the search card the plain ones; every title
// is 22 px of weight 800.
// The sample notification's bell is level with the top of its texts.
// The search card's result reads sender, snippet, then the line saying the
// typos did not matter, all beside the sender's initial.
TEST_F(DesktopViews, TourCardsHeaderTonesAndTheSearchResult) {
  const struct {
    int step;
    bool dark;
    const char* tile;
    const char* icon;
  } cases[] = {{0, false, "#e6eef9", "#1668c9"},
               {0, true, "#15335b", "#8db6ea"},
               {1, false, "#e8f6fc", "#0d7fae"},
               {1, true, "#2bb3e8", "#2bb3e8"},
               {2, false, "#e8f6fc", "#0d7fae"},
               {2, true, "#2bb3e8", "#2bb3e8"}};
  g_->tour().set_visible(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    SCOPED_TRACE(c.dark);
    d_->window.set_dark_theme(c.dark);
    g_->tour().set_step(c.step);
    settle();
    QQuickItem* tile = item("tour_card_header_tile");
    QQuickItem* icon = item("tour_card_header_icon");
    QQuickItem* title = item("tour_card_header_title");
    ASSERT_TRUE(tile && icon && title);
    EXPECT_EQ(tile->property("color").value<QColor>().name(), QString::fromLatin1(c.tile));
    EXPECT_EQ(icon->property("tint").value<QColor>().name(), QString::fromLatin1(c.icon));
    const QFont font = title->property("font").value<QFont>();
    EXPECT_EQ(font.pixelSize(), 22);
    EXPECT_EQ(font.weight(), 800);
    // The sample notification's bell stands level with its two texts.
    if (c.step == 2) {
      ASSERT_NE(item("tour_sample_bell"), nullptr);
      EXPECT_DOUBLE_EQ(item("tour_sample_bell")->y(), 14);
    }
  }
  d_->window.set_dark_theme(false);
  g_->tour().set_step(0);
  settle();
  QQuickItem* result = item("tour_search_result");
  QQuickItem* avatar = item("tour_search_avatar");
  QQuickItem* column = item("tour_search_result_text");
  QQuickItem* label_line = item("tour_search_label_line");
  ASSERT_TRUE(result && avatar && column && label_line);
  EXPECT_EQ(label_line->parentItem(), column);
  const auto rows = column->childItems();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0]->property("text").toString(), QStringLiteral("EDF"));
  EXPECT_EQ(rows[1]->property("text").toString(), QStringLiteral("Your bill is available: \u20ac87.42\u2026"));
  EXPECT_GT(label_line->y(), rows[1]->y());
  EXPECT_DOUBLE_EQ(avatar->x(), 8);
  EXPECT_DOUBLE_EQ(avatar->y(), 8);
  EXPECT_DOUBLE_EQ(column->x(), avatar->x() + avatar->width() + 10);
  EXPECT_DOUBLE_EQ(result->height(), column->height() + 16);
  g_->tour().set_visible(false);
}

// The heading keeps one 44 px line: a title longer than the page ends in an
// ellipsis, and the page's next part starts below the heading.
TEST_F(DesktopViews, TourHeadingTitleKeepsOneLineAndEndsInAnEllipsis) {
  d_->window.set_language(2);
  g_->tour().set_step(2);
  g_->tour().set_visible(true);
  for (int w : {1000, 220}) {
    SCOPED_TRACE(w);
    w_->resize(w, 700);
    settle(100);
    QQuickItem* title = item("tour_card_header_title");
    ASSERT_NE(title, nullptr);
    QQuickItem* header = title->parentItem();
    EXPECT_EQ(title->property("elide").toInt(), static_cast<int>(Qt::ElideRight));
    EXPECT_EQ(title->property("lineCount").toInt(), 1);
    EXPECT_EQ(title->property("truncated").toBool(), w < 1000);
    EXPECT_DOUBLE_EQ(header->height(), 44.0);
    EXPECT_DOUBLE_EQ(title->height(), 44.0);
    const auto parts = header->parentItem()->childItems();
    ASSERT_GE(parts.size(), 2);
    EXPECT_GE(parts[1]->y(), header->y() + header->height());
  }
  w_->resize(1000, 700);
  d_->window.set_language(1);
  g_->tour().set_visible(false);
}

// The page area's bars show only while the page does not fit, each with its
// two triangular arrows (8 x 6 on the vertical bar, 6 x 8 on the horizontal
// one); the vertical bar takes 14 from the page's width and its arrows move
// the page.
TEST_F(DesktopViews, TourPageAreaScrollsWithArrowBarsOnlyWhenThePageDoesNotFit) {
  g_->tour().set_step(1);
  g_->tour().set_visible(true);
  for (int h : {700, 240}) {
    SCOPED_TRACE(h);
    w_->resize(1000, h);
    settle(100);
    QQuickItem* card = item("tour_card");
    QQuickItem* body = item("tour_body");
    QQuickItem* bar = item("tour_vertical_bar");
    QQuickItem* across = item("tour_horizontal_bar");
    QQuickItem* page = item("tour_page_slot");
    ASSERT_TRUE(card && body && bar && across && page);
    const bool scrolls = h == 240;
    EXPECT_EQ(bar->isVisible(), scrolls);
    EXPECT_FALSE(across->isVisible()) << "the page follows the card's width";
    EXPECT_DOUBLE_EQ(page->width(), card->width() - (scrolls ? 14 : 0) - 48);
    if (!scrolls) continue;
    EXPECT_DOUBLE_EQ(body->height(), 120);
    EXPECT_DOUBLE_EQ(bar->width(), 14);
    EXPECT_DOUBLE_EQ(bar->height(), body->height());
    EXPECT_DOUBLE_EQ(bar->mapToItem(card, QPointF(bar->width(), 0)).x(), card->width());
    QQuickItem* back = find_visual(bar, QStringLiteral("scroll_arrow_back"));
    QQuickItem* forward = find_visual(bar, QStringLiteral("scroll_arrow_forward"));
    ASSERT_TRUE(back && forward);
    for (QQuickItem* arrow : {back, forward}) {
      EXPECT_DOUBLE_EQ(arrow->width(), 8);
      EXPECT_DOUBLE_EQ(arrow->height(), 6);
    }
    auto centre = [](QQuickItem* it) { return it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint(); };
    ASSERT_DOUBLE_EQ(body->property("contentY").toDouble(), 0);
    QTest::mouseClick(w_, Qt::LeftButton, {}, centre(forward));
    settle();
    EXPECT_GT(body->property("contentY").toDouble(), 0);
    QTest::mouseClick(w_, Qt::LeftButton, {}, centre(back));
    settle();
    EXPECT_DOUBLE_EQ(body->property("contentY").toDouble(), 0);
  }
  w_->resize(1000, 700);
  g_->tour().set_visible(false);
}

// The arrow bar along each direction of a view: shown only when the content
// overflows that way, arrows at both ends, an arrow steps, the track pages,
// and neither goes past the content's ends.
TEST_F(DesktopViews, ArrowScrollBarFollowsItsViewInBothDirections) {
  QQmlComponent c(&d_->window.engine());
  c.setData(R"(import QtQuick
import Kelvaran.Widgets
Item {
  z: 10000
  width: 200; height: 200
  Flickable { id: view; objectName: "view"; width: 100; height: 100; contentWidth: 300; contentHeight: 80 }
  ArrowScrollBar { objectName: "across"; view: view; orientation: Qt.Horizontal; step: 10
                   y: 100; width: 100 }
  ArrowScrollBar { objectName: "down"; view: view; step: 10; x: 100; height: 100 }
})",
            QUrl(QStringLiteral("qrc:/test/Bars.qml")));
  std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(c.create()));
  ASSERT_NE(root, nullptr) << c.errorString().toStdString();
  root->setParentItem(w_->contentItem());
  settle();
  QQuickItem* view = find_visual(root.get(), QStringLiteral("view"));
  QQuickItem* across = find_visual(root.get(), QStringLiteral("across"));
  QQuickItem* down = find_visual(root.get(), QStringLiteral("down"));
  ASSERT_TRUE(view && across && down);
  EXPECT_TRUE(across->isVisible());
  EXPECT_FALSE(down->isVisible()) << "80 high content fits the 100-px view";
  EXPECT_DOUBLE_EQ(across->height(), 14);
  EXPECT_DOUBLE_EQ(down->width(), 14);
  QQuickItem* back = find_visual(across, QStringLiteral("scroll_arrow_back"));
  QQuickItem* forward = find_visual(across, QStringLiteral("scroll_arrow_forward"));
  QQuickItem* track = find_visual(across, QStringLiteral("scroll_track"));
  ASSERT_TRUE(back && forward && track);
  EXPECT_DOUBLE_EQ(back->width(), 6);
  EXPECT_DOUBLE_EQ(back->height(), 8);
  EXPECT_LT(back->x(), forward->x());
  auto press = [&](QQuickItem* it, double fx) {
    QTest::mouseClick(w_, Qt::LeftButton, {}, it->mapToScene(QPointF(it->width() * fx, it->height() / 2)).toPoint());
    settle();
    return view->property("contentX").toDouble();
  };
  const struct {
    QQuickItem* target;
    double fx;
    double content_x;
  } presses[] = {
      {back, 0.5, 0},         // already at the start
      {forward, 0.5, 10},     // one step
      {track, 0.95, 110},     // past the thumb: one view further
      {track, 0.95, 200},     // stops at the end (300 - 100)
      {forward, 0.5, 200},    //
      {track, 0.02, 100},     // before the thumb: one view back
      {back, 0.5, 90},
  };
  for (const auto& p : presses) EXPECT_DOUBLE_EQ(press(p.target, p.fx), p.content_x) << p.content_x;
}

// A privacy line is its title, 2, its wrapped description and 8 under it,
// the lines 12 apart, at any width; its title is one whole line, never cut.
TEST_F(DesktopViews, TourFeatureRowsLeaveRoomUnderTheirDescription) {
  g_->tour().set_step(1);
  g_->tour().set_visible(true);
  for (int w : {1000, 360}) {
    SCOPED_TRACE(w);
    w_->resize(w, 700);
    settle(100);
    QQuickItem* rows = item("tour_feature_rows");
    ASSERT_NE(rows, nullptr);
    const auto lines = rows->childItems();
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      QQuickItem* title = find_visual(lines[i], QStringLiteral("tour_feature_title"));
      QQuickItem* description = find_visual(lines[i], QStringLiteral("tour_feature_description"));
      ASSERT_TRUE(title && description);
      EXPECT_DOUBLE_EQ(description->y(), title->implicitHeight() + 2);
      EXPECT_DOUBLE_EQ(lines[i]->height(), title->implicitHeight() + description->implicitHeight() + 10);
      EXPECT_EQ(title->property("elide").toInt(), static_cast<int>(Qt::ElideNone));
      EXPECT_EQ(title->property("wrapMode").toInt(), 0) << "no wrapping";
      if (i > 0) {
        EXPECT_DOUBLE_EQ(lines[i]->y(), lines[i - 1]->y() + lines[i - 1]->height() + 12);
      }
    }
  }
  w_->resize(1000, 700);
  g_->tour().set_step(0);
  g_->tour().set_visible(false);
}

TEST_F(DesktopViews, TourStepOutsideTheRangeShowsNoPage) {
  g_->tour().set_step(-1);
  g_->tour().set_visible(true);
  settle();
  EXPECT_FALSE(item("tour_page_slot")->property("active").toBool());
  EXPECT_TRUE(item("tour_skip_slot")->property("active").toBool());
  EXPECT_FALSE(item("tour_back_slot")->property("active").toBool());
  g_->tour().set_step(5);
  settle();
  EXPECT_TRUE(item("tour_back_slot")->property("active").toBool());
  EXPECT_TRUE(item("tour_skip_slot")->property("active").toBool());
  g_->tour().set_visible(false);
}

// --- The banner stack ---------------------------------------------------

TEST_F(DesktopViews, StackIsEmptyThenEachAreaTakesItsHeight) {
  EXPECT_EQ(banner_height(), 0);
  // The crash question waits for a first address.
  g_->crash_reports().set_consent(app::ui::CrashConsent::NotAsked);
  settle();
  EXPECT_EQ(banner_height(), 0);
  set_accounts({account_row("a1", "one@example.org"), account_row("a2", "two@example.org", true),
                account_row("a3", "three@example.org")});
  EXPECT_EQ(banner_height(), 42 + 44);
  g_->crash_reports().set_details_open(true);
  settle();
  EXPECT_EQ(banner_height(), 42 + 66);
  g_->apt_source().set_apt_offer_state(app::ui::AptOfferState::Added);
  g_->updater().set_update_state(app::ui::UpdateState::Installing);
  settle();
  EXPECT_EQ(banner_height(), 42 + 36 + 62 + 66);
  g_->updater().set_banner_hidden(true);
  settle();
  EXPECT_EQ(banner_height(), 42 + 36 + 66);
  g_->updater().set_banner_hidden(false);
  g_->updater().set_update_state(static_cast<app::ui::UpdateState>(5));
  settle();
  EXPECT_EQ(banner_height(), 42 + 36 + 44 + 66);
}

TEST_F(DesktopViews, AptOfferTextButtonsAndBusyState) {
  g_->apt_source().set_apt_offer_state(app::ui::AptOfferState::Offered);
  g_->apt_source().set_banner_step(app::ui::AptBannerStep::Failed);
  g_->apt_source().set_apt_error(QString());
  settle();
  auto* text = item("apt_explanation");
  ASSERT_TRUE(text);
  // A failure without a text still adds the space that would lead it.
  EXPECT_TRUE(text->property("text").toString().endsWith("Administrator password required. "));
  g_->apt_source().set_apt_error(QStringLiteral("pkexec introuvable"));
  settle();
  EXPECT_TRUE(text->property("text").toString().endsWith("Administrator password required. pkexec introuvable"));
  g_->apt_source().set_banner_step(app::ui::AptBannerStep::Cancelled);
  settle();
  EXPECT_TRUE(text->property("text").toString().endsWith("required. Cancelled."));
  const double one_line = banner_height();
  g_->apt_source().set_apt_error(QString(400, QLatin1Char('x')).replace(QStringLiteral("xxxxxxxx"), QStringLiteral("xxxxxxx ")));
  g_->apt_source().set_banner_step(app::ui::AptBannerStep::Failed);
  settle();
  EXPECT_GT(banner_height(), one_line);
  int added = 0, later = 0, declined = 0;
  auto& apt = g_->apt_source();
  apt.on_add_repository([&] { ++added; });
  apt.on_dismiss([&] { ++later; });
  apt.on_decline([&] { ++declined; });
  for (const char* b : {"apt_add", "apt_later", "apt_decline"}) QTest::mouseClick(w_, Qt::LeftButton, {}, item(b)->mapToScene(QPointF(5, 5)).toPoint());
  EXPECT_EQ(added + later + declined, 3);
  apt.set_apt_busy(true);
  settle();
  EXPECT_EQ(item("apt_add")->property("label").toString(), "Add the repository\u2026");
  QTest::mouseClick(w_, Qt::LeftButton, {}, item("apt_add")->mapToScene(QPointF(5, 5)).toPoint());
  EXPECT_EQ(added, 1);
  apt.set_apt_busy(false);
  apt.set_apt_suite_text(QString());
  apt.set_apt_offer_state(app::ui::AptOfferState::Added);
  settle();
  EXPECT_EQ(banner_height(), 36);
  EXPECT_EQ(item("apt_added_text")->property("text").toString(),
            "Repository added (suite ): sudo apt upgrade will also update Kelvaran.");
  // The notice's cross is rounded like the crash prompt's, less than the
  // shared icon button it reuses.
  auto* fill = find_visual(item("apt_added_close"), "square_icon_fill");
  ASSERT_TRUE(fill);
  EXPECT_EQ(fill->property("radius").toDouble(), 4);
}

TEST_F(DesktopViews, UpdateBannerLinesAndButtonsFollowTheState) {
  auto& u = g_->updater();
  u.set_new_version(QStringLiteral("0.4.0"));
  int installs = 0, postponed = 0, restarts = 0;
  u.on_install_update([&] { ++installs; });
  u.on_dismiss_update([&] { ++postponed; });
  u.on_restart_now([&] { ++restarts; });
  struct Case {
    int state;
    bool apt;
    const char* line;
    const char* text;
    std::vector<const char*> buttons;
  };
  const Case cases[] = {
      {1, false, "update_status_line", "Kelvaran 0.4.0 is available.", {"update_later", "update_install"}},
      {1, true, "update_status_line", "Kelvaran 0.4.0 is installed: restart to use it.", {"update_later", "update_install"}},
      {3, false, "update_status_line", "Kelvaran 0.4.0 is installed: restart to use it.", {"update_restart"}},
      {4, false, "update_failure_line", "Kelvaran 0.4.0 — Failed: ", {"update_retry"}},
      {2, false, "update_progress_title", "Updating to Kelvaran 0.4.0 — Preparing…", {}},
  };
  for (const auto& c : cases) {
    u.set_apt_installed(c.apt);
    u.set_update_error(QString());
    u.set_update_phase_index(-1);
    u.set_update_state(static_cast<app::ui::UpdateState>(c.state));
    settle();
    auto* line = item(c.line);
    ASSERT_TRUE(line) << c.state;
    EXPECT_EQ(line->property("text").toString(), QString::fromUtf8(c.text)) << c.state;
    for (const char* b : {"update_later", "update_install", "update_restart", "update_retry"}) {
      const bool expected = std::find_if(c.buttons.begin(), c.buttons.end(), [&](const char* x) { return std::string(x) == b; }) != c.buttons.end();
      EXPECT_EQ(item(b) != nullptr, expected) << c.state << " " << b;
    }
  }
  u.set_apt_installed(true);
  u.set_update_state(app::ui::UpdateState::Offered);
  settle();
  EXPECT_EQ(item("update_install")->property("label").toString(), "Restart");
  QTest::mouseClick(w_, Qt::LeftButton, {}, item("update_install")->mapToScene(QPointF(5, 5)).toPoint());
  QTest::mouseClick(w_, Qt::LeftButton, {}, item("update_later")->mapToScene(QPointF(5, 5)).toPoint());
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(postponed, 1);
  EXPECT_EQ(restarts, 0);
}

// The release notes of an offer are the settings window's to show: the
// banner keeps its one status line and its 44 px, whatever the notes say.
TEST_F(DesktopViews, AnOffersReleaseNotesLeaveTheBannerAsItIs) {
  auto& u = g_->updater();
  u.set_new_version(QStringLiteral("0.4.0"));
  for (const int state : {1, 3}) {
    for (const char* notes : {"", "\n  Faster search.  \nFixes for IMAP folders", "One line"}) {
      SCOPED_TRACE(std::to_string(state) + " " + notes);
      u.set_release_notes(QString::fromUtf8(notes));
      u.set_update_state(static_cast<app::ui::UpdateState>(state));
      settle();
      EXPECT_EQ(banner_height(), 44);
      ASSERT_TRUE(item("update_status_line"));
      EXPECT_FALSE(test::ui::accessibility_dump(*w_).contains(QStringLiteral("Faster")));
    }
  }
}

TEST_F(DesktopViews, CrashQuestionAnsweredByTheCrossIsARefusalAndStored) {
  set_accounts({account_row("a1", "one@example.org")});
  g_->crash_reports().set_consent(app::ui::CrashConsent::NotAsked);
  settle();
  ASSERT_EQ(banner_height(), 44);
  // The prompt's cross is rounded less than the shared icon button it reuses.
  auto* fill = find_visual(item("crash_close"), "square_icon_fill");
  ASSERT_TRUE(fill);
  EXPECT_EQ(fill->property("radius").toDouble(), 4);
  QTest::mouseClick(w_, Qt::LeftButton, {}, item("crash_details_link")->mapToScene(QPointF(3, 5)).toPoint());
  settle();
  EXPECT_EQ(banner_height(), 66);
  QTest::mouseClick(w_, Qt::LeftButton, {}, item("crash_close")->mapToScene(QPointF(12, 12)).toPoint());
  settle();
  EXPECT_EQ(g_->crash_reports().get_consent(), app::ui::CrashConsent::Refused);
  EXPECT_EQ(banner_height(), 0);
  ASSERT_TRUE(wait_until([&] { return d_->settings->value("diagnostics").has_value(); }));
  EXPECT_EQ(d_->settings->value("diagnostics"), "off");
}

// --- Connection problems --------------------------------------------------

TEST(ConnectionStatus, EventsGiveOneLinePerAccountInTrouble) {
  ConnectionStatus s;
  on_reachability_event(s, {{"accountId", "a1"}, {"reachable", false}});
  on_server_refused_event(s, {{"accountId", "a1"}, {"certificate", true}, {"message", "self-signed"}});
  on_server_refused_event(s, {{"certificate", true}});  // no account: ignored
  on_server_refused_event(s, {{"accountId", "a2"}, {"certificate", true}});
  on_reachability_event(s, {{"accountId", "a3"}, {"reachable", "no"}});  // not a bool: reachable
  on_reachability_event(s, {{"accountId", "a4"}, {"reachable", false}});
  on_reachability_event(s, {{"accountId", "a5"}, {"reachable", false}});
  const std::vector<AccountLine> accounts = {
      {"a1", "Work", true, false}, {"a2", "Gmail", false, false}, {"a3", "Three", true, false},
      {"a4", "Four", true, false}, {"a5", "Five", true, true}};
  const std::vector<ProblemLine> expected = {
      {"Work", "self-signed", 1, 0, true}, {"Gmail", "", 1, 1, false}, {"Four", "", 0, 3, false}};
  EXPECT_EQ(problem_lines(s, accounts), expected);
  EXPECT_EQ(connection_code(s, "a1"), 1);
  EXPECT_EQ(connection_code(s, "a5"), 2);  // refused credentials keep their code
  EXPECT_EQ(connection_code(s, "a3"), 0);
  on_reachability_event(s, {{"accountId", "a1"}, {"reachable", true}});
  EXPECT_EQ(connection_code(s, "a1"), 0);
  // A repaired sign-in forgets the refusal; an unreachable mark stays.
  on_server_refused_event(s, {{"accountId", "a4"}, {"message", "busy"}});
  EXPECT_EQ(connection_code(s, "a4"), 1);
  forget_account_status(s, "a4");
  EXPECT_EQ(connection_code(s, "a4"), 2);
  forget_account_status(s, "a2");
  EXPECT_EQ(connection_code(s, "a2"), 0);
  forget_account_status(s, "unknown");
  EXPECT_EQ(problem_lines(s, accounts), (std::vector<ProblemLine>{{"Four", "", 0, 3, false}}));
}

// The address rows' codes come from the servers' answers alone: an account
// whose credentials were refused shows no line of its own here but keeps
// the code of its last refusal or unreachable server, and a repaired
// sign-in ends its refusal on the window at once.
TEST_F(DesktopViews, RefusedCredentialsKeepTheServersCodeAndARepairForgetsTheRefusal) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, shim::EventPayload>> events;
    int code;
  } cases[] = {
      {"nothing known", {}, 0},
      {"refused", {{"mail:server_refused", {{"accountId", "w1"}, {"message", "busy"}}}}, 1},
      {"unreachable", {{"mail:reachability", {{"accountId", "w1"}, {"reachable", false}}}}, 2},
  };
  shell::AppEventListener events;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* id : {"w1", "w2"}) events.dispatch("mail:reachability", {{"accountId", id}, {"reachable", true}});
    auto refused = account_row("w1", "work@example.org", true);
    set_accounts({refused, account_row("w2", "home@example.org")});
    for (const auto& [name, payload] : c.events) events.dispatch(name, payload);
    auto* rows = dynamic_cast<ui::RowModel<ui::AccountRow>*>(g_->accounts().get_accounts());
    ASSERT_TRUE(wait_until([&] { return rows->rows()[0].status == c.code; })) << rows->rows()[0].status;
    EXPECT_EQ(g_->accounts().get_server_problems()->count(), 0) << "left to the sign-in rows";
    // Written again in place by the sidebar: the code stays.
    rows->set_row(0, refused);
    EXPECT_EQ(rows->rows()[0].status, c.code);
  }
  // The sign-in works again while the server's refusal is still shown.
  set_accounts({account_row("w1", "work@example.org"), account_row("w2", "home@example.org")});
  events.dispatch("mail:reachability", {{"accountId", "w1"}, {"reachable", true}});
  events.dispatch("mail:server_refused", {{"accountId", "w1"}, {"message", "busy"}});
  auto* problems = dynamic_cast<ui::RowModel<ui::ServerProblem>*>(g_->accounts().get_server_problems());
  ASSERT_TRUE(wait_until([&] { return problems->count() == 1 && problems->rows()[0].kind == 2; }));
  desktop_window().forget_account_status("w1");
  auto* rows = dynamic_cast<ui::RowModel<ui::AccountRow>*>(g_->accounts().get_accounts());
  EXPECT_EQ(g_->accounts().get_server_problems()->count(), 0);
  EXPECT_EQ(rows->rows()[0].status, 0);
}

TEST_F(DesktopViews, WatcherEventsReachTheBannerAndTheAddressRows) {
  set_accounts({account_row("w1", "work@example.org"), account_row("w2", "home@example.org")});
  shell::AppEventListener events;
  events.dispatch("mail:server_refused", {{"accountId", "w2"}, {"message", "too many connections"}});
  events.dispatch("mail:reachability", {{"accountId", "w1"}, {"reachable", false}});
  ASSERT_TRUE(wait_until([&] { return g_->accounts().get_server_problems()->count() == 2; }));
  settle();
  EXPECT_EQ(banner_height(), 2 * 26);
  EXPECT_EQ(find_visual(item("server_problem_0"), "server_problem_message")->property("text").toString(),
            "work@example.org: server unreachable for now, retrying automatically.");
  EXPECT_EQ(find_visual(item("server_problem_1"), "server_problem_message")->property("text").toString(),
            "home@example.org: the server refuses the connection — too many connections");
  auto* rows = dynamic_cast<ui::RowModel<ui::AccountRow>*>(g_->accounts().get_accounts());
  EXPECT_EQ(rows->rows()[0].status, 2);
  EXPECT_EQ(rows->rows()[1].status, 1);
  // The sidebar writes the rows again in place from the stored accounts (a
  // folder list arrived): they keep their marks, whole or row by row.
  rows->set_row(1, account_row("w2", "home@example.org"));
  EXPECT_EQ(rows->rows()[1].status, 1);
  rows->set_rows({account_row("w1", "work@example.org"), account_row("w2", "home@example.org")});
  EXPECT_EQ(rows->rows()[0].status, 2);
  EXPECT_EQ(rows->rows()[1].status, 1);
  events.dispatch("mail:reachability", {{"accountId", "w1"}, {"reachable", true}});
  events.dispatch("mail:reachability", {{"accountId", "w2"}, {"reachable", true}});
  ASSERT_TRUE(wait_until([&] { return g_->accounts().get_server_problems()->count() == 0; }));
}

// A server that refuses the credentials was reached: the account's row and
// the banner no longer call it unreachable or refusing the connection.
TEST_F(DesktopViews, RefusedCredentialsEndTheServerProblemOfTheAccount) {
  set_accounts({account_row("w1", "work@example.org"), account_row("w2", "home@example.org")});
  shell::AppEventListener events;
  events.dispatch("mail:reachability", {{"accountId", "w1"}, {"reachable", false}});
  events.dispatch("mail:server_refused", {{"accountId", "w2"}, {"message", "too many connections"}});
  ASSERT_TRUE(wait_until([&] { return g_->accounts().get_server_problems()->count() == 2; }));
  events.dispatch("mail:auth_failed", {{"accountId", "w1"}, {"email", "work@example.org"}});
  events.dispatch("mail:auth_failed", {{"accountId", "w2"}, {"email", "home@example.org"}});
  ASSERT_TRUE(wait_until([&] { return g_->accounts().get_server_problems()->count() == 0; }));
  auto* rows = dynamic_cast<ui::RowModel<ui::AccountRow>*>(g_->accounts().get_accounts());
  EXPECT_EQ(rows->rows()[0].status, 0);
  EXPECT_EQ(rows->rows()[1].status, 0);
}

TEST_F(DesktopViews, SignInRowsSayWhatToDoAndOpenTheRepair) {
  set_accounts({account_row("a1", "one@example.org"), account_row("a2", "pro@example.org", true, 2)});
  g_->accounts().set_reauth_account_index(-1);
  const std::pair<int, const char*> cases[] = {
      {0, "Can't connect to pro@example.org — sign in again to enter the password."},
      {1, "Google access for pro@example.org needs renewing, as every week while sign-in is by invitation."},
      {2, "Can't connect to pro@example.org — sign in again with Microsoft."},
      {3, "Can't connect to pro@example.org — sign in again to enter the password."},
      {-1, "Can't connect to pro@example.org — sign in again to enter the password."},
  };
  for (const auto& [problem, text] : cases) {
    auto rows = std::vector<ui::AccountRow>{account_row("a1", "one@example.org"), account_row("a2", "pro@example.org", true)};
    rows[1].sign_in_problem = problem;
    set_accounts(rows);
    auto* row = item("sign_in_row_1");
    ASSERT_TRUE(row);
    EXPECT_EQ(find_visual(row, "sign_in_row_message")->property("text").toString(), QString::fromUtf8(text));
  }
  QTest::mouseClick(w_, Qt::LeftButton, {}, item("sign_in_row_button")->mapToScene(QPointF(5, 5)).toPoint());
  EXPECT_EQ(g_->accounts().get_reauth_account_index(), 1);
  g_->accounts().set_reauth_account_index(-1);
}

// The small "Sign in again" of a server line names the address it is for
// (several lines can carry one) and repairs the record's account, not the
// account at the line's position.
TEST_F(DesktopViews, ServerLinePillNamesItsAddressAndRepairsTheRecordsAccount) {
  set_accounts({account_row("a1", "one@example.org"), account_row("a2", "two@example.org"),
                account_row("a3", "three@example.org")});
  g_->accounts().set_reauth_account_index(-1);
  auto* problems = dynamic_cast<ui::RowModel<ui::ServerProblem>*>(g_->accounts().get_server_problems());
  ASSERT_TRUE(problems);
  ui::ServerProblem unreachable;
  unreachable.account_label = QStringLiteral("one@example.org");
  unreachable.kind = 0;
  ui::ServerProblem refused;
  refused.account_label = QStringLiteral("three@example.org");
  refused.kind = 2;
  refused.detail = QStringLiteral("too many connections");
  refused.account_index = 2;
  refused.can_sign_in = true;
  problems->set_rows({unreachable, refused});
  settle();
  EXPECT_EQ(find_visual(item("server_problem_0"), "sign_in_pill"), nullptr);
  auto* pill = find_visual(item("server_problem_1"), "sign_in_pill");
  ASSERT_TRUE(pill);
  EXPECT_EQ(pill->height(), 20);
  EXPECT_EQ(pill->mapToItem(item("server_problem_1"), QPointF(0, 0)).y(), 3);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(pill);
  ASSERT_TRUE(a && a->actionInterface());
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Sign in again three@example.org"));
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(g_->accounts().get_reauth_account_index(), 2);
  g_->accounts().set_reauth_account_index(-1);
  problems->set_rows({});
}
// --- The shortcuts dialog -------------------------------------------------

TEST_F(DesktopViews, QuestionMarkOpensTheShortcutsAndEscapeOrTheVeilCloses) {
  set_accounts({account_row("a1", "one@example.org")});
  d_->window.set_database_ready(true);
  w_->resize(1280, 800);
  settle(100);
  item("main_focus_area")->forceActiveFocus();
  QKeyEvent q(QEvent::KeyPress, Qt::Key_Question, Qt::ShiftModifier, QStringLiteral("?"));
  QCoreApplication::sendEvent(w_, &q);
  settle();
  ASSERT_TRUE(g_->mail_list().get_shortcuts_open());
  auto* card = item("shortcuts_card");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->width(), 448);
  EXPECT_EQ(card->height(), 540);
  EXPECT_EQ(card->x(), 416);
  EXPECT_EQ(card->y(), 130);
  EXPECT_TRUE(item("shortcut_row_0"));
  // A click on the card stays; one on the veil closes.
  QTest::mouseClick(w_, Qt::LeftButton, {}, QPoint(640, 400));
  EXPECT_TRUE(g_->mail_list().get_shortcuts_open());
  QTest::mouseClick(w_, Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_FALSE(g_->mail_list().get_shortcuts_open());
  g_->mail_list().set_shortcuts_open(true);
  settle();
  key(Qt::Key_J, QStringLiteral("j"));  // eaten behind the dialog
  EXPECT_TRUE(g_->mail_list().get_shortcuts_open());
  key(Qt::Key_Escape, QStringLiteral("\u001b"));
  EXPECT_FALSE(g_->mail_list().get_shortcuts_open());
  w_->resize(1000, 700);
  d_->window.set_database_ready(false);
}

// The card keeps 24 from the window on every side, up to 448 x 540; the
// header row and the content stand 24 inside it, the content 12 under the
// header and at least 50 wide and high; the close button is 32 px square,
// the header as high as the taller of the title's line and the button, and
// the button closes the dialog through assistive technology.
TEST_F(DesktopViews, TheShortcutsFramePlacesItsPartsByTheWindowSize) {
  set_accounts({account_row("a1", "one@example.org")});
  d_->window.set_database_ready(true);
  QAccessible::setActive(true);
  struct Case {
    int w, h;
    double card_w, card_h, card_x, card_y, content_w;
  };
  const Case cases[] = {
      {1280, 800, 448, 540, 416, 130, 400},
      {400, 300, 352, 252, 24, 24, 304},
      {120, 300, 72, 252, 24, 24, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    w_->resize(c.w, c.h);
    g_->mail_list().set_shortcuts_open(true);
    settle(100);
    QQuickItem* card = item("shortcuts_card");
    QQuickItem* header = item("shortcuts_header");
    QQuickItem* close = item("shortcuts_close");
    QQuickItem* scroll = item("shortcuts_scroll");
    ASSERT_TRUE(card && header && close && scroll);
    EXPECT_DOUBLE_EQ(card->width(), c.card_w);
    EXPECT_DOUBLE_EQ(card->height(), c.card_h);
    EXPECT_DOUBLE_EQ(card->x(), c.card_x);
    EXPECT_DOUBLE_EQ(card->y(), c.card_y);
    QQuickItem* title = item("shortcuts_title");
    ASSERT_NE(title, nullptr);
    const double header_h = std::max(title->implicitHeight(), 32.0);
    EXPECT_DOUBLE_EQ(close->width(), 32);
    EXPECT_DOUBLE_EQ(close->height(), 32);
    EXPECT_DOUBLE_EQ(header->height(), header_h);
    EXPECT_DOUBLE_EQ(close->mapToItem(header, QPointF(close->width(), 0)).x(), header->width());
    const QPointF header_at = header->mapToItem(card, QPointF(0, 0));
    const QPointF content_at = scroll->mapToItem(card, QPointF(0, 0));
    EXPECT_DOUBLE_EQ(header_at.x(), 24);
    EXPECT_DOUBLE_EQ(header_at.y(), 24);
    EXPECT_DOUBLE_EQ(content_at.x(), 24);
    EXPECT_DOUBLE_EQ(content_at.y(), 24 + header_h + 12);
    EXPECT_DOUBLE_EQ(scroll->width(), c.content_w);
    EXPECT_DOUBLE_EQ(scroll->height(), std::max(50.0, c.card_h - 24 - header_h - 12 - 24));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(close);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Close"));
    ASSERT_NE(node->actionInterface(), nullptr);
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(g_->mail_list().get_shortcuts_open());
    settle();
  }
  w_->resize(1000, 700);
  d_->window.set_database_ready(false);
}

// The rows that do not fit scroll under a bar that can be dragged; a drag
// on the bar moves the rows and leaves the dialog open.
TEST_F(DesktopViews, TheShortcutsScrollBarDragsTheRowsWithoutClosing) {
  set_accounts({account_row("a1", "one@example.org")});
  d_->window.set_database_ready(true);
  w_->resize(1000, 500);
  g_->mail_list().set_shortcuts_open(true);
  settle(100);
  QQuickItem* bar = item("shortcuts_scroll_bar");
  QQuickItem* scroll = item("shortcuts_scroll");
  QQuickItem* first = item("shortcut_row_0");
  ASSERT_TRUE(bar && scroll && first);
  ASSERT_TRUE(bar->isVisible());
  // Over the content's right edge, inside the card.
  const QRectF at = bar->mapRectToItem(scroll, QRectF(0, 0, bar->width(), bar->height()));
  EXPECT_LE(at.right(), scroll->width());
  EXPECT_GE(at.left(), scroll->width() - 14);
  const qreal first_y = first->mapToScene(QPointF(0, 0)).y();
  const QPointF from = bar->mapToScene(QPointF(bar->width() / 2, bar->height() / 2));
  QTest::mouseMove(w_, from.toPoint());
  QTest::mousePress(w_, Qt::LeftButton, Qt::NoModifier, from.toPoint());
  QPointF p = from;
  for (int i = 0; i < 5; ++i) {
    p.ry() += 10;
    QMouseEvent move(QEvent::MouseMove, p, p, w_->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w_, &move);
  }
  QTest::mouseRelease(w_, Qt::LeftButton, Qt::NoModifier, p.toPoint());
  settle();
  EXPECT_GT(scroll->property("contentY").toDouble(), 0);
  EXPECT_LT(first->mapToScene(QPointF(0, 0)).y(), first_y);
  EXPECT_TRUE(g_->mail_list().get_shortcuts_open());
  g_->mail_list().set_shortcuts_open(false);
  w_->resize(1000, 700);
  d_->window.set_database_ready(false);
}

// The dialog reads each line as it is drawn: the keys with the word between
// alternatives, in the window's language, then the action.
TEST_F(DesktopViews, ShortcutsDialogReadsTheOrBetweenAlternativeKeys) {
  set_accounts({account_row("a1", "one@example.org")});
  d_->window.set_database_ready(true);
  const struct {
    int language;
    const char* or_word;
  } cases[] = {{1, "or"}, {2, "oder"}, {0, "ou"}};
  for (const auto& c : cases) {
    d_->window.set_language(c.language);
    g_->mail_list().set_shortcuts_open(true);
    settle();
    QQuickItem* line = item("shortcut_row_0");
    ASSERT_TRUE(line) << c.language;
    // The keys are 12 px in the regular weight.
    QList<QQuickItem*> keys;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
      for (QQuickItem* child : at->childItems()) {
        if (child->objectName() == QStringLiteral("shortcut_key_text")) keys.push_back(child);
        walk(child);
      }
    };
    walk(line);
    ASSERT_FALSE(keys.isEmpty());
    for (QQuickItem* key : keys) {
      const QFont font = key->property("font").value<QFont>();
      EXPECT_EQ(font.weight(), QFont::Normal) << key->property("text").toString().toStdString();
      EXPECT_EQ(font.pixelSize(), 12);
    }
    const QString dump = test::ui::accessibility_dump(*w_);
    qsizetype at = dump.indexOf(QStringLiteral("StaticText \"J\""));
    ASSERT_GE(at, 0) << dump.toStdString();
    for (const QString& next : {QStringLiteral("StaticText \"%1\"").arg(QString::fromUtf8(c.or_word)),
                                QStringLiteral("StaticText \"\u2193\"")}) {
      const qsizetype found = dump.indexOf(next, at);
      EXPECT_GT(found, at) << c.language << " " << next.toStdString() << "\n" << dump.toStdString();
      if (found > at) at = found;
    }
    g_->mail_list().set_shortcuts_open(false);
    settle();
  }
  d_->window.set_language(1);
  d_->window.set_database_ready(false);
}

// --- The unsupported version ------------------------------------------------

TEST_F(DesktopViews, UnsupportedVersionCoversTheWindowUntilTheStateClears) {
  auto& u = g_->updater();
  u.set_current_version(QStringLiteral("0.3.3"));
  u.set_new_version(QStringLiteral("0.4.0"));
  u.set_update_size(QStringLiteral("12,5"));
  u.set_update_size_unit(2);
  u.set_mandatory(true);
  u.set_update_state(app::ui::UpdateState::Offered);
  settle();
  auto* sentence = item("version_unsupported_sentence");
  ASSERT_TRUE(sentence);
  EXPECT_EQ(sentence->property("text").toString(),
            "This version of Kelvaran (0.3.3) is no longer supported. Version 0.4.0 is being installed (12,5 MB), then "
            "Kelvaran will restart.");
  u.set_update_state(app::ui::UpdateState::Failed);
  settle();
  EXPECT_TRUE(item("version_unsupported_retry"));
  u.set_update_state(app::ui::UpdateState::None);
  settle();
  EXPECT_FALSE(item("version_unsupported_sentence"));
  u.set_mandatory(false);
}

// The rows under the sentence follow the state: the progress line and bar
// while offered, installing or any unknown state, the restart once
// installed, the failure and a retry after a failure. Each button sits at
// the right edge of the column and calls its own handler; the card stays
// centred as rows come and go, and a click beside it changes nothing.
TEST_F(DesktopViews, UnsupportedVersionRowsFollowTheState) {
  auto& u = g_->updater();
  int installs = 0, restarts = 0, dismissals = 0;
  u.on_install_update([&] { ++installs; });
  u.on_restart_now([&] { ++restarts; });
  u.on_dismiss_update([&] { ++dismissals; });
  u.set_current_version(QStringLiteral("0.3.3"));
  u.set_new_version(QStringLiteral("0.4.0"));
  u.set_update_size(QStringLiteral("850"));
  u.set_update_size_unit(1);
  u.set_update_phase_index(-1);
  u.set_mandatory(true);
  struct Case {
    int state;
    const char* error;
    const char* failure;  // null: no failure row
    const char* button;   // null: no button row
    bool progress;
  };
  const Case cases[] = {
      {1, "", nullptr, nullptr, true},
      {2, "", nullptr, nullptr, true},
      {5, "", nullptr, nullptr, true},
      {3, "", nullptr, "version_unsupported_restart", false},
      {4, "", "Failed: ", "version_unsupported_retry", false},
      {4, "signature invalid", "Failed: signature invalid", "version_unsupported_retry", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    u.set_update_error(QString::fromUtf8(c.error));
    u.set_update_state(static_cast<app::ui::UpdateState>(c.state));
    settle();
    auto* card = item("version_unsupported_card");
    ASSERT_TRUE(card);
    EXPECT_DOUBLE_EQ(card->width(), 440);
    EXPECT_DOUBLE_EQ(card->x(), (w_->width() - 440) / 2.0);
    EXPECT_NEAR(card->y(), (w_->height() - card->height()) / 2.0, 0.5);
    auto* failure = item("version_unsupported_failure");
    EXPECT_EQ(failure != nullptr, c.failure != nullptr);
    if (failure && c.failure) {
      EXPECT_EQ(failure->property("text").toString().toStdString(), c.failure);
      EXPECT_FALSE(failure->property("warning").toBool());
    }
    EXPECT_EQ(item("version_unsupported_progress_text") != nullptr, c.progress);
    EXPECT_EQ(item("version_unsupported_progress_bar") != nullptr, c.progress);
    for (const char* name : {"version_unsupported_restart", "version_unsupported_retry"})
      EXPECT_EQ(item(name) != nullptr, c.button && std::string(c.button) == name) << name;
    if (!c.button) continue;
    auto* button = item(c.button);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->property("kind").toInt(), 0) << "an accent button";
    EXPECT_DOUBLE_EQ(button->height(), 32);
    EXPECT_DOUBLE_EQ(button->x() + button->width(), 400) << "against the right edge of the column";
  }
  // Each button calls its own handler.
  u.set_update_state(app::ui::UpdateState::Failed);
  settle();
  QTest::mouseClick(w_, Qt::LeftButton, {}, item("version_unsupported_retry")->mapToScene(QPointF(5, 5)).toPoint());
  u.set_update_state(app::ui::UpdateState::Installed);
  settle();
  QTest::mouseClick(w_, Qt::LeftButton, {}, item("version_unsupported_restart")->mapToScene(QPointF(5, 5)).toPoint());
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(restarts, 1);
  // Nothing outside the card reacts, and the notice stays.
  QTest::mouseClick(w_, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(w_, Qt::LeftButton, {}, QPoint(w_->width() - 5, w_->height() - 5));
  settle();
  EXPECT_TRUE(item("version_unsupported_card"));
  EXPECT_EQ(dismissals, 0);
  EXPECT_EQ(u.get_update_state(), app::ui::UpdateState::Installed);
  u.set_update_state(app::ui::UpdateState::None);
  u.set_mandatory(false);
  settle();
}

// The texts follow the language at once while the versions and the size
// stay as written; the progress line is muted in both themes while the
// bar keeps its green; a narrow window gets a card 16 px from each side.
TEST_F(DesktopViews, UnsupportedVersionTextsColoursAndNarrowWindow) {
  auto& u = g_->updater();
  u.set_current_version(QStringLiteral("0.3.3"));
  u.set_new_version(QStringLiteral("0.4.0"));
  u.set_update_size(QStringLiteral("850"));
  u.set_mandatory(true);
  u.set_update_state(app::ui::UpdateState::Installing);
  const struct {
    int language;
    int unit;
    const char* title;
    const char* sentence;
  } cases[] = {
      {1, 1, "Update required",
       "This version of Kelvaran (0.3.3) is no longer supported. Version 0.4.0 is being installed (850 KB), then "
       "Kelvaran will restart."},
      {2, 0, "Update erforderlich",
       "Diese Kelvaran-Version (0.3.3) wird nicht mehr unterstützt. Version 0.4.0 wird installiert (850 B), danach "
       "startet Kelvaran neu."},
      {0, 7, "Mise à jour nécessaire",
       "Cette version de Kelvaran (0.3.3) n'est plus prise en charge. La version 0.4.0 s'installe (850 Mo), puis "
       "Kelvaran redémarre."},
  };
  for (const auto& c : cases) {
    d_->window.set_language(c.language);
    u.set_update_size_unit(c.unit);
    settle();
    ASSERT_TRUE(item("version_unsupported_title")) << c.language;
    EXPECT_EQ(item("version_unsupported_title")->property("text").toString().toStdString(), c.title);
    EXPECT_EQ(item("version_unsupported_sentence")->property("text").toString().toStdString(), c.sentence);
  }
  d_->window.set_language(1);
  for (const auto& [dark, muted] : {std::pair{false, "#46536a"}, std::pair{true, "#b7becd"}}) {
    d_->window.set_dark_theme(dark);
    settle();
    auto* line = item("version_unsupported_progress_text");
    auto* bar = item("version_unsupported_progress_bar");
    ASSERT_TRUE(line && bar) << dark;
    EXPECT_EQ(line->property("color").value<QColor>().name().toStdString(), muted) << dark;
    EXPECT_DOUBLE_EQ(line->property("font_size").toDouble(), 12.5);
    EXPECT_EQ(bar->property("fill_color").value<QColor>().name().toStdString(), "#10b981") << dark;
    EXPECT_DOUBLE_EQ(bar->height(), 6);
    EXPECT_EQ(bar->property("status_label").toString(), line->property("text").toString());
  }
  // Assistive technology reads the bar as a progress indicator named by the
  // step, with its percent (Qt Quick offers no value to a progress bar).
  u.set_update_progress(0.42);
  settle(250);
  {
    QAccessible::setActive(true);
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(item("version_unsupported_progress_bar"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
    EXPECT_EQ(bar->text(QAccessible::Name), item("version_unsupported_progress_text")->property("text").toString());
    EXPECT_EQ(bar->text(QAccessible::Description), QStringLiteral("42"));
  }
  u.set_update_progress(-1);
  d_->window.set_dark_theme(false);
  w_->resize(360, 700);
  settle(150);
  auto* card = item("version_unsupported_card");
  ASSERT_TRUE(card);
  EXPECT_DOUBLE_EQ(card->width(), 328);
  EXPECT_DOUBLE_EQ(card->x(), 16);
  // A column narrower than a button's minimum width keeps the button at that
  // minimum, from the column's left edge; a row that is not shown is not
  // made, so the two buttons never stand in for each other.
  u.set_update_state(app::ui::UpdateState::Failed);
  w_->resize(100, 700);
  settle(150);
  auto* retry = item("version_unsupported_retry");
  ASSERT_TRUE(retry);
  EXPECT_EQ(item("version_unsupported_restart"), nullptr);
  const double minimum = retry->property("minimum_width").toDouble();
  EXPECT_DOUBLE_EQ(minimum, retry->implicitWidth()) << "the whole caption";
  QQuickItem* row = retry->parentItem();
  ASSERT_NE(row, nullptr);
  row->setWidth(minimum - 20);
  settle(50);
  EXPECT_DOUBLE_EQ(retry->width(), minimum);
  EXPECT_DOUBLE_EQ(retry->x(), 0);
  w_->resize(1000, 700);
  u.set_update_state(app::ui::UpdateState::None);
  u.set_mandatory(false);
  settle();
}

// --- Handlers ---------------------------------------------------------------

TEST_F(DesktopViews, EveryCallbackOfTheseGlobalsHasAHandler) {
  EXPECT_EQ(g_->tour().callbacks_without_handler(), QStringList());
  EXPECT_EQ(g_->updater().callbacks_without_handler(), QStringList());
  EXPECT_EQ(g_->apt_source().callbacks_without_handler(), QStringList());
  EXPECT_EQ(g_->crash_reports().callbacks_without_handler(), QStringList());
  EXPECT_EQ(g_->system_global().callbacks_without_handler(), QStringList());
}

// --- Accessibility ----------------------------------------------------------

TEST_F(DesktopViews, AccessibilityNamesTheBannersAndPressesReachTheHandlers) {
  set_accounts({account_row("a1", "one@example.org")});
  g_->crash_reports().set_consent(app::ui::CrashConsent::NotAsked);
  g_->apt_source().set_apt_offer_state(app::ui::AptOfferState::Offered);
  settle();
  const QString dump = test::ui::accessibility_dump(*w_);
  for (const char* line : {"Grouping \"Crash reports\"", "Button \"Add the repository\"", "Button \"Later\"",
                           "Button \"Don't ask again\"", "Button \"What's in it?\"", "Button \"Yes\"", "Button \"Close\""}) {
    EXPECT_TRUE(dump.contains(QString::fromUtf8(line))) << line << "\n" << dump.toStdString();
  }
  int declined = 0;
  g_->apt_source().on_decline([&] { ++declined; });
  auto* decline = item("apt_decline");
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(decline);
  ASSERT_TRUE(a && a->actionInterface());
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(declined, 1);
}

TEST_F(DesktopViews, AccessibilityTreesMatchTheReferences) {
  QAccessible::setActive(true);
  // Every banner at once, with a connection problem and a sign-in row.
  auto rows = std::vector<ui::AccountRow>{account_row("a1", "one@example.org"), account_row("a2", "pro@example.org", true)};
  set_accounts(rows);
  shell::AppEventListener events;
  events.dispatch("mail:server_refused", {{"accountId", "a1"}, {"certificate", true}, {"message", "unknown issuer"}});
  ASSERT_TRUE(wait_until([&] { return g_->accounts().get_server_problems()->count() == 1; }));
  g_->crash_reports().set_consent(app::ui::CrashConsent::NotAsked);
  g_->apt_source().set_apt_error(QString());
  g_->apt_source().set_banner_step(app::ui::AptBannerStep::None);
  g_->apt_source().set_apt_busy(false);
  g_->apt_source().set_apt_offer_state(app::ui::AptOfferState::Offered);
  auto& u = g_->updater();
  u.set_current_version(QStringLiteral("0.3.3"));
  u.set_new_version(QStringLiteral("0.4.0"));
  u.set_update_state(app::ui::UpdateState::Installing);
  shell::report_update_progress(d_->window, 1'200'000, 12'500'000);
  settle(150);
  QString banners;
  dump_accessible_under(item("banner_area"), banners);
  expect_reference_dump(banners, QStringLiteral("banners"));
  events.dispatch("mail:reachability", {{"accountId", "a1"}, {"reachable", true}});
  ASSERT_TRUE(wait_until([&] { return g_->accounts().get_server_problems()->count() == 0; }));
  u.set_update_state(app::ui::UpdateState::None);

  // The tour's first page.
  show_tour_unless_seen(g_->tour(), false);
  ASSERT_TRUE(wait_until([&] { return loaded(w_, "tour_slot") != nullptr; }));
  settle(150);
  QString tour;
  dump_accessible_under(item("tour_card"), tour);
  expect_reference_dump(tour, QStringLiteral("tour"));
  g_->tour().set_visible(false);

  // The shortcuts dialog.
  g_->mail_list().set_shortcuts_open(true);
  settle(150);
  QString shortcuts;
  dump_accessible_under(item("shortcuts_card"), shortcuts);
  expect_reference_dump(shortcuts, QStringLiteral("shortcuts"));
  g_->mail_list().set_shortcuts_open(false);
}

}  // namespace
}  // namespace kelv::app::desktop
