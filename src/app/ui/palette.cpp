/*
 * Loads a table of light and dark colours from the resources once per process and serves it in two
 * ways. Palette copies the values of the current theme into a property map and refills it when
 * Theme signals a switch, while palette_color reads the shared table directly for either theme.
 * The tone functions build a role name from a number and look it up through palette_color.
 * Palette::of keeps one instance per globals record.
 */
#include "app/ui/palette.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <QJSEngine>
#include <QQmlEngine>

#include "app/ui/color_notation.h"
#include "app/ui/globals_record.h"
#include "shim/fatal.h"

namespace kelv::app::ui {

// All or nothing: one bad line discards the roles already read. A table with no rows also gives an
// empty list, but leaves error untouched.
std::vector<PaletteRole> parse_palette_table(std::string_view table, QString* error) {
  std::vector<PaletteRole> roles;
  int line_number = 0;
  while (!table.empty()) {
    const auto end = table.find('\n');
    std::string_view line = table.substr(0, end);
    table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
    // Counted before the skip, so comments and blank lines keep the reported number equal to the
    // line's place in the table.
    ++line_number;
    if (line.empty() || line.starts_with('#') || line.starts_with("role\t")) continue;
    std::string_view cols[3];
    int n = 0;
    // Three columns end with n at 3 and line emptied. Two columns stop at n = 2, and text after a
    // third tab stays in line; the checks below refuse both.
    for (; n < 3; ++n) {
      const auto tab = line.find('\t');
      cols[n] = line.substr(0, tab);
      if (tab == std::string_view::npos) {
        line = {};
        ++n;
        break;
      }
      line = line.substr(tab + 1);
    }
    const auto light = n == 3 ? parse_palette_value(cols[1]) : std::nullopt;
    const auto dark = n == 3 && line.empty() ? parse_palette_value(cols[2]) : std::nullopt;
    if (!light || !dark || cols[0].empty()) {
      if (error) *error = QStringLiteral("palette line %1 is not role, light, dark").arg(line_number);
      return {};
    }
    // Makes a copy, so the roles do not depend on the table's buffer, which palette_roles frees
    // after parsing.
    const QString role = QString::fromUtf8(cols[0].data(), static_cast<qsizetype>(cols[0].size()));
    // A role named twice would give QML the later colours and C++ lookups
    // the earlier ones: the table is refused instead.
    if (std::any_of(roles.begin(), roles.end(), [&](const PaletteRole& r) { return r.role == role; })) {
      if (error) *error = QStringLiteral("palette line %1 repeats the role %2").arg(line_number).arg(role);
      return {};
    }
    roles.push_back({role, *light, *dark});
  }
  return roles;
}

const std::vector<PaletteRole>& palette_roles() {
  static const std::vector<PaletteRole> roles = [] {
    QFile file(QStringLiteral(":/kelvaran/theme/palette.tsv"));
    if (!file.open(QIODevice::ReadOnly)) kelv::shim::fatal("palette: table missing from the resources");
    const QByteArray data = file.readAll();
    QString error;
    auto parsed = parse_palette_table(std::string_view(data.constData(), static_cast<std::size_t>(data.size())), &error);
    // Stops on a table without rows as well as on a parse error.
    if (parsed.empty()) kelv::shim::fatal(("palette: " + error).toStdString());
    return parsed;
  }();
  return roles;
}

Palette::Palette(Theme& theme, QObject* parent) : QObject(parent), colors_(new QQmlPropertyMap(this)) {
  setObjectName(QStringLiteral("kelv_palette"));
  // The map is filled before the constructor returns, so no binding sees it empty.
  follow(theme.get_dark());
  connect(&theme, &Theme::darkChanged, this, [this, &theme] { follow(theme.get_dark()); });
}

void Palette::follow(bool dark) {
  // filled_ lets the first call through when the theme is light, since dark_ already starts as
  // false.
  if (filled_ && dark == dark_) return;
  filled_ = true;
  // Set before the inserts, because a binding woken by one of them may read dark.
  dark_ = dark;
  // Each role that changes tells the bindings that read it.
  for (const PaletteRole& r : palette_roles()) colors_->insert(r.role, dark ? r.dark : r.light);
  Q_EMIT colorsChanged();
}

// An unknown role gives an invalid QColor here, whereas palette_color gives a transparent one.
QColor Palette::color(const QString& role) const { return colors_->value(role).value<QColor>(); }

QColor palette_color(const QString& role, bool dark) {
  for (const PaletteRole& r : palette_roles()) {
    if (r.role == role) return dark ? r.dark : r.light;
  }
  return QColor(0, 0, 0, 0);
}

// With own {0, 1, 2, 5}, tone 5 gives prefix + "5" and tone 3 gives prefix + "other". Without
// fallback the result is a null string.
QString tone_role(const QString& prefix, double tone, std::initializer_list<int> own, bool fallback) {
  for (int n : own) {
    if (std::fabs(tone - n) < 1e-6) return prefix + QString::number(n);
  }
  return fallback ? prefix + QStringLiteral("other") : QString();
}

namespace {
// Badge tones 1 warning, 2 invalid and 3 encrypted have colours of their
// own; any other value is the verified green.
QString badge_role(const char* prefix, double tone) {
  // Stays 0 for any other tone: 2 selects the row ending in 2, while 7 selects the one ending in
  // 0.
  int n = 0;
  for (int own : {1, 2, 3}) {
    if (std::fabs(tone - own) < 1e-6) n = own;
  }
  return QLatin1String(prefix) + QString::number(n);
}
}  // namespace

QColor Palette::badge_accent_color(double tone, bool dark) const {
  return palette_color(badge_role("badge_accent_", tone), dark);
}
QColor Palette::badge_background_color(double tone, bool dark) const {
  return palette_color(badge_role("badge_background_", tone), dark);
}
QColor Palette::badge_text_color(double tone, bool dark) const {
  return palette_color(badge_role("badge_text_", tone), dark);
}
QColor Palette::status_tone_background(double tone, bool dark) const {
  return palette_color(tone_role(QStringLiteral("tone_background_"), tone, {0, 1, 2, 5}, true), dark);
}
// The own rows differ from the background's: tone 6 has its own text colour but the "other"
// background, and tone 5 the reverse.
QColor Palette::status_tone_foreground(double tone, bool dark) const {
  return palette_color(tone_role(QStringLiteral("tone_text_"), tone, {0, 1, 2, 6}, true), dark);
}
QColor Palette::status_text_color(double status, bool dark) const {
  return palette_color(tone_role(QStringLiteral("status_text_"), status, {0, 1}, true), dark);
}

Palette& Palette::of(QQmlEngine& engine) {
  GlobalsRecord& record = GlobalsRecord::require(&engine);
  // Matches the object name set by the constructor; if the two differed, each call would create
  // another palette.
  if (auto* existing = record.findChild<Palette*>(QStringLiteral("kelv_palette"), Qt::FindDirectChildrenOnly)) {
    return *existing;
  }
  // The record becomes the parent and deletes the palette with itself.
  return *new Palette(record.theme(), &record);
}

Palette* Palette::create(QQmlEngine* qml, QJSEngine*) {
  Palette* self = &of(*qml);
  // Without this the QML engine could delete the singleton, which belongs to the record.
  QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
  return self;
}

}  // namespace kelv::app::ui
