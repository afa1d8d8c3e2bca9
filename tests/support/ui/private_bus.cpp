/*
 * Runs a dbus-daemon as a child process and serves a fake settings portal over a connection to it.
 * The address the daemon prints on its standard output is what connect() uses, and it stays empty
 * when the daemon did not start or printed nothing in time.
 */
#include "support/ui/private_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace kelv::test::ui {

PrivateBus::PrivateBus() {
  daemon_.setProgram(QStringLiteral("dbus-daemon"));
  daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--print-address=1")});
  daemon_.start();
  if (!daemon_.waitForStarted(5000)) return;
  // Waits for a whole line, at most 50 times 100 ms or about five seconds, so that the address is
  // not read half written.
  for (int i = 0; i < 50 && !daemon_.canReadLine(); ++i) daemon_.waitForReadyRead(100);
  address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
  if (daemon_.state() != QProcess::NotRunning) {
    daemon_.terminate();
    if (!daemon_.waitForFinished(3000)) daemon_.kill();
    // After a kill this wait lets the process end before its QProcess is destroyed.
    daemon_.waitForFinished(1000);
  }
}

QDBusConnection PrivateBus::connect(const QString& name) const { return QDBusConnection::connectToBus(address_, name); }

FakePortal::FakePortal(QDBusConnection bus, uint scheme) : bus_(std::move(bus)), scheme_(scheme) {
  // The object comes before the name, so a client that sees the service appear finds the object
  // already there.
  bus_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this, QDBusConnection::ExportAllSlots);
  bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

QDBusVariant FakePortal::Read(const QString& ns, const QString& key) {
  if (ns != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) {
    // Other settings get an empty string in the same double variant, not a D-Bus error.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
  }
  // Read answers a variant holding a variant (ReadOne drops one level).
  return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme_))));
}

void FakePortal::set_scheme(uint scheme) {
  scheme_ = scheme;
  QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                   QStringLiteral("org.freedesktop.portal.Settings"),
                                                   QStringLiteral("SettingChanged"));
  signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
         << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
  bus_.send(signal);
}

}  // namespace kelv::test::ui
