// Tells the user interface how an account's connection stands: reachable or
// not, refused by the server (certificate or otherwise), credentials refused.
#pragma once

#include <string_view>

#include "core/records/account.h"
#include "core/sync/watch_backoff.h"
#include "shim/app_handle.h"

namespace kelv::core::sync {

// Emits, in order:
//   Refused / RefusedCertificate: mail:reachability (true), mail:server_refused
//   CredentialsRefused: (account marked refused) mail:auth_failed, mail:reachability (true)
//   Unreachable: mail:reachability (false)
//   Reachable: mail:reachability (true)
// `message` goes into mail:server_refused only. Emission failures are dropped.
void report_account_status(const shim::AppHandle& handle, const records::Account& account, AccountStatus status,
                           std::string_view message);

}  // namespace kelv::core::sync
