// Tells the user interface how an account's connection stands: reachable or
// not, refused by the server (certificate or otherwise), credentials refused.
#pragma once

#include <optional>
#include <string_view>

#include "core/net/tls_stream.h"
#include "core/records/account.h"
#include "core/sync/watch_backoff.h"
#include "shim/app_handle.h"

namespace kelv::core::sync {

// Emits, in order:
//   Refused / RefusedCertificate: mail:reachability (true), mail:server_refused
//   CredentialsRefused: (that server's side marked refused) mail:auth_failed
//     alone, naming the side ("incoming", or "smtp" when `outgoing`): the
//     server answered, which the user interface reads from that event too
//   Unreachable: mail:reachability (false)
//   Reachable: mail:reachability (true)
// `message` goes into mail:server_refused only. A certificate refusal whose
// certificate is known also carries its fingerprint ("fingerprint"), the
// server it came from ("side": "incoming", or "smtp" when `outgoing`) and
// the one that side trusted until then ("pinned", empty when none), so that
// the user can compare them before accepting the new one. Emission failures
// are dropped.
void report_account_status(const shim::AppHandle& handle, const records::Account& account, AccountStatus status,
                           std::string_view message,
                           const std::optional<net::RefusedCertificate>& certificate = std::nullopt,
                           bool outgoing = false);

// A server of the account answered (a folder read, a command, a replay of
// the queue), whoever asked it. When the account was last reported
// unreachable, it is reported reachable now (mail:reachability, true) and
// the watchers waiting out a retry try again at once: the watcher would
// tell it only at its own next try, which its back-off can put minutes
// later. Otherwise nothing is emitted (and nothing is read).
void report_account_answered(const shim::AppHandle& handle, std::string_view account_id);

// The incoming server (the outgoing one when `outgoing`) accepted the
// account's credentials. When that side was marked refused, the mark goes
// and mail:auth_accepted says so, with whether the other side still
// refuses; otherwise nothing is emitted.
void report_credentials_accepted(const shim::AppHandle& handle, const records::Account& account, bool outgoing);

}  // namespace kelv::core::sync
