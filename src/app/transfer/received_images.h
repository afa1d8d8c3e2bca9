// The pictures of the received-file view's previews (decoded pictures and
// rendered document pages), kept for the view's image provider under
// names that carry the view's generation, so that a picture of an earlier
// package is never shown for a later one.
#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QString>

#include <map>
#include <memory>
#include <mutex>

namespace kelv::app::transfer {

inline constexpr const char* kReceivedImageProvider = "received-file";

class ReceivedImages {
 public:
  // Stores the picture and returns the address a QML Image shows it by.
  QString put(const QString& key, QImage image);
  QImage get(const QString& key) const;
  void clear();

 private:
  mutable std::mutex mu_;
  std::map<QString, QImage> images_;
};

class ReceivedImageProvider final : public QQuickImageProvider {
 public:
  explicit ReceivedImageProvider(std::shared_ptr<const ReceivedImages> images);
  QImage requestImage(const QString& id, QSize* size, const QSize& requested) override;

 private:
  std::shared_ptr<const ReceivedImages> images_;
};

}  // namespace kelv::app::transfer
