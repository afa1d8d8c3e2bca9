/*
 * Loads QML text into a real window and drives it through Qt's own event paths. The constructor
 * wraps the body in a Window and leaves window_ null when that fails, so loaded() must be checked
 * before item() or click(), which dereference it. Lookups walk the live item tree, and settle()
 * runs the event loop between an action and the reading of its result.
 */
#include "widget_kit_fixture.h"

#include <QAccessibleActionInterface>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace kelv::test::ui {

WidgetKitWindow::WidgetKitWindow(const QString& body, bool dark) {
  // Accessibility, the import path and the theme are set before create(), because imports are
  // resolved and the first bindings evaluated while the object is built.
  QAccessible::setActive(true);
  fixture_.engine().addImportPath(QStringLiteral("qrc:/"));
  set_dark(dark);
  const QString content = body.isEmpty() ? QStringLiteral("WidgetGallery { objectName: 'gallery' }") : body;
  QObject* object = fixture_.create(QStringLiteral(
      "import Kelvaran.Globals\nimport QtQuick\nimport QtQuick.Layouts\nimport Kelvaran.Widgets\n"
      "Window { width: 960; height: 1000; visible: true; color: Palette.colors.window_background\n%1\n}")
                                        .arg(content));
  window_ = qobject_cast<QQuickWindow*>(object);
  if (window_ == nullptr) {
    ADD_FAILURE() << "the widget window did not load";
    return;
  }
  window_->requestActivate();
  settle();
}

void WidgetKitWindow::set_dark(bool dark) { fixture_.globals().theme().set_dark(dark); }

void WidgetKitWindow::set_language(int language) { fixture_.globals().language().set_language(language); }

void WidgetKitWindow::settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  // The time is tested before each round, so the wait can overrun ms by a round, and settle(0)
  // processes nothing.
  while (timer.elapsed() < ms) {
    QGuiApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(10);
  }
}

namespace {

// Depth-first over visual children, parent before child: of two items sharing a name, the first
// met wins. Items made by a Loader or Repeater are reached too.
QQuickItem* find_item(QQuickItem* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = find_item(child, name)) return found;
  return nullptr;
}

}  // namespace

QQuickItem* WidgetKitWindow::item(const char* object_name) const {
  QQuickItem* found = find_item(window_->contentItem(), QString::fromLatin1(object_name));
  if (found == nullptr) ADD_FAILURE() << "no item named " << object_name;
  return found;
}

void WidgetKitWindow::click(QQuickItem* item, QPointF at) {
  // A negative x alone selects the centre: a 300 by 38 item is clicked at (150, 19).
  if (at.x() < 0) at = QPointF(item->width() / 2, item->height() / 2);
  const QPoint p = item->mapToScene(at).toPoint();
  QTest::mouseMove(window_, p);
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, p);
  settle(50);
}

QAccessibleInterface* WidgetKitWindow::accessible(QQuickItem* item) {
  return item == nullptr ? nullptr : QAccessible::queryAccessibleInterface(item);
}

// True means the action was invoked, not that it changed something. One pass of events follows, so
// a caller waiting for an animation still needs settle().
bool WidgetKitWindow::press(QQuickItem* item) {
  QAccessibleInterface* node = accessible(item);
  if (node == nullptr || node->actionInterface() == nullptr) return false;
  node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QGuiApplication::processEvents();
  return true;
}

}  // namespace kelv::test::ui
