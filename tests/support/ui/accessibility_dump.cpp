#include "support/ui/accessibility_dump.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QMetaEnum>
#include <QQuickWindow>

namespace kelv::test::ui {

namespace {

constexpr int kMaxDepth = 64;

void dump(QAccessibleInterface* node, int depth, QString& out) {
  if (node == nullptr || !node->isValid() || depth > kMaxDepth) return;
  const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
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

}  // namespace

QString accessibility_dump(QQuickWindow& window) {
  QAccessible::setActive(true);
  QString out;
  dump(QAccessible::queryAccessibleInterface(&window), 0, out);
  return out;
}

}  // namespace kelv::test::ui
