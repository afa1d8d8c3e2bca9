// Base of the generated text globals (SharedTexts, SettingsStrings): turns a
// catalogue text into a QString for the language number the binding passes.
#pragma once

#include <QObject>
#include <QString>

#include <string>
#include <string_view>

#include "app/texts/catalogue.h"

namespace kelv::app::ui {

inline QString to_qstring(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string to_utf8(const QString& text) { return text.toStdString(); }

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
