/*
 * Builds, drives and takes down the main window used by the account tests. The constructor
 * installs an in-memory keyring, empties the shared database, connects the sidebar, optional setup
 * and accounts page through hooks, then shows the window and loads its rows. Window, application
 * state and database last for the whole process, so values left on them would reach the next test;
 * the destructor resets the page's properties and replaces the keyring backend. Rows arrive
 * asynchronously, which is why tests pump the Qt event loop through the waiting helpers before
 * they look at items.
 */
#include "accounts_fixture.h"

#include "app/sidebar/sidebar_handlers.h"
#include "core/storage/db/accounts.h"
#include "core/sync/watcher_start.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include "../shell/shell_fixture.h"
#include "app/shell/event_dispatcher.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "shim/app_handle.h"
#include "support/process_handle.h"
#include "support/ui/plain_text_walker.h"

namespace kelv::test::accounts {

namespace {

// Searches depth first through the visual children and returns the first match. When several rows
// hold an item of the same name, the earliest row in child order wins.
QQuickItem* find_in_tree(QQuickItem* at, const QString& name) {
  if (!at) return nullptr;
  if (at->objectName() == name) return at;
  for (QQuickItem* child : at->childItems()) {
    if (QQuickItem* found = find_in_tree(child, name)) return found;
  }
  return nullptr;
}

}  // namespace

AccountsWindow::AccountsWindow(bool watchers, core::oauth::SignInOptions sign_in, bool setup) : watchers_(watchers) {
  keyring_ = std::make_shared<core::keyring::MemorySecretBackend>();
  core::keyring::set_keyring_backend(keyring_);
  core::keyring::session_passwords_clear();
  auto& handle = process_handle();
  // One state and one database for the process (the handle keeps the
  // first); each window starts from an empty list of accounts.
  static TempDir state_dir;
  // The lambda runs once, for the first window. The state has to be managed before app_state can
  // hand out its db, and publishing the opened database there lets the core and every fixture work
  // on the same one.
  static std::shared_ptr<core::storage::CacheDb> process_db = [&handle] {
    handle.manage(std::make_shared<core::state::AppState>(state_dir.path()));
    auto opened = core::storage::db_open(state_dir.path() / "kelv-mails.sqlite", std::string(64, 'c'), {}, {});
    EXPECT_TRUE(opened) << opened.error().text();
    core::state::app_state(handle).db->publish(*opened);
    return *opened;
  }();
  db_ = process_db;
  if (auto left = core::storage::account_list(*db_)) {
    for (const auto& a : *left) {
      (void)core::storage::account_delete(*db_, a.id);
      // Refusals are held in the application state, apart from the account's row. Tests reuse ids
      // such as "a1", so a refusal left here would mark the next account of that id.
      state().clear_credentials_refused(a.id);
    }
  }

  window_ = &test::shell::process_main_window();
  app::sidebar::install_sidebar_handlers(*window_, state().db);
  core::commands::accounts::AccountHooks hooks;
  if (watchers) hooks.watcher = core::sync::account_watcher_hook(handle);
  app::accounts::AccountsHooks page;
  // The reload hooks capture the process-wide state and not the fixture, so an asynchronous read
  // does not depend on this object's lifetime.
  auto* state_ptr = &state();
  page.accounts_changed = [state_ptr](const std::optional<std::string>& shown) {
    app::sidebar::load_navigation_async(state_ptr->db, shown);
  };
  page.account_replaced = [this](const core::records::Account& stored) {
    app::sidebar::replace_account_record(*window_, stored);
  };
  page.mark_refused = [this](const std::string& id, bool refused) {
    app::sidebar::mark_sign_in_refused(*window_, id, refused);
  };
  page.account_removed = [this](const std::string& id) { app::sidebar::forget_account_unread(*window_, id); };
  page.add_address = [this] { ++add_requests; };
  if (setup) {
    app::accounts_setup::SetupHooks setup_hooks;
    setup_hooks.account_added = [state_ptr](const std::string& id) {
      app::sidebar::load_navigation_async(state_ptr->db, id);
    };
    // Installed before the accounts page, which takes setup_ as an argument; it stays null when no
    // setup was asked for.
    setup_ = app::accounts_setup::install_account_setup(
        *window_, app::accounts_setup::setup_core_for(state(), hooks), std::move(setup_hooks));
  }
  controller_ = app::accounts::install_accounts(*window_, app::accounts::accounts_core_for(state(), hooks, sign_in),
                                                std::move(page), setup_);
  window_->set_database_ready(true);
  // Language 1 is English. Language, theme and size are set for each fixture because an earlier
  // test may have changed them on the shared window.
  window_->set_language(1);
  window_->set_dark_theme(false);
  window_->window()->resize(1100, 760);
  window_->window()->show();
  reload();
}

AccountsWindow::~AccountsWindow() {
  // The window outlives this test: its page and repair go back to rest.
  accounts().set_reauth_account_index(-1);
  accounts().set_reauth_busy(false);
  accounts().set_reauth_password_mode(false);
  accounts().set_reauth_certificate_offered(false);
  accounts().set_reauth_google_refused(false);
  accounts().set_editor_open(false);
  accounts().set_edited_address_index(-1);
  accounts().set_servers_open(false);
  accounts().set_server_test_running(false);
  accounts().set_account_test_running(false);
  accounts().set_server_test_result({});
  accounts().set_account_test_result({});
  accounts().set_reauth_notice({});
  settle();
  EXPECT_TRUE(app::sidebar::wait_for_navigation_writes(std::chrono::seconds(10)));
  EXPECT_EQ(ui::non_plain_texts(*window_->window()->contentItem()), QStringList());
  EXPECT_EQ(canary_.connections_after(0), 0);
  // Watchers end before their state goes.
  if (watchers_) {
    auto ids = core::storage::account_list(*db_);
    if (ids) {
      for (const auto& a : *ids) {
        shim::block_on([this, id = a.id]() { return core::state::stop_account_watcher(state(), id); });
      }
    }
  }
  // Dropped here, in reverse order of installation, while the in-memory keyring is still in place;
  // left to member destruction, they would go after the backend was replaced.
  controller_.reset();
  setup_.reset();
  core::keyring::set_keyring_backend(core::keyring::secret_service_backend());
}

app::ui::Accounts& AccountsWindow::accounts() { return window_->globals().accounts(); }
core::state::AppState& AccountsWindow::state() { return core::state::app_state(process_handle()); }
shim::AppHandle& AccountsWindow::handle() { return process_handle(); }

void AccountsWindow::reload() {
  auto stored = core::storage::account_list(*db_);
  // A failed read counts as zero expected rows.
  const int expected = stored ? static_cast<int>(stored->size()) : 0;
  app::sidebar::load_navigation_async(state().db);
  EXPECT_TRUE(wait_for([&] { return row_count() == expected; })) << row_count() << " rows, " << expected << " stored";
  settle();
}

int AccountsWindow::row_count() {
  auto* rows = dynamic_cast<app::ui::RowModel<app::ui::AccountRow>*>(accounts().get_accounts());
  return rows ? rows->count() : 0;
}

// Returns a copy, or a default row when the index is out of range, so a search that yields -1 can
// be passed in.
app::ui::AccountRow AccountsWindow::row(int index) {
  auto* rows = dynamic_cast<app::ui::RowModel<app::ui::AccountRow>*>(accounts().get_accounts());
  if (!rows || index < 0 || index >= rows->count()) return {};
  return rows->rows()[static_cast<std::size_t>(index)];
}

QQuickItem* AccountsWindow::item(const char* name) const {
  return find_in_tree(window_->window()->contentItem(), QString::fromLatin1(name));
}

QQuickItem* AccountsWindow::slot(const char* name) const {
  QQuickItem* loader = item(name);
  if (!loader) return nullptr;
  return loader->property("item").value<QQuickItem*>();
}

void AccountsWindow::settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // With no event loop running, processEvents leaves deleteLater objects alive. Sending their
    // deletion here keeps lookups from finding items of a level already left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

bool AccountsWindow::wait_for(const std::function<bool()>& done, int ms) { return test::shell::wait_until(done, ms); }

// A failed ASSERT returns from this function only; the calling test goes on with the failure
// recorded.
void press(QQuickItem* item) {
  ASSERT_NE(item, nullptr);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->actionInterface(), nullptr);
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// Emits the signal directly, so neither position nor enabled state matters. Returns false for a
// null item or one without that signal.
bool click(QQuickItem* item) { return item && QMetaObject::invokeMethod(item, "clicked"); }

}  // namespace kelv::test::accounts
