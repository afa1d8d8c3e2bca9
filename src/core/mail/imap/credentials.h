// What the IMAP operations know of an account's credentials: where a
// session's secret comes from, and which accounts sign in with Google's
// OAuth. Reading the secret itself (the credential store, the OAuth tokens)
// is oauth::session_credentials, above the mail code.
#pragma once

#include <functional>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/records/account.h"

namespace kelv::core::mail::imap {

// Where an operation gets an account's secret from; callers leave it empty
// for the stored secret (oauth::session_credentials).
using CredentialSource = std::function<boost::asio::awaitable<Result<SessionCredential>>(const records::Account&)>;

// A Google account signed in with OAuth: "oauth" and the provider exactly
// "google". Its negation is what the watcher asks before the steps such an
// account leaves out (the list-command catch-up and hand-over).
bool account_is_google_oauth(const records::Account& account);
bool account_is_not_google_oauth(const records::Account& account);

}  // namespace kelv::core::mail::imap
