/*
 * Accepts loopback connections, counts them and closes them at once; the counting happens while an
 * event loop runs, as in connections_after.
 */
#include "support/ui/canary_listener.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include "support/ui/qml_engine_fixture.h"

namespace kelv::test::ui {

CanaryListener::CanaryListener() {
  ensure_application();
  // Port 0 lets the system choose a free port, which port() then reports.
  server_.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&server_, &QTcpServer::newConnection, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      ++connections_;
      socket->close();
      socket->deleteLater();
    }
  });
}

int CanaryListener::connections_after(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  return connections_;
}

}  // namespace kelv::test::ui
