// The notification-area icon of the main window: follows whether a host
// runs (cached, kept current by the bus's owner-change signal, so closing
// the window never waits on the bus), publishes the icon when one does,
// refreshes its texts every second, and answers the close handling's
// questions through `tray_hooks()`.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <memory>

#include "app/desktop/status_notifier.h"

class QDBusServiceWatcher;

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::desktop {

// Whether a StatusNotifierWatcher owns its name on a bus.
class NotificationAreaWatch : public QObject {
  Q_OBJECT

 public:
  // Asks once, waiting at most `first_answer_ms`; afterwards only the
  // bus's signal updates the answer.
  NotificationAreaWatch(QDBusConnection bus, int first_answer_ms, QObject* parent = nullptr);
  bool present() const { return present_; }

 Q_SIGNALS:
  void changed(bool present);

 private:
  void set_present(bool present);
  QDBusServiceWatcher* watcher_ = nullptr;
  bool present_ = false;
};

// What the tray reads of the running program, and what its actions do.
struct TraySource {
  std::function<int()> language;
  std::function<long long()> unread_total;
};

class Tray : public QObject {
  Q_OBJECT

 public:
  Tray(QDBusConnection bus, TraySource source, TrayActions actions, SniPixmaps icon, QObject* parent = nullptr);

  // Starts following the host; the icon is published while one runs.
  void start(int first_answer_ms = 1000);
  bool area_present() const { return watch_ && watch_->present(); }
  bool icon_present() const { return service_.running(); }
  void shutdown();
  // The one-second refresh (public for tests).
  void tick();
  StatusNotifierService& service() { return service_; }

 Q_SIGNALS:
  void icon_state_changed(bool active);

 private:
  void on_area_changed(bool present);
  void create_icon();

  QDBusConnection bus_;
  TraySource source_;
  StatusNotifierService service_;
  NotificationAreaWatch* watch_ = nullptr;
  QTimer timer_;
  bool shut_down_ = false;
};

// The unread total of the accounts shown in the window: the sum of their
// positive counts.
long long unread_total_of(shell::MainWindow& window);

// Wires the tray to the main window on the session bus: the icon, its
// actions, the close handling's hooks, the settings switches (tray and
// start at login). Called once on the user-interface thread.
void start_tray(shell::MainWindow& window);

}  // namespace kelv::app::desktop
