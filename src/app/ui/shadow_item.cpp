/*
 * Draws a soft rounded shadow by blurring a shape on the CPU and keeping the picture in a cache
 * that all shadows share. ShadowItem holds the settings and keeps its child ShadowPainter larger
 * than itself by the spread; the painter reads the settings back when it paints. It then asks for
 * a nine-patch, or for a whole picture when the item is too small. The picture and the painter's
 * geometry both rely on shadow_spread, so their edges line up.
 */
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
  // Keeps the old alphas of one row or column, because the pass overwrites the image while its
  // window still needs the values behind it.
  std::vector<int> line(static_cast<std::size_t>(std::max(w, h)));
  auto pass = [&](bool horizontal) {
    const int n = horizontal ? w : h, m = horizontal ? h : w;
    for (int j = 0; j < m; ++j) {
      auto at = [&](int i) -> QRgb& {
        return reinterpret_cast<QRgb*>(image.scanLine(horizontal ? j : i))[horizontal ? i : j];
      };
      for (int i = 0; i < n; ++i) line[static_cast<std::size_t>(i)] = qAlpha(at(i));
      int sum = 0;
      // Places past the ends count as 0 while the divisor stays 2r + 1, so alpha fades at the
      // borders. With r = 1, the alphas 0, 255, 0 become 85, 85, 85.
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

// A rounded rectangle filled black `spread` pixels inside a picture of
// its size plus the spread, blurred, then given the colour.
QImage blurred_shape(QSize shape, qreal radius, qreal blur, const QColor& color) {
  const int margin = shadow_spread(blur);
  QImage image(shape.width() + 2 * margin, shape.height() + 2 * margin, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(margin, margin, shape.width(), shape.height()), radius, radius);
    p.fillPath(path, Qt::black);
  }
  // Three passes of radius r reach 3r pixels: a blur of 12 gives r = 4 and a reach of 12, inside
  // the margin of 24. A blur below 1.5 rounds to 0 and leaves the shape unblurred.
  box_blur_alpha(image, static_cast<int>(std::lround(blur / 3)));
  // Colour the blurred alpha: every pixel takes the colour, its alpha scaled.
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      row[x] = qRgba(color.red(), color.green(), color.blue(), qAlpha(row[x]) * color.alpha() / 255);
    }
  }
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QString cache_key(QSize shape, qreal radius, qreal blur, const QColor& color) {
  return QStringLiteral("%1x%2|%3|%4|%5")
      .arg(shape.width())
      .arg(shape.height())
      .arg(radius)
      .arg(blur)
      .arg(color.name(QColor::HexArgb));
}

// Holds up to 64 pictures, each at the default cost of 1 whatever its size. The cache owns its
// QImage and may drop it on a later insert; the returned copy shares the pixels and stays valid.
QImage cached(QSize shape, qreal radius, qreal blur, const QColor& color) {
  static QCache<QString, QImage> cache(64);
  const QString key = cache_key(shape, radius, blur, color);
  if (const QImage* hit = cache.object(key)) return *hit;
  QImage image = blurred_shape(shape, radius, blur, color);
  cache.insert(key, new QImage(image));
  return image;
}

}  // namespace

int shadow_spread(qreal blur) { return static_cast<int>(std::ceil(2 * std::clamp(blur, 0.0, kMaxBlur))); }

QImage shadow_patch(qreal radius, qreal blur, const QColor& color) {
  // Clamped before the key is built, so a radius of 64 and one of 100 share an entry.
  radius = std::clamp(radius, 0.0, kMaxRadius);
  blur = std::clamp(blur, 0.0, kMaxBlur);
  // The stretched centre lies `spread` inside the end of the rounded
  // corner, where the blur no longer reaches the shape's edge and the
  // shadow is full.
  const int inner = 2 * (static_cast<int>(std::ceil(radius)) + shadow_spread(blur)) + 1;
  return cached(QSize(inner, inner), radius, blur, color);
}

QImage shadow_image(QSize shape, qreal radius, qreal blur, const QColor& color) {
  radius = std::clamp(radius, 0.0, kMaxRadius);
  blur = std::clamp(blur, 0.0, kMaxBlur);
  return cached(shape.expandedTo(QSize(0, 0)), radius, blur, color);
}

// painter_ is declared before the settings, so ShadowPainter's constructor runs while they are
// still unset and must only store the pointer. place_painter, which reads blur_, waits for the
// body.
ShadowItem::ShadowItem(QQuickItem* parent) : QQuickItem(parent), painter_(new ShadowPainter(this)) {
  place_painter();
}

void ShadowItem::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (now.size() != before.size()) place_painter();
}

// Two blurs can round to the same spread (12.1 and 12.2 both give 25), leaving the geometry as it
// was; the explicit update still repaints.
void ShadowItem::place_painter() {
  const qreal m = shadow_spread(blur_);
  painter_->setPosition(QPointF(-m, -m));
  painter_->setSize(QSizeF(width() + 2 * m, height() + 2 * m));
  painter_->update();
}

void ShadowItem::set_radius(qreal v) {
  if (qFuzzyCompare(radius_, v)) return;
  radius_ = v;
  Q_EMIT radiusChanged();
  painter_->update();
}

void ShadowItem::set_blur(qreal v) {
  if (qFuzzyCompare(blur_, v)) return;
  blur_ = v;
  Q_EMIT blurChanged();
  place_painter();
}

void ShadowItem::set_color(const QColor& v) {
  if (color_ == v) return;
  color_ = v;
  Q_EMIT colorChanged();
  painter_->update();
}

ShadowPainter::ShadowPainter(ShadowItem* shadow) : QQuickPaintedItem(shadow), shadow_(shadow) {
  setAntialiasing(true);
}

void ShadowPainter::paint(QPainter* painter) {
  const qreal radius = shadow_->radius(), blur = shadow_->blur();
  const QColor color = shadow_->color();
  const QImage patch = shadow_patch(radius, blur, color);
  // Radius 8 and blur 12 give a patch 113 pixels wide and c = 56, so an item under 64 pixels (a
  // painter under 112) takes the small path.
  const int c = patch.width() / 2;  // corner size; the centre pixel stretches
  const qreal w = width(), h = height();
  if (w < 2 * c || h < 2 * c) {
    // Too small to stretch: the whole shape blurred at its own size.
    const int m = shadow_spread(blur);
    const QSize shape(static_cast<int>(std::lround(w)) - 2 * m, static_cast<int>(std::lround(h)) - 2 * m);
    painter->drawImage(QRectF(0, 0, w, h), shadow_image(shape, radius, blur, color));
    return;
  }
  const QRectF src[3] = {{0, 0, qreal(c), qreal(c)}, {qreal(c), 0, 1, qreal(c)}, {qreal(c + 1), 0, qreal(c), qreal(c)}};
  // A 300-pixel item with the default settings gives w = 348 and columns of 56, 236 and 56. The
  // size test above keeps the middle from going negative.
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
