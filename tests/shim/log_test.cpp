#include <gtest/gtest.h>

#include "shim/log.h"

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

}  // namespace
}  // namespace kelv::log
