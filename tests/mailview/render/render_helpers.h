// Small helpers shared by the render tests.
#pragma once
#include <QImage>

#include <memory>
#include <optional>
#include <string>

#include "mailview/render/pipeline.h"

namespace kelv::mailview::render::test {

inline std::unique_ptr<RenderedMail> build(const std::string& html, float width = 600, float scale = 1,
                                           std::optional<page::QuoteMarkOptions> options = std::nullopt) {
  return render_mail_document(html, std::make_shared<ResourceProvider>(), std::make_shared<LinkQueue>(),
                              std::move(options), width, scale);
}

// Whether some pixel of the rectangle is close to the colour.
inline bool has_colour(const QImage& img, QRect area, QColor c, int tolerance = 30) {
  area = area.intersected(img.rect());
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor p = img.pixelColor(x, y);
      if (std::abs(p.red() - c.red()) <= tolerance && std::abs(p.green() - c.green()) <= tolerance &&
          std::abs(p.blue() - c.blue()) <= tolerance && p.alpha() > 200) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace kelv::mailview::render::test

#include "support/log_capture.h"

namespace kelv::mailview::render::test {

// Collects the lines one log target writes, from debug up, while it lives.
class LogCapture : public kelv::test::LogCapture {
 public:
  explicit LogCapture(std::string_view target) : kelv::test::LogCapture(target, spdlog::level::debug, 256) {}
};

}  // namespace kelv::mailview::render::test
