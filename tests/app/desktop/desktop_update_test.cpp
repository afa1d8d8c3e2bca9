// The update banner's whole installation run: the offer shown, the button
// pressed through accessibility, the package downloaded from a stand-in of
// the update server on loopback, its signature checked, and pkexec (a
// stand-in on PATH that records what it was asked) installing it or
// refused; the banner follows each step.

// The core's headers use names that Qt defines as macros: they go first.
#include "update-client/client.h"
#include "app/updates/updater_setup.h"
#include "app/shell/apt_offer.h"
#include "app/shell/update_offer.h"
#include "updater/artifact.h"
#include "updater/fixtures.h"
#include "support/env_guard.h"
#include "support/http_stand_in.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "app/desktop/desktop_views.h"
#include "app/ui/globals_record.h"
#include "shell/memory_settings.h"
#include "shell/shell_fixture.h"
#include "support/ui/canary_listener.h"
#include "support/ui/plain_text_walker.h"

namespace kelv::app::desktop {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_ok;
using test::write_file;

QQuickItem* find_visual(QQuickItem* from, const QString& name) {
  if (!from) return nullptr;
  if (from->objectName() == name) return from;
  for (QQuickItem* child : from->childItems()) {
    if (auto* found = find_visual(child, name)) return found;
  }
  return nullptr;
}

// The window with the banner's handlers and the updater's run, once. The
// run restarts the program after a package installation: the restarted
// copy of this test program only lists its tests.
shell::MainWindow& update_window() {
  static shell::MainWindow* w = [] {
    auto& window = test::shell::process_main_window();
    auto settings = std::make_shared<test::shell::MemorySettings>();
    install_desktop_views(window, [settings]() -> std::shared_ptr<core::diagnostics::SettingsAccess> { return settings; });
    auto hooks = std::make_shared<shell::UpdateHooks>();
    shell::install_update_handlers(window, hooks);
    static char program[] = "kelvaran";
    static char list_only[] = "--gtest_list_tests";
    static char* argv[] = {program, list_only, nullptr};
    shell::AptHooks apt;
    updates::wire_updates(std::nullopt, 2, argv, hooks, apt);
    window.set_language(1);
    window.window()->resize(1000, 700);
    (void)window.show();
    return &window;
  }();
  return *w;
}

class DesktopUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = &update_window();
    // Version 0.3.4 of the package, signed for that version.
    fs::create_directories(dir_ / "pkg/DEBIAN");
    write_file(dir_ / "pkg/DEBIAN/control",
               "Package: kelvaran\nVersion: 0.3.4\nArchitecture: all\nMaintainer: Tests <tests@example.org>\n"
               "Description: test package\n");
    run_ok("dpkg-deb -Zgzip --root-owner-group --build '" + (dir_ / "pkg").string() + "' '" +
           (dir_ / "k.deb").string() + "' >/dev/null");
    deb_ = read_file(dir_ / "k.deb");
    server_.route("/k.deb", test::reply(200, {}, deb_));
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "tmp");
    env_.set("PATH", (dir_ / "bin").string() + ":" + std::getenv("PATH"));

    updater::UpdaterDefaults c;
    c.data_dir = dir_ / "data";
    c.base_urls = {server_.url("/v1")};
    c.version = "0.3.3";
    c.public_key = signer_.public_key();
    c.install_kind_override = updater::InstallKind::deb("kelvaran");
    auto client = std::make_unique<update_client::UpdateClient>(c);
    update_client::PendingUpdate p;
    p.info.version = "0.3.4";
    p.info.current_version = "0.3.3";
    p.install_kind = *c.install_kind_override;
    p.url = server_.url("/k.deb");
    p.signature = signer_.sign(dir_ / "k.deb", false, "timestamp:1 version:0.3.4");
    p.extension.schema = "1";
    p.extension.sha256 = updater::artifact_digest(updater::bytes_of(deb_));
    client->pending = p;
    updates::update_client_cell().client = std::move(client);
  }
  void TearDown() override {
    // A finished run waits for the program to end: nothing else runs here.
    EXPECT_EQ(test::ui::non_plain_texts(*window_->window()->contentItem()), QStringList());
    EXPECT_EQ(canary_.connections_after(0), 0);
    // A run may still be finishing on the task thread after the state the
    // test waited for (the restart follows the last phase): the client it
    // holds goes only once the run is over.
    EXPECT_TRUE(test::shell::wait_until([] { return !updates::update_in_progress().load(); }, 30000));
    updates::update_client_cell().client.reset();
    window_->globals().updater().set_update_state(app::ui::UpdateState::None);
  }
  // pkexec answers with `code` after keeping its arguments and the file
  // it was given to install.
  void fake_pkexec(int code) {
    write_file(dir_ / "bin/pkexec", "#!/bin/sh\necho \"$@\" > '" + (dir_ / "args").string() + "'\ncat \"$6\" > '" +
                                        (dir_ / "seen").string() + "' 2>/dev/null\nexit " + std::to_string(code) + "\n");
    ::chmod((dir_ / "bin/pkexec").c_str(), 0755);
  }
  QQuickItem* item(const char* name) {
    return find_visual(window_->window()->contentItem(), QString::fromLatin1(name));
  }
  void press(const char* name) {
    auto* button = item(name);
    ASSERT_TRUE(button) << name;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(a && a->actionInterface()) << name;
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }
  ui::Updater& updater() { return window_->globals().updater(); }
  void offer() {
    shell::show_update_offer(*window_, {"0.3.4", "0.3.3", deb_.size(), false, false, false, ""});
    QTest::qWait(50);
  }

  shell::MainWindow* window_ = nullptr;
  test::TempDir dir_;
  test::Signer signer_{dir_ / "keys"};
  test::HttpStandIn server_;
  test::EnvGuard env_;
  test::ui::CanaryListener canary_;
  std::string deb_;
};

