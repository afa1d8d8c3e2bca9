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

#include "core/api/directory/account_key.h"
#include "core/api/directory/directory_request.h"
#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::api::directory {

// The label every published key carries (French in every language).
inline constexpr std::string_view kAccountKeyLabel = "clé du compte";

// The account key's state after publication, read again from the
// service: whether the account has a key, whether this device holds it
// (with its fingerprint) and which verified addresses it lists. The two
// refusals before anything is sent, no verified address and a key held on
// another device without `replace`, are plain sentences for the user.
asio::awaitable<Result<KeyStatus>> publish_account_key(std::shared_ptr<storage::CacheDb> db, bool replace,
                                                       std::function<void()> request_settings_sync);
asio::awaitable<Result<void>> renew_key_backup(std::shared_ptr<storage::CacheDb> db, std::string password);

}  // namespace kelv::core::api::directory
