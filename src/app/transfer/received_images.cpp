/*
 * Holds pictures by key behind a mutex and serves them to QML. put returns an address ending in
 * the key, and Qt passes that ending to requestImage, which looks it up in the shared store.
 */
#include "app/transfer/received_images.h"

#include <utility>

namespace kelv::app::transfer {

QString ReceivedImages::put(const QString& key, QImage image) {
  {
    std::lock_guard lock(mu_);
    images_[key] = std::move(image);
  }
  return QStringLiteral("image://") + QLatin1String(kReceivedImageProvider) + QStringLiteral("/") + key;
}

QImage ReceivedImages::get(const QString& key) const {
  // Qt may request images off the user-interface thread, hence the lock; an unknown key gives a
  // null image.
  std::lock_guard lock(mu_);
  auto found = images_.find(key);
  return found == images_.end() ? QImage() : found->second;
}

void ReceivedImages::clear() {
  std::lock_guard lock(mu_);
  images_.clear();
}

ReceivedImageProvider::ReceivedImageProvider(std::shared_ptr<const ReceivedImages> images)
    : QQuickImageProvider(QQuickImageProvider::Image), images_(std::move(images)) {}

QImage ReceivedImageProvider::requestImage(const QString& id, QSize* size, const QSize& requested) {
  QImage image = images_->get(id);
  // The stored size is reported, not the scaled one: 400x200 requested at 100x100 reports 400x200
  // and returns 100x50.
  if (size) *size = image.size();
  if (!image.isNull() && requested.isValid() && requested.width() > 0 && requested.height() > 0)
    image = image.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

}  // namespace kelv::app::transfer
