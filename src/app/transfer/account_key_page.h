// The handlers behind the account key section of the settings window's
// devices page: loading where the account key is and whether the service
// keeps its copy, depositing or renewing that copy, replacing the key,
// erasing an old key and sending one to a new device. Every handler runs
// on the user-interface thread; the work runs on the core's runtime and
// its answer comes back to that thread, and is dropped once the settings
// window is gone. Each request runs once at a time: its running flag (and
// the handler's own test of it) turns a second start away.
#pragma once

// The core's headers use names that Qt defines as macros: they go first.
#include "core/api/directory/account_key.h"
#include "core/records/directory.h"
#include "shim/app_handle.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/transfer/account_key_rows.h"

namespace kelv::core::storage {
class CacheDb;
}

namespace kelv::app::ui {
class ServiceAccountGlobal;
}

namespace kelv::app::settings {
class SettingsWindow;
}

namespace kelv::app::transfer {

// What one load of the section found; a part that failed stays absent.
struct KeyPageLoad {
  ui::KeyBackupState backup_state = ui::KeyBackupState::Unknown;
  std::optional<core::api::directory::KeyStatus> status;
  std::optional<core::records::AccountView> view;
};

struct AccountKeyCore {
  shim::AppHandle handle;
  // Wakes the settings synchronisation once a replacement reset it.
  std::function<void()> request_settings_sync;
  // The maker account's own status refresh, run after a replacement.
  std::function<void()> refresh_account_status;
};

class AccountKeyPage {
 public:
  // Installs the section's component on the settings window (its
  // `account_key_section`, placed by the devices page) and the handlers of
  // the account key callbacks; the state loads each time the section opens.
  static std::shared_ptr<AccountKeyPage> install(const std::shared_ptr<settings::SettingsWindow>& window,
                                                 AccountKeyCore core);
  ~AccountKeyPage();
  AccountKeyPage(const AccountKeyPage&) = delete;
  AccountKeyPage& operator=(const AccountKeyPage&) = delete;

  // The handlers, public for the tests that drive them directly.
  void refresh();
  void backup_account_key();
  void replace_account_key();
  void erase_old_key(const QString& key);
  void send_old_key();

  // The old keys of the last load, as the rows name them.
  const std::vector<OldKeyGroup>& old_keys() const { return old_keys_; }

 private:
  AccountKeyPage(std::weak_ptr<settings::SettingsWindow> window, AccountKeyCore core);
  void connect_callbacks();
  ui::ServiceAccountGlobal* account() const;
  std::uint8_t language() const;
  std::shared_ptr<core::storage::CacheDb> database() const;
  using Post = std::function<void(std::function<void(AccountKeyPage&)>)>;
  Post poster();
  // The completions of the section's tasks; a failure comes as its text.
  void complete_key_page(std::uint64_t serial, const KeyPageLoad& loaded);
  void complete_key_backup(const std::optional<std::string>& failure);
  void complete_key_replaced(const std::optional<std::string>& failure);
  void complete_old_key_erased(const std::optional<core::CoreError>& failure);
  void complete_old_key_handover(const std::optional<std::string>& failure);

  std::weak_ptr<settings::SettingsWindow> window_;
  AccountKeyCore core_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Only the answer of the latest load is shown.
  std::uint64_t load_serial_ = 0;
  std::vector<OldKeyGroup> old_keys_;
};

}  // namespace kelv::app::transfer
