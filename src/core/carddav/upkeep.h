// The background upkeep of the address book: 20 seconds after start every
// contacts-server source is refreshed, then the contact list is rebuilt
// from the mail history; from then on a rebuild every 30 minutes, with the
// sources refreshed before every twelfth one (about every six hours).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "core/carddav/client.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::carddav {

inline constexpr std::chrono::seconds kUpkeepFirstWait{20};
inline constexpr std::chrono::seconds kUpkeepPeriod{1800};
inline constexpr std::uint32_t kRefreshEveryCycles = 12;

// One pass over every stored source; nothing when there are none.
boost::asio::awaitable<void> refresh_address_books(std::shared_ptr<storage::CacheDb> db,
                                                   CardDavClientOptions options = {});

// Never ends; the waits go through the process clock.
boost::asio::awaitable<void> contacts_upkeep_task(std::shared_ptr<storage::CacheDb> db,
                                                  CardDavClientOptions options = {});

}  // namespace kelv::core::carddav
