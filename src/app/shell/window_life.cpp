#include "app/shell/window_life.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "app/runtime/ui_cell.h"
#include "app/shell/eml_file.h"
#include "app/shell/mailto_apply.h"
#include "app/shell/main_window.h"
#include "app/startup/instance_socket.h"
#include "app/startup/pending_launches.h"
#include "app/state/ui_state.h"
#include "shim/clock.h"
#include "shim/log.h"

namespace kelv::app::shell {
namespace {

auto logger() { return kelv::log::get("app"); }

struct WindowTimers {
  std::unique_ptr<QTimer> drain;
  std::unique_ptr<QTimer> window_poll_timer;
  std::optional<startup::NotificationTarget> target;
  // How the drain walks to `target`, handed with it.
  std::shared_ptr<const startup::TargetHooks> target_hooks;
};

runtime::UiCell<WindowTimers>& timers() { return runtime::thread_record<WindowTimers>(); }

void drain_tick() {
  auto window = main_window_cell().upgrade();
  if (!window) return;
  auto target = timers().with([](const WindowTimers& t) { return t.target; });
  auto target_hooks = timers().with([](const WindowTimers& t) { return t.target_hooks; });
  if (target) {
    static const startup::TargetHooks none;
    const auto& h = target_hooks ? *target_hooks : none;
    if (startup::drain_notification_target(*target, h, shim::clock().now()) == startup::TargetStep::Done) {
      timers().with_mut([&](WindowTimers& t) {
        // A newer click while this one was applied stays.
        if (t.target && t.target->received == target->received) {
          t.target.reset();
          t.target_hooks.reset();
        }
      });
    }
  }
  startup::DrainHooks hooks{
      .mailto_ready = [&] { return window->get_database_ready() && state::open_message_key().has_value(); },
      .open_eml = [](const startup::EmlLaunch& e) { open_eml_file(e.path); },
      .apply_mailto =
          [&window](const startup::MailtoLaunch& m) {
            auto& mailto = window->callbacks().mailto_link;
            if (!mailto.installed()) {
              logger()->info("mailto non appliqué, pas de rédaction possible : {}", startup::describe_launch_for_log(m));
              return;
            }
            mailto.run(m);
          },
  };
  bool left = startup::drain_pending_launches(startup::pending_launches(), hooks, shim::clock().now());
  const bool target_left = timers().with([](const WindowTimers& t) { return t.target.has_value(); });
  if (!left && !target_left) {
    if (auto t = timers().borrow(); t->drain) t->drain->stop();
  }
}

void start_drain_timer() {
  QTimer* timer = nullptr;
  timers().with_mut([&](WindowTimers& t) {
    if (!t.drain) {
      t.drain = std::make_unique<QTimer>();
      t.drain->setInterval(200);
      QObject::connect(t.drain.get(), &QTimer::timeout, [] { drain_tick(); });
    }
    timer = t.drain.get();
  });
  if (!timer->isActive()) timer->start();
}

// Sees the window system's close request before the window hides.
class CloseWatcher final : public QObject {
 public:
  CloseWatcher(QObject* parent, std::function<void()> on_close) : QObject(parent), on_close_(std::move(on_close)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) on_close_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> on_close_;
};

bool no_other_window_visible(MainWindow& window) {
  return !(any_message_window_visible() || window.callbacks().settings_window_visible.run());
}

// Every 300 ms while the main window is closed but another window of the
// application stays: the watch ends when the main window is shown again,
// and the application quits once no window of it is left.
void window_state_poll(QWindow* w, MainWindow& window) {
  if (w->isVisible()) {
    if (auto t = timers().borrow(); t->window_poll_timer) t->window_poll_timer->stop();
    return;
  }
  if (no_other_window_visible(window)) QCoreApplication::quit();
}

}  // namespace

void open_notification_target(startup::NotificationTarget target, std::shared_ptr<const startup::TargetHooks> hooks) {
  auto window = main_window_cell().upgrade();
  if (!window) return;
  logger()->info("notification : ouverture de {} / {} / {}", target.account_id, target.folder,
                 startup::uid_text(target.uid));
  raise_main_window(*window);
  target.received = shim::clock().now();
  timers().with_mut([&](WindowTimers& t) {
    t.target = std::move(target);
    t.target_hooks = std::move(hooks);
  });
  start_drain_timer();
}

void raise_main_window(MainWindow& window) {
  // Never both windows on screen: the settings window steps aside first.
  window.callbacks().settings_give_back.run();
  (void)window.show();
  if (QQuickWindow* w = window.window()) {
    w->setWindowStates(w->windowStates() & ~Qt::WindowMinimized);
    w->requestActivate();
  }
}

void tray_write_message(MainWindow& window, TrayMenuHooks& hooks, const DraftHooks& drafts) {
  raise_main_window(window);
  if (hooks.focus_inline_reply.run()) return;
  if (const auto& focus = drafts.focus_open_draft; focus && focus()) return;
  const auto account = state::open_message_key();
  if (!account) return;
  hooks.write_new_message.run(account->account_id, account->address);
}

void tray_show_or_hide(MainWindow& window) {
  QQuickWindow* w = window.window();
  const bool on_screen = w && w->isVisible() && !(w->windowStates() & Qt::WindowMinimized);
  if (on_screen) {
    hide_main_window_to_tray(window);
  } else {
    raise_main_window(window);
  }
}

void stop_window_timers() {
  WindowTimers gone;
  timers().with_mut([&](WindowTimers& t) { std::swap(gone, t); });
}

void push_pending_launches(std::vector<startup::Launch> launches) {
  for (const auto& l : launches) logger()->debug("action en attente : {}", startup::describe_launch_for_log(l));
  startup::pending_launches().stamp_launch_actions(std::move(launches), shim::clock().now());
  main_window_cell().post([](MainWindow& w) {
    raise_main_window(w);
    start_drain_timer();
  });
}

std::unique_ptr<startup::InstanceListener> queue_launch_actions(std::vector<startup::Launch> launches) {
  if (!launches.empty()) push_pending_launches(std::move(launches));
  auto path = startup::instance_socket_path();
  if (!path) {
    logger()->warn("instance unique : {}", path.error());
    return nullptr;
  }
  auto listener = startup::InstanceListener::start(
      *path, [](std::vector<startup::Launch> received) { push_pending_launches(std::move(received)); });
  if (!listener) {
    logger()->warn("instance unique : socket {} : {}", path->string(), listener.error());
    return nullptr;
  }
  return std::move(*listener);
}

std::expected<void, std::string> run(MainWindow& window, bool hidden_requested, const TrayHooks& tray) {
  if (const auto& available = tray.area_available) notification_area_present.store(available());
  if (hidden_requested && notification_area_present.load()) {
    logger()->info("lancé fenêtre masquée ({})", startup::kHiddenFlag);
    window.callbacks().focus_changed.run(false);
  } else {
    if (hidden_requested) {
      logger()->warn("lancé avec {} sans zone de notification : la fenêtre s'affiche", startup::kHiddenFlag);
    }
    if (auto shown = window.show(); !shown) return shown;
  }
  const int rc = QGuiApplication::exec();
  if (rc != 0) return std::unexpected("boucle d'événements : " + std::to_string(rc));
  // However the loop ended (a stop signal among others), the icon goes with
  // it; taking it down twice does nothing more.
  if (const auto& shutdown = tray.shutdown) shutdown();
  return {};
}

void hide_main_window_to_tray(MainWindow& window) {
  (void)window.hide();
  window.callbacks().focus_changed.run(false);
}

void follow_window_width(MainWindow& window) {
  QQuickWindow* w = window.window();
  if (!w) return;
  MainWindow* main = &window;
  auto apply = [w, main] {
    const bool narrow = w->width() < kWideLayoutMinWidth;
    if (main->property_value("narrow_layout").toBool() != narrow) main->set_narrow_layout(narrow);
  };
  QObject::connect(w, &QWindow::widthChanged, w, apply);
  apply();
}

void install_close_handling(MainWindow& window, std::shared_ptr<const TrayHooks> hooks) {
  QQuickWindow* w = window.window();
  if (!w) return;
  auto on_close = [w, &window, hooks = std::move(hooks)] {
    const TrayHooks& tray = *hooks;
    notification_area_present.store(tray.area_available && tray.area_available());
    if (notification_area_present.load() && keep_in_background.load() && !quit_requested.load() && tray.icon_present &&
        tray.icon_present()) {
      logger()->info("fenêtre fermée : masquée (zone de notification)");
      // The close itself hides the window.
      window.callbacks().focus_changed.run(false);
      return;
    }
    // Without a notification area to come back from, closing quits, once
    // the other windows of the application are gone too.
    logger()->info("fenêtre fermée : l'appli quitte");
    if (tray.shutdown) tray.shutdown();
    if (no_other_window_visible(window)) {
      QCoreApplication::quit();
      return;
    }
    QTimer* watch = nullptr;
    timers().with_mut([&](WindowTimers& t) {
      if (!t.window_poll_timer) {
        t.window_poll_timer = std::make_unique<QTimer>();
        t.window_poll_timer->setInterval(300);
        QObject::connect(t.window_poll_timer.get(), &QTimer::timeout, [w, &window] { window_state_poll(w, window); });
      }
      watch = t.window_poll_timer.get();
    });
    watch->start();
  };
  w->installEventFilter(new CloseWatcher(w, std::move(on_close)));
}

}  // namespace kelv::app::shell
