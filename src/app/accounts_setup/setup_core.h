// The core operations the account setup calls, behind one seam: server
// detection, the connection test with the certificates the user accepted,
// and storing the new account with its password and certificate pins.
// `setup_core_for` binds them to the running application's state; tests
// may put their own in.
#pragma once

#include <functional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/commands/accounts/account_commands.h"
#include "core/commands/accounts/certificate_pins.h"
#include "core/commands/accounts/connection_test.h"
#include "core/commands/accounts/server_detection.h"
#include "base/error.h"
#include "core/records/account.h"
#include "core/state/app_state.h"

namespace kelv::app::accounts_setup {

namespace accounts = core::commands::accounts;

struct SetupCore {
  std::function<boost::asio::awaitable<accounts::DetectedServers>(std::string address, bool exhaustive)>
      detect;
  std::function<boost::asio::awaitable<accounts::ConnectionTest>(accounts::ServerSettings servers, std::string address,
                                                                 std::string password,
                                                                 accounts::ConnectionTestOptions options)>
      test;
  std::function<boost::asio::awaitable<core::Result<core::records::Account>>(
      core::records::Account account, std::string password, bool remember, accounts::CertificatePins pins)>
      add;
};

// `state` must outlive every task started through the result; `hooks`
// start the new account's watcher and ask for a settings sync.
SetupCore setup_core_for(core::state::AppState& state, accounts::AccountHooks hooks = {});

}  // namespace kelv::app::accounts_setup
