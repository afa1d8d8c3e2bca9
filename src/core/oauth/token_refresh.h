// Renewing an OAuth account's access token. A stored token is reused while
// more than 120 seconds of it remain; otherwise it is renewed with the
// refresh-token grant and stored back before it is handed out.
//
// One refresh runs at a time per account, and the tokens are read again
// once the account's turn comes: a session that waited behind another's
// refresh takes the token that one stored instead of spending the refresh
// token a second time (a provider that rotates refresh tokens would revoke
// the loser's).
//
// A refusal that needs a new sign-in (invalid_grant and the like) marks the
// account's credentials as refused in the registered core state.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/records/account.h"
#include "core/records/oauth.h"

namespace kelv::core::oauth {

inline constexpr std::int64_t kRefreshMargin = records::kTokenRefreshMargin;

boost::asio::awaitable<Result<std::string>> fresh_access_token(records::Account account);

// Makes the mail sessions' credential lookup renew OAuth tokens through
// fresh_access_token. Called once at start-up (and by tests).
void install_token_refresh();

}  // namespace kelv::core::oauth
