/*
 * Shows a long text by sending its content, size, visible stretch and input to a worker thread and
 * drawing the image band that comes back. Requests pass through send(), which starts the worker on
 * first use; results pass through the shared inbox and are queued to take() on the item's thread.
 * Each SetText carries a new generation number, and take() drops results of an older one.
 * updatePaintNode() then turns the stored band into a texture. Text and viewport requests wait
 * until componentComplete().
 */
#include "app/ui/text_page_item.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>

namespace kelv::app::ui {
namespace {

namespace tp = mailview::textpage;

}  // namespace

TextPageItem::TextPageItem(QQuickItem* parent) : QQuickItem(parent) {
  // Without this flag the scene graph does not call updatePaintNode() and nothing is drawn.
  setFlag(ItemHasContents, true);
  setAcceptedMouseButtons(Qt::LeftButton);
  setActiveFocusOnTab(false);
#if QT_CONFIG(cursor)
  setCursor(Qt::IBeamCursor);
#endif
  inbox_->target = this;
}

// Clearing the target under the mutex lets a result being posted finish first; later ones see null
// and return. Without the lock the worker could post to an item already gone.
TextPageItem::~TextPageItem() {
  {
    std::lock_guard lock(inbox_->mutex);
    inbox_->target = nullptr;
  }
  if (!worker_) return;
  // Closing the channel ends the worker at its next step. It is waited for:
  // a worker still tearing its layouts down while the window, and at exit the
  // application's fonts, go away crashes inside the font cache.
  worker_.reset();
  std::unique_lock lock(worker_end_->mutex);
  // The predicate covers a worker that ended before the wait began. After two seconds the
  // destructor goes on regardless.
  worker_end_->cv.wait_for(lock, std::chrono::seconds(2), [&] { return worker_end_->ended; });
}

// Falls back to 1 outside a window; itemChange() sends the real ratio once the item enters one.
float TextPageItem::scale() const {
  return window() != nullptr ? static_cast<float>(window()->effectiveDevicePixelRatio()) : 1.0f;
}

void TextPageItem::send(tp::TextRequest r) {
  if (!worker_) {
    worker_end_ = std::make_shared<WorkerEnd>();
    // Holds the shared end state and not the item, so a worker that outlasts the two-second wait
    // can still report its end.
    auto ended = [end = worker_end_] {
      {
        std::lock_guard lock(end->mutex);
        end->ended = true;
      }
      end->cv.notify_all();
    };
    worker_.emplace(tp::start_text_page_worker([inbox = inbox_](tp::TextResult result) {
      std::lock_guard lock(inbox->mutex);
      if (inbox->target == nullptr) return;
      // The call is queued to the item's thread; an item destroyed before
      // it runs drops it with its other events.
      QMetaObject::invokeMethod(
          inbox->target, [target = inbox->target, result = std::move(result)]() mutable { target->take(std::move(result)); },
          Qt::QueuedConnection);
    }, std::move(ended)));
  }
  worker_->send(std::move(r));
}

void TextPageItem::send_text() {
  // While QML sets the initial properties, each setter ends up here. Returning early merges them:
  // text, font and color set during creation cause one SetText, not three.
  if (!completed_) {
    text_pending_ = true;
    return;
  }
  text_pending_ = false;
  tp::request::SetText r;
  r.text = text_;
  r.style.font.setFamily(font_family_);
  // QFont rejects a pixel size of zero or less, so 1 is the floor.
  r.style.font.setPixelSize(std::max(pixel_size_, 1));
  r.style.color = color_;
  r.style.selection = selection_color_;
  r.style.wrap = !fixed_width_;
  // The increment comes first, so the first text has generation 1 and 0 means that no text was
  // sent yet.
  r.generation = ++generation_;
  r.width = static_cast<float>(std::max<qreal>(width(), 1));
  r.scale = scale();
  // The view's stretch goes first: the first band is the one on screen.
  send_viewport();
  send(std::move(r));
}

void TextPageItem::send_size() {
  if (!completed_ || generation_ == 0) return;
  send(tp::request::Resize{static_cast<float>(std::max<qreal>(width(), 1)), scale()});
}

void TextPageItem::send_viewport() {
  if (!completed_) return;
  // Clamps an overscrolled view: a top of -40 with height 600 gives 0 to 600. The minimum height
  // of 1 keeps the stretch from being empty.
  const auto top = static_cast<float>(std::max<qreal>(visible_top_, 0));
  send(tp::request::Viewport{top, top + static_cast<float>(std::max<qreal>(visible_height_, 1))});
}

void TextPageItem::set_text(const QString& v) {
  // The same text (often the same shared string) keeps its layout.
  if (v.constData() == text_.constData() && v.size() == text_.size()) return;
  if (v == text_) return;
  text_ = v;
  Q_EMIT textChanged();
  send_text();
}

void TextPageItem::set_fixed_width(bool v) {
  if (v == fixed_width_) return;
  fixed_width_ = v;
  Q_EMIT fixed_widthChanged();
  send_text();
}

void TextPageItem::set_font_family(const QString& v) {
  if (v == font_family_) return;
  font_family_ = v;
  Q_EMIT font_familyChanged();
  send_text();
}

void TextPageItem::set_pixel_size(int v) {
  if (v == pixel_size_) return;
  pixel_size_ = v;
  Q_EMIT pixel_sizeChanged();
  send_text();
}

void TextPageItem::set_color(const QColor& v) {
  if (v == color_) return;
  color_ = v;
  Q_EMIT colorChanged();
  send_text();
}

void TextPageItem::set_selection_color(const QColor& v) {
  if (v == selection_color_) return;
  selection_color_ = v;
  Q_EMIT selection_colorChanged();
  send_text();
}

// Scrolling sends just the viewport and keeps the generation, so results under way stay valid.
void TextPageItem::set_visible_top(qreal v) {
  if (v == visible_top_) return;
  visible_top_ = v;
  Q_EMIT visibleRangeChanged();
  send_viewport();
}

void TextPageItem::set_visible_height(qreal v) {
  if (v == visible_height_) return;
  visible_height_ = v;
  Q_EMIT visibleRangeChanged();
  send_viewport();
}

// Assistive technology reads the text shown, all of it.
QString TextPageItem::accessible_text() const { return text_; }

void TextPageItem::componentComplete() {
  QQuickItem::componentComplete();
  completed_ = true;
  // The generation test sends a first request even when no setter ran, so default properties also
  // get a page.
  if (text_pending_ || generation_ == 0) send_text();
}

void TextPageItem::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  // Height is left out on purpose: take() sets the implicit height, which can change the item's
  // height, and the layout depends on width alone.
  if (now.width() != before.width()) send_size();
}

