// The accessibility tree of a window as indented text, one node a line:
// role, then the name and description in quotes when set, then "disabled",
// "focused" or "checked" when so. Tests compare it with an expected dump.
#pragma once

#include <QString>
#include <QStringList>

class QQuickWindow;

namespace kelv::test::ui {

QString accessibility_dump(QQuickWindow& window);

// The controls a screen reader reaches in a window (buttons, boxes, fields,
// tabs, menu rows, links; hidden ones left out): the names of those that
// have one, and "role name-of-object" for each that has none.
struct ControlNames {
  QStringList named;
  QStringList unnamed;
};
ControlNames control_names(QQuickWindow& window);

}  // namespace kelv::test::ui
