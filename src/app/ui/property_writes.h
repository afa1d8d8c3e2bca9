// Writes of a view's property that leave the binding on it in place.
//
// A JavaScript assignment ends the binding a page holds on the property it
// writes; the toolkit's own writes (typing into a text input, an assistive
// technology's set-value action) do not. A widget whose text the user or an
// assistive technology changes writes it back into its `text` through here,
// so that the page's binding of that text stays and the page can still set
// the field afterwards.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace kelv::app::ui {

class PropertyWrites : public QObject {
  Q_OBJECT
  QML_SINGLETON
  QML_NAMED_ELEMENT(PropertyWrites)

 public:
  using QObject::QObject;
  // Writes `value` into the property `name` of `target`; false when
  // `target` has no such writable property.
  Q_INVOKABLE bool write_keeping_binding(QObject* target, const QString& name, const QVariant& value) const;
};

}  // namespace kelv::app::ui
