// Moving what blocked senders already delivered out of every IMAP inbox
// into the account's spam folder, after the user blocked them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/state/app_state.h"
#include "shim/app_handle.h"

namespace kelv::core::commands::messages {

// The addresses are validated and lower-cased (invalid ones dropped). Each
// IMAP account is swept in turn over its own connection, also when no
// address is left; one that cannot be reached or signed in is logged and
// passed. mail:inbox_changed for each account that lost mail; the total
// moved. Fails when the account list cannot be read, or when there were
// addresses to look for and no account could be reached.
boost::asio::awaitable<Result<std::uint64_t>> apply_blocked_senders(shim::AppHandle handle, state::AppState& state,
                                                                   std::vector<std::string> addresses);

}  // namespace kelv::core::commands::messages
