// The crash-report answer: the banner hides at once, the choice is stored
// once the settings can be reached and the process's switch follows only a
// stored choice.
// The core's headers use names that Qt defines as macros: they go first.
#include "core/diagnostics/diagnostics.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/shell/crash_consent.h"
#include "support/log_capture.h"
#include "app/ui/globals_record.h"
#include "memory_settings.h"
#include "shell_fixture.h"

namespace kelv::test::shell {
namespace {

TEST(CrashConsent, TheBannerFollowsAtOnceTheSwitchOnlyAStoredAnswer) {
  auto w = new_main_window();
  auto settings = std::make_shared<MemorySettings>();
  app::shell::install_crash_report_callbacks(
      *w, [settings]() -> core::Result<std::shared_ptr<core::diagnostics::SettingsAccess>> { return settings; });
  auto& reports = w->globals().crash_reports();
  core::diagnostics::set_diagnostics_enabled(false);

  reports.set_consent_banner_visible(true);
  reports.set_details_open(true);
  // An answer from a worker thread changes nothing and stores nothing.
  std::thread([&] { reports.invoke_answer(true); }).join();
  EXPECT_TRUE(reports.get_consent_banner_visible());
  EXPECT_EQ(settings->writes(), 0);
  reports.invoke_answer(true);
  EXPECT_EQ(reports.get_consent(), app::ui::CrashConsent::Accepted);
  EXPECT_FALSE(reports.get_consent_banner_visible());
  EXPECT_FALSE(reports.get_details_open());
  ASSERT_TRUE(wait_until([&] { return settings->writes() == 1; }));
  EXPECT_EQ(settings->value("diagnostics"), "on");
  EXPECT_TRUE(wait_until([] { return core::diagnostics::diagnostics_enabled(); }));

  // A refusal that cannot be stored shows in the banner; the switch stays,
  // and the failure is logged with the error's display.
  LogCapture log("app", spdlog::level::warn);
  settings->fail_writes(true);
  reports.invoke_answer(false);
  EXPECT_EQ(reports.get_consent(), app::ui::CrashConsent::Refused);
  EXPECT_TRUE(wait_until([&] { return !log.lines().empty(); }));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "warning diagnostics : enregistrement impossible : database: database is locked"}));
  EXPECT_EQ(settings->value("diagnostics"), "on");
  EXPECT_TRUE(core::diagnostics::diagnostics_enabled());
  core::diagnostics::set_diagnostics_enabled(false);
}

// What the start-up step hands to the banner: only the exact stored words
// count as an answer; anything else, an unreadable store included, asks again.
TEST(CrashConsent, TheStoredAnswerGivesTheBannerChoice) {
  using app::ui::CrashConsent;
  const std::pair<std::optional<std::string>, CrashConsent> cases[] = {
      {"on", CrashConsent::Accepted}, {"off", CrashConsent::Refused}, {std::nullopt, CrashConsent::NotAsked},
      {"ON", CrashConsent::NotAsked}, {"Off", CrashConsent::NotAsked}, {"", CrashConsent::NotAsked},
      {"on ", CrashConsent::NotAsked}};
  for (const auto& [stored, choice] : cases) {
    MemorySettings settings;
    if (stored) {
      ASSERT_TRUE(settings.set("diagnostics", *stored));
    }
    EXPECT_EQ(app::shell::load_crash_report_consent(settings), choice) << stored.value_or("(absent)");
  }
  MemorySettings unreadable;
  ASSERT_TRUE(unreadable.set("diagnostics", "on"));
  unreadable.fail_reads(true);
  EXPECT_EQ(app::shell::load_crash_report_consent(unreadable), CrashConsent::NotAsked);
}

TEST(CrashConsent, NoDatabaseNothingStored) {
  auto w = new_main_window();
  std::atomic<int> asked{0};
  app::shell::install_crash_report_callbacks(
      *w, [&asked]() -> core::Result<std::shared_ptr<core::diagnostics::SettingsAccess>> {
        ++asked;
        return std::unexpected(core::CoreError::message("base indisponible : disque plein"));
      });
  w->globals().crash_reports().invoke_answer(false);
  EXPECT_EQ(w->globals().crash_reports().get_consent(), app::ui::CrashConsent::Refused);
  EXPECT_TRUE(wait_until([&] { return asked.load() == 1; }));
  EXPECT_FALSE(core::diagnostics::diagnostics_enabled());
}

}  // namespace
}  // namespace kelv::test::shell
