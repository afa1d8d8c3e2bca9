/*
 * Connects the account key callbacks of the settings window to coroutines and blocking jobs of the
 * core. A handler reads its input from the QML global on the user-interface thread and starts a
 * task that holds copies and a shared database handle, without touching the page. The task's
 * outcome goes through poster() back to that thread, where a completion writes it to the global.
 * After a deposit, a replacement or an erasure, refresh() loads the state again. That load also
 * fills old_keys_, in which erasing and sending look up their key, so neither finds a key before a
 * first load.
 */
#include "app/transfer/account_key_page.h"
#include "app/runtime/ui_guard.h"

// The core's headers use names that Qt defines as macros: they go first.
#include "core/api/devices/key_transfer.h"
#include "core/api/directory/account_commands.h"
#include "core/api/directory/account_endpoints.h"
#include "core/api/directory/account_key.h"
#include "core/api/directory/key_publication.h"
#include "core/api/directory/pairing_settings.h"
#include "core/api/directory_config.h"
#include "core/state/app_state.h"
#include "core/storage/db/settings.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QThread>
#include <QUrl>

#include <openssl/crypto.h>

#include <algorithm>
#include <optional>
#include <variant>

#include "app/runtime/ui_post.h"
#include "app/settings/settings_window.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/qt_text.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"

// Qt's build tools generate this function for the QML module. It is declared outside the namespace
// because the generated definition is global, and the explicit call keeps the linker from dropping
// the module's registration when it sits in a static library.
void qml_register_types_Kelvaran_SettingsTransferSend();

