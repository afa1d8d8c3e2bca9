// The handlers behind the settings window's maker-account page: signing in,
// creating the account and confirming its address with a mailed code, the
// account's own page (its addresses and their verification, the password
// change, the data export, the deletion and signing out). Every handler
// runs on the user-interface thread; the requests run on the core's
// runtime and hand their answer back to that thread, and nothing happens
// there once the settings window is gone. A request of a form runs once at
// a time: its busy flag turns a second start away.
#pragma once

// The core's headers use names that Qt defines as macros: they go first.
#include "app/attachments/attachments_install.h"
#include "app/attachments/file_saving.h"
#include "core/api/directory/account_commands.h"
#include "core/api/directory/account_key.h"
#include "core/records/directory.h"
#include "shim/app_handle.h"
#include "shim/event_sink.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/maker/maker_secret.h"
#include "app/ui/enums.h"

namespace kelv::app::ui {
class AccountSessionGlobal;
class ServiceAccountGlobal;
}  // namespace kelv::app::ui

namespace kelv::app::settings {
class SettingsWindow;
}

namespace kelv::app::maker {

// Whether this program was built for its developers (KELV_DEVELOPER_BUILD):
// only such a build shows, or fills in, a code or token that a test
// service hands back with its answer.
bool developer_build();

// The seconds a refusal of the service asks to wait before another code
// ("patientez 42 s", "wait 42 s", "warten Sie 42 s"); none when it names no
// wait or the number does not fit.
std::optional<int> wait_seconds_from_error(const std::string& text);

// Whether a refused sign-in says the address is not verified yet, in any of
// the service's three languages and any letter case.
bool is_unverified_address_error(const std::string& text);

// What the page asks of the rest of the program; each has the program's
// own behaviour unless a test replaces it.
struct MakerAccountCore {
  shim::AppHandle handle;
  // Wakes the settings synchronisation after a sign-in restored settings.
  std::function<void()> request_settings_sync;
  // Starts the image-token task after a sign-in (unless one runs).
  bool start_token_refresh = true;
  // Registers the automatic reading of a mailed code in the user's own
  // mailbox; empty: none.
  core::api::directory::RegisterAutoverify register_autoverify;
  // The desktop's save dialog the data export is saved through.
  app::attachments::SaveDialog save_dialog;
  // Codes and tokens the service returns are shown only when true.
  bool developer_build = maker::developer_build();
};

// The program's core: the application handle's database, the automatic
// verification of the core and the desktop's save dialog, that of the
// attachments `attachments` holds when the export asks (they are installed
// with the main window, after this page; none without them).
MakerAccountCore maker_account_core_for(shim::AppHandle handle,
                                        std::shared_ptr<const attachments::InstalledAttachments> attachments = nullptr);

class MakerAccount {
 public:
  // Installs the page's view on the settings window, the handlers of the
  // two account globals and the follower of the automatic verification.
  static std::shared_ptr<MakerAccount> install(const std::shared_ptr<settings::SettingsWindow>& window,
                                               MakerAccountCore core);
  ~MakerAccount();
  MakerAccount(const MakerAccount&) = delete;
  MakerAccount& operator=(const MakerAccount&) = delete;

  // The handlers, public for the tests that drive them directly.
  void account_status_task();
  void open_form(ui::FormMode mode);
  void submit_form();
  void resend_code();
  void submit_code();
  void reset_account_session_form();
  void sign_out();
  // The page's address list read again (its refresh, the page opened, an
  // address added or verified).
  void load_account();
  // The account read for the My account view by the status refresh.
  void load_account_view();
  void open_account_page(ui::AccountPage page);
  void show_account_panel(ui::AccountPanel panel);
  void add_account_address();
  void request_code(const QString& address);
  void verify_code();
  void close_address_form();
  void export_account_data();
  void delete_account();
  void change_password();
  // The account key on this device: its state, its check, and its
  // recovery from the service's password-sealed copy (the password typed
  // in the key section).
  void load_key_state();
  // The account's status and the key's read again, after another part of
  // the settings published or replaced the key.
  void refresh_after_key_change();
  void check_key();
  void recover_key();
  // Creates the account's key here and publishes it (an account without one).
  void create_account_key();
  // One `kelvpass:auto_verify` event: {"email", "verified", "error"}.
  void auto_verify_event(const shim::EventPayload& event);

