// The commands that change the set of mail accounts: adding one with its
// password, replacing a password account's servers once they passed the
// connection test, and removing one with its secrets. Each ends with a
// settings-synchronisation request; add and update restart the account's
// watcher on the new data.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "core/commands/accounts/connection_test.h"
#include "core/commands/accounts/server_settings.h"
#include "base/error.h"
#include "core/records/account.h"
#include "core/state/app_state.h"

namespace kelv::core::commands::accounts {

// What the commands need of the subsystems above them.
struct AccountHooks {
  // The watcher supervisor of an account; none starts no watcher.
  std::function<state::SupervisorStart(const records::Account&)> watcher;
  std::function<void()> request_settings_sync;
  ConnectionTestOptions test_options;
  // Runs once new servers are stored and read back, before the watcher
  // restarts on them: what must hold for the new servers when the watcher
  // first connects (the certificates the user accepted). Its failure is the
  // command's; the servers stay stored.
  std::function<Result<void>(const records::Account&)> servers_stored;
};

boost::asio::awaitable<Result<records::Account>> add_account(state::AppState& state, records::Account account,
                                                             std::string password, bool remember,
                                                             AccountHooks hooks = {});

struct ServersUpdate {
  ConnectionTest test;
  std::optional<records::Account> account;
};
boost::asio::awaitable<Result<ServersUpdate>> update_account_servers(state::AppState& state, std::string id,
                                                                     ServerSettings settings, AccountHooks hooks = {});

boost::asio::awaitable<Result<void>> remove_account(state::AppState& state, std::string id, AccountHooks hooks = {});

}  // namespace kelv::core::commands::accounts
