// The resource provider of a mail page. It answers only from the page
// itself: bounded data: images (SVG rasterised without external
// references). Every other URL, cid: left unresolved included, is refused
// and logged; nothing ever reaches the network or a file.
#pragma once
#include <QImage>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kelv::mailview::render {

struct ResourceLimits {
  std::size_t max_resource_bytes = 8u << 20;  // encoded bytes of one image
  std::size_t max_page_bytes = 32u << 20;     // encoded bytes of one page's images
  int max_decode_mib = 64;                    // decoded pixels of one image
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

  std::uint64_t resource_changes() const { return changes_.load(std::memory_order_acquire); }

 private:
  ResourceLimits limits_;
  std::map<std::string, QImage, std::less<>> images_;
  std::map<std::string, bool, std::less<>> refused_;
  std::size_t page_bytes_ = 0;
  std::atomic<std::uint64_t> changes_{0};
};

// Decodes image bytes with the reader's allocation limit set first; SVG goes
// through the bounded rasteriser. A null image when refused or unreadable.
QImage decode_image_bytes(std::string_view mime_type, std::string_view bytes, int max_decode_mib);

}  // namespace kelv::mailview::render
