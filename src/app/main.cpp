// Process entry. The main thread becomes the user-interface thread: the
// command line becomes launch actions (handed to a running instance when
// there is one), then the application handle, the program's windows and
// features (app/program), the database-opening thread and the event loop.
// On the way out the single-instance socket goes and the database journal
// is checkpointed.
// The core's headers use names that Qt defines as macros: they go first.
#include "shim/app_handle.h"
#include "shim/runtime.h"
#include "bridge/pairing.h"
#include "core/search/model.h"
#include "core/state/app_state.h"
#include "core/startup/db_open_thread.h"
#include "core/startup/first_paint_gate.h"
#include "core/startup/shutdown.h"
#include "core/state/offline_registry.h"
#include "core/diagnostics/crash_reporter.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/cache_db.h"
#include "shim/heap.h"
#include "shim/log.h"
#include "shim/private_memory.h"
#include "shim/stack_thread.h"
#include "shim/thread_name.h"

#include <algorithm>
#include <clocale>
#include <QApplication>
#include <QIcon>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/desktop/app_icon.h"
#include "app/program/program_start.h"
#include "app/runtime/ui_post.h"
#include "app/shell/eml_file.h"
#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
#include "app/shell/stop_signals.h"
#include "app/shell/ui_ticks.h"
#include "app/shell/window_life.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/startup/data_dir_claim.h"
#include "app/startup/instance_socket.h"
#include "app/startup/language_choice.h"
#include "app/startup/launch.h"
#include "app/startup/renderer_choice.h"
#include "app/startup/renderer_threads.h"
#include "app/ui/fonts.h"

void qml_register_types_Kelvaran_Globals();

