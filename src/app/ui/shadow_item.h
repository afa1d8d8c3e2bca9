// A drop shadow for cards and popups without shader effects (the software
// renderer draws none): a rounded rectangle blurred once into a small
// nine-patch, cached by radius, blur and colour, then drawn stretched to
// the item. Place it behind the card, `blur` pixels larger on every side.
#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace kelv::app::ui {

// The blurred corner-and-edge picture: a square of 2 * (radius + 4 * blur) + 1
// pixels whose centre row and column are the ones to stretch.
QImage shadow_patch(qreal radius, qreal blur, const QColor& color);

class ShadowItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(Shadow)
  Q_PROPERTY(qreal radius READ radius WRITE set_radius NOTIFY radiusChanged)
  Q_PROPERTY(qreal blur READ blur WRITE set_blur NOTIFY blurChanged)
  Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY colorChanged)

 public:
  explicit ShadowItem(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

  qreal radius() const { return radius_; }
  qreal blur() const { return blur_; }
  QColor color() const { return color_; }
  void set_radius(qreal v);
  void set_blur(qreal v);
  void set_color(const QColor& v);

 signals:
  void radiusChanged();
  void blurChanged();
  void colorChanged();

 private:
  qreal radius_ = 8;
  qreal blur_ = 12;
  QColor color_ = QColor(0, 0, 0, 0x26);
};

}  // namespace kelv::app::ui
