// The resource provider of a mail page. It answers only from the page
// itself: bounded data: images (SVG rasterised without external
// references). Every other URL, cid: left unresolved included, is refused
// and logged; nothing ever reaches the network or a file.
#pragma once
#include <QImage>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/raster/svg.h"

namespace kelv::mailview::render {

struct ResourceLimits {
  std::size_t max_resource_bytes = 8u << 20;  // encoded bytes of one image
  std::size_t max_page_bytes = 32u << 20;     // encoded bytes of one page's images
  int max_decode_mib = 64;                    // decoded pixels of one image
  std::chrono::milliseconds svg_budget = core::raster::kSvgDrawBudget;  // drawing one SVG picture
};

class ResourceProvider {
 public:
  explicit ResourceProvider(ResourceLimits limits = {}) : limits_(limits) {}

  // Loads the image `url` refers to, once per URL and page. True when it is
  // (now) available; the counter moves on every newly delivered image.
  bool fetch(std::string_view url);

  // The decoded image of an URL fetched before, or nothing.
  const QImage* image(std::string_view url) const;

  // Forgets the images of the old page (a new build starts afresh).
  void reset_page();

  // The language (1 English, 2 German, any other value French) of the
  // notices drawn in a picture's place.
  void set_language(std::uint8_t language) { language_ = language; }

  // What an SVG picture that ran out of time shows in its place, a framed
  // notice drawn as the image of its URL: the notice's text, or nothing.
  const std::string* notice(std::string_view url) const;

  std::uint64_t resource_changes() const { return changes_.load(std::memory_order_acquire); }

 private:
  ResourceLimits limits_;
  std::map<std::string, QImage, std::less<>> images_;
  std::map<std::string, bool, std::less<>> refused_;
  std::map<std::string, std::string, std::less<>> notices_;
  std::uint8_t language_ = 0;
  std::size_t page_bytes_ = 0;
  std::atomic<std::uint64_t> changes_{0};
};

// Decodes image bytes with the reader's allocation limit set first; SVG goes
// through the bounded rasteriser. A null image when refused or unreadable;
// an SVG picture stopped at its time budget gives a null image and, when
// `too_long` is given, the failure's text in `language` there.
QImage decode_image_bytes(std::string_view mime_type, std::string_view bytes, int max_decode_mib,
                          std::chrono::milliseconds svg_budget = core::raster::kSvgDrawBudget,
                          std::string* too_long = nullptr, std::uint8_t language = 0);

// The framed notice drawn where a picture could not be: `text` wrapped in
// a box about as wide as a small picture.
QImage picture_notice_image(std::string_view text);

}  // namespace kelv::mailview::render