namespace {

namespace core = kelv::core;
namespace app = kelv::app;

int fail(const std::string& text) {
  std::fprintf(stderr, "Error: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // First of all, before any password or key is read: no core file and no
  // other process of the user may read this one's memory (see
  // shim/private_memory.cpp).
  (void)kelv::shim::keep_memory_private();
  // A write to a connection or pipe the other side closed must come back as
  // an error, not end the program: TLS writes under libcurl (which we run
  // without its signal handling) and child pipes can meet a peer that left.
  // Children we start get the default action back where they need it.
  std::signal(SIGPIPE, SIG_IGN);
  // Before any thread starts.
  kelv::shim::use_shared_heap_arenas();
  app::startup::bound_software_renderer_threads();
  kelv::shim::set_current_thread_name("main");
  kelv::log::init();
  auto log = kelv::log::get("app");
  // Before the first window: on a machine without a graphics card the
  // windows are drawn by Qt Quick's software renderer (app/startup/renderer_choice.h).
  const auto renderer = app::startup::choose_renderer(app::startup::this_machine_renderer_facts());
  if (renderer == app::startup::Renderer::Software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  log->info("rendu de la fenêtre : {}", app::startup::renderer_name(renderer));
  // Installed before anything can fail; nothing is sent until the user has
  // agreed (the consent flag is loaded once the database is open).
  core::diagnostics::crash_reporter_start();

  std::vector<std::string> args = app::startup::launch_arguments(argc, argv);
  const bool hidden_requested = std::find(args.begin(), args.end(), app::startup::kHiddenFlag) != args.end();
  auto launches = app::startup::parse_launch_args(args);
  args.clear();
  if (app::startup::forward_to_running_instance(launches)) return 0;

  auto handle = kelv::shim::AppHandle::create(std::make_shared<app::shell::AppEventListener>());
  auto dir = handle.app_data_dir();
  if (!dir) return fail("app_data_dir : " + dir.error().text());
  log->info("dossier de données : {}", dir->string());
  // One program per data folder, settled before anything opens the store:
  // a start that finds the folder held hands its actions to the holder.
  if (auto made_dir = kelv::shim::ensure_data_dir(*dir); !made_dir) {
    // Opening the database reports it on the start-up view.
    log->warn("dossier de données impossible à créer : {}", made_dir.error());
  }
  auto claim = app::startup::claim_data_dir(
      *dir, launches, app::startup::forward_to_running_instance, std::chrono::seconds(15),
      app::startup::ui_language_from_env().value_or(app::startup::ui_language_from_locale()));
  if (claim.outcome == app::startup::ClaimOutcome::HandedOver) return 0;
  if (claim.outcome == app::startup::ClaimOutcome::InUse) return fail(claim.text);
  if (!claim.lock) log->warn("verrou du dossier de données impossible : {}", claim.text);
  core::search::set_models_root(*dir);
  kelv::shim::set_app_handle(handle);

  // Without a display the toolkit would abort; say why and stop instead.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    return fail("aucun affichage : ni DISPLAY ni WAYLAND_DISPLAY");
  }
  // Widgets, not only Quick: printing needs them. The window system knows
  // the program as "kelvaran"; closing the last window does not end it (the
  // close handling decides).
  QApplication::setDesktopFileName(QStringLiteral("kelvaran"));
  QApplication qt_app(argc, argv);
  // The toolkit takes the C library's locale from the environment. Numbers
  // the C library reads and writes (the HTML engine's CSS lengths, the page
  // checks' parsing) keep the decimal point whatever the system's language:
  // under a German or French locale "0.5em" would be read as 0.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(QStringLiteral("Kelvaran"));
  // The notification area's hooks, which the stop signals need from here
  // and the program fills once the tray is started.
  auto tray = std::make_shared<app::shell::TrayHooks>();
  app::shell::quit_on_stop_signals(tray);
  app::runtime::install_ui_pump();
  qml_register_types_Kelvaran_Globals();
  app::ui::set_application_font();
  QApplication::setWindowIcon(app::desktop::application_icon());

  auto program = app::program::install_program(handle, *dir, argc, argv, std::move(launches), tray);
  if (!program) return fail(program.error());
  // A context handed to a feature, or a hook of one feature into another,
  // left unset: the feature would do nothing in the running program.
  const auto unset = app::program::unset_hooks(&*program);
  for (const auto& name : program->missing) log->error("démarrage : crochet non installé : {}", name);
  for (const auto& name : unset) log->error("démarrage : crochet non installé : {}", name);
  for (const auto& name : app::shell::events_without_handler())
    log->error("démarrage : événement sans destinataire : {}", name);
  if (!program->missing.empty() || !unset.empty()) return fail("démarrage incomplet : crochets non installés");
  std::shared_ptr<app::shell::MainWindow> window = program->window;
  auto& state = core::state::app_state(handle);

  std::shared_ptr<app::startup::InstanceListener> listener = program->listener;
  log->info("état de l'app initialisé (process {}), base à ouvrir", ::getpid());
  core::startup::spawn_db_open_thread(app::program::database_plan(state));
  program->start_poll();

  auto ran = app::shell::run(*window, hidden_requested, *program->tray);
  // Start-up work still waiting for the first page is dropped, not started
  // while the program takes itself down.
  core::startup::first_paint_gate().stop();
  app::shell::stop_ui_ticks();
  app::shell::stop_window_timers();

  if (listener) listener->stop();
  // A browser session still open ends with the program; its task returns
  // before the process's libraries go.
  kelv::bridge::end_web_session();
  if (!kelv::bridge::wait_for_web_session_tasks(std::chrono::seconds(3)))
    log->warn("arrêt : la session du navigateur ne s'est pas terminée");
  (void)app::sidebar::wait_for_navigation_writes(std::chrono::seconds(5));
  // The offline downloads stop between two batches from now on, so that
  // they are done writing by the time the tasks stop below.
  core::state::cancel_all_offline_downloads();
  app::shell::close_all_message_windows();
  window.reset();
  program = std::unexpected(std::string());
  // The reader's and viewers' threads end once their views are gone; they
  // free the toolkit's font state as they end, so the toolkit stays up
  // until they have.
  if (!kelv::shim::join_worker_threads(std::chrono::seconds(3)))
    log->warn("arrêt : {} fil(s) de rendu encore actif(s)", kelv::shim::worker_threads_running());
  // Background tasks still running (a prefetch, a watcher's next poll) stop
  // here, before the exit handlers destroy the statics they use; then the
  // store's log goes into the database, so that the next start has nothing
  // to take in. A loop that failed leaves the log to the next opening.
  (void)core::startup::stop_background_work(state, ran.has_value());
  app::runtime::remove_ui_pump();
  if (!ran) return fail(ran.error());
  return 0;
}
