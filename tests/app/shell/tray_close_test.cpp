// Closing the main window: into the notification area only when a host is
// running, our icon is up, the user keeps the program in the background and
// no quit was asked; otherwise the icon goes and the program quits. The
// keep-in-background choice as stored and as toggled.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>

#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/keep_background.h"
#include "app/shell/mailto_apply.h"
#include "app/shell/window_life.h"
#include "app/state/ui_state.h"
#include "app/ui/globals_record.h"
#include "memory_settings.h"
#include "shell_fixture.h"

namespace kelv::test::shell {
namespace {

using app::shell::keep_in_background;
using app::shell::quit_requested;

// The three flags are shared by the whole process and outlive any window. Each test ends by
// putting them back to keep, no quit and no notification area, so the next one does not depend on
// the order of the tests.
class ClosingTheWindow : public ::testing::Test {
 protected:
  void TearDown() override {
    keep_in_background.store(true);
    quit_requested.store(false);
    app::shell::notification_area_present.store(false);
  }
};

TEST_F(ClosingTheWindow, HidesIntoTheNotificationAreaOnlyWhenItCanComeBack) {
  // The first row is the only one that hides. Each of the others changes one single condition of
  // it, so a failing row names the condition that was not looked at.
  const struct {
    const char* what;
    bool area;
    bool icon;
    bool keep;
    bool quit;
    bool hidden_to_tray;
  } cases[] = {
      {"everything in place", true, true, true, false, true},
      {"no host on the bus", false, true, true, false, false},
      {"the icon is not up", true, false, true, false, false},
      {"the user does not keep it", true, true, false, false, false},
      {"quit from the menu", true, true, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = new_main_window();
    int shutdowns = 0;
    app::shell::install_close_handling(*w, std::make_shared<const app::shell::TrayHooks>(app::shell::TrayHooks{
                                               .area_available = [&] { return c.area; },
                                               .icon_present = [&] { return c.icon; },
                                               .shutdown = [&] { ++shutdowns; },
                                           }));
    std::vector<bool> focus;
    w->callbacks().focus_changed.install([&](bool active) { focus.push_back(active); });
    // Both flags are set after the close handling is installed, so the handler has to read them
    // when the window closes. Values taken at installation would still be those of the previous
    // row.
    keep_in_background.store(c.keep);
    quit_requested.store(c.quit);
    ASSERT_TRUE(w->show());
    w->window()->close();
    // The window disappears in both outcomes. What tells them apart is the shutdown count and the
    // focus report: hiding gives 0 shutdowns and one false, quitting gives 1 shutdown and no
    // report.
    EXPECT_FALSE(w->window()->isVisible());
    // The flag follows the host alone and not the outcome: with a host but no icon it is true
    // although the program quits.
    EXPECT_EQ(app::shell::notification_area_present.load(), c.area);
    EXPECT_EQ(shutdowns, c.hidden_to_tray ? 0 : 1);
    EXPECT_EQ(focus, c.hidden_to_tray ? std::vector<bool>{false} : std::vector<bool>{});
  }
}

// A hidden start stays hidden only when a notification area can bring the
// window back; whatever ended the loop, the icon is taken down after it.
TEST_F(ClosingTheWindow, RunShowsTheWindowUnlessItCanStartHiddenAndTakesTheIconDownAtTheEnd) {
  const struct {
    const char* what;
    bool hidden_requested;
    bool area;
    bool shown;
  } cases[] = {
      {"an ordinary start", false, true, true},
      {"hidden, with a notification area", true, true, false},
      {"hidden, without a notification area", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = new_main_window();
    int shutdowns = 0;
    std::vector<bool> focus;
    w->callbacks().focus_changed.install([&](bool active) { focus.push_back(active); });
    const app::shell::TrayHooks tray{
        .area_available = [&] { return c.area; },
        .icon_present = [] { return true; },
        .shutdown = [&] { ++shutdowns; },
    };
    bool visible_in_loop = false;
    // A timer of zero fires once the event loop turns, so visibility is sampled while run() is in
    // its loop. The quit that follows lets run() return.
    QTimer::singleShot(0, [&] {
      visible_in_loop = w->window()->isVisible();
      QCoreApplication::quit();
    });
    ASSERT_TRUE(app::shell::run(*w, c.hidden_requested, tray));
    EXPECT_EQ(visible_in_loop, c.shown);
    // A hidden start reports the loss of focus once, just as hiding the window later does; an
    // ordinary start reports nothing.
    EXPECT_EQ(focus, c.shown ? std::vector<bool>{} : std::vector<bool>{false});
    // Nobody closed the window here, so the one shutdown comes from run() itself after the loop
    // has ended.
    EXPECT_EQ(shutdowns, 1);
    (void)w->hide();
  }
}

TEST_F(ClosingTheWindow, TheMenusShowOrHideEntryRaisesAMinimisedWindow) {
  auto w = new_main_window();
  std::vector<bool> focus;
  w->callbacks().focus_changed.install([&](bool active) { focus.push_back(active); });
  ASSERT_TRUE(w->show());
  app::shell::tray_show_or_hide(*w);
  EXPECT_FALSE(w->window()->isVisible()) << "on screen: hidden to the notification area";
  EXPECT_EQ(focus, std::vector<bool>{false});
  app::shell::tray_show_or_hide(*w);
  EXPECT_TRUE(w->window()->isVisible()) << "hidden: back on screen";
  // Qt still calls a minimised window visible, so isVisible() alone would make the entry hide it.
  // The window state has to be looked at as well.
  w->window()->setWindowStates(Qt::WindowMinimized);
  app::shell::tray_show_or_hide(*w);
  EXPECT_TRUE(w->window()->isVisible());
  EXPECT_FALSE(w->window()->windowStates() & Qt::WindowMinimized) << "minimised counts as hidden: raised";
  // Only the first press, the one that hid the window, reported a focus change. The two presses
  // that brought it back add nothing to the list.
  EXPECT_EQ(focus, std::vector<bool>{false});
}

// The entry tries its targets in a fixed order: the inline reply, then an open draft, then a new
// message from the selected account. The first that accepts ends the search, and with no account
// selected nothing is written.
TEST_F(ClosingTheWindow, TheMenusWriteEntryFocusesAnOpenDraftOrWritesFromTheSelectedAccount) {
  using Written = std::pair<std::string, std::string>;
  const struct {
    const char* what;
    bool inline_reply;
    bool draft_open;
    // An index into the accounts set below, not an id: 1 stands for the second one, b2.
    std::optional<std::size_t> selected;
    std::vector<Written> written;
  } cases[] = {
      {"the inline reply is shown", true, false, 1, {}},
      {"a composer is open", false, true, 1, {}},
      {"an account is selected, no message row", false, false, 1, {{"b2", "pro@example.org"}}},
      {"no account selected", false, false, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = new_main_window();
    {
      // The inner block ends the mutable borrow of the shared state before the menu entry is run.
      auto s = app::state::ui_state().borrow_mut();
      s->accounts = {{"a1", "moi@example.org"}, {"b2", "pro@example.org"}};
      s->selected_account = c.selected;
    }
    std::vector<Written> written;
    int composer_focused = 0;
    app::shell::TrayMenuHooks hooks;
    hooks.focus_inline_reply.install([&] { return c.inline_reply; });
    hooks.write_new_message.install(
        [&](const std::string& id, const std::string& address) { written.emplace_back(id, address); });
    app::shell::DraftHooks drafts;
    drafts.focus_open_draft = [&] {
      ++composer_focused;
      return c.draft_open;
    };
    ASSERT_TRUE(w->show());
    // Minimised on purpose, so that bringing the window to the front leaves a trace that can be
    // checked.
    w->window()->setWindowStates(Qt::WindowMinimized);
    app::shell::tray_write_message(*w, hooks, drafts);
    EXPECT_FALSE(w->window()->windowStates() & Qt::WindowMinimized) << "the window comes to the front first";
    EXPECT_EQ(written, c.written);
    // The draft hook is asked only after the inline reply has declined. It is therefore called
    // once in the last three rows, whether or not it finds a draft, and not at all in the first.
    EXPECT_EQ(composer_focused, c.inline_reply ? 0 : 1);
    *app::state::ui_state().borrow_mut() = app::state::UiState{};
  }
}

TEST_F(ClosingTheWindow, KeepInBackgroundAsStoredAndAsToggled) {
  // Only the exact text 0 turns the choice off. A missing value, another word, a 0 with a space
  // before it and a read that fails all keep the program in the background.
  const struct {
    std::optional<std::string> stored;
    bool fail;
    bool keep;
  } reads[] = {{std::nullopt, false, true}, {"0", false, false}, {"1", false, true},
               {"no", false, true},        {" 0", false, true}, {"0", true, true}};
  for (const auto& r : reads) {
    MemorySettings settings;
    if (r.stored) (void)settings.set("keep_background", *r.stored);
    // Reads are made to fail only after the value has been written. In the last row a 0 is really
    // stored, yet the answer is true because it cannot be read.
    settings.fail_reads(r.fail);
    EXPECT_EQ(app::shell::load_keep_background(settings), r.keep) << r.stored.value_or("(none)");
  }

  auto w = new_main_window();
  auto settings = std::make_shared<MemorySettings>();
  app::shell::show_keep_background(*w, true);
  (void)app::shell::install_keep_background_toggle(
      *w, [settings]() -> kelv::core::Result<std::shared_ptr<kelv::core::diagnostics::SettingsAccess>> { return settings; });
  auto& system = w->globals().system_global();
  system.invoke_keep_in_background_toggled(false);
  // The flag and the settings page follow at once, the store a moment later.
  EXPECT_FALSE(keep_in_background.load());
  EXPECT_FALSE(system.get_keep_in_background());
  // The write does not have to be finished when the toggle returns, so it is waited for, while the
  // flag and the page are checked without waiting.
  EXPECT_TRUE(wait_until([&] { return settings->value("keep_background").has_value(); }));
  EXPECT_EQ(settings->value("keep_background"), "0");
  // A store that fails leaves the new value in force.
  settings->fail_writes(true);
  system.invoke_keep_in_background_toggled(true);
  EXPECT_TRUE(keep_in_background.load());
}

// The settings window can be opened while the database is still opening:
// a choice made then holds at once, is stored once the database is open,
// and the stored value read at the opening does not undo it.
TEST_F(ClosingTheWindow, AChoiceMadeBeforeTheDatabaseOpensHoldsAndIsStoredOnceItIs) {
  const struct {
    const char* what;
    std::optional<bool> chosen;
    const char* stored;
    bool keep;
  } cases[] = {
      {"turned off before the opening", false, "1", false},
      {"turned on before the opening", true, "0", true},
      {"untouched: the stored choice applies", std::nullopt, "0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = new_main_window();
    auto settings = std::make_shared<MemorySettings>();
    (void)settings->set("keep_background", c.stored);
    // Stands for the opening of the database: the promise is fulfilled further down, and until
    // then the settings cannot be had.
    std::promise<void> open;
    // A shared future can be copied into the closure below, which a plain future cannot.
    std::shared_future<void> opened = open.get_future().share();
    app::shell::show_keep_background(*w, true);
    auto apply_stored = app::shell::install_keep_background_toggle(
        *w, [settings, opened]() -> kelv::core::Result<std::shared_ptr<kelv::core::diagnostics::SettingsAccess>> {
          // This blocks until the promise is fulfilled, which happens later on the test's own
          // thread. The toggle must therefore not ask for the store on the calling thread, or the
          // press below would never return.
          opened.wait();
          return settings;
        });
    auto& system = w->globals().system_global();
    if (c.chosen) system.invoke_keep_in_background_toggled(*c.chosen);
    // Plays the moment the stored value is read at the opening. In the first row it brings true
    // against a choice of false, in the second false against true, and the choice wins both times;
    // only the untouched row takes the stored value.
    apply_stored(std::string_view(c.stored) != "0");
    EXPECT_EQ(keep_in_background.load(), c.keep);
    EXPECT_EQ(system.get_keep_in_background(), c.keep);
    // The one write counted here is the test's own, made when the stored value was prepared. The
    // choice becomes the second once the promise is fulfilled.
    EXPECT_EQ(settings->writes(), 1) << "nothing is stored before the database is open";
    open.set_value();
    if (c.chosen) {
      EXPECT_TRUE(wait_until([&] { return settings->writes() == 2; }));
      EXPECT_EQ(settings->value("keep_background"), *c.chosen ? "1" : "0");
    }
  }
}

}  // namespace
}  // namespace kelv::test::shell
