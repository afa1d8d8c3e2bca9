// Process entry. Runs the start-up order as far as it exists today: log
// filter, data directory, application handle, core state.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/diagnostics/crash_reporter.h"
#include "core/state/app_state.h"
#include "shim/app_handle.h"
#include "shim/data_dir.h"
#include "shim/log.h"
#include "shim/thread_name.h"

namespace {

// Until the window exists, events only reach the log.
class LogEventSink : public kelv::shim::EventSink {
 public:
  void dispatch(std::string_view name, kelv::shim::EventPayload payload) override {
    kelv::log::get("app")->debug("événement {} {}", name, payload.dump(-1, ' ', false,
                                                                        nlohmann::json::error_handler_t::replace));
  }
};

}  // namespace

int main() {
  kelv::shim::set_current_thread_name("main");
  kelv::log::init();
  auto log = kelv::log::get("app");
  // Installed before anything can fail; nothing is sent until the user has
  // agreed (the consent flag is loaded once the database is open).
  kelv::core::diagnostics::crash_reporter_start();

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

  handle.manage(std::make_shared<kelv::core::state::AppState>(*dir));
  auto& state = kelv::core::state::app_state(handle);
  log->info("base : {}", state.db_path.string());
  log->info("interface utilisateur pas encore construite : arrêt");
  return 0;
}
