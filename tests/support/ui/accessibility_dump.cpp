/*
 * Turns Qt's accessibility tree of a window into text or into lists of named and unnamed controls.
 * Both entry points switch accessibility on, ask Qt for the window's interface and pass it to a
 * recursive walker, which adds a node to the output before going into its children. A null or
 * invalid node adds nothing and ends its branch, so a window without an interface gives an empty
 * result.
 */
#include "support/ui/accessibility_dump.h"

#include <algorithm>
#include <iterator>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QMetaEnum>
#include <QQuickWindow>

namespace kelv::test::ui {

namespace {

// The root is depth 0, so nodes at depths 0 to 64 are read and deeper ones are dropped. This
// bounds the recursion even if a tree were to lead back into itself.
constexpr int kMaxDepth = 64;

void dump(QAccessibleInterface* node, int depth, QString& out) {
  if (node == nullptr || !node->isValid() || depth > kMaxDepth) return;
  const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
  // Two spaces a level: a node at depth 3 starts after six.
  QString line = QString(depth * 2, QLatin1Char(' ')) + QString::fromLatin1(roles.valueToKey(node->role()));
  const QString name = node->text(QAccessible::Name);
  const QString description = node->text(QAccessible::Description);
  if (!name.isEmpty()) line += QStringLiteral(" \"%1\"").arg(name);
  if (!description.isEmpty()) line += QStringLiteral(" (\"%1\")").arg(description);
  const QAccessible::State state = node->state();
  if (state.disabled) line += QStringLiteral(" disabled");
  if (state.focused) line += QStringLiteral(" focused");
  if (state.checked) line += QStringLiteral(" checked");
  out += line + QLatin1Char('\n');
  for (int i = 0; i < node->childCount(); ++i) dump(node->child(i), depth + 1, out);
}

void walk_controls(QAccessibleInterface* node, int depth, ControlNames& out) {
  if (node == nullptr || !node->isValid() || depth > kMaxDepth) return;
  static constexpr QAccessible::Role kControls[] = {
      QAccessible::Button,       QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::ComboBox,
      QAccessible::EditableText, QAccessible::Slider,   QAccessible::SpinBox,     QAccessible::PageTab,
      QAccessible::MenuItem,     QAccessible::Link,     QAccessible::ButtonMenu,  QAccessible::ButtonDropDown};
  const bool control = std::find(std::begin(kControls), std::end(kControls), node->role()) != std::end(kControls);
  const QAccessible::State state = node->state();
  // A hidden or offscreen control is left out by itself; its children are still walked below and
  // judged by their own state.
  if (control && !state.invisible && !state.offscreen) {
    // Trimming makes a name of nothing but spaces count as unnamed.
    const QString name = node->text(QAccessible::Name).trimmed();
    if (!name.isEmpty()) {
      out.named << name;
    } else {
      const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
      // The object's name, then the names of the items around it, nearest
      // first, as far as the third that has one.
      QString where;
      int named_around = 0;
      // Climbs QObject parents, starting above the node's own object. Parents without a name are
      // passed over and don't use up one of the three places. An interface may have no object, in
      // which case the climb doesn't start.
      for (QObject* o = node->object() ? node->object()->parent() : nullptr; o && named_around < 3; o = o->parent()) {
        if (o->objectName().isEmpty()) continue;
        where += QStringLiteral(" in ") + o->objectName();
        ++named_around;
      }
      QObject* object = node->object();
      out.unnamed << QString::fromLatin1(roles.valueToKey(node->role())) + QLatin1Char(' ') +
                         (object ? object->objectName() : QStringLiteral("?")) + where;
    }
  }
  for (int i = 0; i < node->childCount(); ++i) walk_controls(node->child(i), depth + 1, out);
}

}  // namespace

ControlNames control_names(QQuickWindow& window) {
  QAccessible::setActive(true);
  ControlNames out;
  walk_controls(QAccessible::queryAccessibleInterface(&window), 0, out);
  return out;
}

QString accessibility_dump(QQuickWindow& window) {
  QAccessible::setActive(true);
  QString out;
  dump(QAccessible::queryAccessibleInterface(&window), 0, out);
  return out;
}

}  // namespace kelv::test::ui
