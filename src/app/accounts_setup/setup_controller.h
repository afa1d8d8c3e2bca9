// The handlers of the account setup view: it checks what the user typed,
// proposes and detects the servers (a detection answer that is no longer
// the latest is dropped), asks before the password goes to a server the
// detection found elsewhere or without encryption, tests and saves the
// account, offers to pin a certificate that does not verify (showing its
// fingerprint), and closes or resets the view.
//
// State lives in the `Accounts` global and in the main window's setup
// properties; this object keeps only what the view never shows (the last
// detection, the certificates offered and accepted). Everything here runs
// on the user-interface thread; core work runs on the core runtime and
// comes back through the user-interface queue.
#pragma once

#include "app/accounts_setup/provider_presets.h"
#include "app/accounts_setup/server_trust.h"
#include "app/accounts_setup/setup_core.h"
#include "app/accounts_setup/test_outcome.h"
#include "app/ui/enums.h"

#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kelv::app::ui {
class Accounts;
}

namespace kelv::app::accounts_setup {

// The main window's setup properties, by name (setup_email, setup_busy, ...).
struct SetupWindow {
  std::function<QVariant(const char*)> get;
  std::function<void(const char*, const QVariant&)> set;
};

struct SetupHooks {
  // After an account was stored, with its id (the account list reloads and
  // shows it).
  std::function<void(const std::string& account_id)> account_added;
  // Opens an address with the desktop's opener; the error text when the
  // opener could not be started.
  std::function<std::optional<std::string>(const QString&)> open_external;
  // After the first address was added, with that address: the last page
  // offers to enable secure transfers for it.
  std::function<void(const std::string& address)> offer_enrolment;
};

class SetupController : public std::enable_shared_from_this<SetupController> {
 public:
  // Installs the handlers of `accounts`' setup callbacks; they hold the
  // controller weakly, so dropping the returned pointer disables them.
  static std::shared_ptr<SetupController> install(ui::Accounts& accounts, SetupWindow window, SetupCore core,
                                                  SetupHooks hooks = {});

  void start_setup_from_address();
  void redetect_servers(bool exhaustive);
  void test_and_save();
  void accept_certificate_and_retry();
  void confirm_servers_and_retry();
  void finish();
  // Puts every setup property back; hides the view when asked.
  void close_setup(bool hide);
  void open_setup_link(const QString& url);
  // A browser sign-in with `provider` starts: the step to come back to is
  // remembered (unless the setup already waits on a browser) and the setup
  // moves to its sign-in step. Opening the browser is the sign-in
  // handlers' work; they call this first.
  void begin_browser_sign_in(const QString& provider);
  // The user gives up on a Google sign-in that Google blocks: nothing is
  // pending any more, the setup goes back to the remembered step and shows
  // the refusal with its retry and app-password way out. The pending
  // attempt is outdated, so its late answer is ignored.
  void google_access_blocked();
  // The browser sign-in ended without an account: the setup goes back to
  // the step it came from and says why. `kind`: 0 cancelled (nothing more
  // to say), 1 no answer from the browser in time, 2 Google refused, 3 the
  // Microsoft organisation must consent first, 4 any other failure, shown
  // with `text`.
  void complete_setup_sign_in(int kind, const QString& text);
  // The Google button of the address or password page: the Google page
  // opens afresh, its details folded.
  void open_google_page();
  // The Google page's app-password way out: nothing pending any more, the
  // app-password form instead; back to the password step when the sign-in
  // began there, else on from the typed address as its page's continue
  // does, or back to the address page when no address was typed.
  void use_app_password();
  // The user left the sign-in page: back to the step it came from.
  void leave_browser_sign_in();
  // The browser sign-in stored the new account `account_id`.
  void browser_sign_in_added(const std::string& account_id, const std::string& address);
  // Bumped by every start and abandonment of a browser sign-in: an answer
  // that carries an older number is no longer wanted.
  std::uint64_t sign_in_attempt() const { return sign_in_attempt_; }

  std::uint64_t generation() const { return generation_.load(); }

  // Addresses `open_url` accepts: the provider's app-password page and the
  // support address.
  static const char* const kAppPasswordPage;
  static const char* const kSupportMail;

 private:
  // The addresses of the accounts the window lists.
  std::vector<std::string> configured_addresses() const;
  SetupController(ui::Accounts& accounts, SetupWindow window, SetupCore core, SetupHooks hooks);

  struct Detection {
    std::string address;
    Suggestion suggestion;
    accounts::DetectedServers detected;
  };
  // Empties what the last detection found: its source, the two answered
  // flags, the wider-search offer and its notes.
  void clear_detection_result();
  void set_detection_log(const std::vector<base::texts::CodedText>& notes);
  void start_detection(const std::string& address, bool exhaustive);
  // Asks the core for the address's servers; the answer comes back with the
  // generation of the detection that asked.
  static boost::asio::awaitable<void> detect_servers_task(std::weak_ptr<SetupController> weak,
                                                          decltype(SetupCore::detect) detect, Detection request,
                                                          bool exhaustive, std::uint64_t generation);
  void complete_server_detection(std::uint64_t generation, Detection result);
  void fill_server_form(const ServerPair& servers);
  ServerPair form_servers_or_detected(bool& ok);
  void apply_oauth_provider(const std::string& address, const ServerPair* detected, const DetectedSide* found);
  void clear_warnings();
  void set_notice(const char* property, int kind, const QString& text = {}, const QString& detail = {});
  // What the test and save of a new account is given: the trimmed address,
  // the password, the servers to test, the certificates accepted by
  // fingerprint, and whether the keyring keeps the password.
  struct SetupInput {
    std::string address;
    std::string password;
    ServerPair servers;
    accounts::ConnectionTestOptions options;
    accounts::CertificatePins pins;
    bool rememberPassword = true;
  };
  struct TestRun {
    std::optional<TestFailure> failure;
    std::optional<core::CoreError> save_error;
    std::string address;
    std::string account_id;
  };
  // Tests the servers with the password and, when both sides signed in,
  // stores the account; the outcome goes to `complete_test`.
  static boost::asio::awaitable<void> test_and_save_task(std::weak_ptr<SetupController> weak, SetupCore core,
                                                         SetupInput input);
  void complete_test(TestRun run);
  // A new account is stored (with a password or through a provider's
  // sign-in): the list shows it, and the setup closes, or goes on to its
  // last step offering secure transfers after the first address.
  void complete_account_added(const std::string& account_id, const std::string& address);

  ui::Accounts& accounts_;
  SetupWindow window_;
  SetupCore core_;
  SetupHooks hooks_;
  std::atomic<std::uint64_t> generation_{0};
  std::optional<Detection> detection_;
  ServerPair detected_servers_;
  bool servers_from_detection_ = false;
  // A test asked for before the detection answered waits for that
  // detection (its generation): the servers to test are the ones it finds.
  std::optional<std::uint64_t> test_awaits_detection_;
  // The servers the user was warned about, and those the user then
  // confirmed: a confirmation holds for those exact servers only.
  std::optional<ServerPair> warned_servers_;
  std::optional<ServerPair> confirmed_servers_;
  accounts::CertificatePins offered_;
  accounts::CertificatePins accepted_;
  // The step the setup showed when the browser sign-in started.
  ui::SetupStep sign_in_return_step_ = ui::SetupStep::Address;
  std::uint64_t sign_in_attempt_ = 0;
};

}  // namespace kelv::app::accounts_setup
