/*
 * Works out which vertical stretch of a page to paint and when a scroll calls for another.
 * choose_window and window_needs_repaint share the same whole-page test and the same leaves_window
 * check, so both agree on when the current window still serves.
 */
#include "mailview/render/window.h"

#include <algorithm>
#include <cmath>

namespace kelv::mailview::render {
namespace {

bool leaves_window(const PaintWindow& w, float height, float visible_top, float visible_bottom) {
  // An edge lying on the page's own end never triggers, as there is nothing further to paint
  // there.
  const bool above = w.top > 0 && visible_top < w.top + kWindowTrigger;
  const bool below = w.bottom < height - kPageEndTolerance && visible_bottom > w.bottom - kWindowTrigger;
  return above || below;
}

}  // namespace

std::uint32_t physical_px(float logical, float scale) {
  const double v = std::ceil(static_cast<double>(logical) * static_cast<double>(scale));
  if (std::isnan(v) || v < 0) return 0;
  // The largest float below 2^32; anything above it saturates, which keeps the cast in range.
  if (v > 4294967040.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

std::uint32_t image_side(float logical, float scale) {
  return std::clamp<std::uint32_t>(physical_px(logical, scale), 1, 65535);
}

PaintWindow choose_window(const PaintWindow& current, float height, float scale, float visible_top,
                          float visible_bottom) {
  if (scale * height <= kWholePageDevicePx) return {true, 0, height};
  if (current.valid && !leaves_window(current, height, visible_top, visible_bottom)) return current;
  // The device limit in logical pixels: at scale 2 a window spans at most 8192.
  const float span = std::floor(kMaxWindowDevicePx / scale);
  const float t = std::clamp(visible_top, 0.0f, height);
  const float b = std::max(std::clamp(visible_bottom, 0.0f, height), t);
  // A visible range of 3000 to 4000 gives a window from 1536 to 5120.
  float top = std::max(0.0f, std::floor((t - kWindowMargin) / kWindowGrid) * kWindowGrid);
  float bottom = std::min(height, std::ceil((b + kWindowMargin) / kWindowGrid) * kWindowGrid);
  if (bottom - top > span) {
    bottom = std::min(height, top + span);
    if (bottom - top < span) top = std::max(0.0f, bottom - span);
  }
  return {true, top, bottom};
}

bool window_needs_repaint(const PaintWindow& current, float height, float scale, float visible_top,
                          float visible_bottom) {
  if (!current.valid) return false;
  if (scale * height <= kWholePageDevicePx) return current.top != 0 || current.bottom != height;
  return leaves_window(current, height, visible_top, visible_bottom);
}

}  // namespace kelv::mailview::render
