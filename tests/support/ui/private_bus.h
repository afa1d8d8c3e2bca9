// A D-Bus session bus of the test's own (dbus-daemon started on a private
// socket, stopped with the object), and a stand-in of the desktop portal's
// settings interface serving "color-scheme" on it.
#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QProcess>
#include <QString>

namespace kelv::test::ui {

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  bool running() const { return !address_.isEmpty(); }
  // The bus address, for outside tools (gdbus --address).
  QString address() const { return address_; }
  // A new connection to the bus under a name of its own.
  QDBusConnection connect(const QString& name) const;

 private:
  QProcess daemon_;
  QString address_;
};

class FakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  // Registers as org.freedesktop.portal.Desktop on the connection.
  FakePortal(QDBusConnection bus, uint scheme);
  // Changes the value and emits SettingChanged.
  void set_scheme(uint scheme);

 public slots:
  QDBusVariant Read(const QString& ns, const QString& key);

 private:
  QDBusConnection bus_;
  uint scheme_;
};

}  // namespace kelv::test::ui
