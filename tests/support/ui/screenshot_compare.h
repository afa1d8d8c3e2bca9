// Compares a rendered window with a reference picture under tests/data.
// Pixels may differ by `tolerance` on each channel (antialiasing); the
// comparison fails when more than `max_fraction` of them differ more, or
// when the sizes differ. With KELV_UPDATE_SCREENSHOTS=1 in the environment
// a missing reference is written (delete a stale one to renew it); an
// existing reference is never overwritten by a test.
#pragma once

#include <QImage>
#include <QString>

namespace kelv::test::ui {

struct ScreenshotComparison {
  bool same = false;
  QString detail;  // why not, for the test's message
};

ScreenshotComparison compare_with_reference(const QImage& actual, const QString& reference_path, int tolerance = 8,
                                            double max_fraction = 0.001);

// The reference picture `name` under the test data's `folder`, in the copy
// of the variant that runs (KELV_GALLERY_VARIANT: `name`_llvmpipe.png, ...).
QString variant_reference(const QString& folder, const QString& name);

// `shot` kept in KELV_SHOTS_DIR (when set) as `name`.png for a look, then
// compared with its variant's reference at the screens' thresholds: 0.5 % of
// the pixels may be off by more than 16 levels.
ScreenshotComparison match_screen_reference(const QImage& shot, const QString& folder, const QString& name);

}  // namespace kelv::test::ui
