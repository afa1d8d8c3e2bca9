// The colours of one window. `colors` maps each role of ui/theme/palette.tsv
// to its light or dark value, following the `dark` flag of the window's
// Theme global: a binding reading Palette.colors.accent is re-evaluated
// when the theme switches. The map is an object whose properties are the
// roles, so that reading one colour is one property lookup: a map handed to
// the views as a value would be copied, every role of it, at each read.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QQmlPropertyMap>
#include <QtQml/qqmlregistration.h>

#include <string_view>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace kelv::app::ui {

class Theme;

struct PaletteRole {
  QString role;
  QColor light;
  QColor dark;
};

// The roles of the built-in table; a malformed table stops the process.
const std::vector<PaletteRole>& palette_roles();
// The colour of a role in one theme; an unknown role is transparent.
QColor palette_color(const QString& role, bool dark);
// The role a tone number selects among those with their own rows
// (`prefix` + number), else `prefix` + "other" when `fallback` is set.
QString tone_role(const QString& prefix, double tone, std::initializer_list<int> own, bool fallback);

// Parses a palette table (role, light, dark); an error names the line.
std::vector<PaletteRole> parse_palette_table(std::string_view table, QString* error);

class Palette : public QObject {
  Q_OBJECT
  QML_SINGLETON
  QML_NAMED_ELEMENT(Palette)
  Q_PROPERTY(QQmlPropertyMap* colors READ colors CONSTANT)
  Q_PROPERTY(bool dark READ dark NOTIFY colorsChanged)

 public:
  Palette(Theme& theme, QObject* parent);
  static Palette* create(QQmlEngine* qml, QJSEngine* js);
  // The window's palette, created on first use beside its globals.
  static Palette& of(QQmlEngine& engine);

  QQmlPropertyMap* colors() const { return colors_; }
  bool dark() const { return dark_; }
  Q_INVOKABLE QColor color(const QString& role) const;

  // Tone colours of badges, message banners and setup status lines. The
  // dark flag is an argument (pass Theme.dark) so that a binding follows a
  // theme switch; tone numbers compare as doubles within 1e-6.
  Q_INVOKABLE QColor badge_accent_color(double tone, bool dark) const;
  Q_INVOKABLE QColor badge_background_color(double tone, bool dark) const;
  Q_INVOKABLE QColor badge_text_color(double tone, bool dark) const;
  Q_INVOKABLE QColor status_tone_background(double tone, bool dark) const;
  Q_INVOKABLE QColor status_tone_foreground(double tone, bool dark) const;
  Q_INVOKABLE QColor status_text_color(double status, bool dark) const;

 Q_SIGNALS:
  void colorsChanged();

 private:
  void follow(bool dark);

  bool dark_ = false;
  bool filled_ = false;
  QQmlPropertyMap* colors_;
};

}  // namespace kelv::app::ui
