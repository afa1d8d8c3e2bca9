#include "app/ui/fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

#include "shim/fatal.h"

namespace kelv::app::ui {

namespace {

// "<family>-latin-<weight>-<normal|italic>.ttf" as its family and style
// name ("Nunito", "Bold Italic"); any other file after them, by its name.
QString registration_key(const QString& file) {
  const QStringList parts = QString(file).remove(QStringLiteral(".ttf")).split(QLatin1Char('-'));
  if (parts.size() != 4 || parts[1] != QLatin1String("latin")) return QStringLiteral("~") + file;
  const bool italic = parts[3] == QLatin1String("italic");
  static const std::pair<const char*, const char*> kStyles[] = {
      {"400", "Regular"}, {"500", "Medium"}, {"600", "SemiBold"}, {"700", "Bold"}, {"800", "ExtraBold"}};
  QString style;
  for (const auto& [weight, name] : kStyles)
    if (parts[2] == QLatin1String(weight)) style = QString::fromLatin1(name);
  if (style.isEmpty()) return QStringLiteral("~") + file;
  if (italic) style = style == QLatin1String("Regular") ? QStringLiteral("Italic") : style + QStringLiteral(" Italic");
  QString family = parts[0];
  if (!family.isEmpty()) family[0] = family[0].toUpper();
  return family + QLatin1Char('/') + style;
}

}  // namespace

QStringList font_registration_order(QStringList files) {
  std::stable_sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
    return registration_key(a) < registration_key(b);
  });
  return files;
}

bool register_font_files(const QString& folder) {
  const QDir dir(folder);
  const QStringList files = font_registration_order(dir.entryList({QStringLiteral("*.ttf")}, QDir::Files));
  for (const QString& file : files) {
    // The faces are built into the program, never taken from the machine:
    // one the font database refuses is a fault of the build, and every text
    // of its weight would silently be drawn in another.
    if (QFontDatabase::addApplicationFont(dir.filePath(file)) < 0)
      shim::fatal("police non chargée : " + file.toStdString());
  }
  return !files.isEmpty();
}

bool register_embedded_fonts() {
  static const bool loaded = register_font_files(QStringLiteral(":/kelvaran/fonts"));
  return loaded;
}

void set_application_font() {
  register_embedded_fonts();
  QFont font(QStringLiteral("Nunito"));
  font.setPixelSize(14);
  QGuiApplication::setFont(font);
}

QFont font_at_pixels(const QString& family, double pixels, int weight, double logical_dpi) {
  QFont font(family);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setPointSizeF(pixels * 72.0 / (logical_dpi > 0 ? logical_dpi : 96.0));
  // Hinting snaps the size to whole pixels: 13.5 px would be laid out as 14.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QFont Fonts::font(const QString& family, double pixels, int weight) const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return font_at_pixels(family, pixels, weight, screen != nullptr ? screen->logicalDotsPerInchY() : 96.0);
}

int Fonts::grapheme_count(const QString& text) const {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() > 0) ++count;
  return count;
}

}  // namespace kelv::app::ui
