// A drop shadow for cards and popups without shader effects (the software
// renderer draws none): a rounded rectangle blurred once into a small
// nine-patch, cached by radius, blur and colour, then drawn stretched.
// Give the item the card's own geometry (moved by the shadow's offset): the
// soft edge falls outside it, on the views around the card.
#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace kelv::app::ui {

// How far past the shape the blurred picture reaches on every side.
int shadow_spread(qreal blur);

// The blurred corner-and-edge picture: a square of 2 * (radius + 2 * spread) + 1
// pixels whose centre row and column are the ones to stretch; the shape's
// edge lies `shadow_spread(blur)` pixels inside the patch.
QImage shadow_patch(qreal radius, qreal blur, const QColor& color);

// The whole blurred picture of a shape too small for the nine-patch (a
// 40-px bar under a blur of 24): the shape's size plus the spread on every
// side, so that a small card keeps a true shadow rather than a squeezed one.
QImage shadow_image(QSize shape, qreal radius, qreal blur, const QColor& color);

class ShadowPainter;

class ShadowItem : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(Shadow)
  Q_PROPERTY(qreal radius READ radius WRITE set_radius NOTIFY radiusChanged)
  Q_PROPERTY(qreal blur READ blur WRITE set_blur NOTIFY blurChanged)
  Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY colorChanged)

 public:
  explicit ShadowItem(QQuickItem* parent = nullptr);

  qreal radius() const { return radius_; }
  qreal blur() const { return blur_; }
  QColor color() const { return color_; }
  void set_radius(qreal v);
  void set_blur(qreal v);
  void set_color(const QColor& v);

 Q_SIGNALS:
  void radiusChanged();
  void blurChanged();
  void colorChanged();

 protected:
  void geometryChange(const QRectF& now, const QRectF& before) override;

 private:
  void place_painter();

  ShadowPainter* painter_ = nullptr;
  qreal radius_ = 8;
  qreal blur_ = 12;
  QColor color_ = QColor(0, 0, 0, 0x26);
};

// The picture itself, a child of the item reaching the spread past it.
class ShadowPainter : public QQuickPaintedItem {
  Q_OBJECT
 public:
  explicit ShadowPainter(ShadowItem* shadow);
  void paint(QPainter* painter) override;

 private:
  ShadowItem* shadow_;
};

}  // namespace kelv::app::ui
