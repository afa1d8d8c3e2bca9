// The icons of the windows: `image://icon/NAME?c=RRGGBB&s=PX[&r=RATIO]`
// renders ui/icons/NAME.svg at PX logical pixels times the device pixel
// ratio (RATIO, else the size QML asks for, else the primary screen's),
// tinted with #RRGGBB keeping each pixel's own opacity. Rendered images are
// cached by name, colour and pixel size. An unknown name or a malformed
// request is a warning and gives a transparent square.
#pragma once

#include <QCache>
#include <QColor>
#include <QImage>
#include <QMutex>
#include <QQuickImageProvider>
#include <QString>

#include <optional>

namespace kelv::app::ui {

struct IconRequest {
  QString name;
  QColor color;
  int size = 0;       // logical pixels
  double ratio = 0;   // 0: not given
};

// Parses "NAME?c=RRGGBB&s=PX[&r=RATIO]"; names are [a-z0-9_]+, sizes 1 to
// 512, ratios 0.5 to 8.
std::optional<IconRequest> parse_icon_request(const QString& id);

class IconProvider : public QQuickImageProvider {
 public:
  IconProvider();
  QImage requestImage(const QString& id, QSize* size, const QSize& requested) override;

  // Renders (or takes from the cache) one icon at a pixel edge.
  QImage render(const QString& name, const QColor& color, int pixels, double ratio);
  int renders() const { return renders_; }

 private:
  QMutex lock_;
  QCache<QString, QImage> cache_;
  int renders_ = 0;
};

// Whether ui/icons has a drawing of that name.
bool icon_exists(const QString& name);

}  // namespace kelv::app::ui
