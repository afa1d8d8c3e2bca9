// A window holding the widget gallery (or a small QML text using the widget
// module), with lookups by objectName and pointer and accessibility helpers.
#pragma once

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <memory>

#include "support/ui/qml_engine_fixture.h"

namespace kelv::test::ui {

class WidgetKitWindow {
 public:
  // `body` is the QML of the window's content, with the widget module
  // imported; an empty body shows the gallery.
  explicit WidgetKitWindow(const QString& body = QString(), bool dark = false);

  bool loaded() const { return window_ != nullptr; }
  QQuickWindow& window() { return *window_; }
  QQmlEngine& engine() { return fixture_.engine(); }
  void set_dark(bool dark);
  void set_language(int language);
  // Lets bindings, animations and the renderer settle.
  void settle(int ms = 300);
  QQuickItem* item(const char* object_name) const;
  void click(QQuickItem* item, QPointF at = {-1, -1});
  // The accessible element of an item.
  static QAccessibleInterface* accessible(QQuickItem* item);
  static bool press(QQuickItem* item);

 private:
  QmlEngineFixture fixture_;
  QQuickWindow* window_ = nullptr;
};

}  // namespace kelv::test::ui
