// The main window with the navigation and the accounts page installed over
// a fresh database and the application's state: the process's handle sends
// the core's events to the window, accounts sign in through the real core,
// and passwords live in an in-memory credential store.
#pragma once

#include "app/accounts/accounts_view.h"
#include "app/accounts_setup/setup_view.h"
#include "core/keyring/keyring.h"
#include "core/state/app_state.h"
#include "core/storage/db/cache_db.h"

#include <QQuickItem>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "app/shell/main_window.h"
#include "app/ui/globals.h"
#include "app/ui/records.h"
#include "support/temp_dir.h"
#include "support/ui/canary_listener.h"

namespace kelv::test::accounts {

class AccountsWindow {
 public:
  // With `watchers`, stored accounts get their real watcher (IMAP IDLE or
  // POP3 polling) when the page's work restarts them.
  // With `setup`, the account setup is installed as well and receives the
  // ends of its provider sign-ins.
  explicit AccountsWindow(bool watchers = false, core::oauth::SignInOptions sign_in = {}, bool setup = false);
  // Checks that every text shown is plain and that nothing went out.
  ~AccountsWindow();

  app::shell::MainWindow& window() { return *window_; }
  app::ui::Accounts& accounts();
  core::state::AppState& state();
  shim::AppHandle& handle();
  core::storage::CacheDb& db() { return *db_; }
  app::accounts::AccountsController& controller() { return *controller_; }
  std::shared_ptr<core::keyring::MemorySecretBackend> keyring() { return keyring_; }
  bool watchers() const { return watchers_; }

  // Reads the stored accounts into the window's rows and waits for them.
  void reload();
  app::ui::AccountRow row(int index);
  int row_count();

  QQuickItem* item(const char* name) const;
  // The item a Loader of that name holds, null while inactive.
  QQuickItem* slot(const char* name) const;
  void settle(int ms = 50);
  bool wait_for(const std::function<bool()>& done, int ms = 10000);
  // "Add an address" pressed.
  int add_requests = 0;

 private:
  TempDir dir_;
  ui::CanaryListener canary_;
  std::shared_ptr<core::keyring::MemorySecretBackend> keyring_;
  std::shared_ptr<core::storage::CacheDb> db_;
  app::shell::MainWindow* window_;
  std::shared_ptr<app::accounts_setup::SetupController> setup_;
  std::shared_ptr<app::accounts::AccountsController> controller_;
  bool watchers_;
};

// Presses an element through accessibility, as assistive technology does.
void press(QQuickItem* item);
// Clicks an element's own `clicked` signal.
bool click(QQuickItem* item);

}  // namespace kelv::test::accounts
