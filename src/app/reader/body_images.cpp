/*
 * Keeps the latest painted band of each entry behind one mutex and answers QML's image requests
 * from that store. A request receives a QImage of its own, so a band being shown outlives its
 * replacement or removal. round_page_corners changes a band's pixels in place and takes no lock,
 * so it has to run before the band is put in the store.
 */
#include "app/reader/body_images.h"

#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace kelv::app::reader {

void BodyImages::put(std::uint64_t entry_id, QImage image) {
  std::lock_guard lock(mu_);
  images_[entry_id] = std::move(image);
}

void BodyImages::drop(std::uint64_t entry_id) {
  std::lock_guard lock(mu_);
  images_.erase(entry_id);
}

void BodyImages::drop_all() {
  std::lock_guard lock(mu_);
  images_.clear();
}

QImage BodyImages::get(std::uint64_t entry_id) const {
  std::lock_guard lock(mu_);
  auto it = images_.find(entry_id);
  // The copy made under the lock is cheap, as QImage shares its pixels until one side writes.
  return it == images_.end() ? QImage() : it->second;
}

BodyImageProvider::BodyImageProvider(std::shared_ptr<const BodyImages> images)
    : QQuickImageProvider(QQuickImageProvider::Image), images_(std::move(images)) {}

QImage BodyImageProvider::requestImage(const QString& id, QSize* size, const QSize& /*requested*/) {
  // "<entry id>/<request id>": the request part only makes each band a new
  // address so that the view reloads it.
  bool ok = false;
  const auto entry_id = id.section(QLatin1Char('/'), 0, 0).toULongLong(&ok);
  QImage image = ok ? images_->get(entry_id) : QImage();
  // An unknown entry or an unreadable id gets one transparent pixel, since QML treats a null image
  // as a failed load.
  if (image.isNull()) {
    image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
  }
  if (size != nullptr) *size = image.size();
  return image;
}

void round_page_corners(QImage& band, double band_top, double page_height, double scale, double radius,
                        bool bottom_corners) {
  // Without an alpha channel the cleared corners could not become transparent.
  if (band.isNull() || scale <= 0 || radius <= 0 || !band.hasAlphaChannel()) return;
  const double r = radius * scale;
  const double top = -band_top * scale;
  const double bottom = (page_height - band_top) * scale;
  // The margin of r catches a band that starts inside the curve. With radius 4 and scale 2, r is
  // 8: a band_top of 2 gives top -4 and is cut, a band_top of 10 gives -20 and is not.
  const bool holds_top = top > -r;
  const bool holds_bottom = bottom_corners && bottom < band.height() + r;
  if (!holds_top && !holds_bottom) return;
  // The page as a rounded rectangle in the band's pixels; without bottom
  // corners it runs on past the band's foot.
  const QRectF page(0, top, band.width(), (bottom_corners ? bottom : band.height() + 2 * r) - top);
  QPainterPath outside;
  outside.addRect(QRectF(band.rect()));
  QPainterPath rounded;
  rounded.addRoundedRect(page, r, r);
  QPainter painter(&band);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Clear erases whatever the path covers; under the default mode a transparent fill would change
  // nothing.
  painter.setCompositionMode(QPainter::CompositionMode_Clear);
  painter.fillPath(outside.subtracted(rounded), Qt::transparent);
}

}  // namespace kelv::app::reader
