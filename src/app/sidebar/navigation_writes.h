// Where the sidebar stores what it remembers (the inbox groups, the view
// shown, the boxes' state): the database the sidebar was installed with,
// the writes run on the blocking pool, and the count of writes not yet done
// that the end of the program waits for. Owns that count and the database
// handle. Calls nothing of the sidebar.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/state/db_cell.h"

namespace kelv::core::storage {
class CacheDb;
}

namespace kelv::app::sidebar {

// The database of the groups and the remembered view.
std::shared_ptr<core::state::DbCell>& store_cell();

// Runs `work` on the blocking pool with the open database; nothing when
// the database is not open.
void with_store(std::function<void(core::storage::CacheDb&)> work);

// Waits until the groups, view and box settings handed to the store are
// written (before the database closes); false when the limit passed first.
bool wait_for_navigation_writes(std::chrono::milliseconds limit);

}  // namespace kelv::app::sidebar
