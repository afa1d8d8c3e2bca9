// The update banner's state as the offer, the installation run and its
// failure move it, and the one-at-a-time installation guard.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/shell/update_offer.h"
#include "app/ui/globals_record.h"
#include "shell_fixture.h"

namespace kelv::test::shell {
namespace {

using app::shell::UpdateOffer;

// The hooks only record what would have been started, so no download or restart takes place. The
// tests press the banner's buttons through the updater global and compare these records with the
// state it shows.
class UpdateBanner : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = new_main_window();
    app::shell::install_update_handlers(*window_, hooks_);
    // The settings window follows the banner through the global's state.
    QObject::connect(&updater(), &app::ui::Updater::update_stateChanged, &updater(),
                     [this] { states_.push_back(updater().get_update_state()); });
  }
  // Reporting a failure also frees the guard that lets one installation run at a time. A run left
  // open would make the next test's first press do nothing.
  void TearDown() override {
    // Leaves no run behind for the next test.
    app::shell::complete_update_failed(*window_, "");
  }
  app::ui::Updater& updater() { return window_->globals().updater(); }

  std::shared_ptr<app::shell::MainWindow> window_;
  // What the updater's check and the banner's buttons start.
  std::shared_ptr<const app::shell::UpdateHooks> hooks_ =
      std::make_shared<const app::shell::UpdateHooks>(app::shell::UpdateHooks{
          .start_run = [this](bool restart_only) { runs_.push_back(restart_only); },
          .restart = [this] { ++restarts_; },
      });
  // One entry for each run started, holding the restart-only flag it was given.
  std::vector<bool> runs_;
  // The states in the order in which they were announced, so a step that passes too quickly to be
  // read afterwards is still seen.
  std::vector<app::ui::UpdateState> states_;
  int restarts_ = 0;
};

