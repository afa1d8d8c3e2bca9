#include "core/startup/shutdown.h"

#include "core/state/offline_registry.h"
#include "core/storage/db/cache_db.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::core::startup {

ShutdownReport stop_background_work(state::AppState& state, bool checkpoint, std::chrono::milliseconds limit) {
  auto log = log::get("storage");
  ShutdownReport report;
  // The downloads see their flag between two batches and write nothing
  // more; the tasks' executors stop at the end of the step each one runs.
  state::cancel_all_offline_downloads();
  report.tasks_stopped = shim::stop_runtime(limit);
  if (!report.tasks_stopped) log->warn("arrêt : des tâches de fond ne se sont pas arrêtées");
  if (!checkpoint) return report;
  auto db = state.db->cache_db();
  if (!db) return report;
  // A write still under way (a blocking job the stop does not cut) ends
  // first: its transaction is whole in the log, then in the database.
  auto ran = storage::db_wal_checkpoint_within(*db, true, limit);
  if (!ran) {
    log->info("arrêt : base occupée, journal laissé à la prochaine ouverture");
  } else if (!*ran) {
    log->warn("arrêt : journal non ramené : {}", ran->error().text());
  } else {
    report.checkpointed = (*ran)->busy == 0;
    if (!report.checkpointed) log->info("arrêt : journal ramené en partie");
  }
  return report;
}

}  // namespace kelv::core::startup
