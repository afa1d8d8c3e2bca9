/*
 * Backs the address pages of the settings window: signatures, S/MIME identities and the offline
 * copy. Page callbacks take what they need from the shown row and hand storage and core work to a
 * blocking job or a coroutine. The result returns through poster(), which drops it once this
 * object or the window is gone, and loaded rows are applied only while their address is still the
 * one shown. A successful change to a signature or an identity is followed by a fresh load, not by
 * an edit of the rows. install() registers the types, connects the callbacks and then creates the
 * pages, in that order.
 */
#include "app/settings/addresses/address_pages.h"

// The core's headers use names that Qt defines as macros: they go first.
#include "core/commands/settings/signature_commands.h"
#include "core/mail/mime/encode.h"
#include "base/text/unicode.h"
#include "base/text/base64.h"
#include "core/state/app_state.h"
#include "core/state/offline_registry.h"
#include "core/lang/ui_lang.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/features/signatures.h"
#include "core/sync/offline_download.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include <chrono>

#include "app/texts/date_texts.h"
#include "app/runtime/ui_post.h"
#include "app/settings/addresses/address_rows.h"
#include "app/settings/settings_bridge.h"
#include "app/settings/settings_handlers.h"
#include "app/settings/settings_window.h"
#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
#include "app/texts/catalogue.h"
#include "app/ui/globals_record.h"
#include "app/ui/qt_text.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"

// Declared at global scope because the function is defined there; inside the namespace the same
// line would declare a different function and fail to link.
void qml_register_types_Kelvaran_SettingsAddresses();