TEST_F(UpdateBanner, OfferInstallTwiceFailThenInstallAgain) {
  window_->set_language(1);
  // An error left from before, so that the offer can be seen to clear it.
  updater().set_update_error(QStringLiteral("old"));
  app::shell::show_update_offer(*window_, UpdateOffer{"2.1.0", "2.0.3", 1'500, false, true, false, ""}, hooks_.get());
  EXPECT_EQ(updater().get_update_state(), app::ui::UpdateState::Offered);
  // 1500 is 1.5 in unit 1 and is shown without decimals, rounded up to 2.
  EXPECT_EQ(updater().get_update_size(), QStringLiteral("2"));
  EXPECT_EQ(updater().get_update_size_unit(), 1);
  EXPECT_EQ(updater().get_update_phase_index(), -1);
  EXPECT_FLOAT_EQ(updater().get_update_progress(), -1.0f) << "nothing known of the download yet";
  EXPECT_EQ(updater().get_update_error(), QString());
  EXPECT_FALSE(updater().get_banner_hidden());
  EXPECT_TRUE(runs_.empty());
  EXPECT_EQ(updater().get_release_notes(), QString()) << "an offer without notes";

  // Pressed from another thread, nothing starts.
  std::thread([this] {
    // The handlers act only on the window's own thread and ignore these two calls. The join that
    // follows ends the thread before the records are read.
    updater().invoke_install_update();
    updater().invoke_restart_now();
  }).join();
  EXPECT_TRUE(runs_.empty());
  EXPECT_EQ(restarts_, 0);

  // The banner's button, pressed twice: one run.
  updater().invoke_install_update();
  updater().invoke_install_update();
  // The first press took the guard, so the second found a run under way and added nothing.
  EXPECT_EQ(runs_, std::vector<bool>{false});
  EXPECT_EQ(updater().get_update_state(), app::ui::UpdateState::Installing);
  EXPECT_FLOAT_EQ(updater().get_update_progress(), -1.0f) << "preparing: the bar pulses";

  app::shell::complete_update_failed(*window_, "signature refusée");
  EXPECT_EQ(updater().get_update_state(), app::ui::UpdateState::Failed);
  EXPECT_EQ(updater().get_update_error(), QStringLiteral("signature refusée"));
  // After a failure the button works again.
  updater().invoke_install_update();
  EXPECT_EQ(runs_, (std::vector<bool>{false, false}));
  EXPECT_EQ(updater().get_update_error(), QString());
  EXPECT_FLOAT_EQ(updater().get_update_progress(), -1.0f);
  // Four changes in all: neither the presses from the other thread nor the second press in a row
  // announced a state.
  EXPECT_EQ(states_, (std::vector<app::ui::UpdateState>{app::ui::UpdateState::Offered, app::ui::UpdateState::Installing,
                                                       app::ui::UpdateState::Failed, app::ui::UpdateState::Installing}));

  updater().invoke_restart_now();
  EXPECT_EQ(restarts_, 1);
  updater().invoke_dismiss_update();
  EXPECT_EQ(updater().get_update_state(), app::ui::UpdateState::None);
  EXPECT_EQ(states_.back(), app::ui::UpdateState::None);
}

TEST_F(UpdateBanner, AMandatoryOfferInstallsAtOnceUnlessAlreadyInstalled) {
  // The offer is mandatory and already installed, so it stays at Offered and starts nothing.
  // Without a known size the amount is empty and the unit 0.
  app::shell::show_update_offer(*window_, UpdateOffer{"3.0.0", "2.0.3", std::nullopt, true, false, true, ""},
                                hooks_.get());
  EXPECT_EQ(updater().get_update_state(), app::ui::UpdateState::Offered);
  EXPECT_EQ(updater().get_update_size(), QString());
  EXPECT_EQ(updater().get_update_size_unit(), 0);
  EXPECT_TRUE(updater().get_banner_hidden());
  EXPECT_TRUE(runs_.empty());
  // The same version, mandatory but not installed yet: the run starts from the offer itself,
  // without any button being pressed.
  app::shell::show_update_offer(*window_, UpdateOffer{"3.0.0", "2.0.3", 42, true, false, false, ""}, hooks_.get());
  EXPECT_EQ(updater().get_update_state(), app::ui::UpdateState::Installing);
  EXPECT_TRUE(updater().get_banner_hidden());
  EXPECT_EQ(runs_, std::vector<bool>{false});
  // A later ordinary offer shows the banner again, with its own notes.
  app::shell::show_update_offer(*window_, UpdateOffer{"3.0.1", "2.0.3", 42, false, false, false, "Fixes.\nMore."},
                                hooks_.get());
  // The run started above has not been reported as ended, yet the banner's visibility and its
  // notes follow the newest offer.
  EXPECT_FALSE(updater().get_banner_hidden());
  EXPECT_EQ(updater().get_release_notes(), QStringLiteral("Fixes.\nMore."));
  // Notes of an earlier offer never stay under one without any.
  app::shell::show_update_offer(*window_, UpdateOffer{"3.0.2", "2.0.3", 42, false, false, false, ""}, hooks_.get());
  EXPECT_EQ(updater().get_release_notes(), QString());
}

TEST_F(UpdateBanner, DownloadProgressAndSteps) {
  // A total of 0 means the size is unknown: progress is -1 and the total amount is empty. More
  // received than announced stops the bar at 1.0, while the amount still shows the true 5. 999'999
  // stays in unit 1 and rounds to 1000, because the unit is chosen before rounding. From a million
  // on, one decimal is shown, with a comma in language 0 and a point in language 1.
  const struct {
    int language;
    std::uint64_t done;
    std::uint64_t total;
    float progress;
    const char* done_amount;
    int done_unit;
    const char* total_amount;
    int total_unit;
  } cases[] = {
      {1, 999, 0, -1.0f, "999", 0, "", 0},
      {1, 1'000, 4'000, 0.25f, "1", 1, "4", 1},
      {1, 5'000, 4'000, 1.0f, "5", 1, "4", 1},
      {1, 999'999, 2'000'000, 0.4999995f, "1000", 1, "2.0", 2},
      {0, 1'000'000, 2'500'000, 0.4f, "1,0", 2, "2,5", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.done << " of " << c.total);
    window_->set_language(c.language);
    app::shell::report_update_progress(*window_, c.done, c.total);
    // A progress report also selects the first step, so no separate call is needed to enter it.
    EXPECT_EQ(updater().get_update_phase_index(), 0);
    EXPECT_FLOAT_EQ(updater().get_update_progress(), c.progress);
    EXPECT_EQ(updater().get_downloaded_amount().toStdString(), c.done_amount);
    EXPECT_EQ(updater().get_downloaded_unit(), c.done_unit);
    EXPECT_EQ(updater().get_total_amount().toStdString(), c.total_amount);
    EXPECT_EQ(updater().get_total_unit(), c.total_unit);
  }
  app::shell::complete_update_phase(*window_, 2);
  EXPECT_EQ(updater().get_update_phase_index(), 2);
  // Completing a step fills the bar, whatever share the last progress report had left there.
  EXPECT_FLOAT_EQ(updater().get_update_progress(), 1.0f);
  app::shell::complete_no_update(*window_);
  EXPECT_EQ(updater().get_update_state(), app::ui::UpdateState::None);
}

}  // namespace
}  // namespace kelv::test::shell
