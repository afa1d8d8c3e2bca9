/*
 * Compares a rendered picture with a stored one pixel by pixel and reports the first difference.
 * match_screen_reference builds the reference path from the environment and the variant, then
 * hands over to compare_with_reference, which settles a missing picture and a different size
 * before it looks at pixels.
 */
#include "support/ui/screenshot_compare.h"

#include <QtGlobal>

#include <cstdlib>

namespace kelv::test::ui {

ScreenshotComparison compare_with_reference(const QImage& actual, const QString& reference_path, int tolerance,
                                            double max_fraction) {
  const bool update = qEnvironmentVariable("KELV_UPDATE_SCREENSHOTS") == QLatin1String("1");
  // Both pictures are brought to ARGB32, because the loop below reads their lines as QRgb values.
  const QImage got = actual.convertToFormat(QImage::Format_ARGB32);
  QImage reference(reference_path);
  if (reference.isNull()) {
    // A picture that can't be saved falls through to the failure below.
    if (update && got.save(reference_path)) return {true, QStringLiteral("reference written")};
    return {false, QStringLiteral("no reference picture at %1").arg(reference_path)};
  }
  reference = reference.convertToFormat(QImage::Format_ARGB32);
  if (reference.size() != got.size()) {
    return {false, QStringLiteral("size %1x%2, reference %3x%4 (%5)")
                       .arg(got.width()).arg(got.height()).arg(reference.width()).arg(reference.height()).arg(reference_path)};
  }
  qint64 differing = 0;
  QPoint first(-1, -1);
  for (int y = 0; y < got.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(got.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
    for (int x = 0; x < got.width(); ++x) {
      const bool off = std::abs(qRed(a[x]) - qRed(b[x])) > tolerance || std::abs(qGreen(a[x]) - qGreen(b[x])) > tolerance ||
                       std::abs(qBlue(a[x]) - qBlue(b[x])) > tolerance || std::abs(qAlpha(a[x]) - qAlpha(b[x])) > tolerance;
      // The increment happens after the test against zero, so `first` is set once, at the topmost
      // differing row and its leftmost such pixel.
      if (off && differing++ == 0) first = QPoint(x, y);
    }
  }
  // For a 100x100 picture and a limit of 0.001, 10 differing pixels pass and 11 fail. The divisor
  // is not zero: a null reference has already returned, and the sizes are equal.
  const double fraction = static_cast<double>(differing) / (static_cast<double>(got.width()) * got.height());
  if (fraction <= max_fraction) return {true, {}};
  return {false, QStringLiteral("%1 pixels differ from %4, first at %2,%3")
                     .arg(differing).arg(first.x()).arg(first.y()).arg(reference_path)};
}

QString variant_reference(const QString& folder, const QString& name) {
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  return qEnvironmentVariable("KELV_TEST_DATA") + QLatin1Char('/') + folder + QLatin1Char('/') + name +
         (variant.isEmpty() ? QString() : QLatin1Char('_') + variant) + QStringLiteral(".png");
}

ScreenshotComparison match_screen_reference(const QImage& shot, const QString& folder, const QString& name) {
  // Saved before the comparison, so the picture is kept even when the reference is missing or
  // differs.
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
    shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
  return compare_with_reference(shot, variant_reference(folder, name), 16, 0.005);
}

}  // namespace kelv::test::ui
