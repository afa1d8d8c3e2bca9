// The password-derived value that stands in for the account password in
// every request proving knowledge of it: scrypt (N 65,536, r 8, p 1, 32
// bytes) over the password as typed and a fixed 17-byte scheme label
// followed by the account's 32-character salt text, written as 64
// lower-case hex characters. The salt comes from the auth-params answer,
// whose version must be exactly the integer 1.
#pragma once

#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/api/directory/directory_request.h"

namespace kelv::core::api::directory {

inline constexpr std::string_view kAccountAuthLabel = "kelvaran-auth-v1:";
static_assert(kAccountAuthLabel.size() == 17);

// The auth-params answer: its salt text, or the unsupported-version or
// parameters-rejected text.
DirResult<std::string> parse_auth_params(const Json& answer);
// The salt check alone (32 characters of 0-9 a-f).
DirResult<void> check_auth_salt(std::string_view salt);
// The derivation itself, on the calling thread (about 64 MiB, a fraction
// of a second): callers on the runtime use derive_account_auth.
DirResult<std::string> compute_account_auth(std::string_view password, std::string_view salt);
// compute_account_auth on the blocking pool.
asio::awaitable<DirResult<std::string>> derive_account_auth(std::string password, std::string salt);

}  // namespace kelv::core::api::directory
