#include "app/maker/maker_account.h"
#include "app/runtime/ui_guard.h"
#include "app/lists/lists_page.h"

// The core's headers use names that Qt defines as macros: they go first.
#include "core/api/autoverify/task.h"
#include "core/api/directory/account_endpoints.h"
#include "core/api/directory/account_key.h"
#include "core/api/directory/directory_errors.h"
#include "core/api/directory/key_publication.h"
#include "core/api/key_copy/key_copy.h"
#include "core/crypto/key_backup.h"
#include "core/storage/db/settings.h"
#include "core/api/directory/sign_in.h"
#include "core/api/directory/sync_reset.h"
#include "core/api/settings_sync/state.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include <QDate>
#include <QFile>
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QThread>
#include <QUrl>

#include <openssl/crypto.h>

#include <charconv>

#include <re2/re2.h>

#include "app/accounts/resend_countdown.h"
#include "app/attachments/attachments_install.h"
#include "app/runtime/ui_post.h"
#include "app/settings/settings_window.h"
#include "app/shell/event_dispatcher.h"
#include "app/texts/catalogue.h"
#include "app/texts/failure_cause.h"
#include "app/texts/language.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/qt_text.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "shim/wipe.h"

void qml_register_types_Kelvaran_SettingsMaker();

namespace kelv::app::maker {

namespace dir = core::api::directory;
namespace records = core::records;

void MakerSecret::wipe() { shim::wipe(text_); }

bool developer_build() {
#ifdef KELV_DEVELOPER_BUILD
  return true;
#else
  return false;
#endif
}

std::optional<int> wait_seconds_from_error(const std::string& text) {
  // RE2: the text comes from the service, and a backtracking engine's
  // stack grows with the length of the digit run it matches.
  static const RE2 wait(R"((?:patientez|wait|warten Sie) (\d+) s\b)");
  re2::StringPiece digits;
  if (!RE2::PartialMatch(text, wait, &digits)) return std::nullopt;
  int seconds = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return seconds;
}

bool is_unverified_address_error(const std::string& text) {
  // Qt's case-insensitive search folds the accented capitals too.
  const QString t = QString::fromStdString(text);
  for (const char* phrase : {"non vérifiée", "not verified", "nicht bestätigt"}) {
    if (t.contains(QString::fromUtf8(phrase), Qt::CaseInsensitive)) return true;
  }
  return false;
}

namespace {

void register_types() {
  static bool done = false;
  if (done) return;
  done = true;
  // The mailing lists open inside the account area.
  lists::register_lists_qml_types();
  qml_register_types_Kelvaran_SettingsMaker();
}

// An address as the service keeps it, whether signed in with, created,
// added to the account or asked a new code for: trimmed and in lower case.
std::string normalized_address(const QString& typed) { return typed.trimmed().toLower().toStdString(); }

// The number of characters (not bytes) of a UTF-8 text.
std::size_t character_count(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// Only ASCII letters compare without their case: an address that differs
// in any other letter (a long s for an s, a sign that folds like a letter)
// names another mailbox.
bool same_address(const std::string& a, const QString& b) {
  const std::string other = b.toStdString();
  if (a.size() != other.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(other[i]))) return false;
  }
  return true;
}

std::string text_of(const shim::EventPayload& e, const char* key) {
  const auto it = e.find(key);
  return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The account page's requests, one directory command each.
auto address_list_task(std::shared_ptr<core::storage::CacheDb> db) { return dir::account_view_command(std::move(db)); }
auto add_address_task(std::shared_ptr<core::storage::CacheDb> db, std::string address, dir::RegisterAutoverify reg) {
  return dir::add_account_address(std::move(db), std::move(address), std::move(reg));
}
auto resend_address_code_task(std::shared_ptr<core::storage::CacheDb> db, std::string address,
                              dir::RegisterAutoverify reg) {
  return dir::resend_address_code(std::move(db), std::move(address), std::move(reg));
}
auto verify_address_task(std::shared_ptr<core::storage::CacheDb> db, std::string address, std::string code) {
  return dir::verify_address_command(std::move(db), std::move(address), std::move(code));
}

}  // namespace

MakerAccountCore maker_account_core_for(shim::AppHandle handle,
                                        std::shared_ptr<const attachments::InstalledAttachments> attachments) {
  MakerAccountCore core;
  core.handle = handle;
  // The program's save dialog, taken when the export asks: it is set up
  // with the main window, after this page.
  core.save_dialog = [source = std::move(attachments)](const std::string& name,
                                                       const std::optional<attachments::FileFilter>& filter,
                                                       std::function<void(attachments::SaveChoice)> done) {
    auto dialog = source ? source->save_dialog() : attachments::SaveDialog{};
    if (!dialog) {
      done(attachments::SaveChoice{attachments::SaveChoice::Kind::Cancelled, {}, {}});
      return;
    }
    dialog(name, filter, std::move(done));
  };
  // The registrar reads the database when it is called, not now: the
  // database opens after the windows exist.
  core.register_autoverify = [handle](const std::string& base, const std::string& address,
                                      const std::optional<std::string>& sender, std::int64_t at,
                                      const std::string& nonce) {
    auto* app = handle.state_lookup<core::state::AppState>();
    if (!app) return false;
    auto db = core::state::database_handle(*app);
    if (!db) return false;
    return core::api::autoverify::autoverify_registrar(handle, *db)(base, address, sender, at, nonce);
  };
  return core;
}

MakerAccount::MakerAccount(std::weak_ptr<settings::SettingsWindow> window, MakerAccountCore core)
    : window_(std::move(window)), core_(std::move(core)) {}

MakerAccount::~MakerAccount() = default;

std::shared_ptr<MakerAccount> MakerAccount::install(const std::shared_ptr<settings::SettingsWindow>& window,
                                                    MakerAccountCore core) {
  register_types();
  std::shared_ptr<MakerAccount> page(new MakerAccount(window, std::move(core)));
  if (auto* a = page->account(); a && !a->get_account_addresses())
    a->set_account_addresses(new ui::RowModel<ui::AccountAddressItem>(a));
  page->connect_callbacks();
  if (QQuickWindow* root = window->window()) {
    auto* component = new QQmlComponent(&window->engine(), QUrl(QStringLiteral("qrc:/Kelvaran/SettingsMaker/AccountPagesArea.qml")),
                                        QQmlComponent::PreferSynchronous, root);
    if (component->isError())
      log::get("settings")->error("page du compte Kelvaran : {}", component->errorString().toStdString());
    root->setProperty("service_account_page", QVariant::fromValue(component));
  }
  std::weak_ptr<MakerAccount> weak = page;
  shell::add_event_handler("kelvpass:auto_verify", [weak](const shim::EventPayload& payload) {
    if (auto p = weak.lock()) p->auto_verify_event(payload);
  });
  return page;
}

void MakerAccount::connect_callbacks() {
  ui::AccountSessionGlobal* s = session();
  ui::ServiceAccountGlobal* a = account();
  if (!s || !a) return;
  // Each handler acts only on the user-interface thread while this page
  // and its window exist; a call from elsewhere does nothing.
  const auto guarded = [this, alive = std::weak_ptr<bool>(alive_)](auto handler) {
    return runtime::ui_guarded(alive, [this] { return static_cast<bool>(account()); }, std::move(handler));
  };
  s->on_account_pages_opened(guarded([this] { account_status_task(); }));
  s->on_open_form(guarded([this](ui::FormMode mode) { open_form(mode); }));
  s->on_submit_form(guarded([this] { submit_form(); }));
  s->on_resend_code(guarded([this] { resend_code(); }));
  s->on_submit_code(guarded([this] { submit_code(); }));
  s->on_reset_form(guarded([this] { reset_account_session_form(); }));
  s->on_sign_out(guarded([this] { sign_out(); }));
  // The pages' refresh reads the account again and wakes the settings
  // synchronisation, which may have news of it from another device.
  a->on_load_account(guarded([this] {
    load_account();
    if (core_.request_settings_sync) core_.request_settings_sync();
  }));
  a->on_open_account_page(guarded([this](ui::AccountPage page) { open_account_page(page); }));
  a->on_show_account_panel(guarded([this](ui::AccountPanel panel) { show_account_panel(panel); }));
  a->on_add_account_address(guarded([this] { add_account_address(); }));
  a->on_request_code(guarded([this](const QString& address) { request_code(address); }));
  a->on_verify_code(guarded([this] { verify_code(); }));
  a->on_close_address_form(guarded([this] { close_address_form(); }));
  a->on_export_data(guarded([this] { export_account_data(); }));
  a->on_delete_account(guarded([this] { delete_account(); }));
  a->on_change_password(guarded([this] { change_password(); }));
  s->on_load_key_state(guarded([this] { load_key_state(); }));
  s->on_check_key(guarded([this] { check_key(); }));
  s->on_recover_key(guarded([this] { recover_key(); }));
  s->on_create_account_key(guarded([this] { create_account_key(); }));
}

ui::AccountSessionGlobal* MakerAccount::session() const {
  auto w = window_.lock();
  return w ? &w->globals().account_session_global() : nullptr;
}

ui::ServiceAccountGlobal* MakerAccount::account() const {
  auto w = window_.lock();
  return w ? &w->globals().service_account_global() : nullptr;
}

int MakerAccount::language() const {
  auto w = window_.lock();
  return w ? w->globals().language().get_language() : 0;
}

std::shared_ptr<core::storage::CacheDb> MakerAccount::database() const { return core::state::database_of(core_.handle); }

core::Result<std::shared_ptr<core::storage::CacheDb>> MakerAccount::opened_database() const {
  const auto* state = core_.handle.valid() ? core_.handle.state_lookup<core::state::AppState>() : nullptr;
  if (state == nullptr) return std::unexpected(core::CoreError::message("état de l'application absent"));
  return core::state::database_handle(*state);
}

MakerAccount::Post MakerAccount::poster() {
  return [this, alive = std::weak_ptr<bool>(alive_)](std::function<void(MakerAccount&)> fn) {
    runtime::post_to_ui([this, alive, fn = std::move(fn)] {
      if (alive.expired() || !session()) return;
      fn(*this);
    });
  };
}

template <class Global, class Request, class Done>
void MakerAccount::run_request(Global* (MakerAccount::*global)() const, void (Global::*set_busy)(bool),
                               Request request, Done done) {
  Global* g = (this->*global)();
  if (!g) return;
  (g->*set_busy)(true);
  shim::spawn_detached([request = std::move(request), done = std::move(done), global, set_busy,  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
                        post = poster()]() mutable -> boost::asio::awaitable<void> {
    auto answer = co_await request();
    post([answer = std::move(answer), done = std::move(done), global, set_busy](MakerAccount& p) mutable {
      Global* g = (p.*global)();
      if (!g) return;
      (g->*set_busy)(false);
      done(p, std::move(answer));
    });
  });
}

// ---- Signed-in status and the account's own values --------------------

// The account's view and the key's status together: a signed-in status
// always reads the key as well, so the key state is known wherever the
// account shows and the key is published for addresses it does not carry
// yet (a newly verified one) without the devices page being opened. A
// status that cannot be read counts as signed out.
void MakerAccount::account_status_task() {
  auto db = database();
  if (!db || !session()) return;
  (void)shim::spawn_blocking([db, post = poster()] {
    auto status = dir::directory_status_command(*db);
    const bool signed_in = status && status->signed_in;
    if (!status) log::get("account")->warn("compte> état de la connexion illisible : {}", status.error().text());
    post([signed_in](MakerAccount& p) {
      ui::AccountSessionGlobal* s = p.session();
      s->set_account_area_page(signed_in ? ui::AccountAreaPage::SignedIn : ui::AccountAreaPage::SignedOut);
      // Without a session the key's state is no longer known. The page's
      // error stays: a failed sign-out says why on the signed-out page.
      if (!signed_in) {
        s->set_key_state(ui::AccountKeyPresence::Unknown);
        s->set_key_status_number(0);
        return;
      }
      s->set_account_error({});
      p.load_account_view();
      p.load_key_state();
    });
  });
}

void MakerAccount::load_account() {
  auto db = database();
  if (!db || !session()) return;
  shim::spawn_detached([db, post = poster()]() -> boost::asio::awaitable<void> {
    auto view = co_await address_list_task(db);
    post([view = std::move(view)](MakerAccount& p) { p.complete_address_list(view); });
  });
}

void MakerAccount::load_account_view() {
  auto db = database();
  if (!db || !session()) return;
  shim::spawn_detached([db, post = poster()]() -> boost::asio::awaitable<void> {
    auto view = co_await address_list_task(db);
    post([view = std::move(view)](MakerAccount& p) { p.complete_account_view(view); });
  });
}

void MakerAccount::complete_address_list(const core::Result<records::AccountView>& view) {
  if (!view) {
    log::get("account")->warn("compte> adresses non relues : {}", view.error().text());
    return;
  }
  std::vector<ui::AccountAddressItem> rows;
  for (const auto& address : view->addresses) {
    ui::AccountAddressItem row;
    row.email = q(address.email);
    row.verified = address.verified;
    rows.push_back(std::move(row));
  }
  if (auto* m = dynamic_cast<ui::RowModel<ui::AccountAddressItem>*>(account()->get_account_addresses()))
    m->set_rows(std::move(rows));
}

void MakerAccount::complete_account_view(const core::Result<records::AccountView>& view) {
  ui::AccountSessionGlobal* s = session();
  if (!view) {
    s->set_account_error(q(texts::failure_text(view.error())));
    return;
  }
  // Signed in before this run, the account is named by its first address.
  if (s->get_account_email().isEmpty() && !view->addresses.empty())
    s->set_account_email(q(view->addresses.front().email));
  complete_address_list(view);
}

// ---- Signing in, creating the account, the code step --------------------

void MakerAccount::reset_signin_code_state() {
  ui::AccountSessionGlobal* s = session();
  accounts::start_code_resend_countdown(*s, 0);
  s->set_verify_address({});
  s->set_verify_sender({});
  s->set_session_code_input({});
  s->set_session_dev_code({});
  s->set_awaiting_code(false);
  s->set_code_send_failed(false);
  s->set_code_sending(false);
  s->set_session_code_error({});
  s->set_verified_note({});
  s->set_code_request_count(0);
}

void MakerAccount::open_form(ui::FormMode mode) {
  ui::AccountSessionGlobal* s = session();
  if (!s) return;
  reset_signin_code_state();
  signup_password_.wipe();
  s->set_password_input({});
  s->set_form_error({});
  s->set_form_mode(mode);
}

void MakerAccount::reset_account_session_form() {
  ui::AccountSessionGlobal* s = session();
  if (!s) return;
  reset_signin_code_state();
  signup_password_.wipe();
  s->set_email_input({});
  s->set_password_input({});
  s->set_form_error({});
  s->set_busy(false);
  s->set_form_mode(ui::FormMode::Welcome);
}

void MakerAccount::submit_form() {
  ui::AccountSessionGlobal* s = session();
  if (!s || s->get_busy()) return;
  const ui::FormMode mode = s->get_form_mode();
  if (mode != ui::FormMode::SignIn && mode != ui::FormMode::SignUp) return;
  std::string address = normalized_address(s->get_email_input());
  if (address.empty() || s->get_password_input().isEmpty()) return;
  // A cache that could not be opened is told on the form, not met by a
  // submission that does nothing.
  auto opened = opened_database();
  if (!opened) {
    show_account_session_error(q(texts::failure_text(opened.error())));
    return;
  }
  auto db = *opened;
  // The password leaves the form's global at once: the field shows it no
  // more, and only this buffer (wiped after use) holds it.
  MakerSecret password = take_secret([s] { return s->get_password_input(); }, [s] { s->set_password_input({}); });
  s->set_busy(true);
  s->set_form_error({});
  reset_signin_code_state();
  if (mode == ui::FormMode::SignIn) {
    sign_in_task(std::move(address), std::move(password));
    return;
  }
  auto registrar = core_.register_autoverify;
  dir::SignUpRegister on_code = [registrar](const std::string& base, const std::string& email,
                                            const std::string& sender, std::int64_t at, const std::string& nonce) {
    return registrar ? registrar(base, email, sender, at, nonce) : false;
  };
  signup_password_ = std::move(password);
  run_request(
      &MakerAccount::session, &ui::AccountSessionGlobal::set_busy,
      [db, address, typed = std::make_shared<MakerSecret>(signup_password_.copy()), on_code] {
        return dir::sign_up_account(db, address, typed->copy(), on_code);
      },
      [address](MakerAccount& p, auto made) {
        ui::AccountSessionGlobal* s = p.session();
        if (!made) {
          p.signup_password_.wipe();
          p.show_account_session_error(q(made.error().text()));
          return;
        }
        s->set_form_mode(ui::FormMode::Verify);
        p.code_answer(made->email.empty() ? address : made->email, made->code_sent, made->auto_verify,
                      made->verify_token, std::nullopt);
      });
}

// A code request's answer on the code step: the address, where its mail
// comes from, whether the code went out and is read automatically, and the
// 60 s before another.
void MakerAccount::code_answer(const std::string& address, bool code_sent, bool auto_verify,
                               const std::optional<std::string>& token, const std::optional<std::string>& sender) {
  ui::AccountSessionGlobal* s = session();
  s->set_verify_address(q(address));
  s->set_verify_sender(code_sent && sender ? q(*sender) : QString());
  s->set_code_send_failed(!code_sent);
  s->set_code_sending(false);
  s->set_awaiting_code(code_sent && auto_verify);
  s->set_code_request_count(s->get_code_request_count() + 1);
  // A token in the answer is a test service's aid: a release build neither
  // shows it nor fills it in.
  if (core_.developer_build && token && !token->empty()) {
    s->set_session_dev_code(q(*token));
    s->set_session_code_input(q(*token));
  } else {
    s->set_session_dev_code({});
  }
  if (code_sent) accounts::start_code_resend_countdown(*s, 60);
}

void MakerAccount::show_account_session_error(const QString& text) {
  ui::AccountSessionGlobal* s = session();
  if (!s) return;
  s->set_busy(false);
  s->set_form_error(text);
}

void MakerAccount::sign_in_task(std::string address, MakerSecret password) {
  auto db = database();
  if (!db) return;
  dir::SignInHooks hooks;
  hooks.request_settings_sync = core_.request_settings_sync;
  hooks.start_token_refresh = core_.start_token_refresh;
  auto typed = std::make_shared<MakerSecret>(std::move(password));
  run_request(
      &MakerAccount::session, &ui::AccountSessionGlobal::set_busy,
      [db, address, typed, hooks] { return dir::sign_in_account(db, address, typed->copy(), hooks); },
      [address, typed](MakerAccount& p, auto done) {
        if (!done) {
          if (is_unverified_address_error(done.error().text())) {
            // The service wants the address confirmed first: the code step
            // for it, with a new code, and the password kept for the
            // sign-in that follows the code.
            ui::AccountSessionGlobal* s = p.session();
            p.reset_signin_code_state();
            p.signup_password_ = std::move(*typed);
            s->set_form_error({});
            // No code has gone out yet: the step says one is being sent,
            // and keeps saying so above the error if the request fails.
            s->set_code_send_failed(true);
            s->set_code_sending(true);
            // The code mailed when the account was made counts as the
            // first: the one asked for now replaces it, and the step says
            // that the previous one no longer works.
            s->set_code_request_count(1);
            s->set_form_mode(ui::FormMode::Verify);
            s->set_verify_address(q(address));
            p.resend_code();
            return;
          }
          p.show_account_session_error(q(texts::failure_text(done.error())));
          return;
        }
        p.signed_in(address, *done);
      });
}

void MakerAccount::signed_in(const std::string& address, const records::KeyBackupOutcome& outcome) {
  ui::AccountSessionGlobal* s = session();
  signup_password_.wipe();
  reset_signin_code_state();
  s->set_email_input({});
  s->set_password_input({});
  s->set_form_error({});
  s->set_form_mode(ui::FormMode::Welcome);
  s->set_account_email(q(address));
  s->set_account_notice(outcome.status == records::KeyBackupStatus::Restored ? ui::AccountNotice::KeyRecovered
                        : outcome.status == records::KeyBackupStatus::Error  ? ui::AccountNotice::KeyRecoveryFailed
                                                                             : ui::AccountNotice::None);
  s->set_restore_state(outcome.status == records::KeyBackupStatus::Restored ? ui::RestoreState::Restored
                       : outcome.status == records::KeyBackupStatus::Error  ? ui::RestoreState::Failed
                                                                            : ui::RestoreState::None);
  s->set_restore_error(outcome.status == records::KeyBackupStatus::Error ? q(outcome.message.value_or("")) : QString());
  if (auto* a = account()) a->set_account_page(ui::AccountPage::MyAccount);
  account_status_task();
}

void MakerAccount::resend_code() {
  ui::AccountSessionGlobal* s = session();
  auto db = database();
  if (!s || !db || s->get_busy() || s->get_resend_seconds() >= 1) return;
  const std::string address = s->get_verify_address().toStdString();
  if (address.empty()) return;
  s->set_form_error({});
  resend_code_task(db, address);
}

void MakerAccount::resend_code_task(std::shared_ptr<core::storage::CacheDb> db, const std::string& address) {
  run_request(
      &MakerAccount::session, &ui::AccountSessionGlobal::set_busy,
      [db, address, reg = core_.register_autoverify] { return dir::resend_address_code(db, address, reg); },
      [address](MakerAccount& p, auto sent) {
        ui::AccountSessionGlobal* s = p.session();
        if (!sent) {
          // A refusal that says how long to wait shows that wait on the
          // resend button, and no error.
          if (const auto wait = wait_seconds_from_error(sent.error().text())) {
            s->set_code_send_failed(false);
            s->set_code_sending(false);
            accounts::start_code_resend_countdown(*s, *wait);
            return;
          }
          // Any other failure is the error line alone: a code mailed before
          // still stands, so the step keeps saying where it went.
          p.show_account_session_error(q(sent.error().text()));
          return;
        }
        p.code_answer(address, sent->codeSent, sent->autoVerify, sent->verifyToken, sent->sender);
        // A request the service answered counts against the next one even
        // when no code went out: another press waits its minute too.
        accounts::start_code_resend_countdown(*s, 60);
      });
}

void MakerAccount::submit_code() {
  ui::AccountSessionGlobal* s = session();
  auto db = database();
  if (!s || !db || s->get_busy() || s->get_form_mode() != ui::FormMode::Verify) return;
  // The code as the service sends it, without the spaces a user types or
  // pastes inside it ("123 456", as the field's own placeholder shows it).
  QString typed = s->get_session_code_input();
  typed.removeIf([](QChar c) { return c.isSpace(); });
  const std::string code = typed.toStdString();
  const std::string address = s->get_verify_address().toStdString();
  if (code.empty() || address.empty()) return;
  s->set_form_error({});
  verify_code_task(db, address, code);
}

void MakerAccount::verify_code_task(std::shared_ptr<core::storage::CacheDb> db, const std::string& address,
                                    const std::string& code) {
  run_request(
      &MakerAccount::session, &ui::AccountSessionGlobal::set_busy,
      [db, address, code] { return dir::verify_address_command(db, address, code); },
      [address](MakerAccount& p, auto checked) {
        ui::AccountSessionGlobal* s = p.session();
        if (!checked) {
          p.show_account_session_error(q(texts::failure_text(checked.error())));
          return;
        }
        if (!checked->verified) {
          s->set_form_error({});
          return;
        }
        if (p.signup_password_.empty()) {
          // Nothing to sign in with: the form asks for the password again.
          s->set_email_input(q(address));
          p.open_form(ui::FormMode::SignIn);
          return;
        }
        // The sign-in goes on at once: the form stays busy.
        s->set_busy(true);
        p.sign_in_task(address, std::move(p.signup_password_));
      });
}

void MakerAccount::sign_out() {
  ui::AccountSessionGlobal* s = session();
  if (!s) return;
  auto opened = opened_database();
  if (!opened) {
    s->set_sign_out_confirm_open(false);
    s->set_account_error(q(texts::failure_text(opened.error())));
    return;
  }
  auto db = *opened;
  shim::spawn_detached([db, post = poster()]() -> boost::asio::awaitable<void> {
    auto done = co_await dir::sign_out_account(db);
    post([done = std::move(done)](MakerAccount& p) {
      ui::AccountSessionGlobal* s = p.session();
      s->set_sign_out_confirm_open(false);
      // The signed-in view goes whatever the outcome: the status read
      // after it brings back what a session still left stored shows.
      p.reset_account_state();
      p.reset_account_session_form();
      s->set_account_error(done ? QString() : q(texts::failure_text(done.error())));
      p.account_status_task();
    });
  });
}

void MakerAccount::reset_account_state() {
  ui::AccountSessionGlobal* s = session();
  ui::ServiceAccountGlobal* a = account();
  s->set_account_email({});
  s->set_account_notice(ui::AccountNotice::None);
  s->set_key_state(ui::AccountKeyPresence::Unknown);
  s->set_key_status_number(0);
  s->set_key_check_ok(false);
  s->set_key_check_failed(false);
  s->set_key_recovered(false);
  s->set_key_status_text({});
  s->set_has_verified_address(false);
  close_address_form();
  a->set_account_page(ui::AccountPage::MyAccount);
  a->set_account_panel(ui::AccountPanel::None);
  a->set_new_address_input({});
  a->set_delete_password_input({});
  a->set_delete_error({});
  a->set_export_result(ui::ExportResult::None);
  a->set_export_error({});
  a->set_current_password_input({});
  a->set_new_password_input({});
  a->set_confirm_password_input({});
  a->set_password_changed(ui::PasswordChanged::None);
  a->set_password_error({});
  a->set_password_check(ui::PasswordCheck::Passed);
  if (auto* m = dynamic_cast<ui::RowModel<ui::AccountAddressItem>*>(a->get_account_addresses())) m->set_rows({});
}

// ---- The account's sub-pages and panels ---------------------------------

void MakerAccount::open_account_page(ui::AccountPage page) {
  ui::ServiceAccountGlobal* a = account();
  if (!a) return;
  close_address_form();
  a->set_password_error({});
  a->set_password_check(ui::PasswordCheck::Passed);
  a->set_password_changed(ui::PasswordChanged::None);
  a->set_account_page(page);
  if (page == ui::AccountPage::Addresses) load_account();
}

void MakerAccount::show_account_panel(ui::AccountPanel panel) {
  ui::ServiceAccountGlobal* a = account();
  if (!a) return;
  a->set_account_panel(panel);
  close_address_form();
  a->set_password_error({});
  a->set_password_check(ui::PasswordCheck::Passed);
  if (panel != ui::AccountPanel::DeleteConfirm) a->set_delete_password_input({});
}

// ---- Addresses and their verification ------------------------------------

void MakerAccount::close_address_form() {
  ui::ServiceAccountGlobal* a = account();
  if (!a) return;
  a->set_pending_address({});
  a->set_pending_sender({});
  a->set_auto_verify(false);
  a->set_dev_code({});
  a->set_code_input({});
  a->set_address_error({});
  a->set_verify_error({});
  a->set_code_sent(false);
  a->set_address_invalid(false);
  a->set_verify_step(ui::AddressVerifyStep::Entry);
}

void MakerAccount::add_account_address() {
  ui::ServiceAccountGlobal* a = account();
  auto db = database();
  if (!a || !db || a->get_address_busy()) return;
  const std::string address = normalized_address(a->get_new_address_input());
  if (address.find('@') == std::string::npos) {
    a->set_address_invalid(true);
    return;
  }
  a->set_address_invalid(false);
  a->set_address_error({});
  run_request(
      &MakerAccount::account, &ui::ServiceAccountGlobal::set_address_busy,
      [db, address, reg = core_.register_autoverify] { return add_address_task(db, address, reg); },
      [address](MakerAccount& p, auto added) { p.complete_address_code(address, added); });
}

void MakerAccount::complete_address_code(const std::string& address,
                                         const dir::DirResult<records::AddAddressResult>& added) {
  ui::ServiceAccountGlobal* a = account();
  if (!added) {
    a->set_address_error(q(added.error().text()));
    return;
  }
  a->set_new_address_input({});
  a->set_pending_address(q(added->email.empty() ? address : added->email));
  // A failure of an earlier address's automatic reading is not this one's.
  a->set_verify_error({});
  a->set_code_sent(added->codeSent);
  // The sender is shown whenever the service names it: with no code mailed
  // this time, it still says where the code asked for again will come from.
  const auto& sender = added->sender;
  a->set_pending_sender(sender ? q(*sender) : QString());
  a->set_auto_verify(added->autoVerify);
  a->set_verify_step(ui::AddressVerifyStep::Code);
  QString code;
  if (const auto& token = added->verifyToken; core_.developer_build && token && !token->empty()) code = q(*token);
  a->set_dev_code(code);
  a->set_code_input(code);
  load_account();
}

void MakerAccount::request_code(const QString& typed) {
  ui::ServiceAccountGlobal* a = account();
  auto db = database();
  if (!a || !db || a->get_address_busy()) return;
  const std::string address = normalized_address(typed);
  if (address.empty()) return;
  a->set_address_error({});
  run_request(
      &MakerAccount::account, &ui::ServiceAccountGlobal::set_address_busy,
      [db, address, reg = core_.register_autoverify] { return resend_address_code_task(db, address, reg); },
      [address](MakerAccount& p, auto sent) { p.complete_address_code_resent(address, sent); });
}

void MakerAccount::complete_address_code_resent(const std::string& address,
                                                const dir::DirResult<records::ResendResult>& sent) {
  ui::ServiceAccountGlobal* a = account();
  if (!sent) {
    a->set_address_error(q(sent.error().text()));
    return;
  }
  a->set_pending_address(q(address));
  a->set_verify_error({});
  a->set_code_sent(sent->codeSent);
  const auto& sender = sent->sender;
  a->set_pending_sender(sender ? q(*sender) : QString());
  a->set_auto_verify(sent->autoVerify);
  a->set_verify_step(ui::AddressVerifyStep::Code);
  QString code;
  if (const auto& token = sent->verifyToken; core_.developer_build && token && !token->empty()) code = q(*token);
  a->set_dev_code(code);
  a->set_code_input(code);
}

void MakerAccount::verify_code() {
  ui::ServiceAccountGlobal* a = account();
  auto db = database();
  if (!a || !db || a->get_address_busy()) return;
  // The code without any blank, inside it too ("123 456" as a mail may
  // lay it out), as the sign-up's code step sends it.
  QString typed = a->get_code_input();
  typed.removeIf([](QChar c) { return c.isSpace(); });
  const std::string code = typed.toStdString();
  const std::string address = a->get_pending_address().toStdString();
  if (code.empty() || address.empty()) return;
  a->set_address_error({});
  run_request(
      &MakerAccount::account, &ui::ServiceAccountGlobal::set_address_busy,
      [db, address, code] { return verify_address_task(db, address, code); },
      [](MakerAccount& p, auto checked) { p.complete_address_verified(checked); });
}

void MakerAccount::complete_address_verified(const core::Result<records::VerifyResult>& checked) {
  if (!checked) {
    account()->set_address_error(q(texts::failure_text(checked.error())));
    return;
  }
  close_address_form();
  // The list shows the address verified; the status follows it too.
  load_account();
  account_status_task();
}

void MakerAccount::auto_verify_event(const shim::EventPayload& event) {
  ui::AccountSessionGlobal* s = session();
  ui::ServiceAccountGlobal* a = account();
  if (!s || !a) return;
  const std::string email = text_of(event, "email");
  const auto it = event.find("verified");
  const bool verified = it != event.end() && it->is_boolean() && it->get<bool>();
  // A failure the service gives no reason for still says it failed.
  const auto reason = event.find("error");
  const std::string error = reason != event.end() && reason->is_string() ? reason->get<std::string>() : "?";
  // The code of an address added to the account takes the event first,
  // while its form waits for a code that was sent. A failure spends that
  // code: the form no longer counts it as sent (a later report is not
  // waited for) and a new one is asked for from the address's row.
  if (a->get_verify_step() == ui::AddressVerifyStep::Code && a->get_code_sent() && same_address(email, a->get_pending_address())) {
    if (verified) {
      close_address_form();
      load_account();
      account_status_task();
    } else {
      a->set_code_sent(false);
      a->set_auto_verify(false);
      a->set_verify_error(q(error));
    }
    return;
  }
  // The code step of the sign-up.
  if (s->get_form_mode() == ui::FormMode::Verify && s->get_awaiting_code() && same_address(email, s->get_verify_address())) {
    if (verified) {
      if (!s->get_busy() && !signup_password_.empty()) {
        s->set_busy(true);
        sign_in_task(s->get_verify_address().toStdString(), std::move(signup_password_));
      }
    } else {
      s->set_awaiting_code(false);
      s->set_session_code_error(q(error));
    }
  }
}

// ---- Password, export, deletion -------------------------------------------

void MakerAccount::change_password() {
  ui::ServiceAccountGlobal* a = account();
  auto db = database();
  if (!a || !db || a->get_password_busy()) return;
  a->set_password_changed(ui::PasswordChanged::None);
  a->set_password_error({});
  a->set_password_check(ui::PasswordCheck::Passed);
  const QString fresh_typed = a->get_new_password_input();
  if (character_count(fresh_typed.toStdString()) < 8) {
    a->set_password_check(ui::PasswordCheck::TooShort);
    return;
  }
  if (fresh_typed != a->get_confirm_password_input()) {
    a->set_password_check(ui::PasswordCheck::Mismatch);
    return;
  }
  // The current password goes as typed, empty or not: the service judges
  // it. The entries stay in the fields until the service accepts the
  // change, so that a refused or failed request can be corrected and sent
  // again.
  MakerSecret current = copy_secret(a->get_current_password_input());
  MakerSecret fresh = copy_secret(fresh_typed);
  const bool revoke = a->get_sign_out_other_devices();
  run_request(
      &MakerAccount::account, &ui::ServiceAccountGlobal::set_password_busy,
      [db, current = std::make_shared<MakerSecret>(std::move(current)),
       fresh = std::make_shared<MakerSecret>(std::move(fresh)), revoke] {
        return dir::change_account_password(db, current->copy(), fresh->copy(), revoke);
      },
      [revoke](MakerAccount& p, auto changed) { p.complete_password_change(revoke, changed); });
}

void MakerAccount::complete_password_change(bool revoke, const dir::DirResult<std::int64_t>& changed) {
  ui::ServiceAccountGlobal* a = account();
  if (!changed) {
    a->set_password_error(q(changed.error().text()));
    return;
  }
  log::get("account")->info("compte> mot de passe chang\u00e9 ({} session(s) ferm\u00e9e(s))", *changed);
  a->set_current_password_input({});
  a->set_new_password_input({});
  a->set_confirm_password_input({});
  a->set_sign_out_other_devices(false);
  a->set_signed_out_sessions(static_cast<int>(*changed));
  a->set_password_changed(revoke ? ui::PasswordChanged::OthersSignedOut : ui::PasswordChanged::Changed);
}

// The document is gathered first: a refused export shows its error and
// no save dialog. The page stays busy while the dialog is open; a
// cancelled dialog ends the export with nothing written.
void MakerAccount::export_account_data() {
  ui::ServiceAccountGlobal* a = account();
  auto db = database();
  if (!a || !db || a->get_export_running() || !core_.save_dialog) return;
  a->set_export_running(true);
  a->set_export_result(ui::ExportResult::None);
  a->set_export_error({});
  // The title follows the language the window has when the export starts.
  std::string title{texts::text(texts::TextKey::MakerTexts_export_dialog, texts::language_of(language()))};
  shim::spawn_detached([db, post = poster(), dialog = core_.save_dialog,
                        title = std::move(title)]() mutable -> boost::asio::awaitable<void> {
    auto document = co_await dir::export_account_data_document(db);
    if (!document) {
      post([failed = document.error()](MakerAccount& p) { p.complete_data_export(failed.text(), {}); });
      co_return;
    }
    const std::string name =
        "kelvaran-mes-donnees-" + QDate::currentDate().toString(Qt::ISODate).toStdString() + ".json";
    std::vector<std::uint8_t> bytes(document->begin(), document->end());
    attachments::FileFilter filter{"JSON", {"json"}, std::move(title)};
    auto saving = attachments::save_bytes_to_file(name, std::move(bytes), std::move(dialog), std::move(filter));
    auto outcome = co_await std::move(saving);
    post([outcome = std::move(outcome)](MakerAccount& p) {
      switch (outcome.kind) {
        case attachments::SaveOutcome::Kind::Saved:
          p.complete_data_export(std::nullopt, QString::fromStdString(outcome.path));
          break;
        case attachments::SaveOutcome::Kind::Cancelled:
          p.complete_data_export(std::nullopt, {});
          break;
        case attachments::SaveOutcome::Kind::Failed:
          p.complete_data_export(outcome.error, {});
          break;
      }
    });
  });
}

// The end of an export: failed, saved at `path`, or (no path) cancelled.
void MakerAccount::complete_data_export(std::optional<std::string> failed, const QString& path) {
  ui::ServiceAccountGlobal* a = account();
  if (!a) return;
  if (!failed && !path.isEmpty())
    log::get("account")->info("compte> donn\u00e9es export\u00e9es : {}", path.toStdString());
  a->set_export_running(false);
  a->set_export_result(failed ? ui::ExportResult::Failed : path.isEmpty() ? ui::ExportResult::None : ui::ExportResult::Exported);
  a->set_export_error(failed ? q(*failed) : QString());
}

void MakerAccount::delete_account() {
  ui::ServiceAccountGlobal* a = account();
  auto db = database();
  if (!a || !db || a->get_delete_running() || a->get_delete_password_input().isEmpty()) return;
  MakerSecret password =
      take_secret([a] { return a->get_delete_password_input(); }, [a] { a->set_delete_password_input({}); });
  a->set_delete_error({});
  run_request(
      &MakerAccount::account, &ui::ServiceAccountGlobal::set_delete_running,
      [db, typed = std::make_shared<MakerSecret>(std::move(password))] {
        return dir::delete_maker_account(db, typed->copy());
      },
      [](MakerAccount& p, auto deleted) { p.complete_account_deletion(deleted); });
}

void MakerAccount::complete_account_deletion(const dir::DirResult<dir::Json>& deleted) {
  if (!deleted) {
    account()->set_delete_error(q(deleted.error().text()));
    return;
  }
  log::get("account")->info("compte> compte supprim\u00e9 : {}", deleted->dump());
  reset_account_session_form();
  reset_account_state();
  account_status_task();
}

// ---- The account key on this device --------------------------------------

void MakerAccount::load_key_state() { account_key_status_task(false); }

void MakerAccount::complete_key_publish(const core::Result<core::api::directory::KeyStatus>& published) {
  ui::AccountSessionGlobal* s = session();
  if (!s) return;
  s->set_key_publishing(false);
  if (!published) {
    s->set_key_check_failed(false);
    s->set_key_status_text(q(texts::failure_text(published.error())));
    return;
  }
  load_key_state();
}

void MakerAccount::refresh_after_key_change() { account_status_task(); }

void MakerAccount::check_key() { account_key_status_task(true); }

void MakerAccount::account_key_status_task(bool checked) {
  auto db = database();
  if (!db || !session()) return;
  const std::uint64_t generation = ++key_generation_;
  shim::spawn_detached([db, generation, checked, wake = core_.request_settings_sync,
                        post = poster()]() -> boost::asio::awaitable<void> {
    auto status = co_await dir::account_key_status_command(db);
    // The key held here but not yet published for every verified address:
    // the missing ones are published without the user, once per set.
    const std::string missing = status ? dir::missing_key_addresses(*status) : std::string();
    const bool publish = dir::claim_missing_key_addresses(missing);
    post([status = std::move(status), generation, checked](MakerAccount& p) {
      if (generation != p.key_generation_) return;
      ui::AccountSessionGlobal* s = p.session();
      if (!status) {
        // The status could not be read: the page offers to read it again.
        s->set_key_status_text(q(texts::failure_text(status.error())));
        s->set_key_check_failed(true);
        s->set_key_check_ok(false);
        return;
      }
      // No account key whatever this device holds, or the key here or elsewhere.
      s->set_key_state(!status->has_key    ? ui::AccountKeyPresence::Missing
                       : status->held_here ? ui::AccountKeyPresence::Here
                                           : ui::AccountKeyPresence::Elsewhere);
      s->set_has_verified_address(!status->addresses.empty());
      s->set_key_status_text({});
      s->set_key_check_failed(false);
      // The check counts the verified addresses the key on this device
      // answers for; there is none while the key is elsewhere.
      int covered = 0;
      if (status->held_here)
        for (const auto& row : status->addresses) covered += row.covered ? 1 : 0;
      if (!status->held_here) s->set_key_status_number(0);
      if (checked) {
        s->set_key_status_number(covered);
        s->set_key_check_ok(true);
      }
    });
    if (publish) co_await account_key_publish_task(db, wake, post);
  });
}

boost::asio::awaitable<void> MakerAccount::account_key_publish_task(std::shared_ptr<core::storage::CacheDb> db,
                                                                    std::function<void()> wake, Post post) {
  post([](MakerAccount& p) { p.session()->set_key_publishing(true); });
  auto published = co_await dir::publish_account_key(db, false, wake ? wake : std::function<void()>([] {}));
  post([published = std::move(published)](MakerAccount& p) { p.complete_key_publish(published); });
}

namespace {

// A text of the tables in the interface language.
std::string ui_text(texts::TextKey key) {
  return std::string(texts::text(key, texts::language_of(core::lang::ui_lang())));
}

// The identities of the service's copy of the key put back here, opened
// with the account's password: how many were new, or the failure's text.
boost::asio::awaitable<std::expected<std::uint32_t, std::string>> recover_from_copy(
    std::shared_ptr<core::storage::CacheDb> db, std::string password) {
  std::string secret(password.begin(), password.end());
  shim::wipe(password);
  auto config = core::api::load_directory_config(*db);
  if (!config) co_return std::unexpected(config.error().text());
  auto account = core::storage::kv_setting_get(*db, "directory_account_id");
  if (!account) co_return std::unexpected(account.error().text());
  const auto& account_id = *account;
  const auto& token = config->session_token;
  if (!account_id || account_id->empty() || !token || token->empty())
    co_return std::unexpected(ui_text(texts::TextKey::MakerAccount_sign_in_first));
  auto copy_read = co_await dir::fetch_key_backup(*config);
  if (!copy_read) co_return std::unexpected(copy_read.error().text());
  const auto& copy = *copy_read;
  if (!copy)
    co_return std::unexpected(ui_text(texts::TextKey::MakerAccount_no_key_copy));
  auto handle = core::api::key_copy::open_key_copy_task(*copy, std::move(secret), *account_id);
  auto opened = co_await handle.join();
  if (!opened) co_return std::unexpected(opened.error().text());
  if (!*opened) {
    if (std::holds_alternative<core::crypto::BackupDecryptionFailed>(opened->error()))
      co_return std::unexpected(dir::key_copy_wrong_password_text().render());
    co_return std::unexpected(std::get<core::crypto::CryptoError>(opened->error()).text());
  }
  auto& payload = **opened;
  auto restored = core::api::key_copy::restore_identities_from_copy(
      *db, std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
  shim::wipe(payload);
  if (!restored) co_return std::unexpected(restored.error().text());
  co_return *restored;
}

}  // namespace

void MakerAccount::recover_key() {
  auto db = database();
  ui::AccountSessionGlobal* s = session();
  ui::ServiceAccountGlobal* a = account();
  if (!db || !s || !a || recovering_) return;
  // The copy opens with the account's password, typed in the key section;
  // it is taken out of the global at once.
  auto password = std::make_shared<MakerSecret>(a->get_key_password_input().toStdString());
  a->set_key_password_input({});
  recovering_ = true;
  s->set_key_status_text({});
  shim::spawn_detached([db, password, wake = core_.request_settings_sync,
                        post = poster()]() -> boost::asio::awaitable<void> {
    auto outcome = co_await recover_from_copy(db, password->copy());
    // New key material here: what was synchronised under the former key is
    // taken again from the start.
    if (outcome && *outcome > 0) {
      if (auto reset = core::api::directory::reset_sync_state(*db); !reset) {
        outcome = std::unexpected(reset.error().text());
      } else if (wake) {
        wake();
      }
    }
    post([outcome = std::move(outcome)](MakerAccount& p) {
      p.recovering_ = false;
      ui::AccountSessionGlobal* s = p.session();
      if (!outcome) {
        s->set_key_recovered(false);
        s->set_key_status_text(q(outcome.error()));
        return;
      }
      s->set_key_recovered(true);
      s->set_key_status_text({});
      p.load_key_state();
    });
  });
}

void MakerAccount::create_account_key() {
  auto db = database();
  ui::AccountSessionGlobal* s = session();
  if (!db || !s || s->get_key_publishing() || s->get_key_state() != ui::AccountKeyPresence::Missing || !s->get_has_verified_address()) return;
  s->set_key_publishing(true);
  s->set_key_status_text({});
  shim::spawn_detached([db, wake = core_.request_settings_sync, post = poster()]() -> boost::asio::awaitable<void> {
    co_await account_key_publish_task(db, wake, post);
  });
}

}  // namespace kelv::app::maker
