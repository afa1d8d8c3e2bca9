// The notification-area icon of the main window: follows whether a host
// runs (cached, kept current by the bus's owner-change signal, so closing
// the window never waits on the bus), publishes the icon when one does
// through a service on its own thread, refreshes its texts every second,
// and answers the close handling's questions through the `TrayHooks` it
// fills.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/desktop/status_notifier.h"

class QDBusServiceWatcher;
class QThread;

namespace kelv::app::shell {
class MainWindow;
struct TrayHooks;
struct TrayMenuHooks;
struct DraftHooks;
}
namespace kelv::app::ui {
class SystemGlobal;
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
  // `open_bus` opens the connections: one for following the host, one for
  // the icon's service on its thread.
  Tray(BusOpener open_bus, TraySource source, TrayActions actions, SniPixmaps icon, QObject* parent = nullptr);
  ~Tray() override;

  // Starts following the host; the icon is published while one runs.
  void start(int first_answer_ms = 1000);
  bool area_present() const { return watch_ && watch_->present(); }
  // The service reported the icon on the bus, and it was not taken down.
  bool icon_present() const { return icon_present_; }
  void shutdown();
  // The one-second refresh (public for tests).
  void tray_tick();
  // The icon's name on the bus and the menu's revision (for tests).
  QString service_name() const { return service_name_; }
  uint menu_revision() const { return service_ ? service_->menu_revision() : 0; }
  // The texts handed to the service by the refresh.
  int texts_sent() const { return texts_sent_; }

 Q_SIGNALS:
  void icon_state_changed(bool active);

 private:
  void on_area_changed(bool present);
  void create_tray_icon();
  void icon_started(bool ok, const QString& error);
  // Runs `work` on the service's thread.
  void on_service_thread(std::function<void(StatusNotifierService&)> work);
  void stop_service();

  BusOpener open_bus_;
  QString watch_connection_;
  TraySource source_;
  TrayActions actions_;
  SniPixmaps icon_;
  QString service_name_;
  // The service and its thread, made with the first icon; the service is
  // deleted once its thread has ended.
  QThread* thread_ = nullptr;
  StatusNotifierService* service_ = nullptr;
  NotificationAreaWatch* watch_ = nullptr;
  QTimer timer_;
  TrayTexts shown_texts_;
  int texts_sent_ = 0;
  bool starting_ = false;
  bool icon_present_ = false;
  bool shut_down_ = false;
  bool stop_posted_ = false;
};

// The unread total of the accounts shown in the window: the sum of their
// positive counts.
long long unread_total_of(shell::MainWindow& window);

// The icon the tray publishes: the application icon's stored pictures at
// the four sizes hosts ask for.
SniPixmaps tray_icon_pixmaps();

// Connections of their own to the session bus.
BusOpener session_bus_opener();

// Wires the tray to the main window on the session bus (the program's; a
// test gives a private one): the icon, its actions (the write entry through
// `menu` and `drafts`, when given), the close handling's hooks (filled in
// `hooks`), the settings switches (tray and start at login). Called once on
// the user-interface thread.
void start_tray(shell::MainWindow& window, shell::TrayHooks& hooks, std::shared_ptr<shell::TrayMenuHooks> menu,
                std::shared_ptr<const shell::DraftHooks> drafts, BusOpener open_bus = session_bus_opener());

// The settings window shows the system switches the main window's
// `SystemGlobal` holds: its values follow, and its two switches reach the
// handlers installed there.
void follow_system_switches(ui::SystemGlobal& main, ui::SystemGlobal& settings);

}  // namespace kelv::app::desktop
