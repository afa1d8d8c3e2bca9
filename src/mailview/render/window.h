// Which stretch of a page is painted. A page whose height fits 8192 device
// pixels is painted whole; a taller one as a window of at most 16384 device
// pixels around the visible range, snapped to a 512-pixel grid with 1024
// pixels of margin, kept while the visible range stays 256 pixels inside it.
#pragma once
#include <cstdint>

namespace kelv::mailview::render {

inline constexpr float kWholePageDevicePx = 8192.0f;
inline constexpr float kMaxWindowDevicePx = 16384.0f;
inline constexpr float kWindowMargin = 1024.0f;
inline constexpr float kWindowGrid = 512.0f;
inline constexpr float kWindowTrigger = 256.0f;
inline constexpr float kPageEndTolerance = 0.5f;

// Logical size times scale, rounded up and saturated to 32 bits (negative
// and NaN give 0).
std::uint32_t physical_px(float logical, float scale);

struct PaintWindow {
  bool valid = false;
  float top = 0;
  float bottom = 0;
};

// The window to paint for a page `height` logical pixels high.
PaintWindow choose_window(const PaintWindow& current, float height, float scale, float visible_top,
                          float visible_bottom);

// Whether a scroll to the visible range needs a new paint.
bool window_needs_repaint(const PaintWindow& current, float height, float scale, float visible_top,
                          float visible_bottom);

// Image side in device pixels, clamped to 1..65535.
std::uint32_t image_side(float logical, float scale);

}  // namespace kelv::mailview::render
