#include "app/ui/property_writes.h"

#include <QMetaProperty>

namespace kelv::app::ui {

bool PropertyWrites::write_keeping_binding(QObject* target, const QString& name, const QVariant& value) const {
  if (!target) return false;
  const QMetaObject* meta = target->metaObject();
  const int index = meta->indexOfProperty(name.toUtf8().constData());
  if (index < 0 || !meta->property(index).isWritable()) return false;
  // A write through the meta-object, like the toolkit's own, keeps the
  // binding; the engine's assignment path would remove it.
  return meta->property(index).write(target, value);
}

}  // namespace kelv::app::ui
