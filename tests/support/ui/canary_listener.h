// A loopback TCP listener that counts the connections it receives: a test
// shows outside-looking content and then checks that nothing connected.
#pragma once

#include <QTcpServer>

namespace kelv::test::ui {

class CanaryListener {
 public:
  CanaryListener();
  quint16 port() const { return server_.serverPort(); }
  // Runs the event loop for `ms` milliseconds, then returns the count.
  int connections_after(int ms);

 private:
  QTcpServer server_;
  int connections_ = 0;
};

}  // namespace kelv::test::ui
