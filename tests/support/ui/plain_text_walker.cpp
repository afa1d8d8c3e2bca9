/*
 * Lists text elements that are not plain text, by a recursive walk over both QObject children and
 * the visual children of QQuickItems.
 */
#include "support/ui/plain_text_walker.h"

#include <QMetaProperty>
#include <QQuickItem>

namespace kelv::test::ui {

namespace {

constexpr int kPlainText = 0;  // Text.PlainText

void walk(const QObject& object, QStringList& out) {
  const QMetaObject* meta = object.metaObject();
  const int format = meta->indexOfProperty("textFormat");
  if (format >= 0 && meta->indexOfProperty("text") >= 0) {
    if (meta->property(format).read(&object).toInt() != kPlainText) {
      out.append(QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(meta->className()), object.property("text").toString()));
    }
  }
  for (const QObject* child : object.children()) walk(*child, out);
  if (const auto* item = qobject_cast<const QQuickItem*>(&object)) {
    for (const QQuickItem* child : item->childItems()) {
      // A visual child can have another QObject as its parent. One parented to this object was
      // already walked by the loop above and would be listed twice.
      if (child->parent() != &object) walk(*child, out);
    }
  }
}

}  // namespace

QStringList non_plain_texts(const QObject& root) {
  QStringList out;
  walk(root, out);
  return out;
}

}  // namespace kelv::test::ui
