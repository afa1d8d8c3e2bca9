// The repository offer: when it is made, one addition at a time, each
// outcome, and the two ways to put it away.
#include <gtest/gtest.h>

#include <thread>

#include "app/shell/apt_offer.h"
#include "app/ui/globals_record.h"
#include "shell_fixture.h"
#include "support/log_capture.h"

namespace kelv::test::shell {
namespace {

using app::shell::AptAddResult;
using app::shell::AptStatus;

// Runs the repository banner of a new main window through its installed callbacks and reads the
// result back from the window's apt_source(). SetUp puts counters in place of the two outside
// effects, starting an addition and recording a refusal. An addition has two halves:
// invoke_add_repository marks the banner busy and calls start_add, then the test supplies the
// outcome itself through complete_apt_setup, which ends the busy state.
class AptOffer : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = new_main_window();
    app::shell::install_apt_offer_callbacks(
        *window_, {.start_add = [this] { ++adds_; }, .record_refusal = [this] { ++refusals_; }});
  }
  app::ui::AptSource& apt() { return window_->globals().apt_source(); }

  std::shared_ptr<app::shell::MainWindow> window_;
  int adds_ = 0;
  int refusals_ = 0;
};

TEST_F(AptOffer, OfferedOnlyFromAPackageWithoutTheRepositoryNeverDeclined) {
  const struct {
    AptStatus status;
    int state;
  } cases[] = {
      {{true, false, false}, 1},
      {{false, false, false}, 0},
      {{true, true, false}, 0},
      {{true, false, true}, 0},
  };
  for (const auto& c : cases) {
    // Without this reset the offer made by the first row could carry over into the rows that
    // expect 0.
    apt().set_apt_offer_state(app::ui::AptOfferState::Hidden);
    app::shell::complete_apt_offer(*window_, c.status);
    EXPECT_EQ(apt().get_apt_offer_state(), static_cast<app::ui::AptOfferState>(c.state));
  }
}

TEST_F(AptOffer, OneAdditionAtATimeAndItsOutcomes) {
  const struct {
    AptAddResult result;
    int state;
    app::ui::AptBannerStep step;
    const char* suite;
    const char* error;
    const char* logged;  // the warning line, empty: none
  } cases[] = {
      {{AptAddResult::Outcome::Cancelled, "", ""}, 1, app::ui::AptBannerStep::Cancelled, "", "", ""},
      {{AptAddResult::Outcome::Failed, "", "apt-get: code 100"}, 1, app::ui::AptBannerStep::Failed, "", "apt-get: code 100",
       "warning d\u00e9p\u00f4t apt : apt-get: code 100"},
      {{AptAddResult::Outcome::Added, "stable", ""}, 2, app::ui::AptBannerStep::None, "stable", "apt-get: code 100", ""},
  };
  // Set once, not per row: the rows build on each other and their order matters. Cancelled and
  // Failed leave the offer at state 1 so the next row can add again. Added expects the error text
  // of the Failed row, since a success leaves it in place.
  apt().set_apt_offer_state(app::ui::AptOfferState::Offered);
  int expected_adds = 0;
  for (const auto& c : cases) {
    apt().invoke_add_repository();
    apt().invoke_add_repository();  // ignored while the first runs
    EXPECT_EQ(adds_, ++expected_adds);
    EXPECT_TRUE(apt().get_apt_busy());
    // A new addition clears the step the previous row left, Cancelled before the second row and
    // Failed before the third.
    EXPECT_EQ(apt().get_banner_step(), app::ui::AptBannerStep::None);
    // Opened after the addition has started, so only lines written by complete_apt_setup are
    // compared.
    test::LogCapture logs("app", spdlog::level::info);
    app::shell::complete_apt_setup(*window_, c.result);
    const auto lines = logs.lines();
    if (*c.logged == '\0') {
      // The message is built only when the check fails, so front() then has a line to return.
      EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{c.logged});
    }
    EXPECT_FALSE(apt().get_apt_busy());
    EXPECT_EQ(apt().get_apt_offer_state(), static_cast<app::ui::AptOfferState>(c.state));
    EXPECT_EQ(apt().get_banner_step(), c.step);
    EXPECT_EQ(apt().get_apt_suite_text().toStdString(), c.suite);
    EXPECT_EQ(apt().get_apt_error().toStdString(), c.error);
  }
}

TEST_F(AptOffer, LaterHidesDeclineAlsoRecords) {
  apt().set_apt_offer_state(app::ui::AptOfferState::Offered);
  apt().invoke_dismiss();
  EXPECT_EQ(apt().get_apt_offer_state(), app::ui::AptOfferState::Hidden);
  EXPECT_EQ(refusals_, 0);
  apt().set_apt_offer_state(app::ui::AptOfferState::Offered);
  apt().invoke_decline();
  EXPECT_EQ(apt().get_apt_offer_state(), app::ui::AptOfferState::Hidden);
  EXPECT_EQ(refusals_, 1);
  // From a worker thread the banner is left alone; a refusal is still
  // recorded, and nothing else starts.
  apt().set_apt_offer_state(app::ui::AptOfferState::Offered);
  // The counters are plain ints; join() orders the worker's increments before the reads below.
  std::thread([&] {
    apt().invoke_dismiss();
    apt().invoke_add_repository();
    apt().invoke_decline();
  }).join();
  EXPECT_EQ(apt().get_apt_offer_state(), app::ui::AptOfferState::Offered);
  EXPECT_EQ(adds_, 0);
  EXPECT_EQ(refusals_, 2);
}

}  // namespace
}  // namespace kelv::test::shell