namespace kelv::app::transfer {

namespace dir = core::api::directory;
namespace records = core::records;

namespace {

// The plain flag has no lock, so this belongs on one thread; a second page finds the types already
// registered.
void register_types() {
  static bool done = false;
  if (done) return;
  done = true;
  qml_register_types_Kelvaran_SettingsTransferSend();
}

// A copy of a typed secret for one request, wiped when the request ends.
struct HeldSecret {
  std::string text;
  // QString holds UTF-16, so the conversion needs an intermediate buffer, which is overwritten
  // once its bytes are in text. The QString itself is left as it was: emptying the input field is
  // up to the completions.
  explicit HeldSecret(const QString& typed) {
    QByteArray utf8 = typed.toUtf8();
    text.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    utf8.fill('\0');
  }
  // No copies, so there is one buffer to wipe. Tasks share the object through a shared_ptr, and
  // the wipe comes when the last holder lets go.
  HeldSecret(const HeldSecret&) = delete;
  HeldSecret& operator=(const HeldSecret&) = delete;
  ~HeldSecret() {
    // OPENSSL_cleanse is made to survive optimisation; a plain memset on memory about to be freed
    // could be removed.
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  }
};

// Gathers three parts that can fail separately, each failure leaving its field at the default. The
// backup state needs a session, an answer about the key on this device and an answer from the
// service; without one of them it stays Unknown. The status is asked for even without a
// configuration, the account view only with one.
boost::asio::awaitable<KeyPageLoad> key_page_task(std::shared_ptr<core::storage::CacheDb> db) {
  KeyPageLoad out;
  auto config = core::api::load_directory_config(*db);
  bool session = false;
  if (config) {
    const auto& token = config->session_token;
    // An empty token counts as no session.
    session = token && !token->empty();
  }
  if (session) {
    auto here = co_await dir::account_key_on_device(*db, *config);
    if (here) {
      // Two levels of absence: kept itself tells whether the service answered, kept->has_value()
      // whether it holds a copy. An answer of "no copy" gives copy = false, which is a known
      // state, whereas a failed call skips this block and leaves Unknown.
      auto kept = co_await dir::fetch_key_backup(*config);
      if (kept) {
        const bool on_device = std::holds_alternative<core::storage::StoredIdentity>(*here);
        const std::optional<bool> copy = kept->has_value();
        const bool stale = dir::key_backup_stale_get(*db, kept->has_value());
        out.backup_state = key_backup_state(copy, on_device, stale);
      }
    }
  }
  auto status = co_await dir::account_key_status_command(db);
  if (status) out.status = std::move(*status);
  if (config) {
    auto view = co_await dir::fetch_account_view(*config);
    if (view) out.view = std::move(*view);
  }
  co_return out;
}

// The service's copy of the key, sealed again under `password`; the
// failure's text, or none.
boost::asio::awaitable<std::optional<std::string>> key_backup_task(std::shared_ptr<core::storage::CacheDb> db,
                                                                   std::shared_ptr<HeldSecret> password) {
  // The pointers are taken by value and so live in the coroutine frame: the secret stays valid
  // while this call is suspended.
  auto stored = co_await dir::renew_key_backup(db, password->text);
  if (!stored) co_return stored.error().text();
  co_return std::nullopt;
}

// A new account key published; with a password, a new copy deposited under
// it. The first failure's text, or none.
boost::asio::awaitable<std::optional<std::string>> replace_key_task(std::shared_ptr<core::storage::CacheDb> db,
                                                                    std::shared_ptr<HeldSecret> password,
                                                                    std::function<void()> sync) {
  // Publication comes first because the copy has to be made of the new key. If the renewal then
  // fails, its text is returned although the new key is already published, so a failure here does
  // not mean that nothing changed.
  auto published = co_await dir::publish_account_key(db, true, sync);
  if (!published) co_return published.error().text();
  if (password) {
    auto renewed = co_await dir::renew_key_backup(db, password->text);
    if (!renewed) co_return renewed.error().text();
  }
  co_return std::nullopt;
}

// The old key `fingerprint` sealed for the pairing whose code is `code`.
boost::asio::awaitable<std::optional<std::string>> old_key_handover_task(std::shared_ptr<core::storage::CacheDb> db,
                                                                         std::string code, std::string fingerprint) {
  auto delivered = co_await core::api::devices::deliver_key_to_pairing(db, code, fingerprint);
  if (!delivered) co_return delivered.error().text();
  co_return std::nullopt;
}

}  // namespace

AccountKeyPage::AccountKeyPage(std::weak_ptr<settings::SettingsWindow> window, AccountKeyCore core)
    : window_(std::move(window)), core_(std::move(core)) {}

// Destroying alive_ expires the weak pointers held by the handlers and by poster(), which is how
// late calls and answers learn that the page is gone.
AccountKeyPage::~AccountKeyPage() = default;

// The caller has to keep the returned pointer: the callbacks hold only weak references, so letting
// it go silences them. Types are registered before the component that uses them is loaded, and the
// models are in place before a handler can fill them.
std::shared_ptr<AccountKeyPage> AccountKeyPage::install(const std::shared_ptr<settings::SettingsWindow>& window,
                                                        AccountKeyCore core) {
  register_types();
  std::shared_ptr<AccountKeyPage> page(new AccountKeyPage(window, std::move(core)));
  if (ui::ServiceAccountGlobal* a = page->account()) {
    // Models already present are kept, so a second installation does not replace what views are
    // bound to. Their parent is the global, which deletes them.
    if (!a->get_old_keys()) a->set_old_keys(new ui::RowModel<ui::OldKeyEntry>(a));
    if (!a->get_account_key_addresses()) a->set_account_key_addresses(new ui::RowModel<ui::KeyAddressItem>(a));
  }
  page->connect_callbacks();
  if (QQuickWindow* root = window->window()) {
    auto* component = new QQmlComponent(
        &window->engine(), QUrl(QStringLiteral("qrc:/Kelvaran/SettingsTransferSend/AccountKeyAdvancedBlock.qml")),
        QQmlComponent::PreferSynchronous, root);
    if (component->isError())
      log::get("settings")->error("section de la clé du compte : {}", component->errorString().toStdString());
    root->setProperty("account_key_section", QVariant::fromValue(component));
  }
  return page;
}

void AccountKeyPage::connect_callbacks() {
  ui::ServiceAccountGlobal* a = account();
  if (!a) return;
  // Each handler acts only on the user-interface thread while this page
  // and its window exist; a call from elsewhere does nothing.
  const auto guarded = [this, alive = std::weak_ptr<bool>(alive_)](auto handler) {
    return runtime::ui_guarded(alive, [this] { return static_cast<bool>(account()); }, std::move(handler));
  };
  a->on_backup_account_key(guarded([this] { backup_account_key(); }));
  a->on_replace_account_key(guarded([this] { replace_account_key(); }));
  a->on_erase_old_key(guarded([this](const QString& key) { erase_old_key(key); }));
  a->on_transfer_old_keys(guarded([this] { send_old_key(); }));
  // The section loads its state each time it opens.
  QObject::connect(a, &ui::ServiceAccountGlobal::key_advanced_openChanged, a,
                   [this, a, alive = std::weak_ptr<bool>(alive_)] {
                     // The signal also fires on closing, hence the test of the flag. The
                     // connection belongs to the global, which can outlive this page, so alive is
                     // tested before refresh() uses the page.
                     if (!alive.expired() && a->get_key_advanced_open()) refresh();
                   });
}

// Gives null once the window is gone. The pointer is borrowed and the lock ends on return, so use
// it at once on the user-interface thread and never carry it into a task.
ui::ServiceAccountGlobal* AccountKeyPage::account() const {
  auto w = window_.lock();
  return w ? &w->globals().service_account_global() : nullptr;
}

std::uint8_t AccountKeyPage::language() const {
  auto w = window_.lock();
  return w ? static_cast<std::uint8_t>(w->globals().language().get_language()) : 0;
}

std::shared_ptr<core::storage::CacheDb> AccountKeyPage::database() const { return core::state::database_of(core_.handle); }

// Call this on the user-interface thread, before the task starts; the function it returns may then
// be called from any thread, since it only queues work there. The page is first used inside the
// queued call, after the tests of alive and account(), which is why the completions use account()
// without a null test.
AccountKeyPage::Post AccountKeyPage::poster() {
  return [this, alive = std::weak_ptr<bool>(alive_)](std::function<void(AccountKeyPage&)> fn) {
    runtime::post_to_ui([this, alive, fn = std::move(fn)] {
      if (alive.expired() || !account()) return;
      fn(*this);
    });
  };
}

// ---- Loading --------------------------------------------------------------

void AccountKeyPage::refresh() {
  auto db = database();
  if (!db || !account()) return;
  // Raised here and compared in complete_key_page, both on the user-interface thread, so a plain
  // integer is enough.
  const std::uint64_t serial = ++load_serial_;
  shim::spawn_detached([db, serial, post = poster()]() -> boost::asio::awaitable<void> {
    KeyPageLoad loaded = co_await key_page_task(db);
    post([serial, loaded = std::move(loaded)](AccountKeyPage& p) { p.complete_key_page(serial, loaded); });
  });
}

void AccountKeyPage::complete_key_page(std::uint64_t serial, const KeyPageLoad& loaded) {
  // With two loads under way, serials 1 and 2, load_serial_ is 2: answer 1 is dropped whether it
  // comes before or after answer 2.
  if (serial != load_serial_) return;
  ui::ServiceAccountGlobal* a = account();
  a->set_key_backup_state(loaded.backup_state);
  // Without a status the new backup state is shown, but the fingerprint, the addresses and the old
  // keys keep the values of the previous load.
  if (!loaded.status) return;
  const dir::KeyStatus& status = *loaded.status;
  a->set_key_flag_a(status.has_key);
  a->set_key_flag_b(status.held_here);
  a->set_key_fingerprint(q(fingerprint_tail_groups(status.account_key_fingerprint.value_or(""))));

  // The addresses as the key status lists them, whether or not the account
  // view came too.
  std::vector<ui::KeyAddressItem> address_rows;
  for (const auto& item : key_addresses(status)) {
    ui::KeyAddressItem row;
    row.address = q(item.address);
    row.covered = item.covered;
    address_rows.push_back(std::move(row));
  }
  if (auto* m = dynamic_cast<ui::RowModel<ui::KeyAddressItem>*>(a->get_account_key_addresses()))
    m->set_rows(std::move(address_rows));

  // Without the account view the replacement days stay empty.
  static const std::vector<records::PreviousKeyView> none;
  // The groups and the rows are rebuilt together, so the key a row hands back finds its group
  // here. The language is read at this moment and stays with the groups until the next load.
  old_keys_ = group_old_keys(status.other_identities, loaded.view ? loaded.view->previousKeys : none, language());
  std::vector<ui::OldKeyEntry> key_rows;
  for (const auto& group : old_keys_) {
    ui::OldKeyEntry row;
    row.address = q(group.address);
    row.key = q(group.key);
    row.date = q(group.date);
    row.fingerprint = q(fingerprint_tail_groups(group.key));
    // One row can stand for several fingerprints: with three in the group the count is 3, erasing
    // the row passes on all three, and sending it passes on the first.
    row.count = static_cast<int>(group.fingerprints.size());
    key_rows.push_back(std::move(row));
  }
  if (auto* m = dynamic_cast<ui::RowModel<ui::OldKeyEntry>*>(a->get_old_keys())) m->set_rows(std::move(key_rows));
}

// ---- The key copy ---------------------------------------------------------

void AccountKeyPage::backup_account_key() {
  ui::ServiceAccountGlobal* a = account();
  auto db = database();
  if (!a || !db || a->get_key_backup_running() || a->get_key_password_input().isEmpty()) return;
  // Copied when the request starts, so later typing in the field does not alter it.
  auto password = std::make_shared<HeldSecret>(a->get_key_password_input());
  a->set_key_backup_running(true);
  a->set_key_backup_error({});
  shim::spawn_detached([db, password, post = poster()]() -> boost::asio::awaitable<void> {
    std::optional<std::string> failure = co_await key_backup_task(db, password);
    post([failure = std::move(failure)](AccountKeyPage& p) { p.complete_key_backup(failure); });
  });
}

// A failure leaves the typed password in place for another try; success empties the field and
// reloads.
void AccountKeyPage::complete_key_backup(const std::optional<std::string>& failure) {
  ui::ServiceAccountGlobal* a = account();
  a->set_key_backup_running(false);
  if (failure) {
    a->set_key_backup_error(q(*failure));
    return;
  }
  a->set_key_password_input({});
  log::get("account")->info("compte> copie de la clé déposée");
  refresh();
}

// ---- Replacing the key ----------------------------------------------------

void AccountKeyPage::replace_account_key() {
  ui::ServiceAccountGlobal* a = account();
  auto db = database();
  if (!a || !db || a->get_replace_running()) return;
  const ui::KeyBackupState state = a->get_key_backup_state();
  // A kept copy is sealed again with the new key, under the typed password.
  std::shared_ptr<HeldSecret> password;
  // For these two states a missing password stops the replacement before anything is published. In
  // the other states password stays null and replace_key_task ends after the publication.
  if (state == ui::KeyBackupState::Kept || state == ui::KeyBackupState::StaleCopy) {
    if (a->get_key_password_input().isEmpty()) return;
    password = std::make_shared<HeldSecret>(a->get_key_password_input());
  }
  a->set_replace_running(true);
  a->set_replace_error({});
  // The synchronisation callback is copied into the task now, since the page and its core_ may be
  // gone by the time it is needed.
  shim::spawn_detached(
      [db, password, sync = core_.request_settings_sync, post = poster()]() -> boost::asio::awaitable<void> {
        std::optional<std::string> failure = co_await replace_key_task(db, password, sync);
        post([failure = std::move(failure)](AccountKeyPage& p) { p.complete_key_replaced(failure); });
      });
}

// The password field is emptied and the state reloaded on failure too, because the key may have
// been published before the renewal of its copy failed.
void AccountKeyPage::complete_key_replaced(const std::optional<std::string>& failure) {
  ui::ServiceAccountGlobal* a = account();
  a->set_replace_running(false);
  a->set_replace_confirm_open(false);
  a->set_key_password_input({});
  if (failure) {
    a->set_replace_error(q(*failure));
  } else {
    log::get("account")->info("compte> clé du compte remplacée");
  }
  refresh();
  if (core_.refresh_account_status) core_.refresh_account_status();
}

// ---- Old keys -------------------------------------------------------------

void AccountKeyPage::erase_old_key(const QString& key) {
  ui::ServiceAccountGlobal* a = account();
  auto db = database();
  if (!a || !db) return;
  const std::string wanted = key.toStdString();
  std::vector<std::string> fingerprints;
  auto it = std::find_if(old_keys_.begin(), old_keys_.end(), [&](const OldKeyGroup& g) { return g.key == wanted; });
  if (it != old_keys_.end()) fingerprints = it->fingerprints;
  (void)shim::spawn_blocking([db, fingerprints = std::move(fingerprints), post = poster()] {
    // A synchronous call, run as a blocking job so that it holds up neither the interface nor a
    // coroutine's thread.
    auto failure = dir::delete_local_identities(*db, fingerprints);
    post([failure = std::move(failure)](AccountKeyPage& p) { p.complete_old_key_erased(failure); });
  });
}

void AccountKeyPage::complete_old_key_erased(const std::optional<core::CoreError>& failure) {
  ui::ServiceAccountGlobal* a = account();
  a->set_old_key_erasing({});
  // Success writes an empty text, which removes the message of an earlier failure.
  a->set_old_key_erase_error(failure ? q(failure->text()) : QString());
  refresh();
}

void AccountKeyPage::send_old_key() {
  ui::ServiceAccountGlobal* a = account();
  auto db = database();
  if (!a || !db) return;
  const std::string wanted = a->get_old_key_transfer_fingerprint().toStdString();
  // Trimmed first, so a code of blanks alone counts as empty below.
  const QString code = a->get_old_key_transfer_code().trimmed();
  auto it = std::find_if(old_keys_.begin(), old_keys_.end(), [&](const OldKeyGroup& g) { return g.key == wanted; });
  // The Sending state doubles as the running flag; Sent does not stop another transfer. The test
  // for an empty group comes before front(), which needs at least one element.
  if (it == old_keys_.end() || it->fingerprints.empty() || code.isEmpty() || a->get_old_key_transfer_state() == ui::OldKeyTransferState::Sending)
    return;
  a->set_old_key_transfer_error({});
  a->set_old_key_transfer_state(ui::OldKeyTransferState::Sending);
  // The typed code is the check code of the new device's pairing key: the
  // core seals the key only to the pairing whose key gives that code.
  shim::spawn_detached([db, code = code.toStdString(), fingerprint = it->fingerprints.front(),
                        post = poster()]() -> boost::asio::awaitable<void> {
    std::optional<std::string> failure = co_await old_key_handover_task(db, code, fingerprint);
    post([failure = std::move(failure)](AccountKeyPage& p) { p.complete_old_key_handover(failure); });
  });
}

// A failure goes back to Idle with its text, so the transfer can be tried again; success stays at
// Sent and starts no reload.
void AccountKeyPage::complete_old_key_handover(const std::optional<std::string>& failure) {
  ui::ServiceAccountGlobal* a = account();
  if (failure) {
    a->set_old_key_transfer_error(q(*failure));
    a->set_old_key_transfer_state(ui::OldKeyTransferState::Idle);
    return;
  }
  a->set_old_key_transfer_state(ui::OldKeyTransferState::Sent);
}

}  // namespace kelv::app::transfer
