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
// have one, and for each that has none its role, its object's name and the
// names of up to three items around it ("Button row_touch in row_3").
struct ControlNames {
  QStringList named;
  QStringList unnamed;
};
ControlNames control_names(QQuickWindow& window);

}  // namespace kelv::test::ui