namespace kelv::app::settings::addresses {

namespace {

namespace records = core::records;

// Registers the module's types once per process, however many settings windows are installed. It
// must run before page_component() loads a page of that module. The flag is a plain bool, so calls
// must come from one thread.
void register_types() {
  static bool done = false;
  if (done) return;
  done = true;
  qml_register_types_Kelvaran_SettingsAddresses();
}

// The component is a child of the settings window's root, which frees it. A load failure is logged
// and the component is returned all the same, so the caller never gets null but may get one in the
// error state.
QQmlComponent* page_component(SettingsWindow& window, const char* file) {
  auto* component = new QQmlComponent(&window.engine(),
                                      QUrl(QStringLiteral("qrc:/Kelvaran/SettingsAddresses/%1").arg(QLatin1String(file))),
                                      QQmlComponent::PreferSynchronous, window.window());
  if (component->isError())
    log::get("settings")->error("page des adresses : {}", component->errorString().toStdString());
  return component;
}

// A missing application state and a failed database handle both come back as an error, so the
// callers' jobs have a single failure path that ends in a notice or an empty value.
core::Result<core::state::DbCell::DbPtr> database(const shim::AppHandle& handle) {
  auto* app = handle.state_lookup<core::state::AppState>();
  if (!app) return std::unexpected(core::CoreError::message("état de l'application absent"));
  return core::state::database_handle(*app);
}

// The subject the import notice names: the holder, else its first address.
std::string holder_of(const core::commands::secure::CertSummary& c) {
  // An empty name counts as a missing one. Without a name and with the addresses a@x and b@x the
  // result is a@x; with neither it is the empty string.
  if (c.common_name && !c.common_name->empty()) return *c.common_name;
  return c.emails.empty() ? std::string() : c.emails.front();
}

// A count of the event: a missing or non-integer value is 0.
int count_of(const shim::EventPayload& e, const char* key) {
  const auto it = e.find(key);
  if (it == e.end() || !it->is_number_integer()) return 0;
  const auto v = it->get<std::int64_t>();
  // Values outside the range of int are clamped, not wrapped: 3000000000 becomes 2147483647.
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
}

}  // namespace

// Fills in the hooks that need nothing but the process. The hooks request_settings_sync,
// signatures_changed and certificate_imported are not set here; the methods below test them before
// use or pass them on, so the caller may add them or leave them empty.
AddressPagesCore address_pages_core_for(shim::AppHandle handle) {
  AddressPagesCore core;
  core.handle = handle;
  core.start_download = [handle](const std::string& account_id) {
    // Nothing is started while one runs for the account.
    (void)core::sync::start_offline_download(handle, account_id);
  };
  core.choose_file = [](const QString& title, std::function<void(const QString&)> chosen) {
    // Opened without a nested event loop; the dialog deletes itself.
    auto* dialog = new QFileDialog(nullptr, title);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("PKCS#12 (*.p12 *.pfx)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // fileSelected is emitted only when the user accepts a file. A cancelled dialog calls nothing,
    // and a file picked earlier stays as it was.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [chosen = std::move(chosen)](const QString& path) { chosen(path); });
    dialog->open();
  };
  // Whole seconds since the Unix epoch. The same clock dates new signatures and is passed on when
  // the certificate rows are built.
  core.now = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  return core;
}

AddressPages::AddressPages(std::weak_ptr<SettingsWindow> window, AddressPagesCore core)
    : window_(std::move(window)), core_(std::move(core)) {}

AddressPages::~AddressPages() = default;

// The window, the bridge and the main window are held weakly by the handlers set up here, so none
// of them is kept alive by these pages. The caller must keep the returned pointer: once it is
// dropped, the page callbacks and the download handler find nothing to act on.
std::shared_ptr<AddressPages> AddressPages::install(const std::shared_ptr<SettingsWindow>& window,
                                                    const std::shared_ptr<SettingsBridge>& bridge,
                                                    const std::shared_ptr<shell::MainWindow>& main,
                                                    AddressPagesCore core) {
  register_types();
  std::shared_ptr<AddressPages> pages(new AddressPages(window, std::move(core)));
  pages->connect_address_page_callbacks();
  if (QQuickWindow* root = window->window()) {
    root->setProperty("email_addresses_list_view",
                      QVariant::fromValue(page_component(*window, "AddressListPage.qml")));
    root->setProperty("email_addresses_detail_view",
                      QVariant::fromValue(page_component(*window, "MailAddressSettingsPage.qml")));
  }
  // "Add an address": the main window takes its place back and opens its
  // own way of adding an address.
  window->globals().accounts_global().on_add_address(
      [weak_bridge = std::weak_ptr(bridge), weak_main = std::weak_ptr(main)] {
        if (!runtime::on_ui_thread()) return;
        // Both are locked before either is used, so the settings window is not put away when there
        // is no main window left to take over.
        auto m = weak_main.lock();
        auto b = weak_bridge.lock();
        if (!m || !b) return;
        if (b->shown()) b->show_settings_window(false);
        m->globals().accounts().invoke_add_address();
      });
  // The dispatcher's handler gets a weak pointer, so its registration does not prolong the life of
  // the pages, and an event that comes after them is ignored.
  std::weak_ptr<AddressPages> weak = pages;
  shell::add_event_handler("mail:download", [weak](const shim::EventPayload& payload) {
    if (auto p = weak.lock()) p->offline_download_progress(payload);
  });
  return pages;
}

void AddressPages::connect_address_page_callbacks() {
  ui::SettingsState* s = state();
  if (!s) return;
  std::weak_ptr<bool> alive = alive_;
  // Wraps a callback so that the life flag is tested before the raw `this` is touched: the
  // settings state belongs to the window and can still emit after these pages are gone. The
  // callback receives the object as its first argument and therefore needs no capture of its own.
  auto with = [this, alive](auto fn) {
    return [this, alive, fn](auto&&... args) {
      if (!alive.expired()) fn(*this, std::forward<decltype(args)>(args)...);
    };
  };
  s->on_address_selected(with([](AddressPages& p, int index) { p.select_settings_address(index); }));
  // A certificate import asked from a message is for an address: another
  // page means the user went elsewhere, and the request goes.
  QObject::connect(s, &ui::SettingsState::page_indexChanged, s, [s] {
    if (s->get_page_index() != 0) s->set_import_certificate_requested(false);
  });
  s->on_save_signature(with([](AddressPages& p, const QString& account, const QString& id, const QString& name,
                               const QString& body, bool is_default) {
    p.save_signature(u(account), u(id), u(name), u(body), is_default);
  }));
  s->on_set_default_signature(with([](AddressPages& p, const QString& account, const QString& id, bool make_default) {
    p.set_default_signature(u(account), u(id), make_default);
  }));
  s->on_delete_signature(with([](AddressPages& p, const QString& id) { p.delete_signature(u(id)); }));
  s->on_pick_certificate_file(with([](AddressPages& p) { p.choose_certificate_file(); }));
  s->on_import_certificate(with([](AddressPages& p, const QString& password) { p.import_certificate(u(password)); }));
  s->on_remove_certificate(with([](AddressPages& p, const QString& fingerprint) { p.remove_certificate(u(fingerprint)); }));
  s->on_start_offline_download(with([](AddressPages& p) { p.download_offline(); }));
  s->on_cancel_offline_download(with([](AddressPages& p) { p.stop_offline(); }));
}

// Null once the settings window is gone. The state belongs to the window and this pointer does not
// keep it alive, so use it at once and ask again after any hand-off to another thread.
ui::SettingsState* AddressPages::state() const {
  auto w = window_.lock();
  return w ? &w->state() : nullptr;
}

// Without a window the language number is 0, so a caller still gets a language to build its text
// in.
texts::Lang AddressPages::language() const {
  auto w = window_.lock();
  return texts::language_of(w ? w->globals().language().get_language() : 0);
}

// Gives background work its only way back to this object. The returned function is copied into the
// job and may be called on any thread; what it carries must be copyable, since std::function
// requires it. The object must be destroyed on the user-interface thread, because the life test
// and the use that follows are safe from each other only there.
AddressPages::Post AddressPages::poster() {
  return [this, alive = std::weak_ptr<bool>(alive_)](std::function<void(AddressPages&)> fn) {
    runtime::post_to_ui([this, alive, fn = std::move(fn)] {
      // The life flag comes first, since state() already reads this object. The second test is
      // what lets posted closures use p.state() without a null check.
      if (alive.expired() || !state()) return;
      fn(*this);
    });
  };
}

void AddressPages::notice_error(const std::string& text) {
  if (auto w = window_.lock()) show_settings_notice(*w, {1, q(text), {}, 0});
}

// Looks the row up anew at each call, so an answer that arrives late is compared with what the
// page shows at that moment. The values are copies and stay valid when the model changes.
std::optional<ShownAddress> AddressPages::selected_settings_address() const {
  auto w = window_.lock();
  if (!w) return std::nullopt;
  const int index = w->state().get_open_address_index();
  auto* rows = dynamic_cast<ui::RowModel<ui::AccountRow>*>(w->globals().accounts_global().get_accounts());
  // With three rows, the indexes 0 to 2 are accepted; -1 and 3 give no address, as does a model of
  // another type.
  if (!rows || index < 0 || index >= rows->count()) return std::nullopt;
  const auto& row = rows->rows()[static_cast<std::size_t>(index)];
  // Sign-in kind 3 marks a POP3 address, for which download_offline() starts nothing.
  return ShownAddress{u(row.id), u(row.email), row.sign_in_kind == 3};
}

// --- Opening an address -------------------------------------------------------

void AddressPages::select_settings_address(int index) {
  // Clears what the previous address left on the page, then starts three loads that may finish in
  // any order. Their answers check themselves against open_address_index, which this method does
  // not set: it must point at the same row by the time they arrive, or they are dropped.
  auto w = window_.lock();
  if (!w) return;
  auto* rows = dynamic_cast<ui::RowModel<ui::AccountRow>*>(w->globals().accounts_global().get_accounts());
  if (!rows || index < 0 || index >= rows->count()) return;
  const auto& row = rows->rows()[static_cast<std::size_t>(index)];
  const std::string account_id = u(row.id);
  const std::string email = u(row.email);
  ui::SettingsState& s = w->state();
  s.set_signatures_loading(true);
  if (auto* m = dynamic_cast<ui::RowModel<ui::SignatureItem>*>(s.get_signatures())) m->set_rows({});
  // Another address's certificates never stand on this page meanwhile.
  if (auto* m = dynamic_cast<ui::RowModel<ui::CertificateItem>*>(s.get_certificates())) m->set_rows({});
  s.set_certificate_file_name({});
  s.set_certificate_import_error({});
  s.set_certificate_importing(false);
  // A file picked for the previous address must not be imported under this one.
  pending_file_.reset();
  s.set_offline_downloading(0);
  s.set_offline_last_download({});
  s.set_offline_cache_text({});
  s.set_offline_status({});
  // Saving and clearing the default look signatures up in this list, so entries of the previous
  // account must not remain in it.
  loaded_signatures_.clear();
  spawn_signatures_reload(account_id);
  spawn_certificate_reload(email);
  load_offline_status(account_id, {});
  // Asked from a message to import a certificate: the address the user
  // opened is the one it is for, so the file chooser comes up at once.
  if (s.get_import_certificate_requested()) {
    // The request is taken back before the chooser opens, so it is served once and not again when
    // another address is opened.
    s.set_import_certificate_requested(false);
    choose_certificate_file();
  }
}

// --- Signatures ---------------------------------------------------------------

void AddressPages::spawn_signatures_reload(const std::string& account_id) {
  (void)shim::spawn_blocking([handle = core_.handle, account_id, post = poster()] {  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
    // The inner lambda is called at once; it gathers the early return of a failed database handle
    // and the result of the query in one value. All of it runs on the worker, so a slow database
    // does not hold up the window.
    auto listed = [&]() -> core::Result<std::vector<records::Signature>> {
      auto db = database(handle);
      if (!db) return std::unexpected(std::move(db.error()));
      return core::storage::signatures_list(**db, account_id);
    }();
    post([account_id, listed = std::move(listed)](AddressPages& p) mutable {
      ui::SettingsState* s = p.state();
      const auto shown = p.selected_settings_address();
      if (!listed) {
        s->set_signatures_loading(false);
        p.notice_error(listed.error().text());
        return;
      }
      // A list of an address the page no longer shows is dropped.
      if (!shown || shown->account_id != account_id) return;
      p.show_signatures(std::move(*listed));
    });
  });
}

// The common end of a save, a change of default and a deletion. If another address is shown by
// then, the reloaded list is dropped, but the hook still hears which account changed.
void AddressPages::signature_changed(const std::string& account_id) {
  spawn_signatures_reload(account_id);
  if (core_.signatures_changed) core_.signatures_changed(account_id);
}

// Builds the page's rows and then keeps the records themselves, because the rows lack the creation
// time that a later save needs. It uses state() without a null check, so call it only from a
// closure that came through poster().
void AddressPages::show_signatures(std::vector<records::Signature> loaded) {
  ui::SettingsState* s = state();
  std::vector<ui::SignatureItem> rows;
  rows.reserve(loaded.size());
  for (const auto& g : loaded) {
    ui::SignatureItem item;
    item.body = q(g.body);
    item.id = q(g.id);
    item.name = q(g.name);
    item.preview = q(signature_preview(g.body));
    item.is_default = g.isDefault;
    rows.push_back(std::move(item));
  }
  if (auto* m = dynamic_cast<ui::RowModel<ui::SignatureItem>*>(s->get_signatures())) m->set_rows(std::move(rows));
  s->set_signatures_loading(false);
  // Moved last, since the loop above reads from it.
  loaded_signatures_ = std::move(loaded);
}

// Stores a new signature when the id is empty, else the given one. The record is complete before
// the job starts, so the worker reads nothing from this object.
void AddressPages::save_signature(const std::string& account_id, const std::string& signature_id,
                                  const std::string& name, const std::string& body, bool is_default) {
  // Zero stands for a creation time not known. An entry created at 1000 and edited at 5000 keeps
  // 1000; a new one saved at 5000 finds no match here and gets 5000 in the job.
  std::int64_t created = 0;
  for (const auto& g : loaded_signatures_)
    if (g.id == signature_id) created = g.createdAt;
  records::Signature signature{signature_id, account_id, name, body, is_default, created};
  // Read before the job starts, so that the worker does not reach into core_ from another thread.
  const std::int64_t now = core_.now ? core_.now() : 0;
  (void)shim::spawn_blocking([handle = core_.handle, signature = std::move(signature), now, sync = core_.request_settings_sync,  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
                              post = poster()]() mutable {
    if (signature.id.empty()) signature.id = core::mail::mime::random_uuid_hex(true);
    if (signature.createdAt == 0) signature.createdAt = now;
    // The name is stored without the white space around it (no-break and
    // other Unicode spaces too); the body as typed.
    signature.name = std::string(base::text::trim_unicode_space(signature.name));
    auto saved = [&]() -> core::Result<void> {
      auto db = database(handle);
      if (!db) return std::unexpected(std::move(db.error()));
      return core::storage::signature_save(**db, signature);
    }();
    // Runs on the worker thread and only after a successful save, so the hook must be callable
    // away from the user-interface thread. An empty hook is skipped.
    if (saved && sync) sync();
    post([saved = std::move(saved), account = signature.accountId](AddressPages& p) {
      if (!saved) {
        p.notice_error(saved.error().text());
        return;
      }
      p.signature_changed(account);
    });
  });
}

// Setting and clearing take different ways: setting is a storage operation of its own that gets
// the account and the id, while clearing saves the one signature again with its flag off.
void AddressPages::set_default_signature(const std::string& account_id, const std::string& signature_id,
                                         bool make_default) {
  if (!make_default) {
    // The signature keeps everything but its flag.
    for (const auto& g : loaded_signatures_) {
      if (g.id != signature_id) continue;
      // The creation time is not passed on: save_signature() finds it again by id in the same
      // list. An id that is not in the list changes nothing.
      save_signature(g.accountId, g.id, g.name, g.body, false);
      return;
    }
    return;
  }
  (void)shim::spawn_blocking([handle = core_.handle, account_id, signature_id, sync = core_.request_settings_sync,  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
                              post = poster()] {
    auto made = [&]() -> core::Result<void> {
      auto db = database(handle);
      if (!db) return std::unexpected(std::move(db.error()));
      return core::storage::signature_set_default(**db, account_id, signature_id);
    }();
    if (made && sync) sync();
    post([made = std::move(made), account_id](AddressPages& p) {
      if (!made) {
        p.notice_error(made.error().text());
        return;
      }
      p.signature_changed(account_id);
    });
  });
}

// The account is taken from the page, not from the caller, so nothing is deleted while no address
// is shown.
void AddressPages::delete_signature(const std::string& signature_id) {
  const auto shown = selected_settings_address();
  if (!shown) return;
  auto* app = core_.handle.state_lookup<core::state::AppState>();
  if (!app) return;
  // The coroutine captures copies and the application state but not `this`, because the pages may
  // go while it is suspended. Only `post` leads back to them.
  shim::spawn_detached([app, signature_id, account_id = shown->account_id, sync = core_.request_settings_sync,
                        post = poster()]() -> boost::asio::awaitable<void> {
    core::commands::settings::SignatureHooks hooks;
    // Here the sync hook is handed to the core's command, whereas the save and default jobs call
    // it themselves.
    hooks.request_settings_sync = sync;
    auto deleted = co_await core::commands::settings::delete_signature(*app, signature_id, account_id, hooks);
    post([deleted = std::move(deleted), account_id](AddressPages& p) {
      if (!deleted) {
        p.notice_error(deleted.error().text());
        return;
      }
      p.signature_changed(account_id);
    });
  });
}

// --- S/MIME identities --------------------------------------------------------

void AddressPages::spawn_certificate_reload(const std::string& address) {
  // Fetches the whole identity list and picks the rows for the address only in the posted closure,
  // because language() and the clock hook are read from this object on its own thread.
  auto* app = core_.handle.state_lookup<core::state::AppState>();
  if (!app) return;
  shim::spawn_detached([app, address, post = poster()]() -> boost::asio::awaitable<void> {
    auto all = co_await core::commands::secure::smime_identity_list(*app);
    post([all = std::move(all), address](AddressPages& p) {
      const auto shown = p.selected_settings_address();
      // Identities are matched by e-mail address, so the late-answer test compares that and not
      // the account id used for signatures.
      if (!shown || shown->email != address) return;
      const std::int64_t now = p.core_.now ? p.core_.now() : 0;
      std::vector<ui::CertificateItem> rows;
      for (auto& r : identity_rows_for_address(all, address, now, p.language())) {
        ui::CertificateItem item;
        item.addresses = q(r.addresses);
        item.fingerprint = q(r.fingerprint);
        item.summary = q(r.summary);
        item.subject = q(r.subject);
        item.issuer = q(r.issuer);
        item.validity = q(r.validity);
        rows.push_back(std::move(item));
      }
      if (auto* m = dynamic_cast<ui::RowModel<ui::CertificateItem>*>(p.state()->get_certificates()))
        m->set_rows(std::move(rows));
    });
  });
}

void AddressPages::choose_certificate_file() {
  if (!core_.choose_file) return;
  // The dialog is the desktop's, titled in the core's language.
  const auto lang = texts::language_of(static_cast<double>(core::lang::ui_lang()));
  const QString title = q(texts::text(texts::TextKey::AddressTexts_certificate_file_dialog, lang));
  // The dialog can still be open when the pages are gone, so its answer tests the life flag before
  // it uses `this`.
  core_.choose_file(title, [this, alive = std::weak_ptr<bool>(alive_)](const QString& path) {
    if (!alive.expired()) certificate_file_chosen(path);
  });
}

// Reads the chosen file on a worker and keeps it as base64 text for import_certificate(). Nothing
// is imported yet, since the password is still to come.
void AddressPages::certificate_file_chosen(const QString& path) {
  (void)shim::spawn_blocking([path, post = poster()] {  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
    QFile file(path);
    std::optional<QByteArray> content;
    QString error;
    if (file.open(QIODevice::ReadOnly)) {
      content = file.readAll();
      // readAll() returns what it got before a failure and reports the failure only through
      // error(). Without this test a file cut short would pass for a whole one. An empty file is
      // no error and gives present but empty content.
      if (file.error() != QFileDevice::NoError) {
        content.reset();
        error = file.errorString();
      }
    } else {
      error = file.errorString();
    }
    post([path, content = std::move(content), error](AddressPages& p) {
      ui::SettingsState* s = p.state();
      if (!content) {
        // A file picked earlier stays pending with its name, so a failed read only adds the
        // message.
        s->set_certificate_import_error(error);
        return;
      }
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(content->constData());
      p.pending_file_ = PendingFile{u(QFileInfo(path).fileName()),
                                    base::text::base64_encode({bytes, static_cast<std::size_t>(content->size())})};
      s->set_certificate_file_name(q(p.pending_file_->name));
      s->set_certificate_import_error({});
    });
  });
}

// Needs a picked file, a shown address, the window and the application state. When one is missing
// it returns before the busy mark is set, so the form does not stay busy for an import that never
// started.
void AddressPages::import_certificate(const std::string& password) {
  const auto shown = selected_settings_address();
  ui::SettingsState* s = state();
  auto* app = core_.handle.state_lookup<core::state::AppState>();
  if (!pending_file_ || !shown || !s || !app) return;
  s->set_certificate_importing(true);
  s->set_certificate_import_error({});
  // The file's text is copied into the coroutine, so opening another address or picking another
  // file does not disturb an import under way.
  shim::spawn_detached([app, file = pending_file_->base64, password, address = shown->email,
                        post = poster()]() -> boost::asio::awaitable<void> {
    auto imported = co_await core::commands::secure::smime_identity_import(*app, file, password);
    post([imported = std::move(imported), address](AddressPages& p) {
      ui::SettingsState* s = p.state();
      // The form (its file, its error, its busy chip) is the page's that
      // started the import; another address opened meanwhile has its own.
      // The identity itself is stored whatever page is shown, so the
      // notice and the rest of the program hear of it in any case.
      const auto shown = p.selected_settings_address();
      const bool same_page = shown && shown->email == address;
      if (same_page) s->set_certificate_importing(false);
      if (!imported) {
        if (same_page) s->set_certificate_import_error(q(imported.error().text()));
        return;
      }
      if (same_page) {
        // Only a success lets go of the file. After a failure it stays pending, and the user can
        // try another password without choosing it again.
        p.pending_file_.reset();
        s->set_certificate_file_name({});
      }
      if (p.core_.certificate_imported) p.core_.certificate_imported();
      if (auto w = p.window_.lock()) show_settings_notice(*w, {5, q(holder_of(*imported)), {}, 0});
      // Asked for even when another address is open; the answer then drops itself.
      p.spawn_certificate_reload(address);
    });
  });
}

// The row is not taken out by hand. The list is loaded again once the core reports success, so
// after a failed removal the identity still stands on the page.
void AddressPages::remove_certificate(const std::string& fingerprint) {
  const auto shown = selected_settings_address();
  auto* app = core_.handle.state_lookup<core::state::AppState>();
  if (!shown || !app) return;
  shim::spawn_detached([app, fingerprint, address = shown->email, post = poster()]() -> boost::asio::awaitable<void> {
    auto removed = co_await core::commands::secure::smime_identity_remove(*app, fingerprint);
    post([removed = std::move(removed), address](AddressPages& p) {
      if (!removed) {
        p.notice_error(removed.error().text());
        return;
      }
      if (auto w = p.window_.lock()) show_settings_notice(*w, {6, {}, {}, 0});
      p.spawn_certificate_reload(address);
    });
  });
}

// --- The offline copy ---------------------------------------------------------

void AddressPages::load_offline_status(const std::string& account_id, QString outcome) {
  (void)shim::spawn_blocking([handle = core_.handle, account_id, outcome = std::move(outcome), post = poster()] {  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
    // The counts and the date are read independently: when one query fails, it is logged and only
    // its own value stays unset, while the other is still shown.
    std::optional<std::pair<std::int64_t, std::int64_t>> counts;
    std::optional<std::int64_t> last_download;
    if (auto db = database(handle)) {
      if (auto c = core::storage::account_cache_counts(**db, account_id)) counts = *c;
      else log::get("settings")->warn("boîte hors ligne : comptes du cache : {}", c.error().text());
      if (auto at = core::sync::offline_last_download(**db, account_id)) last_download = *at;
      else log::get("settings")->warn("boîte hors ligne : date du dernier téléchargement : {}", at.error().text());
    }
    // Asked outside the database block, so the page learns of a running download even when the
    // database cannot be opened.
    const bool running = core::state::offline_download_running(account_id);
    post([account_id, counts, last_download, running, outcome](AddressPages& p) {
      const auto shown = p.selected_settings_address();
      if (!shown || shown->account_id != account_id) return;
      ui::SettingsState* s = p.state();
      s->set_offline_last_download(
          q(texts::format_long_datetime(last_download, static_cast<std::uint8_t>(p.language()))));
      // Unknown counts give an empty text, so they are not mistaken for an empty cache.
      s->set_offline_cache_text(counts ? q(cache_summary_text(p.language(), counts->first, counts->second)) : QString());
      s->set_offline_downloading(running ? 1 : 0);
      // Empty when an address is opened, and the closing sentence when a download has ended. It is
      // written together with the fresh counts and date, so the page does not show a result beside
      // old figures.
      s->set_offline_status(outcome);
    });
  });
}

// Puts the page into its running state before the download starts, with the figures of an earlier
// run cleared. From then on offline_download_progress() supplies the values. A POP3 address is
// turned away.
void AddressPages::download_offline() {
  const auto shown = selected_settings_address();
  ui::SettingsState* s = state();
  if (!shown || shown->pop3 || !s) return;
  s->set_offline_downloading(1);
  s->set_offline_folder({});
  s->set_offline_done(0);
  s->set_offline_total(0);
  s->set_offline_status({});
  if (core_.start_download) core_.start_download(shown->account_id);
}

// The page keeps its running mark after this call; it falls when offline_download_progress()
// receives the closing event.
void AddressPages::stop_offline() {
  const auto shown = selected_settings_address();
  if (!shown) return;
  // Only raises the stop flag; the download says when it has stopped.
  core::state::cancel_offline_download(shown->account_id);
}

// Handles two kinds of event: the phases "previews" and "bodies" update the figures, and any other
// phase, a missing one included, is taken as the end of the download.
void AddressPages::offline_download_progress(const shim::EventPayload& event) {
  ui::SettingsState* s = state();
  const auto shown = selected_settings_address();
  if (!s || !shown || !event.is_object()) return;
  const auto account = event.find("accountId");
  // Downloads of other accounts send the same event and are passed over. Opening such an address
  // later reads its running mark through load_offline_status().
  if (account == event.end() || !account->is_string() || account->get<std::string>() != shown->account_id) return;
  const auto phase_it = event.find("phase");
  const std::string phase = phase_it != event.end() && phase_it->is_string() ? phase_it->get<std::string>() : "";
  if (phase == "previews" || phase == "bodies") {
    const auto folder = event.find("folder");
    const auto index = event.find("folderIndex");
    s->set_offline_downloading(1);
    s->set_offline_bodies_phase(phase == "bodies" ? 1 : 0);
    s->set_offline_folder(folder != event.end() && folder->is_string() ? q(folder->get<std::string>()) : QString());
    // The event counts folders from 0 and the page from 1, so index 4 is shown as folder 5. A
    // missing index is shown as 1.
    s->set_offline_folder_number(index != event.end() && index->is_number_integer() ? count_of(event, "folderIndex") + 1
                                                                                     : 1);
    s->set_offline_folder_count(count_of(event, "folderCount"));
    s->set_offline_done(count_of(event, "done"));
    s->set_offline_total(count_of(event, "total"));
    return;
  }
  const auto error = event.find("error");
  const std::string error_text = error != event.end() && error->is_string() ? error->get<std::string>() : "";
  // Lowered at once, without waiting for the worker. The load that follows sets the mark again
  // from the registry's answer and brings the closing sentence with it.
  s->set_offline_downloading(0);
  load_offline_status(shown->account_id, q(offline_outcome_text(language(), phase, error_text)));
}

}  // namespace kelv::app::settings::addresses
