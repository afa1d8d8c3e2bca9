// The secret a mail session signs in with. Password accounts read it from
// the credential store; OAuth accounts get their stored access token while
// more than two minutes of it remain. Renewing an expired token at the
// provider belongs to the OAuth code, which installs itself here at
// start-up; without it an expired token fails with a refused-credentials
// error (the account must sign in again).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/error.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/records/account.h"

namespace kelv::core::mail::imap {

boost::asio::awaitable<Result<SessionCredential>> session_credentials(records::Account account);

// A Google account signed in with OAuth: "oauth" and the provider exactly
// "google". Its negation is what the watcher asks before the steps such an
// account leaves out (the list-command catch-up and hand-over).
bool account_is_google_oauth(const records::Account& account);
bool account_is_not_google_oauth(const records::Account& account);

// A valid access token for an OAuth account (renewed when needed).
using TokenRefresher = std::function<boost::asio::awaitable<Result<std::string>>(records::Account)>;
void set_token_refresher(TokenRefresher refresher);

}  // namespace kelv::core::mail::imap
