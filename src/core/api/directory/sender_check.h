// Raising a received package's sender from "tofu" (keys known only from the
// package) to "directory" when the maker's directory confirms that exactly
// these two signing keys are published for the sender's address. The check
// never fails an opening: any refusal, error or a directory slower than
// five seconds leaves the package as it was. Confirmed keys are remembered
// for the life of the process, so a second package from the same sender
// costs no request.
#pragma once

#include <chrono>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/kelvpass/package_info.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::api::directory {

// The whole exchange (identity token and verification) gets this long.
inline constexpr std::chrono::seconds kSenderCheckLimit{5};

boost::asio::awaitable<void> check_sender_with_directory(storage::CacheDb& db, std::string account_id,
                                                         kelvpass::PackageInfo& package);

}  // namespace kelv::core::api::directory
