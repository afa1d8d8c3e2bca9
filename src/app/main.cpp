// Process entry. Runs the start-up order as far as it exists today: log
// filter, crash reporter, data directory, application handle, core state,
// core wiring, the database-opening thread and its start-up steps; then,
// with no window to show yet, it reports how the start-up went and exits
// after checkpointing the database's write-ahead log.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/core_hooks.h"
#include "core/diagnostics/crash_reporter.h"
#include "core/diagnostics/diagnostics.h"
#include "core/startup/db_open_thread.h"
#include "core/startup/settings_access.h"
#include "core/startup/ui_language.h"
#include "core/state/app_state.h"
#include "core/storage/cache_db.h"
#include "shim/app_handle.h"
#include "shim/data_dir.h"
#include "shim/log.h"
#include "shim/thread_name.h"

namespace {

// Until the window exists, events only reach the log.
class LogEventSink : public kelv::shim::EventSink {
 public:
  void dispatch(std::string_view name, kelv::shim::EventPayload payload) override {
    kelv::log::get("app")->debug("événement {} {}", name,
                                 payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
};

}  // namespace

int main() {
  namespace core = kelv::core;
  kelv::shim::set_current_thread_name("main");
  kelv::log::init();
  auto log = kelv::log::get("app");
  // Installed before anything can fail; nothing is sent until the user has
  // agreed (the consent flag is loaded once the database is open).
  core::diagnostics::crash_reporter_start();

  std::optional<std::filesystem::path> override_dir;
  if (const char* d = std::getenv("KELV_DATA_DIR"); d && *d) override_dir = d;

  auto handle = kelv::shim::AppHandle::create(std::make_shared<LogEventSink>(), override_dir);
  auto dir = handle.app_data_dir();
  if (!dir) {
    log->error("démarrage : {}", dir.error().text());
    return 1;
  }
  if (auto made = kelv::shim::ensure_data_dir(*dir); !made) {
    log->error("démarrage : dossier de données impossible à créer : {}", made.error());
    return 1;
  }
  log->info("dossier de données : {}", dir->string());
  kelv::shim::set_app_handle(handle);

  kelv::app::install_core_hooks();
  handle.manage(std::make_shared<core::state::AppState>(*dir));
  auto& state = core::state::app_state(handle);

  auto plan = core::startup::db_open_plan_for(state);
  plan.app_startup_tasks = [](std::shared_ptr<core::storage::CacheDb> db) {
    core::startup::apply_startup_language(*db);
    auto settings = core::startup::cache_settings_access(std::move(db));
    core::diagnostics::diagnostics_load(*settings);
  };
  core::startup::spawn_db_open_thread(std::move(plan));

  // What the start-up screen will show: poll the cell until the start-up is
  // over or the opening has failed.
  core::state::DbStatus status;
  while (true) {
    status = state.db->snapshot();
    if (status.startup_done || status.open_error) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  if (status.open_error) {
    log->error("démarrage : {}", *status.open_error);
    return 1;
  }
  if (status.startup_error) log->warn("démarrage : tâches de démarrage : {}", *status.startup_error);
  log->info("base prête : {}", state.db_path.string());
  log->info("interface utilisateur pas encore construite : arrêt");

  if (auto db = state.db->cache_db()) {
    if (auto r = core::storage::db_wal_checkpoint(*db, true); !r) {
      log->warn("arrêt : journal non ramené : {}", r.error().text());
    }
  }
  return 0;
}
