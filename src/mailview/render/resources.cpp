/*
 * Turns the data: URLs of a page into images and remembers the outcome by URL; a URL of another
 * kind is refused without being loaded. fetch settles a URL once, as an image or a refusal, and
 * charges images to the page's byte allowance; image and notice then only look up what it stored.
 * SVG becomes PNG before Qt decodes it, and a picture that ran out of time is replaced by a drawn
 * notice. reset_page forgets the outcomes and frees the allowance.
 */
#include "mailview/render/resources.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

#include "base/text/header_text.h"
#include "core/raster/svg.h"
#include "mailview/render/data_url.h"
#include "mailview/render/watchdog.h"
#include "shim/log.h"

namespace kelv::mailview::render {

QImage decode_image_bytes(std::string_view mime_type, std::string_view bytes, int max_decode_mib,
                          std::chrono::milliseconds svg_budget, std::string* too_long, std::uint8_t language) {
  // Must live until the function ends: for an SVG, bytes is pointed at it below, and the
  // QByteArray made over bytes does not copy.
  std::string png;
  if (bytes == core::raster::kSvgTooLongStandIn) {
    // A picture of the message that ran out of time when it was read.
    if (too_long) *too_long = core::raster::svg_took_too_long(core::raster::kSvgDrawBudget).detail(language);
    return {};
  }
  if (core::raster::looks_like_svg(mime_type, bytes)) {
    // A picture of the page given up stops its drawing with it.
    auto r = core::raster::svg_to_png(bytes, svg_budget, [] { return batch_given_up(); });
    if (!r) {
      // Only running out of time fills too_long; after another failure it stays empty, and fetch
      // refuses the URL instead of drawing a notice.
      if (too_long && r.error().is(base::texts::CoreText::Raster_svg_took_too_long))
        *too_long = r.error().detail(language);
      return {};
    }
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

QImage picture_notice_image(std::string_view text) {
  constexpr int kWidth = 320;
  constexpr int kPadding = 12;
  QFont font;
  font.setPixelSize(13);
  const QString words = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const QFontMetrics metrics(font);
  const QRect inner(kPadding, kPadding, kWidth - 2 * kPadding, 1000);
  const QRect needed = metrics.boundingRect(inner, Qt::TextWordWrap | Qt::AlignHCenter, words);
  // The text wraps within 320 - 24 = 296 pixels; words that need 32 pixels of height give an image
  // 56 high.
  QImage img(kWidth, needed.height() + 2 * kPadding, QImage::Format_RGBA8888_Premultiplied);
  img.fill(QColor(245, 245, 245));
  QPainter p(&img);
  p.setPen(QColor(200, 200, 200));
  // The outline is drawn one pixel beyond the rectangle's size, so without the -1 its right and
  // bottom edges would fall outside the image.
  p.drawRect(img.rect().adjusted(0, 0, -1, -1));
  p.setFont(font);
  p.setPen(QColor(90, 90, 90));
  p.drawText(QRect(kPadding, kPadding, kWidth - 2 * kPadding, needed.height()), Qt::TextWordWrap | Qt::AlignHCenter,
             words);
  p.end();
  return img;
}

bool ResourceProvider::fetch(std::string_view url) {
  if (images_.contains(url)) return true;
  if (refused_.contains(url)) return false;
  const bool is_data = url.size() >= 5 && base::text::ascii_iequals(url.substr(0, 5), "data:");
  if (!is_data) {
    log::get("kelvaran_mailview::net")->info("contenu distant refusé : {}", url);
    refused_.emplace(std::string(url), true);
    return false;
  }
  // Compared before subtracting, so that room stops at 0. With 10 bytes allowed and 7 used, room
  // is 3, and a limit of 5 for one picture is cut to 3.
  const std::size_t room = limits_.max_page_bytes > page_bytes_ ? limits_.max_page_bytes - page_bytes_ : 0;
  auto decoded = decode_data_url(url, std::min(room, limits_.max_resource_bytes));
  if (!decoded) {
    refused_.emplace(std::string(url), true);
    return false;
  }
  std::string too_long;
  QImage img = decode_image_bytes(decoded->mime_type, decoded->bytes, limits_.max_decode_mib, limits_.svg_budget,
                                  &too_long, language_);
  // A picture that ran out of time says so in its place, as a picture
  // does when it cannot be drawn.
  if (img.isNull() && !too_long.empty()) {
    img = picture_notice_image(too_long);
    notices_.emplace(std::string(url), std::move(too_long));
  }
  if (img.isNull()) {
    refused_.emplace(std::string(url), true);
    return false;
  }
  // Counts the decoded data, not the pixels. A refused picture costs nothing; one shown as a
  // notice still costs its own data.
  page_bytes_ += decoded->bytes.size();
  images_.emplace(std::string(url), std::move(img));
  changes_.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

const QImage* ResourceProvider::image(std::string_view url) const {
  auto it = images_.find(url);
  return it == images_.end() ? nullptr : &it->second;
}

const std::string* ResourceProvider::notice(std::string_view url) const {
  auto it = notices_.find(url);
  return it == notices_.end() ? nullptr : &it->second;
}

// Pointers given out by image and notice end here. changes_ is not reset, so its count carries on
// across pages.
void ResourceProvider::reset_page() {
  images_.clear();
  refused_.clear();
  notices_.clear();
  page_bytes_ = 0;
}

}  // namespace kelv::mailview::render
