// The core's events reach their handlers on the user-interface thread; the
// others are dropped.
#include <gtest/gtest.h>

#include <thread>

#include "app/shell/event_dispatcher.h"
#include "shell_fixture.h"

namespace kelv::test::shell {
namespace {

using app::shell::AppEventListener;

TEST(EventDispatcherTest, KnownEventsRunTheirHandlerOnTheWindowThreadInOrder) {
  process_main_window();
  std::vector<std::string> seen;
  const auto ui_thread = std::this_thread::get_id();
  ASSERT_TRUE(app::shell::install_event_handler("mail:inbox_changed", [&](const shim::EventPayload& p) {
    EXPECT_EQ(std::this_thread::get_id(), ui_thread);
    seen.push_back(p.value("accountId", ""));
  }));
  EXPECT_FALSE(app::shell::install_event_handler("newsletter:progress", [](const shim::EventPayload&) {}));
  AppEventListener listener;
  std::thread([&] {
    listener.dispatch("mail:inbox_changed", {{"accountId", "a"}});
    listener.dispatch("newsletter:progress", {{"sent", 3}});
    listener.dispatch("mail:inbox_changed", {{"accountId", "b"}});
  }).join();
  EXPECT_TRUE(seen.empty());  // never inline
  EXPECT_TRUE(wait_until([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  app::shell::install_event_handler("mail:inbox_changed", [](const shim::EventPayload&) {});
}

TEST(EventDispatcherTest, AnAddedHandlerRunsAfterTheInstalledOne) {
  process_main_window();
  std::vector<std::string> seen;
  app::shell::install_event_handler("mail:folder_changed", [&](const shim::EventPayload&) { seen.push_back("first"); });
  ASSERT_TRUE(app::shell::add_event_handler("mail:folder_changed", [&](const shim::EventPayload& p) {
    seen.push_back(p.value("folder", ""));
  }));
  EXPECT_FALSE(app::shell::add_event_handler("newsletter:progress", [](const shim::EventPayload&) {}));
  AppEventListener listener;
  listener.dispatch("mail:folder_changed", {{"folder", "Work"}});
  EXPECT_TRUE(wait_until([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "Work"}));
  app::shell::install_event_handler("mail:folder_changed", [](const shim::EventPayload&) {});
}

}  // namespace
}  // namespace kelv::test::shell
