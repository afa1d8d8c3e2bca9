// The settings window as the program wires it, with the e-mail address
// pages installed on the real core: a database and the application's state
// on the process's handle (whose events reach the windows), passwords in an
// in-memory credential store, and the addresses shown as the main window's
// rows. Only the desktop file dialog is replaced: it answers with the path
// the test names.
#pragma once

#include "app/settings/addresses/address_pages.h"
#include "core/keyring/keyring.h"
#include "core/records/account.h"
#include "core/state/app_state.h"
#include "core/storage/db/cache_db.h"

#include <QQuickItem>
#include <QString>

#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/records.h"
#include "settings_fixture.h"
#include "support/temp_dir.h"

// Readable texts in the tests' messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kelv::test::settings {

class AddressWindow {
 public:
  AddressWindow();
  ~AddressWindow();

  SettingsFixture& f() { return *fixture_; }
  app::ui::SettingsState& state() { return fixture_->state(); }
  app::settings::addresses::AddressPages& pages() { return *pages_; }
  core::state::AppState& app();
  shim::AppHandle& handle();
  core::storage::CacheDb& db() { return *db_; }

  // Stores the accounts (password "secret" in the credential store) and
  // shows them as the main window's rows, in order; `kinds` overrides the
  // rows' way of signing in (0 password, 1 Google, 2 Microsoft, 3 POP3).
  void show_accounts(const std::vector<core::records::Account>& accounts, const std::vector<int>& kinds = {});
  // Opens the settings window on the address list.
  void open_list();
  // Chooses the address row as a click does and waits for its page's loads.
  void open_address(int index);
  // Waits for the background loads of the page to be shown.
  bool settle_loads();

  // An element under `at` by its object name.
  static QQuickItem* within(QQuickItem* at, const char* name);

  // The path the file dialog answers with; nothing: the user cancels.
  std::optional<QString> next_file;
  std::vector<QString> dialog_titles;
  int sync_requests = 0;
  // The accounts whose signatures the page said changed, in order.
  std::vector<std::string> signature_changes;
  // How often the pages told that a certificate was imported.
  int imports_told = 0;
  int add_address_requests = 0;

 private:
  std::unique_ptr<SettingsFixture> fixture_;
  std::shared_ptr<core::keyring::MemorySecretBackend> keyring_;
  std::shared_ptr<core::storage::CacheDb> db_;
  std::shared_ptr<app::settings::addresses::AddressPages> pages_;
};

}  // namespace kelv::test::settings