void TextPageItem::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemDevicePixelRatioHasChanged || (change == ItemSceneChange && value.window != nullptr)) send_size();
}

void TextPageItem::take(tp::TextResult r) {
  if (auto* f = std::get_if<tp::result::Frame>(&r)) {
    // After two quick changes from generation 1 to 3, a frame marked 2 is dropped here instead of
    // showing outdated text.
    if (f->generation != generation_) return;
    band_ = std::move(f->image);
    band_top_ = f->band_top;
    band_height_ = f->band_height;
    // Pixels per item unit, taken from the image itself: 2400 rows for a band of 1200 give 2. An
    // empty band would divide by zero.
    band_scale_ = band_height_ > 0 ? static_cast<float>(band_.height()) / band_height_ : 1.0f;
    band_changed_ = true;
    page_height_ = f->page_height;
    content_width_ = f->content_width;
    complete_ = f->complete;
    painted_ = true;
    has_selection_ = f->has_selection;
    setImplicitHeight(page_height_);
    Q_EMIT pageChanged();
    update();
  } else if (auto* s = std::get_if<tp::result::Size>(&r)) {
    if (s->generation != generation_) return;
    page_height_ = s->page_height;
    content_width_ = s->content_width;
    complete_ = s->complete;
    setImplicitHeight(page_height_);
    Q_EMIT pageChanged();
  } else if (auto* c = std::get_if<tp::result::Copied>(&r)) {
    // An empty selection leaves the clipboard's present content alone.
    if (c->generation != generation_ || c->text.isEmpty()) return;
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(c->text, QClipboard::Clipboard);
  }
}

// Runs on the render thread while the item's thread is blocked, which is why the band fields are
// read without a lock.
QSGNode* TextPageItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGImageNode*>(old);
  if (band_.isNull() || window() == nullptr) {
    delete node;
    return nullptr;
  }
  if (node == nullptr) {
    node = window()->createImageNode();
    // The node deletes its old texture when given a new one; otherwise each new band would leak
    // one.
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Nearest);
    // A fresh node has no texture even if the band is unchanged, for instance after the scene
    // graph was rebuilt.
    band_changed_ = true;
  }
  if (band_changed_) {
    node->setTexture(window()->createTextureFromImage(band_));
    band_changed_ = false;
  }
  // Converts pixels back to item units: 1600 pixels at scale 2 are 800 wide.
  const float w = static_cast<float>(band_.width()) / std::max(band_scale_, 0.01f);
  node->setRect(QRectF(0, band_top_, w, band_height_));
  return node;
}

void TextPageItem::pointer(QMouseEvent* e, tp::request::PointerKind kind, int clicks) {
  const QPointF p = e->position();
  tp::request::Pointer r;
  r.kind = kind;
  r.x = static_cast<float>(p.x());
  r.y = static_cast<float>(p.y());
  r.shift = (e->modifiers() & Qt::ShiftModifier) != 0;
  r.clicks = clicks;
  send(r);
  e->accept();
}

void TextPageItem::mousePressEvent(QMouseEvent* e) {
  forceActiveFocus(Qt::MouseFocusReason);
  // A drag over the text selects it: the view around does not take it over
  // to scroll.
  setKeepMouseGrab(true);
  pointer(e, tp::request::PointerKind::Press, 1);
}

void TextPageItem::mouseMoveEvent(QMouseEvent* e) { pointer(e, tp::request::PointerKind::Move, 1); }

void TextPageItem::mouseReleaseEvent(QMouseEvent* e) {
  setKeepMouseGrab(false);
  pointer(e, tp::request::PointerKind::Release, 1);
}

// Qt sends an ordinary press and release before this event, so the worker sees a single click
// first and then the press with 2 clicks.
void TextPageItem::mouseDoubleClickEvent(QMouseEvent* e) { pointer(e, tp::request::PointerKind::Press, 2); }

void TextPageItem::keyPressEvent(QKeyEvent* e) {
  if (e->matches(QKeySequence::Copy)) {
    copy_selection();
    e->accept();
  } else if (e->matches(QKeySequence::SelectAll)) {
    select_all();
    e->accept();
  } else {
    QQuickItem::keyPressEvent(e);
  }
}

void TextPageItem::copy_selection() {
  // Before the first SetText there is nothing to copy, and the request would be sent for no page.
  if (generation_ != 0) send(tp::request::Copy{});
}

void TextPageItem::select_all() {
  if (generation_ != 0) send(tp::request::SelectAll{});
}

}  // namespace kelv::app::ui
