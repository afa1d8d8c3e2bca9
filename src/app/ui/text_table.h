// Base of the generated text globals (SharedTexts, SettingsStrings): turns a
// catalogue text into a QString for the language number the binding passes.
#pragma once

#include <QObject>
#include <QString>

#include <string>
#include <string_view>

#include "app/texts/catalogue.h"
#include "app/ui/qt_text.h"

namespace kelv::app::ui {

class TextTable : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 protected:
  static QString qt_text(kelv::app::texts::TextKey key, double language) {
    return to_qstring(kelv::app::texts::text(key, language));
  }
};

}  // namespace kelv::app::ui
