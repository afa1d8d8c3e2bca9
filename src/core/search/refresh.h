// The smart-categories refresh: every 20 seconds, first keep the user's
// decisions safe (recorded as examples, put back on messages fetched again),
// then, when smart sorting is on and the local model is installed, give
// model vectors to messages without one, complete the stored examples and
// retrain the category and label models. Training runs only when something
// changed: a vector added, an example completed or the dirty flag raised.
// The heavy work runs on the blocking pool under the smart lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/search/model.h"
#include "core/storage/db/cache_db.h"
#include "shim/app_handle.h"

namespace kelv::core::search {

inline constexpr std::chrono::seconds kSmartRefreshPeriod{20};
inline constexpr std::uint32_t kEmbedBatch = 500;
inline constexpr std::string_view kCategoriesChangedEvent = "mail:categories_changed";

// Held by every run of the smart computations, here and in the category
// rules job.
std::mutex& smart_lock();

// Decisions recorded as examples, then the stored decisions restored on
// cached messages; the number of rows restored.
Result<std::int64_t> decisions_sync_job(storage::CacheDb& db);
// Up to 500 messages without a model vector, embedded and stored in one
// transaction (zeros when the model gives nothing); the number read.
Result<std::uint64_t> embed_missing_vectors(storage::CacheDb& db, const LocalModel& model);
// Whether anything visible changed; `categories` runs the category model.
Result<bool> smart_job(storage::CacheDb& db, bool categories);

// One cycle after its sleep, on an open database; `changed` emits the event.
boost::asio::awaitable<void> smart_refresh_cycle(std::shared_ptr<storage::CacheDb> db,
                                                 std::function<void()> changed);
// Forever: sleep 20 s, wait for the database, run a cycle.
boost::asio::awaitable<void> smart_refresh_task(shim::AppHandle handle);
void start_smart_refresh_task(shim::AppHandle handle);

}  // namespace kelv::core::search
