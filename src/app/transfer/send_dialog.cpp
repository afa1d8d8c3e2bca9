/*
 * Runs the panel that encrypts files for chosen recipients and attaches the package to the draft.
 * Handlers set on the Transfer global change form_ and copy it back out to the global. Listing
 * identities, checking recipients and sealing run in detached coroutines that take copies of the
 * form's values and return through poster. The panel may have moved on by then, so answers carry
 * counters: form_.serial changes at each opening and closing, openings_ at openings only,
 * recipient_checks_ at each check, status_changes_ at each status written. An answer whose
 * counters no longer match is dropped.
 */
#include "app/transfer/send_dialog.h"
#include "app/runtime/ui_guard.h"

// The core's headers use names that Qt defines as macros: they go first.
#include "core/api/directory/account_commands.h"
#include "core/api/directory/account_key.h"
#include "core/commands/kelvpass/send_secure_transfer.h"
#include "core/kelvpass/identity_bundle.h"
#include "core/state/app_state.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include <algorithm>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QThread>
#include <QUrl>

#include "app/composer/composer_handlers.h"
#include "app/composer/composer_install.h"
#include "app/runtime/ui_post.h"
#include "app/shell/main_window.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/qt_text.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"

// Declared at global scope on purpose: inside the namespace it would name a different function and
// fail to link.
void qml_register_types_Kelvaran_TransferSend();

