// The core's headers use names that Qt defines as macros: they go first.
#include "shim/log.h"
#include "core/lang/ui_lang.h"
#include "app/desktop/tray.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QThread>

#include <atomic>

#include "app/desktop/app_icon.h"
#include "app/desktop/autostart.h"
#include "app/shell/mailto_apply.h"
#include "app/shell/main_window.h"
#include "app/shell/window_life.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"

namespace kelv::app::desktop {
namespace {

// A function missing from the source counts as 0, so the result is then the French texts or the
// summary for no unread mail.
TrayTexts current_texts(const TraySource& source) {
  return tray_texts(source.language ? source.language() : 0, source.unread_total ? source.unread_total() : 0);
}

}  // namespace

NotificationAreaWatch::NotificationAreaWatch(QDBusConnection bus, int first_answer_ms, QObject* parent)
    : QObject(parent) {
  // Without a bus there is no watcher either: present_ stays false and changed is never emitted,
  // so the tray that owns this watch gets no icon.
  if (!bus.isConnected()) {
    kelv::log::get("app")->debug("zone de notification : D-Bus injoignable ({})", bus.lastError().message().toStdString());
    return;
  }
  watcher_ = new QDBusServiceWatcher(QString::fromLatin1(kWatcherService), bus,
                                     QDBusServiceWatcher::WatchForOwnerChange, this);
  // Connected before the question below is asked, so a host that appears while the answer is on
  // its way is still reported once the event loop runs.
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& new_owner) { set_present(!new_owner.isEmpty()); });
  // The first answer only, bounded: later answers come with the signal.
  auto ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  ask << QString::fromLatin1(kWatcherService);
  QDBusReply<bool> reply = bus.call(ask, QDBus::Block, first_answer_ms);
  // A timeout ends here too. The watcher stays connected, so the next owner change still corrects
  // the answer.
  if (!reply.isValid()) {
    kelv::log::get("app")->debug("zone de notification : D-Bus injoignable ({})", reply.error().message().toStdString());
    return;
  }
  // Set directly, without the signal: nobody can be connected during construction, and start()
  // reads present() itself.
  present_ = reply.value();
}

void NotificationAreaWatch::set_present(bool present) {
  // Only a change of the answer is logged; an owner change to a new owner
  // is still passed on: the host restarted and knows nothing of us.
  if (present != present_) {
    kelv::log::get("app")->info("zone de notification : hôte {}", present ? "apparu" : "disparu");
  }
  // Stored before the signal goes out, because the tray's slot reads present() again to decide
  // whether to create the icon.
  present_ = present;
  Q_EMIT changed(present);
}

namespace {
// Numbers the trays so that their connection names differ: connectToBus returns the existing
// connection for a name already in use. The first tray uses kelv-zone-notif-1, and its service
// kelv-zone-notif-1-icone.
std::atomic<int> tray_counter{0};
}  // namespace

Tray::Tray(BusOpener open_bus, TraySource source, TrayActions actions, SniPixmaps icon, QObject* parent)
    : QObject(parent),
      open_bus_(std::move(open_bus)),
      source_(std::move(source)),
      actions_(std::move(actions)),
      icon_(std::move(icon)) {
  const int n = ++tray_counter;
  watch_connection_ = QStringLiteral("kelv-zone-notif-%1").arg(n);
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &Tray::tray_tick);
}

Tray::~Tray() {
  // Does nothing if shutdown() already posted the stop; either way the thread's loop has been told
  // to quit before the wait below.
  stop_service();
  if (thread_) {
    // The service's last work, then its thread, end before anything it
    // posts to could go.
    thread_->wait();
    delete service_;
    delete thread_;
  }
  // Deleted here rather than left to the parent, which would do it only after the connection it
  // listens on has been closed.
  delete watch_;
  watch_ = nullptr;
  QDBusConnection::disconnectFromBus(watch_connection_);
}

