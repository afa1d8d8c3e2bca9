#include "app/shell/stop_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "app/shell/window_life.h"
#include "shim/log.h"

namespace kelv::app::shell {
namespace {

int stop_pipe[2] = {-1, -1};

void on_stop_signal(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  (void)!::write(stop_pipe[1], &b, 1);
  errno = saved;
}

}  // namespace

void quit_on_stop_signals(std::shared_ptr<const TrayHooks> tray) {
  if (stop_pipe[0] >= 0) return;
  if (::pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    kelv::log::get("app")->warn("signaux d'arrêt : pas de tube ({})", std::strerror(errno));
    return;
  }
  auto* notifier = new QSocketNotifier(stop_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [tray = std::move(tray)] {
    unsigned char b = 0;
    while (::read(stop_pipe[0], &b, 1) == 1) {
    }
    // From here on the next signal ends the process as usual.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    kelv::log::get("app")->info("signal {} reçu : arrêt", static_cast<int>(b));
    quit_requested.store(true);
    if (tray && tray->shutdown) tray->shutdown();
    QCoreApplication::quit();
  });
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
}

}  // namespace kelv::app::shell
