#include "app/ui/fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBoundaryFinder>

namespace kelv::app::ui {

bool register_embedded_fonts() {
  static const bool loaded = [] {
    bool all = true;
    const QDir dir(QStringLiteral(":/kelvaran/fonts"));
    const QStringList files = dir.entryList({QStringLiteral("*.ttf")}, QDir::Files);
    for (const QString& file : files) {
      if (QFontDatabase::addApplicationFont(dir.filePath(file)) < 0) {
        qWarning("police non chargée : %s", qUtf8Printable(file));
        all = false;
      }
    }
    return all && !files.isEmpty();
  }();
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