// Blocks the calling thread for up to first_answer_ms while the bus answers.
void Tray::start(int first_answer_ms) {
  watch_ = new NotificationAreaWatch(open_bus_(watch_connection_), first_answer_ms, this);
  connect(watch_, &NotificationAreaWatch::changed, this, &Tray::on_area_changed);
  if (!watch_->present()) {
    kelv::log::get("app")->warn("zone de notification absente : pas d'icône, la fermeture de la fenêtre quitte l'appli");
  }
  // Called without a host as well: it then creates nothing but emits the first state, false.
  create_tray_icon();
  timer_.start();
}

// The first call makes the thread and the service. Work is queued, so it runs in the order posted,
// and work posted before the thread's loop runs waits for it.
void Tray::on_service_thread(std::function<void(StatusNotifierService&)> work) {
  if (!thread_) {
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("kelv-zone-notif"));
    service_ = new StatusNotifierService(open_bus_, QStringLiteral("%1-icone").arg(watch_connection_), icon_, actions_,
                                         this);
    // Copied before the move, so the tray can give the name later without reaching into an object
    // that lives on another thread.
    service_name_ = service_->service_name();
    service_->moveToThread(thread_);
    thread_->start();
  }
  StatusNotifierService* service = service_;
  QMetaObject::invokeMethod(service, [service, work = std::move(work)] { work(*service); }, Qt::QueuedConnection);
}

void Tray::create_tray_icon() {
  // With nothing to start, listeners still get the current state: false when the host has gone,
  // true when it came back to an existing icon.
  if (shut_down_ || starting_ || !watch_ || !watch_->present() || icon_present_) {
    Q_EMIT icon_state_changed(area_present() && icon_present());
    return;
  }
  // Keeps a second host change from starting the service again while the first answer is pending.
  // A failed start clears it, and the next host change tries again; the timer does not.
  starting_ = true;
  shown_texts_ = current_texts(source_);
  on_service_thread([self = this, texts = shown_texts_](StatusNotifierService& service) {
    QString error;
    const bool ok = service.start(texts, &error);
    // The tray waits for this thread before it goes: the answer is posted
    // to a living object, and dropped if the tray goes before it runs.
    QMetaObject::invokeMethod(self, [self, ok, error] { self->icon_started(ok, error); }, Qt::QueuedConnection);
  });
}  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the queued Qt call, which frees it after the call

void Tray::icon_started(bool ok, const QString& error) {
  starting_ = false;
  // An answer that arrives after shutdown() must not bring the icon's state back to true.
  if (shut_down_) return;
  if (ok) {
    icon_present_ = true;
    kelv::log::get("app")->info("zone de notification : icône créée");
    // Texts that changed while the service started.
    tray_tick();
  } else {
    kelv::log::get("app")->warn("zone de notification : icône non créée ({})", error.toStdString());
  }
  // The host may have left while the service started, so a created icon alone does not make the
  // state true.
  Q_EMIT icon_state_changed(area_present() && icon_present());
}

// The icon outlives its host: when the host leaves, icon_present_ stays true, and on its return
// the running service only announces itself again.
void Tray::on_area_changed(bool present) {
  if (present && icon_present_) on_service_thread([](StatusNotifierService& service) { service.announce(); });
  create_tray_icon();
}

void Tray::tray_tick() {
  if (!icon_present_) return;
  auto texts = current_texts(source_);
  if (texts == shown_texts_) return;
  // Recorded when posted, not when shown, so the next tick does not send the same texts twice.
  shown_texts_ = texts;
  ++texts_sent_;
  on_service_thread([texts = std::move(texts)](StatusNotifierService& service) { service.update(texts); });
}  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the queued Qt call, which frees it after the call

void Tray::stop_service() {
  if (!thread_ || stop_posted_) return;
  stop_posted_ = true;
  // The service leaves the bus; nothing is posted to it afterwards.
  on_service_thread([](StatusNotifierService& service) {
    service.stop();
    // Runs on the service's own thread, so this ends that thread's loop, which the destructor
    // waits for.
    QThread::currentThread()->quit();
  });
}

