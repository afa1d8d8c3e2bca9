// The core work behind the accounts page and the sign-in repair, behind one
// seam: each operation runs on the core runtime and gives the account as
// stored afterwards, or the error to show. `accounts_core_for` binds them
// to the running application's state; tests may put their own in.
//
// What the operations keep to:
// - servers and passwords are stored only after the connection test passed
//   with them, so a refused change leaves the working settings in force;
// - a certificate that does not verify is accepted only as itself, by the
//   SHA-256 fingerprint of the certificate the server presented (host names
//   are still checked); another certificate later is refused again;
// - a new provider account's tokens are stored before its row, and the
//   tokens go again when the row cannot be written, so a failed addition
//   leaves nothing behind and can simply be tried again.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "app/accounts_setup/test_outcome.h"
#include "core/commands/accounts/account_commands.h"
#include "core/commands/accounts/certificate_pins.h"
#include "core/commands/accounts/connection_test.h"
#include "base/error.h"
#include "core/oauth/sign_in.h"
#include "core/records/account.h"
#include "core/state/app_state.h"

namespace kelv::app::accounts {

namespace cmd = core::commands::accounts;
using core::records::Account;
template <class T>
using Task = boost::asio::awaitable<T>;

// A test and save of an account's servers, or of a new password: the
// failure when the test did not pass (nothing stored), else the account
// as stored.
struct SaveOutcome {
  std::optional<accounts_setup::TestFailure> failure;
  std::optional<Account> account;
};

struct PasswordRepair {
  std::string account_id;
  std::string password;
  // Certificates the user accepted for this attempt, by fingerprint.
  cmd::CertificatePins accepted;
  // A provider account changes to a password (an app password) sign-in.
  bool switch_to_password = false;
};

struct AccountsCore {
  // Tests the servers with the account's stored password; with
  // `accept_unverified`, a certificate that does not verify is pinned as
  // presented, otherwise every pin of the account is dropped on saving.
  std::function<Task<core::Result<SaveOutcome>>(std::string id, cmd::ServerSettings servers, bool accept_unverified)>
      save_servers;
  std::function<Task<core::Result<Account>>(std::string id, std::string display_name)> rename_account_task;
  std::function<Task<core::Result<Account>>(std::string id, std::string colour)> set_account_color_task;
  std::function<Task<core::Result<Account>>(std::string id, bool leave_on_server,
                                            std::optional<std::uint32_t> delete_after_days)>
      set_pop3_options_task;
  std::function<Task<core::Result<void>>(std::string id)> remove;
  // Only the incoming sign-in decides: an outgoing refusal does not keep
  // the new password out, but it is reported in `failure` beside the
  // stored account (each side's cause in its own detail).
  std::function<Task<core::Result<SaveOutcome>>(PasswordRepair repair)> repair_password_task;
  // Accepts the certificate the incoming server (the outgoing one when
  // `outgoing`) now presents, by its fingerprint, with no new password: the
  // stored one signs in, and the pin changes only when that server presents
  // exactly that certificate. The other server's pin follows when it
  // presents the same one.
  std::function<Task<core::Result<SaveOutcome>>(std::string id, std::string fingerprint, bool outgoing)>
      accept_certificate;
  // The browser sign-in with the provider, up to the parked tokens.
  std::function<Task<core::Result<core::oauth::OAuthSignInResult>>(std::string provider)> provider_sign_in;
  // Stores the account of a finished sign-in (tokens first, then the row).
  std::function<Task<core::Result<Account>>(core::oauth::OAuthSignInResult signed_in)> add_provider_account;
  // Gives an existing account the tokens of a finished sign-in, once it is
  // sure the user signed in as that account.
  std::function<Task<core::Result<Account>>(std::string id, core::oauth::OAuthSignInResult signed_in)>
      renew_provider_tokens;
};

// `state` must outlive every task started through the result; `hooks`
// restart the account's watcher and ask for a settings sync.
AccountsCore accounts_core_for(core::state::AppState& state, cmd::AccountHooks hooks = {},
                               core::oauth::SignInOptions sign_in = {});

}  // namespace kelv::app::accounts