// With the simulated-update switch set, the restart button ends the program
// without starting the installed version: a finished update can be tried
// on a machine where nothing may be restarted.
TEST_F(DesktopUpdate, SimulatedUpdateQuitsWithoutRestarting) {
  test::LogCapture log("updater", spdlog::level::info);
  env_.set("KELV_MISE_A_JOUR_SIMULEE", "1");
  offer();
  updater().set_update_state(app::ui::UpdateState::Installed);
  QTest::qWait(50);
  press("update_restart");
  ASSERT_TRUE(log.wait_for("mise à jour simulée : sortie sans relance"));
  QTest::qWait(200);
  EXPECT_FALSE(updates::update_in_progress().load());
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("redémarrage"), std::string::npos) << line;
}

// One installation at a time in the process, and a successful one ends the
// program: the refusals come first, then the retry that installs.
TEST_F(DesktopUpdate, RefusalsShowTheFailureThenTheRetryInstallsThroughPkexec) {
  struct Case {
    int code;
    const char* error;
  };
  offer();
  ASSERT_EQ(updater().get_update_state(), app::ui::UpdateState::Offered);
  const char* button = "update_install";
  for (const auto& c : {Case{126, "installation : autorisation refusée"},
                        Case{100, "installation : apt-get install a échoué (exit status: 100)"}}) {
    fake_pkexec(c.code);
    press(button);
    EXPECT_EQ(updater().get_update_state(), app::ui::UpdateState::Installing) << c.code;
    ASSERT_TRUE(test::shell::wait_until([&] { return updater().get_update_state() == app::ui::UpdateState::Failed; }, 30000)) << c.code;
    EXPECT_EQ(updater().get_update_error(), QString::fromUtf8(c.error));
    QTest::qWait(50);
    EXPECT_TRUE(item("update_failure_line")) << c.code;
    ASSERT_TRUE(test::shell::wait_until([] { return !updates::update_in_progress().load(); }));
    button = "update_retry";
  }
  EXPECT_EQ(server_.hits("/k.deb"), 2u);

  fake_pkexec(0);
  press("update_retry");
  ASSERT_TRUE(test::shell::wait_until([&] { return updater().get_update_phase_index() == 3; }, 30000));
  EXPECT_EQ(updater().get_update_state(), app::ui::UpdateState::Installing);
  EXPECT_EQ(updater().get_update_error(), QString());
  EXPECT_EQ(server_.hits("/k.deb"), 3u);
  // pkexec ran the package manager with fixed arguments on the package as
  // downloaded and verified.
  const std::string args = read_file(dir_ / "args");
  EXPECT_TRUE(args.starts_with("env DEBIAN_FRONTEND=noninteractive apt-get install -y ")) << args;
  EXPECT_EQ(read_file(dir_ / "seen"), deb_);
}

}  // namespace
}  // namespace kelv::app::desktop
