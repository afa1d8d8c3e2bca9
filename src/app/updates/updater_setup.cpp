/*
 * Connects the update client to the main window. At start, wire_updates records the configuration
 * and the restart arguments, creates the client, then launches a periodic check and a one-time
 * look at the package repository. An offer found by the check reaches the window together with the
 * hooks that start a run. Runs, checks and repository work happen in background tasks, which
 * report back by posting closures to the main window's cell. The in-progress flag keeps a new
 * check from starting during a run, and the cell's lock is held for the length of each check.
 */
#include "app/updates/updater_setup.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "app/shell/apt_offer.h"
#include "app/shell/main_window.h"
#include "app/shell/update_offer.h"
#include "app/runtime/ui_post.h"
#include "core/startup/first_paint_gate.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"
#include "update-client/apt_setup.h"
#include "updater/apt.h"
#include "updater/artifact.h"

#include <QCoreApplication>

namespace kelv::app::updates {

namespace fs = std::filesystem;
namespace asio = boost::asio;

namespace {

// What wire_updates learns at start and later tasks read. It is written before those tasks are
// launched; a write added later would need synchronization of its own.
struct Installed {
  std::optional<updater::UpdaterDefaults> config;
  std::vector<std::string> restart_args;
};

Installed& installed() {
  static Installed s;
  return s;
}

// The text is captured by value, so the posted closure does not depend on the caller's string.
void report_text(const std::string& text) {
  shell::main_window_cell().post([text](shell::MainWindow& w) { shell::complete_update_failed(w, text); });
}

// KELV_MISE_A_JOUR_SIMULEE set to anything but "" or "0": finishing an
// update ends the program without starting the installed version, so that
// the whole update path can be tried where nothing may be restarted.
bool simulated_update() {
  // The null test must come first, since neither the dereference nor the string_view accepts a
  // null pointer. "1" and "00" both turn simulation on.
  const char* v = std::getenv("KELV_MISE_A_JOUR_SIMULEE");
  return v != nullptr && *v != '\0' && std::string_view(v) != "0";
}

void request_ui_quit() {
  runtime::post_to_ui([] { QCoreApplication::quit(); });
}

// Builds a fresh set of hooks for each run, so progress state and the environment setting do not
// carry over from an earlier one.
update_client::UpdateRunHooks run_hooks() {
  update_client::UpdateRunHooks hooks;
  // An atomic cannot be copied, so the hook holds it through a shared pointer; copies of the hook
  // then share one last step. It starts at the largest 64-bit value.
  auto last_step = std::make_shared<std::atomic<std::uint64_t>>(~std::uint64_t{0});
  hooks.progress = [last_step](const updater::DownloadProgress& p) {
    if (p.phase != 0) return;
    update_client::update_progress_filter(
        *last_step, {false, p.total, p.received}, [](std::uint64_t received, std::optional<std::uint64_t> total) {
          shell::main_window_cell().post([received, total](shell::MainWindow& w) {
            // An unknown total reaches the window as 0.
            shell::report_update_progress(w, received, total.value_or(0));
          });
        });
  };
  hooks.phase = [](int phase, double) {
    shell::main_window_cell().post([phase](shell::MainWindow& w) { shell::complete_update_phase(w, phase); });
  };
  hooks.failed = [](const std::string& text) { report_text(text); };
  hooks.done = [] { update_in_progress().store(false); };
  hooks.quit = [] { request_ui_quit(); };
  hooks.restart_args = installed().restart_args;
  hooks.simulated = simulated_update();
  return hooks;
}

void start_update_run(bool restart_only) {
  // Set before the task is spawned, so that a check waking up in between already sees the run.
  update_in_progress().store(true);
  shim::spawn_detached([restart_only]() -> asio::awaitable<void> {
    update_client::UpdateRunHooks hooks = run_hooks();
    co_await update_client::run_update(update_client_cell(), restart_only, std::move(hooks));
    // Over once the run itself is, whatever its end: a successful one ends
    // with the restart, after the hooks that report it.
    update_in_progress().store(false);
  });
}

// Checks 4 seconds after start, then every 6 hours; never while an
// installation runs.
asio::awaitable<void> update_check_loop(std::shared_ptr<const shell::UpdateHooks> hooks) {
  auto log = log::get("updater");
  co_await shim::clock().sleep_for(std::chrono::seconds(4));
  while (true) {
    // A round that finds a run going, or no client, is skipped whole: the next attempt comes after
    // the full 21600 seconds, not when the run ends.
    if (!update_in_progress().load() && update_client_cell().client) {
      auto guard = co_await update_client_cell().lock.lock();
      auto& client = *update_client_cell().client;
      auto r = co_await update_client::check_for_update(client);
      // Released before the result is handled, so logging and posting do not hold up others
      // waiting for the client.
      guard.release();
      if (!r) {
        log->info("mises à jour : vérification impossible : {}", updater::format_updater_error(r.error()));
      } else if (const auto& offered = *r; !offered) {
        log->info("mises à jour : à jour ({})", client.config.version);
        shell::main_window_cell().post([](shell::MainWindow& w) { shell::complete_no_update(w); });
      } else {
        const update_client::UpdateInfo& info = *offered;
        log->info("mise à jour proposée : {} (installée : {})", info.version, info.current_version);
        shell::UpdateOffer offer{info.version,   info.current_version, info.size,
                                 info.mandatory, info.delta_usable,    info.apt_installed,
                                 info.notes.value_or("")};
        // The closure's copy of the shared pointer keeps the hooks alive until it has run; the
        // window itself gets a plain pointer, which stays valid because this endless loop holds
        // the hooks too.
        shell::main_window_cell().post(
            [offer, hooks](shell::MainWindow& w) { shell::show_update_offer(w, offer, hooks.get()); });
      }
    }
    co_await shim::clock().sleep_for(std::chrono::seconds(21600));
  }
}

// The banner's tasks ask for the configuration when they run.
void install_apt_banner(shell::AptHooks& apt) {
  apt.start_add = [] {
    shim::spawn_detached([]() -> asio::awaitable<void> {
      std::optional<updater::UpdaterDefaults> config = updater_config();
      auto outcome = co_await update_client::setup_apt_repository(std::move(config));
      shell::AptAddResult result;
      switch (outcome.kind) {
        case update_client::AptSetupOutcome::Kind::Added:
          result.outcome = shell::AptAddResult::Outcome::Added;
          // Prefers the suite found in the sources, then the general one, then an empty text when
          // neither is known.
          result.suite = outcome.status.sources_suite.value_or(outcome.status.suite.value_or(""));
          break;
        case update_client::AptSetupOutcome::Kind::Refused:
          result.outcome = shell::AptAddResult::Outcome::Cancelled;
          break;
        case update_client::AptSetupOutcome::Kind::Failed:
          result.outcome = shell::AptAddResult::Outcome::Failed;
          result.error = outcome.text;
          break;
      }
      shell::main_window_cell().post([result](shell::MainWindow& w) { shell::complete_apt_setup(w, result); });
    });
  };
  apt.record_refusal = [] {
    (void)shim::spawn_blocking([] {
      const auto config = updater_config();
      if (!config) return;
      // A refusal that could not be stored is logged and nothing more; the window is not told.
      if (auto r = updater::remember_apt_refusal(*config); !r) {
        log::get("updater")->warn("dépôt apt : refus non enregistré : {}", updater::format_updater_error(r.error()));
      }
    });
  };
  // Finding the package that installed the program runs dpkg-query, which
  // reads every installed package's file list: CPU and disk the first page
  // of the list needs more. The banner waits for that page.
  (void)shim::spawn_blocking([] {
    // The wait's result is ignored on purpose: once the limit has passed the status is looked up
    // anyway. A stopped gate ends the task instead.
    auto& gate = core::startup::first_paint_gate();
    (void)gate.wait_open(core::startup::kFirstPaintWaitLimit);
    if (gate.stopped()) return;
    const auto config = updater_config();
    if (!config) return;
    auto status = updater::apt_status(*config);
    if (!status) return;  // no offer
    shell::AptStatus shown{status->from_deb, status->present, status->refused};
    shell::main_window_cell().post([shown](shell::MainWindow& w) { shell::complete_apt_offer(w, shown); });
  });
}

}  // namespace

updater::UpdaterDefaults updater_defaults(const fs::path& data_dir, std::string version) {
  updater::UpdaterDefaults c;
  c.app_name = "kelvaran";
  c.channel = "stable";
  c.extra_channel = "stable";
  // The string_view is turned into a string first because the path is appended with string
  // concatenation.
  c.base_urls = {std::string(kUpdateServer) + "/v1"};
  c.public_key = std::string(kReleasePublicKey);
  c.apt_key_sha256 = std::string(kAptKeySha256);
  c.data_dir = data_dir;
  c.version = std::move(version);
  return c;
}

// Returns a copy, so a background task keeps its own configuration. It is empty until wire_updates
// has stored one.
std::optional<updater::UpdaterDefaults> updater_config() { return installed().config; }

update_client::UpdaterCell& update_client_cell() {
  static update_client::UpdaterCell cell;
  return cell;
}

std::atomic<bool>& update_in_progress() {
  static std::atomic<bool> flag{false};
  return flag;
}

void wire_updates(const std::optional<fs::path>& data_dir, int argc, char** argv,
                  std::shared_ptr<shell::UpdateHooks> update, shell::AptHooks& apt) {
  // Starts at 1 to leave out the program's own name: a command line "prog --a b" records "--a" and
  // "b".
  for (int i = 1; i < argc; ++i) installed().restart_args.emplace_back(argv[i]);
  // Both hooks are set before the data directory is tested, so they are callable even when checks
  // are disabled. A restart is a run with restart_only set to true.
  update->start_run = [](bool restart_only) { start_update_run(restart_only); };
  update->restart = [] { start_update_run(true); };
  if (!data_dir) {
    log::get("updater")->info("mises à jour : dossier d'état introuvable, vérification désactivée");
    return;
  }
  auto config = updater_defaults(*data_dir, KELV_VERSION);
  // Configuration and client must be in place before the next steps, whose tasks read them in the
  // background.
  installed().config = config;
  update_client_cell().client = std::make_unique<update_client::UpdateClient>(config);
  install_apt_banner(apt);
  // The lambda passes the pointer by value into the coroutine's frame, which keeps the hooks alive
  // for as long as the loop runs. The hooks are filled in above, before they become const here.
  shim::spawn_detached([hooks = std::shared_ptr<const shell::UpdateHooks>(std::move(update))] {
    return update_check_loop(hooks);
  });
}

}  // namespace kelv::app::updates
