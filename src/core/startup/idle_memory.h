// What the idle program gives back: the page caches of the database
// connections that went unused, then the heap's free pages. A background
// scan (the address book's rebuild, the categories' backfill, the search
// index) fills a connection's cache with pages nothing reads again soon;
// without this, they stay resident until the next scan.
#pragma once

#include <chrono>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "core/storage/db/cache_db.h"

namespace kelv::core::startup {

// A connection is released once it has stayed unused for a whole period,
// so between one and two periods after its last statement.
inline constexpr std::chrono::seconds kIdleMemoryPeriod{10};

// Runs until the program ends.
boost::asio::awaitable<void> idle_memory_task(std::shared_ptr<storage::CacheDb> db);

}  // namespace kelv::core::startup
