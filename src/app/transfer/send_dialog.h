// The handlers of the send-encrypted-file dialog of the main window: the
// composer opens it, the user gathers files and recipients and picks the
// identity that signs, and the package the core writes for those
// recipients is attached to the draft. Every handler runs on the
// user-interface thread; the identities load and the package is written on
// the core's runtime. An answer counts only for the opening it was started
// in: a result that arrives after the dialog was opened again is dropped.
#pragma once

// The core's headers use names that Qt defines as macros: they go first.
#include "shim/app_handle.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/transfer/send_form.h"

namespace kelv::app::ui {
class Transfer;
}

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::composer {
class ComposerHandlers;
}

namespace kelv::app::transfer {

struct SendDialogCore {
  shim::AppHandle handle;
  // The desktop's chooser for several files; `chosen` gets the paths on the
  // user-interface thread and is not called when the user cancels.
  std::function<void(const QString& title, std::function<void(std::vector<std::string>)> chosen)> choose_files;
  // The recipients of the draft's To field.
  std::function<std::vector<std::string>()> draft_recipients;
  // Hands the package file to the draft being written.
  std::function<void(const std::string& path)> attach;
  // Shows the settings window at one of its pages.
  std::function<void(int page)> open_settings_page;
};

// Registers the QML module of the main window's transfer views (once).
void register_transfer_send_qml();

// The program's own: the desktop's file chooser, the draft of `composer`
// (none once it has gone, or without one) and the settings window of
// `window`.
SendDialogCore send_dialog_core_for(shim::AppHandle handle, std::weak_ptr<shell::MainWindow> window,
                                    std::weak_ptr<composer::ComposerHandlers> composer);

class SendDialog {
 public:
  // Installs the dialog's view on the main window (its `send_dialog_view`)
  // and the handlers of the dialog's callbacks of the Transfer global.
  static std::shared_ptr<SendDialog> install(const std::shared_ptr<shell::MainWindow>& window, SendDialogCore core);
  ~SendDialog();
  SendDialog(const SendDialog&) = delete;
  SendDialog& operator=(const SendDialog&) = delete;

  // The handlers, public for the tests that drive them directly.
  void open_transfer_panel();
  void close_transfer_panel();
  void choose_transfer_files();
  void remove_file(int index);
  void add_recipient();
  void remove_recipient(int index);
  void manage_keys();
  void send_transfer();
  // Asks the maker's directory for the published keys of every recipient
  // listed, in the background: the first one that cannot receive a package
  // (unknown to the directory, without a key, or refused with the
  // directory's own reason) is told in the dialog's status as a send would
  // tell it; once none is left, the status that check put there goes. The
  // dialog asks for it each time its recipient list changes.
  void check_transfer_recipients();
  // Reads this device's transfer identities again for the dialog open, in
  // the background: the identity chosen stays chosen while it is still
  // offered. The dialog asks for it when the main window comes back on
  // screen, where the settings window (its key page) may have changed them.
  void refresh_transfer_identities();
  // Lists the sending identities again for the opening `serial`, unless the
  // dialog was closed or opened again since: the send asks for it when the
  // identity it was given is no longer among the local ones.
  void restart_transfer_preparation(std::uint64_t serial);

  const TransferForm& form() const { return form_; }

 private:
  SendDialog(std::weak_ptr<shell::MainWindow> window, SendDialogCore core);
  void install_transfer_callbacks();
  ui::Transfer* transfer() const;
  std::uint8_t language() const;
  void refresh_transfer_lists();
  void set_transfer_status(int kind, const QString& text);
  // A recipient check's answer: applied only to the check asked last, in
  // the same opening, while the status has not changed since it was asked.
  void complete_recipient_check(std::uint64_t check, std::uint64_t serial, std::uint64_t status_mark,
                                const std::optional<std::string>& problem);
  // The senders the opening `serial` listed, unless the panel was opened
  // again since.
  void complete_transfer_panel(std::uint64_t serial, const std::vector<SendingIdentity>& offered);
  // Files the file dialog of the opening `serial` returned.
  void complete_transfer_files_picked(std::uint64_t serial, const std::vector<std::string>& paths);
  // Starts listing the sending identities for the opening `serial`.
  void start_transfer_preparation(std::uint64_t serial);
  // The package made for the opening `opening`: attached, or its failure
  // shown in the panel.
  void complete_transfer_package(std::uint64_t opening, const std::optional<std::string>& path,
                                 const std::optional<std::string>& failure);
  using Post = std::function<void(std::function<void(SendDialog&)>)>;
  Post poster();

  std::weak_ptr<shell::MainWindow> window_;
  SendDialogCore core_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  TransferForm form_;
  // Counts the openings alone: a package started before a closing is still
  // attached, one started before a new opening is not.
  std::uint64_t openings_ = 0;
  // Recipient checks asked; only the last one's answer counts.
  std::uint64_t recipient_checks_ = 0;
  // Counts the changes of the dialog's status, so that a check answers only
  // over the status it saw, and takes back only what it put there itself.
  std::uint64_t status_changes_ = 0;
  std::optional<std::uint64_t> status_from_check_;
};

}  // namespace kelv::app::transfer
