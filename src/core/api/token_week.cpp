/*
 * Dates token weeks, has blind_rsa build the message and text of a token, and holds a process-wide
 * flag that spawn_token_refresh_once raises and token_refresh_finished lowers; without that second
 * call, later starts stay refused.
 */
#include "core/api/token_week.h"

#include <atomic>

#include "core/api/image_tokens.h"
#include "core/crypto/blind_rsa.h"
#include "core/crypto/random.h"
#include "shim/runtime.h"

namespace kelv::core::api {

namespace {
std::atomic<bool> g_token_task_started{false};
}  // namespace

std::int64_t token_week_start(std::chrono::system_clock::time_point instant) {
  using namespace std::chrono;
  const sys_days day = floor<days>(instant);
  const weekday wd{day};
  // c_encoding counts Sunday as 0, so the shift gives the days since Monday: Sunday (0 + 6) % 7 =
  // 6, Monday 0.
  const sys_days monday = day - days((wd.c_encoding() + 6) % 7);
  return duration_cast<seconds>(monday.time_since_epoch()).count();
}

std::vector<std::uint8_t> image_token_message(std::int64_t week_start, std::span<const std::uint8_t, 32> nonce) {
  return crypto::blind_rsa::token_message(static_cast<std::uint64_t>(week_start), nonce);
}

std::string image_token_text(std::int64_t week_start, std::span<const std::uint8_t, 32> nonce,
                             std::span<const std::uint8_t> signature) {
  return crypto::blind_rsa::token_text(static_cast<std::uint64_t>(week_start), nonce, signature);
}

bool spawn_token_refresh_once(std::shared_ptr<storage::CacheDb> db, std::uint32_t min_delay_s,
                              std::uint32_t max_delay_s) {
  // Test and set are one atomic step, so of two simultaneous callers just one goes on.
  if (g_token_task_started.exchange(true)) return false;
  const auto r = crypto::random_array<8>();
  std::uint64_t v = 0;
  for (auto b : r) v = (v << 8) | b;
  // Both ends count: 10 to 20 gives 11 values. 64 bits keep the + 1 from wrapping on the widest
  // range, and a maximum below the minimum gives the minimum.
  const std::uint64_t span = max_delay_s >= min_delay_s ? std::uint64_t{max_delay_s} - min_delay_s + 1 : 1;
  const auto delay = std::chrono::seconds(min_delay_s + v % span);
  shim::spawn_detached([db, delay]() { return image_token_task(db, delay); });
  return true;
}

void token_refresh_finished() { g_token_task_started = false; }

}  // namespace kelv::core::api
