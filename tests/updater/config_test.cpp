// The channel the update client follows: the stored choice in the state
// folder when it names a channel the configuration accepts, else the
// configured one.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "support/temp_dir.h"
#include "updater/config.h"

namespace kelv::updater {
namespace {

TEST(UpdaterChannel, TheStoredChoiceCountsOnlyWhenItNamesAnAcceptedChannel) {
  struct Case {
    const char* what;
    std::optional<std::string> stored;  // the "canal" file, none when absent
    std::string channel;
    std::string extra;
    std::string followed;
  } cases[] = {
      {"no stored choice", std::nullopt, "stable", "stable", "stable"},
      {"beta stored", "beta", "stable", "stable", "beta"},
      {"beta between blanks, with a line end", "  beta \n", "stable", "stable", "beta"},
      {"a capital letter", "Beta", "stable", "stable", "stable"},
      {"an unknown channel", "nightly", "stable", "stable", "stable"},
      {"the extra channel stored", "nightly", "stable", "nightly", "nightly"},
      {"an empty file", "", "stable", "stable", "stable"},
      {"another configured channel, nothing stored", std::nullopt, "beta", "stable", "beta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    UpdaterDefaults config;
    config.data_dir = dir.path();
    config.channel = c.channel;
    config.extra_channel = c.extra;
    if (c.stored) {
      ASSERT_TRUE(ensure_state_dir(config));
      std::ofstream(state_dir(config) / "canal") << *c.stored;
    }
    EXPECT_EQ(update_channel(config), c.followed);
  }
}

}  // namespace
}  // namespace kelv::updater
