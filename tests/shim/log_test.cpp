#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "shim/log.h"
#include "support/log_capture.h"

namespace kelv::log {
namespace {

using spdlog::level::level_enum;

TEST(LogFilter, ParsesDefaultAndPerTargetLevels) {
  struct Case {
    std::string text;
    level_enum def;
    std::vector<std::pair<std::string, level_enum>> targets;
  };
  const Case cases[] = {
      {"info", level_enum::info, {}},
      {"", level_enum::info, {}},
      {"debug", level_enum::debug, {}},
      {"info,storage=debug", level_enum::info, {{"storage", level_enum::debug}}},
      {"warn, imap = trace ,storage=off", level_enum::warn,
       {{"imap", level_enum::trace}, {"storage", level_enum::off}}},
      {"bavard,imap=fort", level_enum::info, {}},
      {"storage=debug", level_enum::info, {{"storage", level_enum::debug}}},
      {",,error,", level_enum::err, {}},
      // A module path: the "::" inside a target is no separator.
      {"info,kelvaran_core::mail::watcher=debug", level_enum::info,
       {{"kelvaran_core::mail::watcher", level_enum::debug}}},
  };
  for (const auto& c : cases) {
    auto f = parse_filter(c.text);
    EXPECT_EQ(f.default_level, c.def) << c.text;
    EXPECT_EQ(f.targets.size(), c.targets.size()) << c.text;
    for (auto& [t, l] : c.targets) EXPECT_EQ(f.level_for(t), l) << c.text << " " << t;
    EXPECT_EQ(f.level_for("autre"), c.def);
  }
}

TEST(LogColour, OffOnlyWhenNoColorHoldsAValue) {
  const std::pair<const char*, bool> cases[] = {
      {nullptr, true}, {"", true}, {"1", false}, {"0", false}, {" ", false},
  };
  for (const auto& [value, wanted] : cases) EXPECT_EQ(colour_wanted(value), wanted) << (value ? value : "<unset>");
}

// Captures come and go while other threads log through their target, as a
// test's capture ends while the code under test still logs: no capture is
// written to once it is gone, and a new one still hears the lines.
TEST(LogCapture, ComesAndGoesWhileOtherThreadsLog) {
  const std::string target = "capture-race";
  auto logger = get(target);
  // Only the captures hear these lines.
  auto& out = *logger->sinks().front();
  const auto out_level = out.level();
  out.set_level(level_enum::off);
  { test::LogCapture first(target, level_enum::debug); }
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int i = 0; i < 3; ++i) {
    writers.emplace_back([&] {
      while (!stop.load()) logger->debug("ligne");
    });
  }
  for (int i = 0; i < 3000; ++i) {
    test::LogCapture capture(target, level_enum::debug);
    std::this_thread::yield();
  }
  {
    test::LogCapture last(target, level_enum::debug);
    EXPECT_TRUE(last.wait_for("debug ligne"));
  }
  stop.store(true);
  for (auto& w : writers) w.join();
  out.set_level(out_level);
}

}  // namespace
}  // namespace kelv::log
