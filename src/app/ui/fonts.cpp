#include "app/ui/fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBoundaryFinder>

#include "shim/fatal.h"

namespace kelv::app::ui {

bool register_font_files(const QString& folder) {
  const QDir dir(folder);
  const QStringList files = dir.entryList({QStringLiteral("*.ttf")}, QDir::Files);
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
