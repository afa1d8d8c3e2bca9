// The handlers behind the settings window's e-mail address pages: opening
// an address (its signatures, S/MIME identities and offline state loaded in
// the background), the signature store, the PKCS#12 import and removal of
// identities, and the offline copy of the mailbox with its progress. Every
// handler runs on the user-interface thread; background work hands its
// result back to that thread and does nothing there once the settings
// window is gone.
#pragma once

// The core's headers use names that Qt defines as macros: they go first.
#include "core/commands/secure/smime_identities.h"
#include "core/records/account.h"
#include "shim/app_handle.h"
#include "shim/event_sink.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/texts/language.h"
#include "app/ui/globals.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::settings {
class SettingsBridge;
class SettingsWindow;
}  // namespace kelv::app::settings

namespace kelv::app::settings::addresses {

// What the pages ask of the rest of the program; each has the program's
// own behaviour unless a test replaces it.
struct AddressPagesCore {
  shim::AppHandle handle;
  // Wakes the settings synchronisation between devices after a signature
  // change.
  std::function<void()> request_settings_sync;
  // Starts the offline download of the account unless one runs.
  std::function<void(const std::string& account_id)> start_download;
  // Opens the desktop's file dialog for a PKCS#12 file titled `title`;
  // `chosen` receives the path, and is never called when the user cancels.
  std::function<void(const QString& title, std::function<void(const QString& path)> chosen)> choose_file;
  // The current time, in seconds since the epoch.
  std::function<std::int64_t()> now;
  // Told after a certificate was imported (messages that waited for it can
  // be decrypted now).
  std::function<void()> certificate_imported;
  // Told after a signature of the account was saved, made the default or
  // deleted (a message being written takes the new default).
  std::function<void(const std::string& account_id)> signatures_changed;
};

// The program's core: the application handle's state, the real download,
// the desktop dialog and the process clock.
AddressPagesCore address_pages_core_for(shim::AppHandle handle);

// The address whose page is shown, as the application's account list has it.
struct ShownAddress {
  std::string account_id;
  std::string email;
  bool pop3 = false;
};

class AddressPages {
 public:
  // Installs the views of the e-mail addresses page (the list and the page
  // of one address) on the settings window, the handlers of their
  // callbacks, "Add an address" (the main window takes its place back and
  // starts adding an address) and the follower of the download's progress.
  static std::shared_ptr<AddressPages> install(const std::shared_ptr<SettingsWindow>& window,
                                               const std::shared_ptr<SettingsBridge>& bridge,
                                               const std::shared_ptr<shell::MainWindow>& main, AddressPagesCore core);
  ~AddressPages();
  AddressPages(const AddressPages&) = delete;
  AddressPages& operator=(const AddressPages&) = delete;

  // The row of the settings window's account list at `open_address_index`.
  std::optional<ShownAddress> selected_settings_address() const;

  // The handlers, public for the tests that drive them directly.
  void select_settings_address(int index);
  void save_signature(const std::string& account_id, const std::string& signature_id, const std::string& name,
                      const std::string& body, bool is_default);
  void set_default_signature(const std::string& account_id, const std::string& signature_id, bool make_default);
  void delete_signature(const std::string& signature_id);
  void choose_certificate_file();
  // The dialog's answer: the file is read and kept for the password step.
  void certificate_file_chosen(const QString& path);
  void import_certificate(const std::string& password);
  void remove_certificate(const std::string& fingerprint);
  void download_offline();
  void stop_offline();
  // One `mail:download` event.
  void offline_download_progress(const shim::EventPayload& event);

 private:
  AddressPages(std::weak_ptr<SettingsWindow> window, AddressPagesCore core);
  void connect_address_page_callbacks();
  ui::SettingsState* state() const;
  texts::Lang language() const;
  void spawn_signatures_reload(const std::string& account_id);
  // After a change of the account's signatures: the list again, and the hook.
  void signature_changed(const std::string& account_id);
  void show_signatures(std::vector<core::records::Signature> loaded);
  void spawn_certificate_reload(const std::string& address);
  void load_offline_status(const std::string& account_id, QString outcome);
  // Made on the user-interface thread, called from any: runs its argument
  // on that thread while these handlers and their window exist.
  using Post = std::function<void(std::function<void(AddressPages&)>)>;
  Post poster();
  void notice_error(const std::string& text);

  std::weak_ptr<SettingsWindow> window_;
  AddressPagesCore core_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // What the page last loaded, and the file waiting for its password.
  std::vector<core::records::Signature> loaded_signatures_;
  struct PendingFile {
    std::string name;
    std::string base64;
  };
  std::optional<PendingFile> pending_file_;
};

}  // namespace kelv::app::settings::addresses
