// A main window with the account setup installed on a scripted core: each
// detection and test waits until the test answers it, so the order of
// answers is the test's to choose.
#pragma once

#include "app/accounts_setup/setup_view.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include <string>

#include "app/shell/main_window.h"
#include "app/ui/globals.h"

namespace kelv::test::setup {

namespace accounts = core::commands::accounts;

// One pending core call and the answer it waits for.
template <class In, class Out>
struct Pending {
  In request;
  std::shared_ptr<std::promise<Out>> answer = std::make_shared<std::promise<Out>>();
};

struct TestRequest {
  accounts::ServerSettings servers;
  std::string address, password;
  accounts::ConnectionTestOptions options;
};
struct AddRequest {
  core::records::Account account;
  std::string password;
  bool remember = false;
  accounts::CertificatePins pins;
};

class ScriptedCore {
 public:
  app::accounts_setup::SetupCore core();
  // Calls made so far and not answered yet, oldest first.
  std::deque<Pending<std::string, accounts::DetectedServers>> detections;
  std::deque<Pending<TestRequest, accounts::ConnectionTest>> tests;
  std::deque<Pending<AddRequest, core::Result<core::records::Account>>> adds;
  std::mutex mutex;
  std::size_t count(int which);
};

class SetupWindow {
 public:
  // On the scripted core, or on `real` when given.
  explicit SetupWindow(int language = 1, bool dark = false,
                       std::optional<app::accounts_setup::SetupCore> real = std::nullopt);
  ~SetupWindow();

  app::shell::MainWindow& window() { return *window_; }
  app::ui::Accounts& accounts();
  ScriptedCore& core() { return core_; }
  app::accounts_setup::SetupController& controller() { return *controller_; }
  QQuickItem* item(const char* name);
  // Opens the panel from the welcome (database ready, no address yet).
  void open();
  void set(const char* name, const QVariant& v) { window_->set_property(name, v); }
  QVariant get(const char* name) { return window_->property_value(name); }
  // Lets queued results, bindings and the renderer settle.
  void settle(int ms = 50);
  bool wait_for(const std::function<bool()>& done, int ms = 5000);
  int page();
  int notice_kind(const char* property = "setup_notice");
  bool added = false;
  std::vector<QString> opened;
  // What the desktop's opener answers: an error text, or nothing when it started.
  std::optional<std::string> opener_error;
  // Runs after an addition, before the setup resets.
  std::function<void()> on_added;

 private:
  std::shared_ptr<app::shell::MainWindow> window_;
  ScriptedCore core_;
  std::shared_ptr<app::accounts_setup::SetupController> controller_;
};

}  // namespace kelv::test::setup
