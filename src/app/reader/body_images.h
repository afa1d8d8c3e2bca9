// The painted bands of the reader's message bodies, handed to QML as
// "image://reader-body/<entry id>/<request id>". The provider is read from
// the engine's loading threads; the user-interface thread writes.
#pragma once

#include <QImage>
#include <QQuickImageProvider>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace kelv::app::reader {

class BodyImages {
 public:
  void put(std::uint64_t entry_id, QImage image);
  void drop(std::uint64_t entry_id);
  void drop_all();
  QImage get(std::uint64_t entry_id) const;

 private:
  mutable std::mutex mu_;
  std::map<std::uint64_t, QImage> images_;
};

class BodyImageProvider final : public QQuickImageProvider {
 public:
  explicit BodyImageProvider(std::shared_ptr<const BodyImages> images);
  QImage requestImage(const QString& id, QSize* size, const QSize& requested) override;

 private:
  std::shared_ptr<const BodyImages> images_;
};

inline constexpr const char* kBodyImageProvider = "reader-body";

// Cuts the page's rounded corners (`radius` logical px) out of `band`, the
// painted part of a page that starts `band_top` logical px down it, at
// `scale` device pixels per logical px: the top corners when the band holds
// the page's top, the bottom ones when it reaches `page_height` and
// `bottom_corners` is set (a page with a fold row under it keeps square
// bottom corners, the paper going on under the row). A page with a
// background of its own then keeps to the rounded paper it lies on.
void round_page_corners(QImage& band, double band_top, double page_height, double scale, double radius,
                        bool bottom_corners);

}  // namespace kelv::app::reader