// Does not wait for the service's thread; the destructor does. Clearing icon_present_ keeps later
// ticks and host changes from posting more work.
void Tray::shutdown() {
  shut_down_ = true;
  timer_.stop();
  stop_service();
  icon_present_ = false;
  Q_EMIT icon_state_changed(false);
}

long long unread_total_of(shell::MainWindow& window) {
  // A model of another type gives 0. Rows with 3, -1 and 5 unread give 8.
  auto* model = dynamic_cast<ui::RowModel<ui::AccountRow>*>(window.globals().accounts().get_accounts());
  long long total = 0;
  if (!model) return 0;
  for (const auto& row : model->rows()) total += row.unread > 0 ? row.unread : 0;
  return total;
}

SniPixmaps tray_icon_pixmaps() { return sni_pixmaps_from_pngs(application_icon_sizes()); }

BusOpener session_bus_opener() {
  return [](const QString& name) { return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name); };
}

void start_tray(shell::MainWindow& window, shell::TrayHooks& hooks, std::shared_ptr<shell::TrayMenuHooks> menu,
                std::shared_ptr<const shell::DraftHooks> drafts, BusOpener open_bus) {
  auto& system = window.globals().system_global();
  // The settings window may offer the system switches from now on.
  system.set_notifications_allowed(true);
  install_autostart_toggle(system);
  TraySource source{[] { return static_cast<int>(core::lang::ui_lang()); },
                    [&window] { return unread_total_of(window); }};
  // Filled by position, so the order must match the fields of TrayActions.
  TrayActions actions{
      [&window] { shell::raise_main_window(window); },
      [&window, menu = std::move(menu), drafts = std::move(drafts)] {
        shell::TrayMenuHooks no_menu;
        shell::tray_write_message(window, menu ? *menu : no_menu, drafts ? *drafts : shell::DraftHooks{});
      },
      [] {
        // Set before quit(), so whatever runs during the exit can already read it.
        shell::quit_requested.store(true);
        QCoreApplication::quit();
      },
      [&window] { shell::tray_show_or_hide(window); },
  };
  // The window is the parent: the actions and the source hold references to it, and the tray goes
  // with it.
  auto* tray = new Tray(std::move(open_bus), std::move(source), std::move(actions), tray_icon_pixmaps(), &window);
  // Connected before start(), which emits the first state.
  QObject::connect(tray, &Tray::icon_state_changed, &system, [&system](bool active) { system.set_tray_available(active); });
  // The hooks may be called after the tray is gone; they then answer false or do nothing.
  QPointer<Tray> held(tray);
  hooks.area_available = [held] { return held && held->area_present(); };
  hooks.icon_present = [held] { return held && held->icon_present(); };
  hooks.shutdown = [held] {
    if (held) held->shutdown();
  };
  tray->start();
  // Read after start(), since there is no watch to ask before it.
  shell::notification_area_present.store(tray->area_present());
}

void follow_system_switches(ui::SystemGlobal& main, ui::SystemGlobal& settings) {
  // Copies all four values whichever one changed. Values flow only from main to settings; a switch
  // used in settings goes to main's handler and shows its effect through main's signals.
  const auto copy = [&main, &settings] {
    settings.set_autostart(main.get_autostart());
    settings.set_notifications_allowed(main.get_notifications_allowed());
    settings.set_tray_available(main.get_tray_available());
    settings.set_keep_in_background(main.get_keep_in_background());
  };
  // The signals report later changes only, so the current values are copied once here.
  copy();
  for (auto changed : {&ui::SystemGlobal::autostartChanged, &ui::SystemGlobal::notifications_allowedChanged,
                       &ui::SystemGlobal::tray_availableChanged, &ui::SystemGlobal::keep_in_backgroundChanged}) {
    QObject::connect(&main, changed, &settings, copy);
  }
  // Both handlers hold main by reference, so it must outlive their use by settings.
  settings.on_autostart_toggled([&main](bool enabled) { main.invoke_autostart_toggled(enabled); });
  settings.on_keep_in_background_toggled([&main](bool keep) { main.invoke_keep_in_background_toggled(keep); });
}

}  // namespace kelv::app::desktop