  // Whether the sign-up password is still held for the sign-in that
  // follows the code (tests check that it goes).
  bool holds_password() const { return !signup_password_.empty(); }

 private:
  MakerAccount(std::weak_ptr<settings::SettingsWindow> window, MakerAccountCore core);
  void connect_callbacks();
  ui::AccountSessionGlobal* session() const;
  // The end of a publication of the account key: its error shown, or the
  // key's state read again.
  void complete_key_publish(const core::Result<core::api::directory::KeyStatus>& published);
  ui::ServiceAccountGlobal* account() const;
  int language() const;
  std::shared_ptr<core::storage::CacheDb> database() const;
  // The cache, waiting for its opening; the opening's failure when it failed.
  core::Result<std::shared_ptr<core::storage::CacheDb>> opened_database() const;
  // A refused sign-in, sign-up, code resend or code check: the form is no
  // longer busy and shows `text`.
  void show_account_session_error(const QString& text);
  void sign_in_task(std::string address, MakerSecret password);
  // The form's code mailed again, and a typed code checked (then the
  // sign-in with the password held, when there is one).
  void resend_code_task(std::shared_ptr<core::storage::CacheDb> db, const std::string& address);
  void verify_code_task(std::shared_ptr<core::storage::CacheDb> db, const std::string& address,
                        const std::string& code);
  void signed_in(const std::string& address, const core::records::KeyBackupOutcome& outcome);
  void code_answer(const std::string& address, bool code_sent, bool auto_verify,
                   const std::optional<std::string>& token, const std::optional<std::string>& sender);
  void reset_signin_code_state();
  // The completions of the account page's requests. The address list
  // replaces the page's rows and changes nothing when it failed: the list
  // stays as it was. The status refresh's account view also names the
  // account when nothing named it yet, and says why it could not be read.
  void complete_address_list(const core::Result<core::records::AccountView>& view);
  void complete_account_view(const core::Result<core::records::AccountView>& view);
  void complete_address_code(const std::string& address,
                             const core::api::directory::DirResult<core::records::AddAddressResult>& added);
  void complete_address_code_resent(const std::string& address,
                                    const core::api::directory::DirResult<core::records::ResendResult>& sent);
  void complete_address_verified(const core::Result<core::records::VerifyResult>& checked);
  void complete_password_change(bool revoke, const core::api::directory::DirResult<std::int64_t>& changed);
  void complete_account_deletion(const core::api::directory::DirResult<core::api::directory::Json>& deleted);
  void reset_account_state();
  // One read of the key's status; `checked` also publishes the check's
  // outcome (ok flag and number).
  void account_key_status_task(bool checked);
  void complete_data_export(std::optional<std::string> failed, const QString& path);
  using Post = std::function<void(std::function<void(MakerAccount&)>)>;
  Post poster();
  // Publishes the account key (shown as running meanwhile); its end reads
  // the key's status again, or shows the failure.
  static boost::asio::awaitable<void> account_key_publish_task(std::shared_ptr<core::storage::CacheDb> db,
                                                               std::function<void()> wake, Post post);
  // One request of a form: its busy flag goes up, `request()` (an
  // awaitable) runs on the core's runtime, and back on the user-interface
  // thread, while the page still exists, the flag comes down and `done`
  // gets the page and the answer.
  template <class Global, class Request, class Done>
  void run_request(Global* (MakerAccount::*global)() const, void (Global::*set_busy)(bool), Request request,
                   Done done);

  std::weak_ptr<settings::SettingsWindow> window_;
  MakerAccountCore core_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // The password typed on the sign-up form, kept here (never in the form's
  // global) until the sign-in that follows the confirmed code, and wiped
  // then or when the form goes.
  MakerSecret signup_password_;
  // Key reads overlap (page openings, retries): only the newest answer is shown.
  std::uint64_t key_generation_ = 0;
  bool recovering_ = false;
};

}  // namespace kelv::app::maker
