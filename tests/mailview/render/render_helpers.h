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

#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <vector>

#include "shim/log.h"

namespace kelv::mailview::render::test {

// Collects the lines one log target writes while it lives.
class LogCapture {
 public:
  explicit LogCapture(std::string_view target)
      : logger_(log::get(target)), sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
    sink_->set_pattern("%l %v");
    logger_->sinks().push_back(sink_);
    level_ = logger_->level();
    logger_->set_level(spdlog::level::debug);
  }
  ~LogCapture() {
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    logger_->set_level(level_);
  }
  std::vector<std::string> lines() const {
    auto out = sink_->last_formatted();
    for (auto& l : out) {
      while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    }
    return out;
  }

 private:
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  spdlog::level::level_enum level_;
};

}  // namespace kelv::mailview::render::test
