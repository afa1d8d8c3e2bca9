// The weekly rhythm of the anonymous image-proxy tokens: weeks start on
// Monday at 00:00 UTC, whatever the user's time zone, and one token task at
// a time runs after a random delay.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/storage/db/cache_db.h"

namespace kelv::core::api {

std::int64_t token_week_start(std::chrono::system_clock::time_point instant);
// The 61 signed bytes: the token label, the week start (big-endian 64
// bits), the nonce.
std::vector<std::uint8_t> image_token_message(std::int64_t week_start, std::span<const std::uint8_t, 32> nonce);
// URL-safe base64 without padding of week start, nonce and signature.
std::string image_token_text(std::int64_t week_start, std::span<const std::uint8_t, 32> nonce,
                             std::span<const std::uint8_t> signature);

// Starts the image-token task on the runtime (after min..max seconds, drawn
// at random) unless one is already waiting or running; such a call does
// nothing. True when this call started it.
bool spawn_token_refresh_once(std::shared_ptr<storage::CacheDb> db, std::uint32_t min_delay_s,
                              std::uint32_t max_delay_s);
// Lets the next spawn_token_refresh_once start again (the task calls it
// when it ends, whatever the outcome).
void token_refresh_finished();

}  // namespace kelv::core::api
