// The short-lived token with which the directory accepts this device: asked
// of the account API for the directory's base address and kept in one
// process-wide slot, handed out again only for the same session and base
// while more than 300 seconds of it remain.
#pragma once

#include <cstdint>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/api/directory/directory_request.h"
#include "core/api/directory_config.h"

namespace kelv::core::api::directory {

// Tokens are used while strictly more than this many seconds remain.
inline constexpr std::int64_t kIdentityTokenMargin = 300;
// Life given to a token whose answer has no readable expiry.
inline constexpr std::int64_t kIdentityTokenDefaultLife = 600;

asio::awaitable<DirResult<std::string>> directory_identity_token(const DirectoryConfig& config);
// Forgets the cached token (sign-out, account deletion).
void clear_identity_token_cache();

}  // namespace kelv::core::api::directory
