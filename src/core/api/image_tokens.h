// The weekly stock of anonymous image-proxy tokens: fetched in batches with
// RSA blind signatures, so the maker's service signs token messages it never
// sees and cannot link a token it later receives to the account that
// obtained it. Tokens of other weeks are dropped; a batch is fetched only
// when fewer than 20 are stored, up to 40.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/storage/db/cache_db.h"

namespace kelv::core::api {

namespace asio = boost::asio;

inline constexpr std::int64_t kTokenRefillBelow = 20;
inline constexpr std::int64_t kTokenStockTarget = 40;

struct TokenRefill {
  std::int64_t stored = 0;            // tokens added by this run
  std::optional<std::string> error;   // logged as a warning; none for quiet endings
};

// One run for the given week (the tests' entry point).
asio::awaitable<TokenRefill> refill_image_tokens(std::shared_ptr<storage::CacheDb> db, std::int64_t week_start);
// The task: sleeps for `delay` on the process clock, refills the current
// week's stock, logs the outcome, and lets the next start happen.
asio::awaitable<void> image_token_task(std::shared_ptr<storage::CacheDb> db, std::chrono::seconds delay);

}  // namespace kelv::core::api
