// Two start-up figures of the main window.
// - first_frame: from building the main window to its first frame on screen,
//   with the software renderer (under Xvfb when DISPLAY is set, offscreen
//   otherwise). Goal: at most 300 ms.
// - second_start_round_trip: a second start handing its actions to the
//   running instance over the single-instance socket, until the listener
//   has them, for the program itself and for the socket alone. Goal:
//   median at most 50 ms.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/runtime/ui_post.h"
#include "app/shell/main_window.h"
#include "app/startup/instance_socket.h"
#include "app/ui/fonts.h"

void qml_register_types_Kelvaran_Globals();

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Milliseconds from construction to the first swapped frame.
double first_frame_ms() {
  const auto start = Clock::now();
  auto made = kelv::app::shell::MainWindow::create();
  if (!made) {
    std::fprintf(stderr, "main window: %s\n", made.error().c_str());
    std::exit(1);
  }
  auto w = *made;
  bool swapped = false;
  QObject::connect(w->window(), &QQuickWindow::frameSwapped, w->window(), [&] { swapped = true; });
  (void)w->show();
  QElapsedTimer guard;
  guard.start();
  while (!swapped && guard.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const double ms = ms_since(start);
  (void)w->hide();
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  kelv::app::runtime::install_ui_pump();
  qml_register_types_Kelvaran_Globals();
  kelv::app::ui::set_application_font();

  std::printf("first_frame %.1f ms\n", first_frame_ms());
  std::vector<double> again;
  for (int i = 0; i < 5; ++i) again.push_back(first_frame_ms());
  std::printf("first_frame_next_windows_median %.1f ms\n", median(again));

  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("kelv-bench-shell-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  std::mutex mutex;
  std::condition_variable cv;
  int received = 0;
  auto listener = kelv::app::startup::InstanceListener::start(
      *kelv::app::startup::instance_socket_path(), [&](std::vector<kelv::app::startup::Launch>) {
        std::lock_guard lock(mutex);
        ++received;
        cv.notify_all();
      });
  if (!listener) {
    std::fprintf(stderr, "listener: %s\n", listener.error().c_str());
    return 1;
  }
  std::vector<kelv::app::startup::Launch> actions{kelv::app::startup::MailtoLaunch{{"ana@example.org"}, "Hi"},
                                                  kelv::app::startup::EmlLaunch{"/tmp/saved.eml"}};
  std::vector<double> trips;
  for (int i = 1; i <= 200; ++i) {
    const auto start = Clock::now();
    if (!kelv::app::startup::forward_to_running_instance(actions)) return 1;
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return received >= i; });
    trips.push_back(ms_since(start));
  }
  std::printf("second_start_socket_round_trip_median %.3f ms\n", median(trips));

  // The whole second start: the program started with a link and a file,
  // until the running instance has them.
  const std::string cmd = std::string("'") + KELV_APP_BINARY + "' 'mailto:ana@example.org?subject=Hi' >/dev/null 2>&1";
  std::vector<double> process_trips;
  for (int i = 1; i <= 30; ++i) {
    const auto start = Clock::now();
    if (std::system(cmd.c_str()) != 0) return 1;
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return received >= 200 + i; });
    process_trips.push_back(ms_since(start));
  }
  (*listener)->stop();
  fs::remove_all(dir);
  std::printf("second_start_round_trip_median %.1f ms\n", median(process_trips));
  return 0;
}
