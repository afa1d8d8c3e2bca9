/*
 * Gives tests a settings window over one database and application state that last for the whole
 * process, while the windows, the credential store and the recorded requests are new with every
 * AddressWindow. The constructor empties the tables, builds the windows, then installs the pages
 * with hooks that write into the public members. Rows come from show_accounts, and open_address
 * presses one of them, so it needs both the rows and the open list.
 */
#include "address_fixture.h"

#include "core/storage/db/accounts.h"
#include "core/storage/features/signatures.h"
#include "core/storage/features/identities.h"
#include "shim/app_handle.h"

#include <gtest/gtest.h>

#include "../shell/shell_fixture.h"
#include "app/shell/event_dispatcher.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "support/process_handle.h"

namespace kelv::test::settings {

namespace {

// One state and one database for the process's handle, emptied by each
// window.
std::shared_ptr<core::storage::CacheDb>& process_db() {
  // Declared before db, so it is destroyed after the pointer below lets go of the database.
  static TempDir dir;
  static std::shared_ptr<core::storage::CacheDb> db = [] {
    // The state has to be on the handle before app_state() looks it up there to publish the
    // database.
    process_handle().manage(std::make_shared<core::state::AppState>(dir.path()));
    auto opened = core::storage::db_open(dir.path() / "kelv-mails.sqlite", std::string(64, 'd'), {}, {});
    EXPECT_TRUE(opened) << opened.error().text();
    core::state::app_state(process_handle()).db->publish(*opened);
    return *opened;
  }();
  return db;
}

void empty_store(core::storage::CacheDb& db) {
  auto g = db.lock();
  // Of the settings only the last-download times go; any other key stays for the next window.
  for (const char* sql : {"DELETE FROM signatures", "DELETE FROM smime_identities", "DELETE FROM emails_cache",
                          "DELETE FROM accounts", "DELETE FROM kvpf_settings WHERE key LIKE 'offline_last_download:%'"}) {
    auto st = g->prepare(sql);
    if (st) (void)st->step();
  }
}

}  // namespace

AddressWindow::AddressWindow() {
  keyring_ = std::make_shared<core::keyring::MemorySecretBackend>();
  core::keyring::set_keyring_backend(keyring_);
  db_ = process_db();
  empty_store(*db_);
  // The core's events are handed to the window the cell names.
  (void)shell::process_main_window();
  fixture_ = std::make_unique<SettingsFixture>();
  // Starts from the real core; only the hooks assigned below are replaced.
  auto core = app::settings::addresses::address_pages_core_for(process_handle());
  core.request_settings_sync = [this] { ++sync_requests; };
  core.signatures_changed = [this](const std::string& account_id) { signature_changes.push_back(account_id); };
  core.certificate_imported = [this] { ++imports_told; };
  core.choose_file = [this](const QString& title, std::function<void(const QString&)> chosen) {
    dialog_titles.push_back(title);
    // The answer arrives before choose_file returns. Without a path the callback is never run,
    // which is how a cancelled dialog looks to the page.
    if (next_file) chosen(*next_file);
  };
  pages_ = app::settings::addresses::AddressPages::install(fixture_->settings_ptr(), fixture_->bridge_ptr(),
                                                           fixture_->main_ptr(), std::move(core));
  fixture_->main().globals().accounts().on_add_address([this] { ++add_address_requests; });
}

AddressWindow::~AddressWindow() {
  // Lets pending events run while the pages and windows still exist. Both are then released
  // explicitly, so they are gone before the credential backend is switched.
  fixture_->settle(50);
  pages_.reset();
  fixture_.reset();
  core::keyring::set_keyring_backend(core::keyring::secret_service_backend());
}

core::state::AppState& AddressWindow::app() { return core::state::app_state(process_handle()); }
shim::AppHandle& AddressWindow::handle() { return process_handle(); }

// An empty list clears the shown rows but deletes no stored account.
void AddressWindow::show_accounts(const std::vector<core::records::Account>& accounts, const std::vector<int>& kinds) {
  std::vector<app::ui::AccountRow> rows;
  for (const auto& a : accounts) {
    EXPECT_TRUE(core::storage::account_insert(*db_, a));
    EXPECT_TRUE(core::keyring::secret_set(a.id, "secret"));
    app::ui::AccountRow row;
    row.id = QString::fromStdString(a.id);
    row.email = QString::fromStdString(a.email);
    row.display_name = QString::fromStdString(a.displayName.value_or(""));
    row.initials = row.email.left(2).toUpper();
    row.color = QColor(0x16, 0x68, 0xc9);
    row.sign_in_kind = a.protocol == core::records::IncomingProtocol::Pop3 ? 3 : 0;
    // Before push_back, rows.size() is the current account's index. With two accounts and kinds
    // {1}, the first row gets 1 and the second keeps the value from its protocol.
    if (rows.size() < kinds.size()) row.sign_in_kind = kinds[rows.size()];
    rows.push_back(row);
  }
  fixture_->main().globals().accounts().set_accounts(new app::ui::RowModel<app::ui::AccountRow>(rows));
  fixture_->settle();
}

void AddressWindow::open_list() {
  fixture_->main().globals().settings_state().invoke_open_settings_page(0, 0);
  fixture_->open();
  fixture_->settle(50);
}

void AddressWindow::open_address(int index) {
  const std::string name = "address_row_" + std::to_string(index);
  press(fixture_->item(name.c_str()));
  EXPECT_TRUE(settle_loads());
}

bool AddressWindow::settle_loads() {
  // The three loads end with the list shown (signatures) and the others
  // written; a generous limit for a loaded machine.
  const bool done = fixture_->wait_for([&] { return !state().get_signatures_loading(); }, 20000);
  // Only the signatures have a flag to wait on, so the other loads just get this extra time; a
  // test that depends on them should wait for their own values.
  fixture_->settle(150);
  return done;
}

// Searches depth first through the visual children, starting with `at` itself. Names repeat from
// row to row, so pass the row to get its own button; a null `at` gives null, which lets lookups be
// nested.
QQuickItem* AddressWindow::within(QQuickItem* at, const char* name) {
  if (!at) return nullptr;
  if (at->objectName() == QLatin1String(name)) return at;
  for (QQuickItem* child : at->childItems()) {
    if (QQuickItem* found = within(child, name)) return found;
  }
  return nullptr;
}

}  // namespace kelv::test::settings
