// A clicked notification walks the window to its message: account, folder,
// row, one step per tick.
#include <gtest/gtest.h>

#include "app/startup/notification_target.h"

namespace kelv::app::startup {
namespace {

using namespace std::chrono_literals;

// A navigation that moves as the hooks ask, and records what was asked.
struct FakeNavigation {
  // Start state in member order: account ids, the index of the selected one, unified view off, the
  // shown folder, the folders of that account.
  TargetView view{{"acc-a", "acc-b"}, std::size_t{0}, false, "INBOX", {"INBOX", "Work"}};
  // These folders enter the view only once entry 1 is selected, so "Projects" cannot be found
  // while acc-a is shown.
  std::vector<std::string> folders_of_b{"INBOX", "Projects"};
  bool row_loaded = false;
  std::vector<std::string> calls;

  TargetHooks hooks() {
    // The closures capture this object, so it has to outlive the hooks made from it.
    return TargetHooks{
        [this] { return view; },
        [this] {
          calls.push_back("leave_unified");
          view.unified = false;
        },
        [this](std::size_t e) {
          calls.push_back("entry " + std::to_string(e));
          view.selected = e;
          // Choosing an account lands on its INBOX, which leaves a target in another folder one
          // more move to make.
          view.shown_folder = "INBOX";
          view.folders = e == 1 ? folders_of_b : std::vector<std::string>{"INBOX", "Work"};
        },
        [this](std::size_t f) {
          calls.push_back("folder " + std::to_string(f));
          view.shown_folder = view.folders[f];
        },
        [this](const std::string& folder, std::uint32_t uid) {
          calls.push_back("open " + folder + " " + std::to_string(uid));
          // False means the row is not there yet; the target is then kept and the same open is
          // asked for again.
          return row_loaded;
        }};
  }
};

TEST(NotificationTargetTest, AnotherAccountIsReachedStepByStepAndTheRowOpensOnceLoaded) {
  FakeNavigation nav;
  nav.view.unified = true;
  auto hooks = nav.hooks();
  const shim::Clock::Instant t0{};
  NotificationTarget t{"acc-b", "Projects", 42u, t0};
  EXPECT_EQ(drain_notification_target(t, hooks, t0 + 200ms), TargetStep::Keep);
  EXPECT_EQ(drain_notification_target(t, hooks, t0 + 400ms), TargetStep::Keep);
  EXPECT_EQ(drain_notification_target(t, hooks, t0 + 600ms), TargetStep::Keep);  // row not loaded
  nav.row_loaded = true;
  EXPECT_EQ(drain_notification_target(t, hooks, t0 + 800ms), TargetStep::Done);
  // Four drains give five calls, so some drain makes more than one. The open appears twice:
  // refused while the row was missing, then accepted.
  EXPECT_EQ(nav.calls, (std::vector<std::string>{"leave_unified", "entry 1", "folder 1", "open Projects 42",
                                                 "open Projects 42"}));
}

struct TargetCase {
  const char* name;
  std::vector<std::string> accounts;
  std::string account, folder;
  std::optional<std::uint32_t> uid;
  std::chrono::milliseconds age;
  TargetStep expected;
};

class NotificationTargetCaseTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(NotificationTargetCaseTest, Decides) {
  const auto& c = GetParam();
  FakeNavigation nav;
  nav.view.account_ids = c.accounts;
  auto hooks = nav.hooks();
  // The target is created at the zero instant, so the age of a case is simply the time of its
  // single drain.
  NotificationTarget t{c.account, c.folder, c.uid, shim::Clock::Instant{}};
  EXPECT_EQ(drain_notification_target(t, hooks, shim::Clock::Instant{} + c.age), c.expected) << c.name;
}

// The fake's row never loads here, so no Done comes from an opened row. The last two cases fix the
// limit as exclusive: 15000 ms still keeps the target, 15001 ms drops it. The lambda turns each
// case name into the test name, for which gtest takes only letters, digits and underscores, each
// name once.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotificationTargetCaseTest,
    ::testing::Values(TargetCase{"accounts_not_loaded", {}, "acc-a", "INBOX", 1u, 1s, TargetStep::Keep},
                      TargetCase{"unknown_account", {"acc-a"}, "acc-z", "INBOX", 1u, 1s, TargetStep::Done},
                      TargetCase{"shown_folder_without_uid", {"acc-a"}, "acc-a", "INBOX", std::nullopt, 1s,
                                 TargetStep::Done},
                      TargetCase{"unknown_folder", {"acc-a"}, "acc-a", "Gone", 1u, 1s, TargetStep::Done},
                      TargetCase{"at_fifteen_seconds", {}, "acc-a", "INBOX", 1u, 15s, TargetStep::Keep},
                      TargetCase{"past_fifteen_seconds", {}, "acc-a", "INBOX", 1u, 15001ms, TargetStep::Done}),
    [](const auto& info) { return std::string(info.param.name); });

// The text has two forms, the number wrapped in Some( ) or the bare word None.
TEST(NotificationTargetTest, UidText) {
  EXPECT_EQ(uid_text(7u), "Some(7)");
  EXPECT_EQ(uid_text(std::nullopt), "None");
}

}  // namespace
}  // namespace kelv::app::startup
