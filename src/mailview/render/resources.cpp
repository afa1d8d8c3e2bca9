#include "mailview/render/resources.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "core/mail/text/header_text.h"
#include "core/raster/svg.h"
#include "mailview/render/data_url.h"
#include "mailview/render/watchdog.h"
#include "shim/log.h"

namespace kelv::mailview::render {

QImage decode_image_bytes(std::string_view mime_type, std::string_view bytes, int max_decode_mib) {
  std::string png;
  if (core::raster::looks_like_svg(mime_type, bytes)) {
    // A page given up stops its picture's drawing with it.
    auto r = core::raster::svg_to_png(bytes, core::raster::kSvgDrawBudget, [] { return batch_given_up(); });
    if (!r) return {};
    png = std::move(*r);
    bytes = png;
  }
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The limit is process-wide in Qt; every decode of the mail view sets the
  // same value, so setting it here is enough.
  QImageReader::setAllocationLimit(max_decode_mib);
  QImage img = reader.read();
  if (img.isNull()) return {};
  return img.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

bool ResourceProvider::fetch(std::string_view url) {
  if (images_.contains(url)) return true;
  if (refused_.contains(url)) return false;
  const bool is_data = url.size() >= 5 && core::mail::text::ascii_iequals(url.substr(0, 5), "data:");
  if (!is_data) {
    log::get("kelvaran_mailview::net")->info("contenu distant refusé : {}", url);
    refused_.emplace(std::string(url), true);
    return false;
  }
  const std::size_t room = limits_.max_page_bytes > page_bytes_ ? limits_.max_page_bytes - page_bytes_ : 0;
  auto decoded = decode_data_url(url, std::min(room, limits_.max_resource_bytes));
  if (!decoded) {
    refused_.emplace(std::string(url), true);
    return false;
  }
  QImage img = decode_image_bytes(decoded->mime_type, decoded->bytes, limits_.max_decode_mib);
  if (img.isNull()) {
    refused_.emplace(std::string(url), true);
    return false;
  }
  page_bytes_ += decoded->bytes.size();
  images_.emplace(std::string(url), std::move(img));
  changes_.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

const QImage* ResourceProvider::image(std::string_view url) const {
  auto it = images_.find(url);
  return it == images_.end() ? nullptr : &it->second;
}

void ResourceProvider::reset_page() {
  images_.clear();
  refused_.clear();
  page_bytes_ = 0;
}

}  // namespace kelv::mailview::render
