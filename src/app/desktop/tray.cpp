// The core's headers use names that Qt defines as macros: they go first.
#include "shim/log.h"
#include "core/state/ui_lang.h"
#include "app/desktop/tray.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QIcon>
#include <QPointer>

#include "app/desktop/autostart.h"
#include "app/shell/main_window.h"
#include "app/shell/window_life.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"

namespace kelv::app::desktop {
namespace {

TrayTexts current_texts(const TraySource& source) {
  return tray_texts(source.language ? source.language() : 0, source.unread_total ? source.unread_total() : 0);
}

}  // namespace

NotificationAreaWatch::NotificationAreaWatch(QDBusConnection bus, int first_answer_ms, QObject* parent)
    : QObject(parent) {
  if (!bus.isConnected()) {
    kelv::log::get("app")->debug("zone de notification : D-Bus injoignable ({})", bus.lastError().message().toStdString());
    return;
  }
  watcher_ = new QDBusServiceWatcher(QString::fromLatin1(kWatcherService), bus,
                                     QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& new_owner) { set_present(!new_owner.isEmpty()); });
  // The first answer only, bounded: later answers come with the signal.
  auto ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  ask << QString::fromLatin1(kWatcherService);
  QDBusReply<bool> reply = bus.call(ask, QDBus::Block, first_answer_ms);
  if (!reply.isValid()) {
    kelv::log::get("app")->debug("zone de notification : D-Bus injoignable ({})", reply.error().message().toStdString());
    return;
  }
  present_ = reply.value();
}

void NotificationAreaWatch::set_present(bool present) {
  // An owner change to a new owner counts too: the host restarted and
  // knows nothing of us.
  present_ = present;
  Q_EMIT changed(present);
}

Tray::Tray(QDBusConnection bus, TraySource source, TrayActions actions, SniPixmaps icon, QObject* parent)
    : QObject(parent), bus_(bus), source_(std::move(source)), service_(bus, std::move(icon), std::move(actions), this) {
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &Tray::tick);
}

void Tray::start(int first_answer_ms) {
  watch_ = new NotificationAreaWatch(bus_, first_answer_ms, this);
  connect(watch_, &NotificationAreaWatch::changed, this, &Tray::on_area_changed);
  if (!watch_->present()) {
    kelv::log::get("app")->warn("zone de notification absente : pas d'icône, la fermeture de la fenêtre quitte l'appli");
  }
  create_icon();
  timer_.start();
}


void Tray::create_icon() {
  if (shut_down_ || !watch_ || !watch_->present() || service_.running()) {
    Q_EMIT icon_state_changed(area_present() && icon_present());
    return;
  }
  QString error;
  if (service_.start(current_texts(source_), &error)) {
    kelv::log::get("app")->info("zone de notification : icône créée");
  } else {
    kelv::log::get("app")->warn("zone de notification : icône non créée ({})", error.toStdString());
  }
  Q_EMIT icon_state_changed(area_present() && icon_present());
}

void Tray::on_area_changed(bool present) {
  if (present && service_.running()) service_.announce();
  create_icon();
}

void Tray::tick() {
  if (service_.running()) service_.update(current_texts(source_));
}

void Tray::shutdown() {
  shut_down_ = true;
  timer_.stop();
  service_.stop();
  Q_EMIT icon_state_changed(false);
}

long long unread_total_of(shell::MainWindow& window) {
  auto* model = dynamic_cast<ui::RowModel<ui::AccountRow>*>(window.globals().accounts().get_accounts());
  long long total = 0;
  if (!model) return 0;
  for (const auto& row : model->rows()) total += row.unread > 0 ? row.unread : 0;
  return total;
}

void start_tray(shell::MainWindow& window) {
  auto& system = window.globals().system_global();
  install_autostart_toggle(system);
  QIcon app_icon(QStringLiteral(":/kelvaran/icons/mail.svg"));
  const QImage image = app_icon.pixmap(128, 128).toImage();
  TraySource source{[] { return static_cast<int>(core::state::ui_lang()); },
                    [&window] { return unread_total_of(window); }};
  TrayActions actions{
      [&window] { shell::raise_main_window(window); },
      [&window] { shell::tray_write_message(window); },
      [] {
        shell::quit_requested.store(true);
        QCoreApplication::quit();
      },
      [&window] { shell::tray_show_or_hide(window); },
  };
  auto* tray = new Tray(QDBusConnection::sessionBus(), std::move(source), std::move(actions), sni_pixmaps(image), &window);
  QObject::connect(tray, &Tray::icon_state_changed, &system, [&system](bool active) { system.set_tray_available(active); });
  shell::TrayHooks& hooks = shell::tray_hooks();
  QPointer<Tray> held(tray);
  hooks.area_available = [held] { return held && held->area_present(); };
  hooks.icon_present = [held] { return held && held->icon_present(); };
  hooks.shutdown = [held] {
    if (held) held->shutdown();
  };
  tray->start();
  shell::notification_area_present.store(tray->area_present());
}

}  // namespace kelv::app::desktop
