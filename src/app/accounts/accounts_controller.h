// The handlers of the accounts page (the list of addresses, the address
// editor and its servers form) and of the sign-in repair, on the
// user-interface thread. State lives in the `Accounts` global; this object
// keeps only what the views never show: the certificates offered to the
// repair, the servers the user was warned about, and the one provider
// sign-in that may run (its attempt number and task).
//
// Results of background work carry the attempt they were started for and
// are dropped once another attempt began or the sign-in was cancelled.
#pragma once

#include "app/accounts/account_rules.h"
#include "app/accounts/accounts_core.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shim/runtime.h"

namespace kelv::app::ui {
class Accounts;
struct AccountRow;
}  // namespace kelv::app::ui

namespace kelv::app::accounts_setup {
class SetupController;
}

namespace kelv::app::accounts {

struct AccountsHooks {
  // The stored accounts changed: the lists read them again (and show that
  // account, when given).
  std::function<void(const std::optional<std::string>& shown)> accounts_changed;
  // One stored account changed in one of its fields (name, colour, POP3
  // options, servers): the lists take the stored record in place of theirs,
  // and the view shown stays.
  std::function<void(const Account& stored)> account_replaced;
  // A server refused the account's sign-in, or it works again.
  std::function<void(const std::string& id, bool refused)> mark_refused;
  // An address was removed: its figures leave the unread counts at once.
  std::function<void(const std::string& id)> account_removed;
  // "Add an address": the account setup opens.
  std::function<void()> add_address;
};

class AccountsController : public std::enable_shared_from_this<AccountsController> {
 public:
  // Installs the handlers of `accounts`' callbacks; they hold the
  // controller weakly. `setup` receives the ends of the setup's provider
  // sign-ins.
  static std::shared_ptr<AccountsController> install(ui::Accounts& accounts, AccountsCore core, AccountsHooks hooks,
                                                     std::weak_ptr<accounts_setup::SetupController> setup = {});

  // The page's actions.
  void test_and_save_servers(const QString& id, const ServersForm& form, bool accept_unverified);
  void save_display_name(const QString& id, const QString& name);
  void change_address_color(const QString& id, const QString& colour);
  void save_pop3_options(const QString& id, bool leave_on_server, int delete_after_days);
  void remove_address(const QString& id);
  void add_address();

  // The sign-in repair.
  void open_repair(const QString& id);
  void retry_sign_in(const QString& id, const QString& password, bool accept_certificate);
  void start_provider_reauth(const QString& id);
  void use_app_password(const QString& id);
  void cancel_reauth();

  // A server certificate that changed (or is not trusted): the watcher's
  // refusal keeps the certificate presented and the one trusted before;
  // the review shows both, asks no password, and accepting pins the new
  // one. Closing the review keeps the old pin.
  void on_certificate_refused(const std::string& account_id, std::string presented, std::string pinned,
                              bool outgoing);
  void open_certificate_review(const QString& id);
  void accept_certificate_change(const QString& id);

  // The setup's provider sign-in of a new account.
  void start_provider_sign_in(const QString& provider);
  void leave_provider_sign_in();

  // "mail:auth_failed": the account's row shows the refusal at once.
  void on_auth_failed(const std::string& account_id);
  // "mail:auth_accepted": the server that refused accepted; the row's
  // refusal ends when no server of the account still refuses
  // (`still_refused` false).
  void on_auth_accepted(const std::string& account_id, bool still_refused);

  // Stops the provider sign-in in progress, if any; its late answer is
  // ignored.
  void cancel_oauth_sign_in();
  std::uint64_t sign_in_attempt() const { return attempt_->load(); }

 private:
  AccountsController(ui::Accounts& accounts, AccountsCore core, AccountsHooks hooks,
                     std::weak_ptr<accounts_setup::SetupController> setup);
  std::optional<ui::AccountRow> row_of(const QString& id) const;
  void set_test_result(int kind, const QString& message = {}, const QString& detail = {});
  void set_server_result(int kind, const QString& message = {}, const QString& detail = {});
  void set_reauth_notice(int kind, const QString& message = {}, const QString& detail = {});
  void reset_repair();
  void changed(const std::optional<std::string>& shown);
  void replaced(const Account& stored);
  std::uint64_t next_attempt();
  // The provider sign-in of a refused account: the browser sign-in, then
  // the new tokens for that very account, unless the attempt `attempt` is no
  // longer the current one by then.
  static boost::asio::awaitable<void> oauth_repair_task(std::weak_ptr<AccountsController> self, AccountsCore core,
                                                        std::string provider, std::string account_id,
                                                        std::uint64_t attempt,
                                                        std::shared_ptr<std::atomic<std::uint64_t>> live);
  void complete_oauth_repair(const std::string& account_id, const std::string& provider,
                             core::Result<Account> renewed);
  void remember_oauth_task(std::uint64_t attempt, shim::JoinHandle<void> task);
  void release_pending_sign_in(std::uint64_t attempt);
  // Runs `make()` on the core runtime and hands its result to `done` on
  // the user-interface thread, unless the controller is gone by then.
  template <class Make, class Done>
  void run(Make make, Done done);

  ui::Accounts& accounts_;
  AccountsCore core_;
  AccountsHooks hooks_;
  std::weak_ptr<accounts_setup::SetupController> setup_;
  // Certificates the last repair attempt was refused for, by account.
  std::string offered_for_;
  cmd::CertificatePins offered_;
  // The certificate each account's servers were last refused: the one
  // presented, the one trusted before (empty when none), and whether the
  // outgoing server refused it.
  struct RefusedCertificate {
    std::string presented;
    std::string pinned;
    bool outgoing = false;
  };
  std::map<std::string, RefusedCertificate, std::less<>> refused_certificates_;
  // Servers without encryption the user was warned about once.
  std::optional<cmd::ServerSettings> warned_clear_servers_;
  // The number of the provider sign-in the views wait for; the tasks read
  // it too.
  std::shared_ptr<std::atomic<std::uint64_t>> attempt_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::mutex slot_mutex_;
  std::uint64_t slot_attempt_ = 0;
  shim::JoinHandle<void> slot_task_;
};

}  // namespace kelv::app::accounts
