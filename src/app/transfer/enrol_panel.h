// The handlers of the panel that enables secure transfers for an address
// on this device (the last page of the account setup): the check of how
// far the address is, the enabling itself (the account key published for
// the address, or the address added to the maker account, which mails its
// code) and the ways to the settings window. Handlers run on the
// user-interface thread; the check and the enabling run on the core's
// runtime, and only the answer for the address still shown is applied.
#pragma once

// The core's headers use names that Qt defines as macros: they go first.
#include "shim/app_handle.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/transfer/enrol_step.h"
#include "app/ui/enums.h"

namespace kelv::app::ui {
class PassEnrolment;
}

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::transfer {

struct EnrolCore {
  shim::AppHandle handle;
  // Opens the settings window's maker-account form for the address, to
  // sign in or to create the account.
  std::function<void(ui::FormMode mode, const QString& address)> open_account_form;
  // Shows the settings window at one of its pages.
  std::function<void(int page)> open_settings_page;
  // The automatic reading of a mailed code, when the address is added.
  std::function<bool(const std::string&, const std::string&, const std::optional<std::string>&, std::int64_t,
                     const std::string&)>
      register_autoverify;
  // The maker account's own status refresh, after the key was published.
  std::function<void()> refresh_account_status;
  std::function<void()> request_settings_sync;
};

class EnrolPanel {
 public:
  // Installs the handlers of the PassEnrolment callbacks of `window`.
  static std::shared_ptr<EnrolPanel> install(const std::shared_ptr<shell::MainWindow>& window, EnrolCore core);
  ~EnrolPanel();
  EnrolPanel(const EnrolPanel&) = delete;
  EnrolPanel& operator=(const EnrolPanel&) = delete;

  // Shows the panel for a text, as the setup does once an address was added.
  void offer_enrolment(const QString& text);
  void start_enrolment();
  void create_account();
  void sign_in();
  void verify();
  void transfer_from_device();

 private:
  EnrolPanel(std::weak_ptr<shell::MainWindow> window, EnrolCore core);
  ui::PassEnrolment* enrolment() const;
  using Report = std::function<void(int step, std::string message)>;
  Report reporter(std::uint64_t serial);
  // The step (and the text of a failed try) a check or an enabling ended on.
  void complete_enrolment_step(int step, const std::string& text);

  std::weak_ptr<shell::MainWindow> window_;
  EnrolCore core_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::uint64_t serial_ = 0;
};

}  // namespace kelv::app::transfer