namespace kelv::app::transfer {

namespace dir = core::api::directory;

namespace {

std::vector<ui::TransferEntry> entries_of(const std::vector<std::string>& texts) {
  std::vector<ui::TransferEntry> out;
  for (const auto& t : texts) {
    ui::TransferEntry e;
    e.text = q(t);
    out.push_back(std::move(e));
  }
  return out;
}

void set_entries(ui::RowModelBase* model, std::vector<ui::TransferEntry> rows) {
  // The cast gives null for a null model or one of another row type, and the call then does
  // nothing.
  if (auto* m = dynamic_cast<ui::RowModel<ui::TransferEntry>*>(model)) m->set_rows(std::move(rows));
}

}  // namespace

void register_transfer_send_qml() {
  // Each installed dialog calls this, but the types are registered only once per process.
  static bool done = false;
  if (done) return;
  done = true;
  qml_register_types_Kelvaran_TransferSend();
}

// The callbacks hold the window and composer weakly, so they do not keep either alive. Once one is
// gone, its callbacks do nothing, or give an empty list.
SendDialogCore send_dialog_core_for(shim::AppHandle handle, std::weak_ptr<shell::MainWindow> window,
                                    std::weak_ptr<composer::ComposerHandlers> composer_handlers) {
  SendDialogCore core;
  core.handle = handle;
  core.choose_files = composer::choose_existing_files;
  core.draft_recipients = [composer_handlers] {
    auto composer = composer_handlers.lock();
    if (!composer || !composer->draft()) return std::vector<std::string>{};
    // The To field's recipients, then what is still typed there and not yet
    // made a recipient.
    std::vector<std::string> to = composer->draft()->to;
    // Recipients [a] with " b " still typed give [a, b]; a field holding only spaces adds nothing.
    const QString typed = QString::fromStdString(composer->draft()->to_text).trimmed();
    if (!typed.isEmpty()) to.push_back(typed.toStdString());
    return to;
  };
  core.attach = [composer_handlers](const std::string& path) {
    if (auto composer = composer_handlers.lock()) composer->add_attachment_paths(path);
  };
  core.open_settings_page = [window](int page) {
    auto w = window.lock();
    if (!w) return;
    w->globals().settings_state().invoke_open_settings_page(page, 0);
    w->set_property("settings_open", true);
  };
  return core;
}

SendDialog::SendDialog(std::weak_ptr<shell::MainWindow> window, SendDialogCore core)
    : window_(std::move(window)), core_(std::move(core)) {}

SendDialog::~SendDialog() = default;

std::shared_ptr<SendDialog> SendDialog::install(const std::shared_ptr<shell::MainWindow>& window, SendDialogCore core) {
  // Comes before the dialog's QML component is created below, so that its types are known when it
  // loads.
  register_transfer_send_qml();
  std::shared_ptr<SendDialog> dialog(new SendDialog(window, std::move(core)));
  if (ui::Transfer* t = dialog->transfer()) {
    // A model already on the global is kept, so views bound to it stay bound. A new one has the
    // global as its parent, which deletes it.
    if (!t->get_send_files()) t->set_send_files(new ui::RowModel<ui::TransferEntry>(t));
    if (!t->get_send_recipients()) t->set_send_recipients(new ui::RowModel<ui::TransferEntry>(t));
    if (!t->get_send_identities()) t->set_send_identities(new ui::RowModel<ui::TransferEntry>(t));
  }
  dialog->install_transfer_callbacks();
  // Without a root window the handlers are still installed, but no view is published. The
  // component belongs to the root and is handed to the QML side through its property; a load error
  // is logged and does not stop the installation.
  if (QQuickWindow* root = window->window()) {
    auto* component = new QQmlComponent(&window->engine(),
                                        QUrl(QStringLiteral("qrc:/Kelvaran/TransferSend/SendEncryptedFileDialog.qml")),
                                        QQmlComponent::PreferSynchronous, root);
    if (component->isError())
      log::get("transfer")->error("fenêtre d'envoi chiffré : {}", component->errorString().toStdString());
    root->setProperty("send_dialog_view", QVariant::fromValue(component));
  }
  return dialog;
}

void SendDialog::install_transfer_callbacks() {
  ui::Transfer* t = transfer();
  if (!t) return;
  // Each handler acts only on the user-interface thread while the dialog
  // and its window exist; a call from elsewhere does nothing.
  const auto guarded = [this, alive = std::weak_ptr<bool>(alive_)](auto handler) {
    return runtime::ui_guarded(alive, [this] { return static_cast<bool>(transfer()); }, std::move(handler));
  };
  t->on_encrypted_file_clicked(guarded([this] { open_transfer_panel(); }));
  t->on_cancel_send_dialog(guarded([this] { close_transfer_panel(); }));
  t->on_choose_send_files(guarded([this] { choose_transfer_files(); }));
  t->on_remove_send_file(guarded([this](int index) { remove_file(index); }));
  t->on_add_recipient(guarded([this] { add_recipient(); }));
  t->on_remove_recipient(guarded([this](int index) { remove_recipient(index); }));
  t->on_manage_keys(guarded([this] { manage_keys(); }));
  t->on_encrypt_and_attach(guarded([this] { send_transfer(); }));
  t->on_check_transfer_recipients(guarded([this] { check_transfer_recipients(); }));
  t->on_refresh_transfer_identities(guarded([this] { refresh_transfer_identities(); }));
}

// Null once the window is gone, so each entry point tests it first. The pointer does not keep the
// window alive: ask again in each callback rather than storing it.
ui::Transfer* SendDialog::transfer() const {
  auto w = window_.lock();
  return w ? &w->globals().transfer() : nullptr;
}

std::uint8_t SendDialog::language() const {
  auto w = window_.lock();
  return w ? static_cast<std::uint8_t>(w->language()) : 0;
}

// Gives coroutines their way back to the dialog: the function passed runs on the user-interface
// thread, and only if dialog and window still exist, so the complete_ methods reached through it
// need not test transfer() again.
SendDialog::Post SendDialog::poster() {
  return [this, alive = std::weak_ptr<bool>(alive_)](std::function<void(SendDialog&)> fn) {
    runtime::post_to_ui([this, alive, fn = std::move(fn)] {
      // The order matters: transfer() reads a member of the dialog, so the weak pointer must first
      // show that the dialog still exists.
      if (alive.expired() || !transfer()) return;
      fn(*this);
    });
  };
}

// The caller must have checked transfer(). Both lists are rebuilt whole from form_, so any change
// to files or recipients must be followed by this call to show.
void SendDialog::refresh_transfer_lists() {
  ui::Transfer* t = transfer();
  auto [names, recipients] = transfer_lists_view(form_);
  set_entries(t->get_send_files(), entries_of(names));
  set_entries(t->get_send_recipients(), entries_of(recipients));
}

// All status changes in this code go through here, because the count tells a recipient check
// whether something newer was written. Clearing the status counts as a change too.
void SendDialog::set_transfer_status(int kind, const QString& text) {
  ui::Transfer* t = transfer();
  ++status_changes_;
  t->set_send_status_kind(kind);
  t->set_send_status(text);
}

// ---- Opening and closing ---------------------------------------------------

namespace {

// The identities the panel offers for signing (sending_identities), with
// the account key's status when signed in.
boost::asio::awaitable<std::vector<SendingIdentity>> transfer_panel_task(std::shared_ptr<core::storage::CacheDb> db) {
  auto local = core::kelvpass::list_local_identities(*db);
  std::optional<dir::KeyStatus> status;
  auto signed_in = dir::directory_status_command(*db);
  // The account key is asked for only when signed in. A failure there leaves the status empty, and
  // one in the local store gives an empty local list, so one source failing does not hide the
  // other.
  if (signed_in && signed_in->signed_in) {
    auto key = co_await dir::account_key_status_command(db);
    if (key) status = std::move(*key);
  }
  co_return sending_identities(local ? *local : std::vector<core::kelvpass::IdentityPublicView>{}, status);
}

// Whether the local transfer identity of that fingerprint is still stored;
// a store that cannot be read counts as holding it.
bool sending_identity_present(core::state::AppState& app, const std::string& fingerprint) {
  auto handle = core::state::database_handle(app);
  // Answering true when the store cannot be read keeps a failed send from emptying the list of
  // identities for no proven reason.
  if (!handle || !*handle) return true;
  auto local = core::kelvpass::list_local_identities(**handle);
  if (!local) return true;
  return std::any_of(local->begin(), local->end(),
                     [&](const core::kelvpass::IdentityPublicView& v) { return v.fingerprint == fingerprint; });
}

}  // namespace

void SendDialog::open_transfer_panel() {
  ui::Transfer* t = transfer();
  if (!t) return;
  std::vector<std::string> to = core_.draft_recipients ? core_.draft_recipients() : std::vector<std::string>{};
  form_.files.clear();
  form_.recipients.clear();
  form_.identities.clear();
  // Answers still on their way from an earlier opening carry the old number, say 4 against 5 now,
  // and are dropped when they arrive.
  const std::uint64_t serial = ++form_.serial;
  ++openings_;
  t->set_send_panel_open(true);
  // Only the draft's first recipient is proposed, as text in the input; it joins the recipients
  // when the user adds it.
  t->set_send_recipient_input(to.empty() ? QString() : q(to.front()));
  set_entries(t->get_send_identities(), {});
  t->set_send_identity_index(-1);
  t->set_send_identities_loading(true);
  t->set_send_phase(0);
  // A send from an earlier opening may still be running. Its result is ignored by then, so the
  // flag has to be cleared here.
  t->set_send_busy(false);
  refresh_transfer_lists();
  set_transfer_status(0, {});
  start_transfer_preparation(serial);
}

// Called when a send failed and its identity is no longer stored. The serial, files and recipients
// stay, so the user can choose another identity and try again.
void SendDialog::restart_transfer_preparation(std::uint64_t serial) {
  ui::Transfer* t = transfer();
  if (!t || serial != form_.serial) return;
  // The identities offered before may be gone: none is chosen until the
  // new list arrives.
  form_.identities.clear();
  set_entries(t->get_send_identities(), {});
  t->set_send_identity_index(-1);
  t->set_send_identities_loading(true);
  start_transfer_preparation(serial);
}

// The callers have already checked transfer() and set the loading flag. Each way out must clear
// that flag: here when there is no database, else in complete_transfer_panel.
void SendDialog::start_transfer_preparation(std::uint64_t serial) {
  ui::Transfer* t = transfer();
  std::shared_ptr<core::storage::CacheDb> db;
  if (auto* app = core_.handle.state_lookup<core::state::AppState>()) {
    if (auto handle = core::state::database_handle(*app)) db = *handle;
  }
  if (!db) {
    t->set_send_identities_loading(false);
    return;
  }
  // The task holds a shared pointer to the database, which stays open until the identities are
  // read, even if the panel closes first.
  shim::spawn_detached([db, serial, post = poster()]() -> boost::asio::awaitable<void> {
    auto offered = co_await transfer_panel_task(db);
    post([serial, offered = std::move(offered)](SendDialog& d) { d.complete_transfer_panel(serial, offered); });
  });
}

void SendDialog::complete_transfer_panel(std::uint64_t serial, const std::vector<SendingIdentity>& offered) {
  // Loading is not cleared for a late answer, since the flag may now belong to a newer opening.
  if (serial != form_.serial) return;
  ui::Transfer* t = transfer();
  // A list read again keeps the identity chosen while it is still offered;
  // otherwise the first one is chosen, none when the list is empty.
  const auto chosen = selected_identity(form_, t->get_send_identity_index());
  // With F2 chosen and F1, F3, F2 offered, the index becomes 2. The choice is read above before
  // form_.identities is replaced, because the old index means nothing in the new list.
  int index = offered.empty() ? -1 : 0;
  for (std::size_t i = 0; chosen && i < offered.size(); ++i)
    if (offered[i].fingerprint == chosen->fingerprint) index = static_cast<int>(i);
  form_.identities = offered;
  std::vector<std::string> labels;
  for (const auto& id : offered) labels.push_back(id.address);
  set_entries(t->get_send_identities(), entries_of(labels));
  t->set_send_identity_index(index);
  t->set_send_identities_loading(false);
}

void SendDialog::refresh_transfer_identities() {
  ui::Transfer* t = transfer();
  if (!t || !t->get_send_panel_open()) return;
  // The list shown stays until the new one arrives.
  t->set_send_identities_loading(true);
  // The serial is not raised: the panel is the same, and raising it would drop the answers of a
  // file dialog or recipient check still open.
  start_transfer_preparation(form_.serial);
}

void SendDialog::close_transfer_panel() {
  ui::Transfer* t = transfer();
  if (!t) return;
  form_.files.clear();
  form_.recipients.clear();
  form_.identities.clear();
  // Raising the serial drops pending lists, picked files and checks. openings_ stays as it is, so
  // a send under way can still attach its package after the panel closes.
  ++form_.serial;
  t->set_send_panel_open(false);
  t->set_send_busy(false);
}

// ---- Files and recipients --------------------------------------------------

void SendDialog::choose_transfer_files() {
  ui::Transfer* t = transfer();
  auto w = window_.lock();
  if (!t || !w || !core_.choose_files) return;
  const QString title = w->globals().reader().get_files_dialog_title();
  const std::uint64_t serial = form_.serial;
  core_.choose_files(title, [this, serial, alive = std::weak_ptr<bool>(alive_)](std::vector<std::string> paths) {
    // The file dialog may outlive this one, so the weak pointer is tested before any member is
    // touched.
    if (!alive.expired()) complete_transfer_files_picked(serial, paths);
  });
}

void SendDialog::complete_transfer_files_picked(std::uint64_t serial, const std::vector<std::string>& paths) {
  // Files picked for a dialog that was closed or opened again since go nowhere.
  if (!transfer() || serial != form_.serial) return;
  add_transfer_files(form_, paths);
  refresh_transfer_lists();
}

void SendDialog::remove_file(int index) {
  if (!transfer()) return;
  remove_transfer_file(form_, index);
  refresh_transfer_lists();
}

void SendDialog::add_recipient() {
  ui::Transfer* t = transfer();
  if (!t) return;
  const std::string typed = t->get_send_recipient_input().trimmed().toLower().toStdString();
  switch (add_transfer_recipient(form_, typed)) {
    // A refused address stays in the input for correction; only an added one clears it.
    case RecipientOutcome::NotAnAddress: set_transfer_status(1, {}); return;
    case RecipientOutcome::AlreadyAdded: set_transfer_status(2, {}); return;
    case RecipientOutcome::Added: break;
  }
  t->set_send_recipient_input({});
  set_transfer_status(0, {});
  refresh_transfer_lists();
}

void SendDialog::remove_recipient(int index) {
  if (!transfer()) return;
  remove_transfer_recipient(form_, index);
  refresh_transfer_lists();
}

void SendDialog::check_transfer_recipients() {
  if (!transfer()) return;
  // These three values fix the moment the check started: a newer check, another opening or any
  // status written since makes its answer stale.
  const std::uint64_t check = ++recipient_checks_;
  const std::uint64_t serial = form_.serial;
  const std::uint64_t mark = status_changes_;
  // With nobody to check, the answer is given at once as "no problem", which also removes a
  // message left by an earlier check.
  if (form_.recipients.empty()) {
    complete_recipient_check(check, serial, mark, std::nullopt);
    return;
  }
  auto* app = core_.handle.state_lookup<core::state::AppState>();
  if (!app) return;
  shim::spawn_detached([app, check, serial, mark, recipients = form_.recipients,
                        post = poster()]() -> boost::asio::awaitable<void> {
    auto fetching = core::commands::kelvpass::fetch_recipient_bundles(*app, recipients);
    auto fetched = co_await std::move(fetching);
    std::optional<std::string> problem;
    if (!fetched) problem = fetched.error().text();
    post([check, serial, mark, problem = std::move(problem)](SendDialog& d) {
      d.complete_recipient_check(check, serial, mark, problem);
    });
  });
}

void SendDialog::complete_recipient_check(std::uint64_t check, std::uint64_t serial, std::uint64_t status_mark,
                                          const std::optional<std::string>& problem) {
  // A later check, another opening or a newer word in the status (a typed
  // address refused, a send started or ended) has the last say.
  if (check != recipient_checks_ || serial != form_.serial || status_mark != status_changes_) return;
  if (problem) {
    set_transfer_status(4, q(*problem));
    // Remembers which status change was this check's own, so that a later successful check can
    // tell its kind of message from others.
    status_from_check_ = status_changes_;
    return;
  }
  // If a check wrote change 7 and the count is still 7, the message is removed. If it is 8,
  // another message is showing and stays.
  if (status_from_check_ == status_changes_) set_transfer_status(0, {});
  status_from_check_.reset();
}

void SendDialog::manage_keys() {
  if (core_.open_settings_page) core_.open_settings_page(2);
}

// ---- The package -------------------------------------------------------------

void SendDialog::send_transfer() {
  ui::Transfer* t = transfer();
  // The busy flag keeps a second click from starting another package while one is being made.
  if (!t || t->get_send_busy()) return;
  const auto identity = selected_identity(form_, t->get_send_identity_index());
  if (!identity) {
    set_transfer_status(3, {});
    return;
  }
  // Unlike a missing identity, an empty list of files or recipients ends the send without a
  // status.
  if (form_.files.empty() || form_.recipients.empty()) return;
  auto* app = core_.handle.state_lookup<core::state::AppState>();
  if (!app) return;
  std::string name = package_file_name(
      form_.files, t->invoke_default_package_name(static_cast<int>(form_.files.size())).toStdString());
  // Set only after all the early returns, which would otherwise leave the panel busy with no send
  // to end it.
  t->set_send_busy(true);
  set_transfer_status(0, {});
  // Two counters for two purposes: the package's result goes by the opening, so closing does not
  // lose it, while relisting the identities goes by the serial, as it concerns only a panel still
  // open.
  const std::uint64_t opening = openings_;
  const std::uint64_t serial = form_.serial;
  // Recipients, files and fingerprint are copied, so editing or closing the panel does not change
  // a package being made.
  shim::spawn_detached([app, opening, serial, recipients = form_.recipients, files = form_.files,
                        fingerprint = identity->fingerprint,
                        name = std::move(name), post = poster()]() -> boost::asio::awaitable<void> {
    auto written = co_await core::commands::kelvpass::send_secure_transfer(*app, recipients, files, fingerprint, name);
    std::optional<std::string> path, failure;
    if (written) {
      path = std::move(*written);
    } else {
      failure = written.error().text();
      // An identity removed since the dialog listed them: the dialog lists
      // the ones left.
      if (!sending_identity_present(*app, fingerprint))
        post([serial](SendDialog& d) { d.restart_transfer_preparation(serial); });
    }
    post([opening, path = std::move(path), failure = std::move(failure)](SendDialog& d) {
      d.complete_transfer_package(opening, path, failure);
    });
  });
}

void SendDialog::complete_transfer_package(std::uint64_t opening, const std::optional<std::string>& path,
                                           const std::optional<std::string>& failure) {
  // After a reopening the result is dropped, neither attached nor shown: it would otherwise clear
  // the busy flag or status of the new form.
  if (opening != openings_) return;
  ui::Transfer* t = transfer();
  if (failure) {
    log::get("transfer")->warn("envoi chiffré : {}", *failure);
    // With the panel closed the failure is only logged, as there is no form left to show it in.
    if (!t->get_send_panel_open()) return;
    t->set_send_busy(false);
    set_transfer_status(4, q(*failure));
    return;
  }
  log::get("transfer")->info("transfert chiffré joint au brouillon");
  // Reached even when the panel was closed meanwhile, as long as it was not opened again.
  if (core_.attach && path) core_.attach(*path);
  // Closing also clears the busy flag, so the successful path does not do it separately.
  if (t->get_send_panel_open()) close_transfer_panel();
}

}  // namespace kelv::app::transfer
