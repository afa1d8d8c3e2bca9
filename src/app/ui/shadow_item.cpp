#include "app/ui/shadow_item.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelv::app::ui {

namespace {

constexpr qreal kMaxRadius = 64;
constexpr qreal kMaxBlur = 64;

// One horizontal then one vertical box blur of the alpha channel; three
// passes approximate a Gaussian.
void box_blur_alpha(QImage& image, int r) {
  if (r <= 0) return;
  const int w = image.width(), h = image.height();
  std::vector<int> line(static_cast<std::size_t>(std::max(w, h)));
  auto pass = [&](bool horizontal) {
    const int n = horizontal ? w : h, m = horizontal ? h : w;
    for (int j = 0; j < m; ++j) {
      auto at = [&](int i) -> QRgb& {
        return reinterpret_cast<QRgb*>(image.scanLine(horizontal ? j : i))[horizontal ? i : j];
      };
      for (int i = 0; i < n; ++i) line[static_cast<std::size_t>(i)] = qAlpha(at(i));
      int sum = 0;
      for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < n) ? line[static_cast<std::size_t>(i)] : 0;
      for (int i = 0; i < n; ++i) {
        at(i) = qRgba(0, 0, 0, sum / (2 * r + 1));
        const int out = i - r, in = i + r + 1;
        if (out >= 0) sum -= line[static_cast<std::size_t>(out)];
        if (in < n) sum += line[static_cast<std::size_t>(in)];
      }
    }
  };
  for (int k = 0; k < 3; ++k) {
    pass(true);
    pass(false);
  }
}

}  // namespace

QImage shadow_patch(qreal radius, qreal blur, const QColor& color) {
  radius = std::clamp(radius, 0.0, kMaxRadius);
  blur = std::clamp(blur, 0.0, kMaxBlur);
  static QCache<QString, QImage> cache(64);
  const QString key = QStringLiteral("%1|%2|%3").arg(radius).arg(blur).arg(color.name(QColor::HexArgb));
  if (const QImage* hit = cache.object(key)) return *hit;
  // The blur spreads about `margin` pixels each way: the rectangle starts
  // that far inside the patch, and the stretched centre lies that far
  // inside the end of the rounded corner, where the shadow is full.
  const int margin = static_cast<int>(std::ceil(2 * blur));
  const int corner = margin + static_cast<int>(std::ceil(radius)) + margin;
  const int side = 2 * corner + 1;
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(margin, margin, side - 2 * margin, side - 2 * margin), radius, radius);
    p.fillPath(path, Qt::black);
  }
  box_blur_alpha(image, static_cast<int>(std::lround(blur / 3)));
  // Colour the blurred alpha: every pixel takes the colour, its alpha scaled.
  for (int y = 0; y < side; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < side; ++x) {
      row[x] = qRgba(color.red(), color.green(), color.blue(), qAlpha(row[x]) * color.alpha() / 255);
    }
  }
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  cache.insert(key, new QImage(image));
  return image;
}

ShadowItem::ShadowItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void ShadowItem::set_radius(qreal v) {
  if (qFuzzyCompare(radius_, v)) return;
  radius_ = v;
  emit radiusChanged();
  update();
}

void ShadowItem::set_blur(qreal v) {
  if (qFuzzyCompare(blur_, v)) return;
  blur_ = v;
  emit blurChanged();
  update();
}

void ShadowItem::set_color(const QColor& v) {
  if (color_ == v) return;
  color_ = v;
  emit colorChanged();
  update();
}

void ShadowItem::paint(QPainter* painter) {
  const QImage patch = shadow_patch(radius_, blur_, color_);
  const int c = patch.width() / 2;  // corner size; the centre pixel stretches
  const qreal w = width(), h = height();
  if (w < 2 * c || h < 2 * c) {
    painter->drawImage(QRectF(0, 0, w, h), patch);
    return;
  }
  const QRectF src[3] = {{0, 0, qreal(c), qreal(c)}, {qreal(c), 0, 1, qreal(c)}, {qreal(c + 1), 0, qreal(c), qreal(c)}};
  const qreal xs[3] = {0, qreal(c), w - c}, ws[3] = {qreal(c), w - 2 * c, qreal(c)};
  const qreal ys[3] = {0, qreal(c), h - c}, hs[3] = {qreal(c), h - 2 * c, qreal(c)};
  const qreal sy[3] = {0, qreal(c), qreal(c + 1)}, sh[3] = {qreal(c), 1, qreal(c)};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const QRectF from(src[col].x(), sy[row], src[col].width(), sh[row]);
      painter->drawImage(QRectF(xs[col], ys[row], ws[col], hs[row]), patch, from);
    }
  }
}

}  // namespace kelv::app::ui
