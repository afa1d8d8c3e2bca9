// The update client's configuration as the program builds it: the product,
// its channels, one update server, the release key in the form the
// signature check reads, and the caller's folder and version.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/updates/updater_setup.h"
#include "base/text/base64.h"
#include "support/temp_dir.h"
#include "updater/config.h"

namespace kelv::app::updates {
namespace {

TEST(UpdaterDefaults, HoldTheProductItsServerAndItsReleaseKey) {
  test::TempDir dir;
  const auto c = updater_defaults(dir.path(), "0.3.3");
  EXPECT_EQ(c.app_name, "kelvaran");
  EXPECT_EQ(c.channel, "stable");
  EXPECT_EQ(c.extra_channel, "stable");
  ASSERT_EQ(c.base_urls.size(), 1u);
  EXPECT_TRUE(c.base_urls[0].starts_with("https://")) << c.base_urls[0];
  EXPECT_TRUE(c.base_urls[0].ends_with("/v1")) << c.base_urls[0];
  EXPECT_EQ(c.data_dir, dir.path());
  EXPECT_EQ(c.version, "0.3.3");
  EXPECT_EQ(updater_defaults(dir.path(), "").version, "");

  // A minisign public-key file: its comment line and its key line, 56
  // characters each, each ending in a line feed.
  ASSERT_EQ(c.public_key.size(), 152u);
  const auto file = base::text::base64_decode(c.public_key);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->size(), 114u);
  const std::string text(file->begin(), file->end());
  EXPECT_TRUE(text.starts_with("untrusted comment: "));
  EXPECT_EQ(text.find('\n'), 56u);
  EXPECT_EQ(text.rfind('\n'), 113u);
}

// The stored choice decides among the known channels; the extra channel,
// the same as the default, adds none.
TEST(UpdaterDefaults, FollowTheStoredChannelOnlyWhenItIsKnown) {
  for (const auto& [stored, followed] : {std::pair{"beta", "beta"}, std::pair{"nightly", "stable"}}) {
    test::TempDir dir;
    const auto c = updater_defaults(dir.path(), "0.3.3");
    ASSERT_TRUE(updater::ensure_state_dir(c));
    std::ofstream(updater::state_dir(c) / "canal") << stored;
    EXPECT_EQ(updater::update_channel(c), followed) << stored;
  }
}

}  // namespace
}  // namespace kelv::app::updates
