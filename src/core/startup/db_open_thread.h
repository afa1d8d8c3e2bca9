// The database-opening thread "kelv-ouverture-base": reads the cache key,
// opens the encrypted database (retrying while another process holds it),
// publishes it in the DbCell and runs the start-up steps. Everything it does
// is reported through the cell's status, which the start-up screen polls.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/state/app_state.h"
#include "core/state/db_cell.h"
#include "core/storage/db/cache_db.h"
#include "shim/runtime.h"

namespace kelv::core::startup {

inline constexpr std::array<std::uint64_t, 8> OPEN_RETRY_DELAYS_MS = {500, 1000, 2000, 4000, 8000, 15000, 15000, 15000};
inline constexpr std::string_view kDbOpenThreadName = "kelv-ouverture-base";
inline constexpr std::chrono::milliseconds kIntegrityCheckDelay{20000};

struct DbOpenPlan {
  std::filesystem::path db_path;
  std::shared_ptr<state::DbCell> cell;
  std::vector<std::uint64_t> delays_ms{OPEN_RETRY_DELAYS_MS.begin(), OPEN_RETRY_DELAYS_MS.end()};
  // How a wait is spent; tests record or shorten it.
  std::function<void(std::chrono::milliseconds)> sleep;
  // Reads (or, when allowed, creates) the cache key. Default: the keyring.
  std::function<Result<std::string>(bool may_create)> read_key;
  // Absent in the program, which opens with db_open_entry; tests give their
  // own (a shorter wait for another process's lock).
  std::optional<storage::OpenOptions> open_options;
  // Whether every page of the file is checked in the background once the
  // database is published (the result goes to the cell's status), and how
  // long after: the check reads the whole file, and started at once it
  // competes with the first list page for the disk and a core.
  bool integrity_check = true;
  std::chrono::milliseconds integrity_delay = kIntegrityCheckDelay;

  // Start-up steps once the database is published; each may be empty.
  // app_startup_tasks reads what the window needs before it shows the
  // mailbox; the start-up is then finished (the list loads its first page)
  // and wait_first_paint holds the thread until that page is on screen (it
  // answers false when the program is ending meanwhile: nothing more starts).
  // Only then come the search's read-ahead, the indexer and the reindex,
  // the work that can wait. start_indexer gets the database and the wake-up
  // signal already set on it.
  std::function<void(std::shared_ptr<storage::CacheDb>)> app_startup_tasks;
  std::function<bool()> wait_first_paint;
  std::function<void(std::shared_ptr<storage::CacheDb>, std::shared_ptr<shim::WakeSignal>)> start_indexer;
  std::function<Result<std::uint64_t>(storage::CacheDb&)> startup_reindex;
};

// A plan for the program's own database: AppState's path and cell, the
// keyring's key, the default waits.
DbOpenPlan db_open_plan_for(const state::AppState& s);

// Whether a new cache key may be made for this path: only when there is no
// database to lose (no file, an empty file, or a plain file that the open
// will encrypt with the new key).
bool cache_key_may_be_created(const std::filesystem::path& db_path);

// The thread's body; returns when the thread would end.
void db_open_and_startup_tasks(DbOpenPlan plan);
// Starts the detached thread; a refused start marks the cell Failed.
void spawn_db_open_thread(DbOpenPlan plan);

// The user's answer to a cache the key cannot read, once the opening has
// failed for that reason: the file and its journal files are set aside as
// "<path>.unreadable-<unix seconds><suffix>" (nothing is deleted, the key
// stays), the cell starts over and `reopen` runs the opening again with the
// plan, which creates an empty cache. Returns the set-aside file's new name.
// Refused, with nothing touched, after any other outcome of the opening.
Result<std::optional<std::filesystem::path>> start_empty_cache(
    DbOpenPlan plan, const std::function<void(DbOpenPlan)>& reopen = spawn_db_open_thread);

// The text of a caught exception's payload, or "panique".
std::string panic_payload_text(std::exception_ptr p);

}  // namespace kelv::core::startup
