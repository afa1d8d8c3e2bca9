// The accessibility tree of a window as indented text, one node a line:
// role, then the name and description in quotes when set, then "disabled",
// "focused" or "checked" when so. Tests compare it with an expected dump.
#pragma once

#include <QString>

class QQuickWindow;

namespace kelv::test::ui {

QString accessibility_dump(QQuickWindow& window);

}  // namespace kelv::test::ui
