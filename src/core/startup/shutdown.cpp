#include "core/startup/shutdown.h"

#include <algorithm>
#include <thread>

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
  // A download's writer thread is not the runtime's: the write it has under
  // way ends before the log is emptied, and none starts after.
  if (!state::wait_for_offline_writes(limit)) log->warn("arrêt : une écriture du téléchargement dure encore");
  if (!checkpoint) return report;
  auto db = state.db->cache_db();
  if (!db) return report;
  // A write still under way (a blocking job the stop does not cut) ends
  // first: its transaction is whole in the log, then in the database. A
  // copy of the log the log copier is making at that moment leaves the
  // checkpoint unable to empty the log (it reports itself busy): it is
  // tried again until the limit, as nothing writes any more.
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    auto ran = storage::db_wal_checkpoint_within(*db, true, std::max(left, std::chrono::milliseconds(0)));
    if (!ran) {
      log->info("arrêt : base occupée, journal laissé à la prochaine ouverture");
    } else if (!*ran) {
      log->warn("arrêt : journal non ramené : {}", ran->error().text());
    } else if ((*ran)->busy != 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    } else {
      report.checkpointed = (*ran)->busy == 0;
      if (!report.checkpointed) log->info("arrêt : journal ramené en partie");
    }
    break;
  }
  return report;
}

}  // namespace kelv::core::startup
