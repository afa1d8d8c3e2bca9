// The start function the watcher registry takes: a supervisor whose
// sessions follow the account's protocol (IMAP IDLE or POP3 polling).
#pragma once

#include <functional>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/commands/pop3/fetch.h"
#include "core/commands/pop3/sync.h"
#include "base/error.h"
#include "core/records/account.h"
#include "core/state/watcher_registry.h"
#include "core/sync/supervisor.h"
#include "shim/app_handle.h"

namespace kelv::core::sync {

struct Pop3WatchOptions {
  // The account's credential, asked for at each poll; the stored secret
  // unless set.
  commands::pop3::Pop3CredentialSource credentials;
  // How each poll reaches the server (certificate, time limits).
  commands::pop3::Pop3FetchOptions fetch;
};

// The POP3 watch session: one poll (mail:inbox_changed and one notice
// when it stored new mail), then 5 s when more mail waits, else 300 s,
// until cancelled; a failed poll ends the session with its error.
WatchSession pop3_watch_session(Pop3WatchOptions options = {});

state::SupervisorStart watcher_supervisor_start(shim::AppHandle handle, records::Account account);

}  // namespace kelv::core::sync

namespace kelv::core::sync {

// A supervisor for each of `accounts`, one after the other in their order,
// so that their connections begin in the order of the account list (the
// start-up hands over the stored accounts as soon as the database is open).
// Returns how many were started.
boost::asio::awaitable<Result<std::size_t>> start_account_watchers(shim::AppHandle handle,
                                                                   std::vector<records::Account> accounts);
// The same for every stored account.
boost::asio::awaitable<Result<std::size_t>> start_account_watchers(shim::AppHandle handle);

// The watcher hook of the account commands.
std::function<state::SupervisorStart(const records::Account&)> account_watcher_hook(shim::AppHandle handle);

}  // namespace kelv::core::sync
