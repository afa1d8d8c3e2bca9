// Qt helpers shared by the interface benchmarks.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace kelv::bench {

// Runs the event loop for `ms` milliseconds (bindings, timers, layout).
inline void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace kelv::bench
