// Publishing the account key for every verified address of the account:
// created here when the account has none, published again from the device
// that holds it, or replaced by new key material (the synchronised store
// emptied, the local sync state reset, the key copy marked stale); and the
// renewal of the password-sealed key copy on the user's request.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/api/directory/directory_request.h"
#include "core/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::api::directory {

// The label every published key carries (French in every language).
inline constexpr std::string_view kAccountKeyLabel = "clé du compte";

// The account-key fingerprint of the local identity that holds the
// account's key after publication (none when none does).
asio::awaitable<Result<std::optional<std::string>>> publish_account_key(std::shared_ptr<storage::CacheDb> db,
                                                                        bool replace,
                                                                        std::function<void()> request_settings_sync);
asio::awaitable<Result<void>> renew_key_backup(std::shared_ptr<storage::CacheDb> db, std::string password);

}  // namespace kelv::core::api::directory
