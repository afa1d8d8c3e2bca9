// One program per data folder: the start that finds the folder held hands
// its actions over, waits for a holder that is still starting, or says the
// store is in use; a folder freed meanwhile is taken.
#include "app/startup/data_dir_claim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/temp_dir.h"

namespace kelv::app::startup {
namespace {

using namespace std::chrono_literals;

TEST(DataDirClaim, HeldFreedOrSilentHolder) {
  test::TempDir dir;
  const std::vector<Launch> launches{MailtoLaunch{{"ana@example.org"}, "Hi"}};
  auto first = claim_data_dir(dir.path(), launches, [](const auto&) { return false; }, 0ms, 1);
  ASSERT_EQ(first.outcome, ClaimOutcome::Ours);
  ASSERT_TRUE(first.lock);

  // The holder takes the actions once its listener is up (third try here).
  int tries = 0;
  std::vector<Launch> handed;
  auto second = claim_data_dir(
      dir.path(), launches,
      [&](const std::vector<Launch>& l) {
        handed = l;
        return ++tries == 3;
      },
      5s, 1);
  EXPECT_EQ(second.outcome, ClaimOutcome::HandedOver);
  EXPECT_EQ(handed, launches);
  EXPECT_FALSE(second.lock);

  // A holder that never answers: the store is named in use, in the language.
  const auto start = std::chrono::steady_clock::now();
  auto silent = claim_data_dir(dir.path(), launches, [](const auto&) { return false; }, 300ms, 1);
  EXPECT_EQ(silent.outcome, ClaimOutcome::InUse);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_EQ(silent.text, text_store_in_use(1, dir.path()));
  EXPECT_NE(text_store_in_use(0, dir.path()), text_store_in_use(2, dir.path()));

  // A holder that ends while the start waits leaves the folder to it.
  std::thread ender([&] {
    std::this_thread::sleep_for(200ms);
    first.lock.reset();
  });
  auto after = claim_data_dir(dir.path(), launches, [](const auto&) { return false; }, 5s, 1);
  ender.join();
  EXPECT_EQ(after.outcome, ClaimOutcome::Ours);
  EXPECT_TRUE(after.lock);
}

}  // namespace
}  // namespace kelv::app::startup
