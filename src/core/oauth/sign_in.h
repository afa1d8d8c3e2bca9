// The OAuth sign-in of a Google or Microsoft account: loopback listener,
// browser, code exchange with PKCE, the address from the ID token, then the
// new access token proved on the provider's IMAP and SMTP servers. The
// tokens are parked in memory under a random pending id until the account
// handlers take them (take_pending_oauth); parked sign-ins not taken within
// 10 minutes are dropped, since they hold a refresh token.
//
// One sign-in at a time: starting one cancels the one in progress, which
// ends with the "(oauth_cancelled)" error.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/records/account.h"
#include "core/records/oauth.h"
#include "core/state/app_state.h"

namespace kelv::core::oauth {

using records::PendingOAuth;

struct OAuthSignInResult {
  std::string pendingId;
  std::string address;
  std::string provider;
  std::string imapHost;
  std::string smtpHost;
  std::uint16_t imapPort = 0;
  std::uint16_t smtpPort = 0;
  records::Security imapSecurity = records::Security::Ssl;
  records::Security smtpSecurity = records::Security::Ssl;
};

struct SignInOptions {
  std::chrono::seconds browser_wait{300};
  // Certificates accepted for the provider's servers although they do not
  // verify (private test servers).
  std::optional<std::string> imap_pinned_cert;
  std::optional<std::string> smtp_pinned_cert;
};

inline constexpr std::chrono::minutes kPendingLifetime{10};

boost::asio::awaitable<Result<OAuthSignInResult>> oauth_sign_in(state::AppState& state, std::string provider,
                                                                SignInOptions options = {});

Result<PendingOAuth> take_pending_oauth(state::AppState& state, std::string_view pending_id);
Result<void> check_new_account_address(const PendingOAuth& pending, const records::Account& account);
Result<void> check_reauthorized_account(const PendingOAuth& pending, const records::Account& account);

base::texts::CodedText oauth_timeout_error();
base::texts::CodedText oauth_cancelled_error();

// Starts `xdg-open URL` with no standard streams; the child is reaped when
// it ends, never waited for here.
Result<void> open_browser(const std::string& url);

std::string format_redirect_uri(std::string_view host, std::uint16_t port);
// The code of an accepted redirect, or the error it stands for.
Result<std::string> read_callback_code(std::string_view provider, const std::map<std::string, std::string>& query,
                                       std::string_view state);

}  // namespace kelv::core::oauth
