// A QML engine as a window has it, for tests: the application object
// (offscreen unless a platform is set), the globals types registered, a
// globals record attached, and a message handler that turns every QML
// warning (binding loops, type errors, failed loads) into a test failure.
#pragma once

#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

#include "app/ui/globals_record.h"

namespace kelv::test::ui {

// Creates the QGuiApplication once per process and registers our QML types.
void ensure_application();

class QmlEngineFixture {
 public:
  QmlEngineFixture();
  ~QmlEngineFixture();

  QQmlEngine& engine() { return *engine_; }
  kelv::app::ui::GlobalsRecord& globals() { return *record_; }

  // Builds a component from QML text (imports added by the caller) and
  // returns the created object, owned by the fixture.
  QObject* create(const QString& qml);

 private:
  std::unique_ptr<QQmlEngine> engine_;
  kelv::app::ui::GlobalsRecord* record_;
  std::vector<std::unique_ptr<QObject>> objects_;
};

// Waits until the window has no layout pending. Columns, rows and layouts
// place their items when the window polishes them before its next frame, so
// positions read right after a change may still be those of the frame
// before. False if a layout is still pending after `ms`.
bool wait_for_layout(QQuickWindow* window, int ms = 5000);

// The first item under `root` (itself included) with that object name, in
// depth-first order, among the visible ones unless `visible_only` is false;
// null when there is none.
QQuickItem* find_named(QQuickItem* root, const QString& name, bool visible_only = true);

// Warnings caught since the last call.
QStringList take_qml_warnings();

// While alive, warnings are collected without failing the test (for a test
// that provokes one on purpose and checks it with take_qml_warnings).
class ToleratedWarnings {
 public:
  ToleratedWarnings();
  ~ToleratedWarnings();
  ToleratedWarnings(const ToleratedWarnings&) = delete;
  ToleratedWarnings& operator=(const ToleratedWarnings&) = delete;
};

}  // namespace kelv::test::ui
