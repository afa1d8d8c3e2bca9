// The one way the settings window changes the stored preference object:
// edits queue up and run one at a time, in the order they were asked for,
// on the blocking pool. Each reads the stored object, applies its change
// and writes the result back inside one BEGIN IMMEDIATE transaction; a read
// that fails ends the edit with the error and writes nothing (a stored
// value that is not an object counts as an empty object). A successful
// write wakes the settings synchronisation.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::app::common {

using PrefsChange = std::function<core::Result<void>(nlohmann::json&)>;
using PrefsDone = std::move_only_function<void(core::Result<nlohmann::json>)>;
using DatabaseSource = std::function<core::Result<std::shared_ptr<core::storage::CacheDb>>()>;

// `done` runs on the pool thread that ran the edit, after the write, with
// the object as stored, joined with the entries kept on this device only.
void queue_prefs_edit(PrefsChange change, PrefsDone done);
// An edit of lists that may hold entries kept on this device only (the
// muted conversations): `change` gets the object as every reader sees it,
// joined with those entries, and the result is stored split again, so an
// entry removed goes from this device's part as well. A failed read writes
// nothing.
void queue_joined_prefs_edit(PrefsChange change, PrefsDone done);
// Other work that must not overlap a preference edit (the device-local
// lists, which are read and written apart), in the same queue.
void queue_prefs_work(std::move_only_function<void()> work);

// Held around each queued edit or work, and by every other read-change-write
// of the preference object in the settings window (the general pages edit
// it synchronously on their own background tasks): none of them can then
// write over another's change. Recursive, since an edit's completion may
// start another synchronous edit on the same thread.
std::recursive_mutex& prefs_edit_lock();

// The database the edits use: the core's, waiting until it is open. Tests
// may put another in its place; an empty function restores the core's.
void set_prefs_database_source(DatabaseSource source);
core::Result<std::shared_ptr<core::storage::CacheDb>> prefs_database();

}  // namespace kelv::app::common
