// The secret a mail session signs in with. Password accounts read it from
// the credential store; OAuth accounts get their stored access token while
// more than two minutes of it remain. Renewing an expired token at the
// provider is token_refresh's work, which installs itself here at start-up;
// without it an expired token fails with a refused-credentials error (the
// account must sign in again).
#pragma once

#include <functional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/session/credential.h"
#include "core/records/account.h"

namespace kelv::core::oauth {

boost::asio::awaitable<Result<mail::session::SessionCredential>> session_credentials(records::Account account);

// A valid access token for an OAuth account (renewed when needed).
using TokenRefresher = std::function<boost::asio::awaitable<Result<std::string>>(records::Account)>;
void set_token_refresher(TokenRefresher refresher);

}  // namespace kelv::core::oauth
