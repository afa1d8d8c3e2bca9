// Launch actions and a clicked notification reaching the running window
// through the 200 ms drain.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/shell/eml_file.h"
#include "app/shell/window_life.h"
#include "app/state/ui_state.h"
#include "shell_fixture.h"

namespace kelv::test::shell {
namespace {

namespace fs = std::filesystem;
using app::startup::EmlLaunch;
using app::startup::MailtoLaunch;

// Drives the process-wide main window and lets its timed drain deliver queued work. One test
// queues a link and a message file together, then meets the link's conditions one at a time; the
// other replaces the mailbox with hooks on a local view and records the steps taken to reach a
// message. The window and the UI state outlive a test, so the first one takes back its handler,
// accounts and message windows.
TEST(LaunchDrainTest, AFileOpensAtOnceALinkWaitsForTheMailboxAndAnAccount) {
  auto& w = process_main_window();
  w.set_database_ready(false);
  fs::path file = fs::temp_directory_path() / ("kelv-drain-" + std::to_string(::getpid()) + ".eml");
  std::ofstream(file) << "Subject: drained\r\n\r\nbody\r\n";
  std::vector<MailtoLaunch> applied;
  w.callbacks().mailto_link.install([&](const MailtoLaunch& m) { applied.push_back(m); });
  const std::size_t windows = app::shell::open_message_window_count();

  app::shell::push_pending_launches({MailtoLaunch{{"ana@example.org"}, "Hi"}, EmlLaunch{file}});
  EXPECT_TRUE(wait_until([&] { return app::shell::open_message_window_count() == windows + 1; }, 10000));
  // The predicate never holds, so this waits out its 500 ms, long enough for two drains of 200 ms
  // to pass over the link.
  wait_until([] { return false; }, 500);
  EXPECT_TRUE(applied.empty());

  w.set_database_ready(true);
  wait_until([] { return false; }, 500);
  EXPECT_TRUE(applied.empty());  // no account selected yet
  app::state::ui_state().with_mut([](app::state::UiState& s) {
    s.accounts = {{"acc-a", "me@example.org"}};
    s.selected_account = 0;
  });
  EXPECT_TRUE(wait_until([&] { return applied.size() == 1; }));
  EXPECT_EQ(applied[0].to, std::vector<std::string>{"ana@example.org"});

  // The handler writes to the local list, so it must be gone before the test returns.
  w.callbacks().mailto_link.install({});
  app::state::ui_state().with_mut([](app::state::UiState& s) {
    s.accounts.clear();
    s.selected_account.reset();
  });
  app::shell::close_all_message_windows();
  fs::remove(file);
}

TEST(LaunchDrainTest, AClickedNotificationWalksToItsMessage) {
  process_main_window();
  std::vector<std::string> calls;
  app::startup::TargetView view{{"acc-a", "acc-b"}, std::size_t{0}, false, "INBOX", {"INBOX"}};
  auto made = std::make_shared<app::startup::TargetHooks>();
  auto& hooks = *made;
  hooks.view = [&] { return view; };
  // Selecting the account replaces the folder list: "Work" can be found only after this step.
  hooks.select_entry = [&](std::size_t e) {
    calls.push_back("entry");
    view.selected = e;
    view.folders = {"INBOX", "Work"};
  };
  hooks.select_folder = [&](std::size_t f) {
    calls.push_back("folder");
    view.shown_folder = view.folders[f];
  };
  // True reports the message as opened, which ends the walk.
  hooks.open_row = [&](const std::string&, std::uint32_t uid) {
    calls.push_back("open " + std::to_string(uid));
    return true;
  };
  app::shell::open_notification_target({"acc-b", "Work", 9u, {}}, made);
  EXPECT_TRUE(wait_until([&] { return calls.size() == 3; }));
  EXPECT_EQ(calls, (std::vector<std::string>{"entry", "folder", "open 9"}));
  wait_until([] { return false; }, 500);
  EXPECT_EQ(calls.size(), 3u);  // done: not opened again
}

}  // namespace
}  // namespace kelv::test::shell
