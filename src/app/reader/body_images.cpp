#include "app/reader/body_images.h"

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
  if (image.isNull()) {
    image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
  }
  if (size != nullptr) *size = image.size();
  return image;
}

}  // namespace kelv::app::reader
