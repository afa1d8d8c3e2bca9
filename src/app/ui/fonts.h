// The embedded families (Nunito for the interface, Newsreader for reading,
// DejaVu Sans Mono for code and keys) and the font helper. Qt 6.4's
// font.pixelSize is an integer while the views use sizes such as 13.5 px:
// `Fonts.font(family, px, weight)`
// sets pointSize from the pixel size and the screen's logical DPI instead.
#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace kelv::app::ui {

// The embedded faces in the order they are registered: by family, then by
// style name (Newsreader Italic, Medium, Regular, SemiBold, then Nunito
// Bold, Bold Italic, ExtraBold, Italic, Medium, Regular, SemiBold), and the
// monospace files last.
QStringList font_registration_order(QStringList files);

// Registers every TrueType file of `folder` with the process's font
// database, in that order; a file the database refuses stops the program.
// Returns whether the folder held any.
bool register_font_files(const QString& folder);

// Registers the embedded families with the process's font database once;
// returns whether there were any.
bool register_embedded_fonts();

// Registers the families and makes Nunito at 14 px the application's font,
// which every text without a family of its own inherits. The program and
// the interface tests both call it, so that reference pictures show the
// letters users see.
void set_application_font();

// A font of `family` at a fractional pixel size (72 points an inch).
QFont font_at_pixels(const QString& family, double pixels, int weight, double logical_dpi);

class Fonts : public QObject {
  Q_OBJECT
  QML_SINGLETON
  QML_NAMED_ELEMENT(Fonts)
  Q_PROPERTY(QString ui_family READ ui_family CONSTANT)
  Q_PROPERTY(QString reading_family READ reading_family CONSTANT)
  Q_PROPERTY(QString mono_family READ mono_family CONSTANT)

 public:
  using QObject::QObject;
  QString ui_family() const { return QStringLiteral("Nunito"); }
  QString reading_family() const { return QStringLiteral("Newsreader"); }
  QString mono_family() const { return QStringLiteral("DejaVu Sans Mono"); }
  // The family at `pixels` logical pixels for the primary screen.
  Q_INVOKABLE QFont font(const QString& family, double pixels, int weight = 400) const;
  // The user-perceived characters (grapheme clusters) of `text`, for the
  // widths that are estimated from a character count rather than measured.
  Q_INVOKABLE int grapheme_count(const QString& text) const;
};

}  // namespace kelv::app::ui
