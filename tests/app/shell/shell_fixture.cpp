/*
 * Builds main windows for the tests and drives them from the test thread. Each new window first
 * makes sure that the application and the pump for posted closures exist. One window is kept for
 * the whole process and registered in the main-window cell; the others belong to their caller.
 */
#include "shell_fixture.h"

#include <gtest/gtest.h>

#include "app/runtime/ui_post.h"
#include "support/ui/qml_engine_fixture.h"

namespace kelv::test::shell {

std::shared_ptr<app::shell::MainWindow> new_main_window() {
  ui::ensure_application();
  app::runtime::install_ui_pump();
  auto made = app::shell::MainWindow::create();
  EXPECT_TRUE(made.has_value()) << (made ? "" : made.error());
  // A failed creation is recorded as a test failure and gives null, so callers must check before
  // use.
  return made ? *made : nullptr;
}

app::shell::MainWindow& process_main_window() {
  // Never freed: a window must not outlive the application object, which
  // the tests keep to the end of the process.
  static auto* window = [] {
    auto* w = new std::shared_ptr<app::shell::MainWindow>(new_main_window());
    app::shell::main_window_cell().set(*w);
    return w;
  }();
  return **window;
}

QQuickItem* find_item(QQuickWindow* window, const char* name) {
  const QString n = QString::fromLatin1(name);
  // Tried from the window first, then from its content item, as an item may hang under either.
  if (auto* item = window->findChild<QQuickItem*>(n)) return item;
  return window->contentItem()->findChild<QQuickItem*>(n);
}

QObject* loaded(QQuickWindow* window, const char* name) {
  QQuickItem* loader = find_item(window, name);
  if (!loader) {
    ADD_FAILURE() << "no element " << name;
    return nullptr;
  }
  return loader->property("item").value<QObject*>();
}

bool wait_until(const std::function<bool()>& done, int limit_ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limit_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace kelv::test::shell
