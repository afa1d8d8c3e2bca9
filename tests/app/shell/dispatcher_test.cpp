// The core's events reach their handlers on the user-interface thread; the
// others are dropped.
#include <gtest/gtest.h>

#include <thread>

#include "app/shell/event_dispatcher.h"
#include "shell_fixture.h"
#include "support/log_capture.h"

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

// A field is read only from an object holding it as a string; any other
// payload gives the field's default rather than refusing the event.
TEST(EventDispatcherTest, PayloadFieldsFallBackToTheirDefaults) {
  const struct {
    shim::EventPayload payload;
    const char* fallback;
    const char* expected;
  } cases[] = {
      {{{"reason", "auth"}}, "max", "auth"},
      {{{"reason", ""}}, "max", ""},
      {{{"folder", "Work"}}, "max", "max"},
      {{{"reason", 3}}, "max", "max"},
      {{{"reason", nullptr}}, "", ""},
      {shim::EventPayload::array({"reason", "auth"}), "max", "max"},
      {shim::EventPayload("reason"), "max", "max"},
      {shim::EventPayload(), "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::shell::payload_text(c.payload, "reason", c.fallback), c.expected) << c.payload.dump();
}

// New mail is logged with its account as it comes; a dropped event is
// logged with its payload's field names only (they carry addresses).
TEST(EventDispatcherTest, NewMailAndDroppedEventsAreLogged) {
  process_main_window();
  app::shell::install_event_handler("mail:inbox_changed", [](const shim::EventPayload&) {});
  const struct {
    const char* name;
    shim::EventPayload payload;
    const char* line;
  } cases[] = {
      {"mail:inbox_changed", {{"accountId", "acc-1"}}, "info mail:inbox_changed (acc-1)"},
      {"mail:inbox_changed", {{"accountId", 7}}, "info mail:inbox_changed ()"},
      {"mail:inbox_changed", shim::EventPayload(nullptr), "info mail:inbox_changed ()"},
      {"newsletter:progress", {{"sent", 3}, {"total", 9}}, "debug événement ignoré : newsletter:progress {sent,total}"},
      {"similar:smart_off", shim::EventPayload(true), "debug événement ignoré : similar:smart_off <boolean>"},
  };
  AppEventListener listener;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    LogCapture log("app", spdlog::level::debug);
    listener.dispatch(c.name, c.payload);
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
  }
  // The posted handlers run before the next test.
  (void)wait_until([] { return false; }, 50);
}

}  // namespace
}  // namespace kelv::test::shell
