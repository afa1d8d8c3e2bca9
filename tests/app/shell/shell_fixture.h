// The windows as the tests use them: the application, the process-wide main
// window (the one the main-window cell names), and small helpers to find
// parts of a window and let its event loop run.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <memory>

#include "app/shell/main_window.h"

namespace kelv::test::shell {

// The main window registered in the main-window cell (built on first use).
app::shell::MainWindow& process_main_window();

// A fresh main window, not registered anywhere.
std::shared_ptr<app::shell::MainWindow> new_main_window();

QQuickItem* find_item(QQuickWindow* window, const char* name);
// The item a Loader of that name holds, or null when the Loader is inactive.
QObject* loaded(QQuickWindow* window, const char* name);

// Runs the event loop until `done` or the limit (milliseconds).
bool wait_until(const std::function<bool()>& done, int limit_ms = 5000);

}  // namespace kelv::test::shell
