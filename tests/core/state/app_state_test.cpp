/*
 * Checks the application state on its own: its defaults, its lookup through the app handle, the
 * set of accounts with refused credentials, and the link from window activation to the sleeping
 * watchers. A handle gives the state back only after manage has received it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/state/app_state.h"

namespace kelv::core::state {
namespace {

class NullSink : public shim::EventSink {
 public:
  void dispatch(std::string_view, shim::EventPayload) override {}
};

TEST(AppStateDeathTest, StateBeforeManageStopsWithTheCoreStateName) {
  auto h = shim::AppHandle::create(std::make_shared<NullSink>());
  // EXPECT_DEATH runs the statement in a child process and matches the pattern against its stderr,
  // hence the escaped parentheses.
  EXPECT_DEATH((void)app_state(h),
               "^state\\(\\) appelé avant manage\\(\\) pour kelvaran_core::state::AppState\n");
}

TEST(AppState, BuiltWithItsDefaults) {
  auto h = shim::AppHandle::create(std::make_shared<NullSink>());
  h.manage(std::make_shared<AppState>("/data/app.kelv.mails"));
  auto& s = app_state(h);
  EXPECT_EQ(s.db_path, "/data/app.kelv.mails/kelv-mails.sqlite");
  EXPECT_TRUE(s.in_foreground.load());
  EXPECT_EQ(s.db->cache_db(), nullptr);
  EXPECT_EQ(s.db->db_status_snapshot(), DbStatus{});
  // The registry is the shared one, not one made for this state, so watchers registered through
  // one state are visible to another.
  EXPECT_EQ(s.watchers, watcher_registry_shared());
}

TEST(AppState, RefusedCredentialAccountsIsACopyOfTheSet) {
  AppState s("/tmp/x");
  EXPECT_TRUE(refused_credential_accounts(s).empty());
  s.mark_credentials_refused("a");
  s.mark_credentials_refused("b");
  s.mark_credentials_refused("a");
  auto ids = refused_credential_accounts(s);
  // Sorted because the order of the returned ids is not part of what is checked; "a" was marked
  // twice and must appear once.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
  s.clear_credentials_refused("a");
  EXPECT_EQ(refused_credential_accounts(s), std::vector<std::string>{"b"});
}

TEST(AppState, WindowActivationSetsForegroundAndWakesWatchersOnlyWhenActive) {
  AppState s("/tmp/x");
  std::atomic<int> woken{0};
  auto sleeper = shim::spawn([&woken]() -> shim::asio::awaitable<void> {
    co_await watcher_wake_signal().wait();
    ++woken;
  });
  // Gives the sleeper time to reach its wait; otherwise the check that nothing woke could pass for
  // lack of anyone to wake.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));

  on_window_active_changed(s, false);
  EXPECT_FALSE(s.in_foreground.load());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(woken.load(), 0) << "going inactive wakes nothing";

  // Only watchers already asleep are woken; on a loaded machine the sleeper
  // may not be asleep yet, so activation is repeated until it has been.
  for (int i = 0; i < 1000 && !sleeper.is_finished(); ++i) {
    on_window_active_changed(s, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(s.in_foreground.load());
  ASSERT_TRUE(sleeper.wait());
  // Still 1 after repeated activations, because the coroutine waits a single time.
  EXPECT_EQ(woken.load(), 1);
}

}  // namespace
}  // namespace kelv::core::state
