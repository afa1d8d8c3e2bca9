// A plain text of any size shown in a view: laid out and painted on a
// thread of its own (mailview/textpage), shown here as the band of the page
// around the stretch on screen. Selection runs over the whole text by
// pointer, Ctrl+C copies it and Ctrl+A selects all. Text that does not wrap
// (fixed-width) makes the page as wide as its widest line.
#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "mailview/textpage/text_page_worker.h"

namespace kelv::app::ui {

class TextPageItem : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(TextPage)
  Q_PROPERTY(QString text READ text WRITE set_text NOTIFY textChanged)
  Q_PROPERTY(bool fixed_width READ fixed_width WRITE set_fixed_width NOTIFY fixed_widthChanged)
  Q_PROPERTY(QString font_family READ font_family WRITE set_font_family NOTIFY font_familyChanged)
  Q_PROPERTY(int pixel_size READ pixel_size WRITE set_pixel_size NOTIFY pixel_sizeChanged)
  Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY colorChanged)
  Q_PROPERTY(QColor selection_color READ selection_color WRITE set_selection_color NOTIFY selection_colorChanged)
  // The stretch of the item on screen, in its own coordinates.
  Q_PROPERTY(qreal visible_top READ visible_top WRITE set_visible_top NOTIFY visibleRangeChanged)
  Q_PROPERTY(qreal visible_height READ visible_height WRITE set_visible_height NOTIFY visibleRangeChanged)
  Q_PROPERTY(qreal page_height READ page_height NOTIFY pageChanged)
  Q_PROPERTY(qreal content_width READ content_width NOTIFY pageChanged)
  // A band of the current text is painted; the whole text is measured.
  Q_PROPERTY(bool painted READ painted NOTIFY pageChanged)
  Q_PROPERTY(bool complete READ complete NOTIFY pageChanged)
  Q_PROPERTY(bool has_selection READ has_selection NOTIFY pageChanged)
  // The beginning of the text, for assistive technology.
  Q_PROPERTY(QString accessible_text READ accessible_text NOTIFY textChanged)

 public:
  explicit TextPageItem(QQuickItem* parent = nullptr);
  ~TextPageItem() override;

  QString text() const { return text_; }
  void set_text(const QString& v);
  bool fixed_width() const { return fixed_width_; }
  void set_fixed_width(bool v);
  QString font_family() const { return font_family_; }
  void set_font_family(const QString& v);
  int pixel_size() const { return pixel_size_; }
  void set_pixel_size(int v);
  QColor color() const { return color_; }
  void set_color(const QColor& v);
  QColor selection_color() const { return selection_color_; }
  void set_selection_color(const QColor& v);
  qreal visible_top() const { return visible_top_; }
  void set_visible_top(qreal v);
  qreal visible_height() const { return visible_height_; }
  void set_visible_height(qreal v);
  qreal page_height() const { return page_height_; }
  qreal content_width() const { return content_width_; }
  bool painted() const { return painted_; }
  bool complete() const { return complete_; }
  bool has_selection() const { return has_selection_; }
  QString accessible_text() const;

  Q_INVOKABLE void copy_selection();
  Q_INVOKABLE void select_all();

  // For the posting thread: the results of the worker.
  void take(mailview::textpage::TextResult r);

 Q_SIGNALS:
  void textChanged();
  void fixed_widthChanged();
  void font_familyChanged();
  void pixel_sizeChanged();
  void colorChanged();
  void selection_colorChanged();
  void visibleRangeChanged();
  void pageChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& now, const QRectF& before) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void componentComplete() override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  struct Inbox {
    std::mutex mutex;
    TextPageItem* target = nullptr;
  };
  float scale() const;
  void send(mailview::textpage::TextRequest r);
  void send_text();
  void send_size();
  void send_viewport();
  void pointer(QMouseEvent* e, mailview::textpage::request::PointerKind kind, int clicks);

  QString text_;
  bool fixed_width_ = false;
  QString font_family_;
  int pixel_size_ = 15;
  QColor color_ = QColor(0x20, 0x21, 0x24);
  QColor selection_color_ = QColor(51, 115, 204, 96);
  qreal visible_top_ = 0;
  qreal visible_height_ = 1200;
  qreal page_height_ = 0;
  qreal content_width_ = 0;
  bool painted_ = false;
  bool complete_ = false;
  bool has_selection_ = false;
  bool completed_ = false;
  bool text_pending_ = false;

  std::uint64_t generation_ = 0;
  // Set by the worker's thread once it has let go of its text layouts.
  struct WorkerEnd {
    std::mutex mutex;
    std::condition_variable cv;
    bool ended = false;
  };
  std::optional<shim::Sender<mailview::textpage::TextRequest>> worker_;
  std::shared_ptr<WorkerEnd> worker_end_;
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
  // The latest band, waiting for the scene graph or shown.
  QImage band_;
  float band_top_ = 0;
  float band_height_ = 0;
  float band_scale_ = 1;
  bool band_changed_ = false;
};

}  // namespace kelv::app::ui
