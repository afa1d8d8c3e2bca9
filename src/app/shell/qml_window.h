// Builds one top-level QML window on an engine of its own (the window's own
// globals), with `logic` as its required `logic` property. The window is
// owned by the caller, not by the QML garbage collector.
#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>

#include <expected>
#include <memory>
#include <string>

namespace kelv::app::ui {
class GlobalsRecord;
}

namespace kelv::app::shell {

struct QmlWindow {
  std::unique_ptr<QQmlEngine> engine;
  ui::GlobalsRecord* globals = nullptr;
  QQuickWindow* window = nullptr;
};

std::expected<QmlWindow, std::string> build_qml_window(const QString& url, QObject* logic);

}  // namespace kelv::app::shell
