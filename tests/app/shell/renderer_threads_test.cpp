// The software rasteriser's thread count the program sets before the
// toolkit starts: a few threads whatever the machine, the user's own
// setting kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/startup/renderer_threads.h"

namespace {

using kelv::app::startup::software_renderer_threads;

TEST(RendererThreads, AFewThreadsWhateverTheMachineAndTheUsersSettingKept) {
  struct Case {
    const char* name;
    const char* current;
    unsigned cores;
    std::optional<unsigned> want;
  };
  // The count is the number of cores, held between 1 and 4: 32 gives 4, 2 gives 2, an unknown
  // count of 0 gives 1. An empty value counts as unset, while "0" is a real setting and gives
  // nullopt, meaning leave it alone.
  const Case cases[] = {
      {"32 cores", nullptr, 32, 4u},
      {"4 cores", nullptr, 4, 4u},
      {"2 cores", nullptr, 2, 2u},
      {"core count unknown", nullptr, 0, 1u},
      {"empty value", "", 32, 4u},
      {"the user's value", "16", 32, std::nullopt},
      {"the user's single thread", "0", 32, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(software_renderer_threads(c.current, c.cores), c.want) << c.name;
}

TEST(RendererThreads, TheEnvironmentGetsTheCountOnlyWhenItHasNone) {
  const char* saved = std::getenv("LP_NUM_THREADS");
  // Copied into a string because changing the variable may invalidate the pointer getenv returned.
  const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::unsetenv("LP_NUM_THREADS");
  kelv::app::startup::bound_software_renderer_threads();
  const char* set = std::getenv("LP_NUM_THREADS");
  ASSERT_NE(set, nullptr);
  // atoi gives 0 for text that is no number, so the lower bound catches that too.
  const int n = std::atoi(set);
  EXPECT_GE(n, 1);
  EXPECT_LE(n, static_cast<int>(kelv::app::startup::kSoftwareRendererThreads));
  ::setenv("LP_NUM_THREADS", "12", 1);
  kelv::app::startup::bound_software_renderer_threads();
  EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "12");
  // The environment belongs to the whole process, so later tests need the old state back.
  if (before) ::setenv("LP_NUM_THREADS", before->c_str(), 1);
  else ::unsetenv("LP_NUM_THREADS");
}

}  // namespace
