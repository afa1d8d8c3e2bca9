/*
 * Drives the composer's QML layer in a real window for UI tests. A view loads the window on its
 * own engine or a borrowed one; tests then publish state through the composer globals, or send
 * mouse, key and accessibility input, and read back items, accessible nodes or recorded handler
 * calls. Most steps end by running the event loop for a while, so bindings and animations can
 * catch up before the next check. On destruction each loaded view also checks that no text element
 * renders markup.
 */
#include "composer_view_fixture.h"

#include <QAccessibleActionInterface>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "support/ui/plain_text_walker.h"

// Declared outside every namespace because the function is a global symbol; inside kelv the same
// line would name another function and fail to link.
void qml_register_types_Kelvaran_Main();

namespace kelv::test::composer_ui {

namespace {

// load() fills %1 and %2 with the window size. The layer's size is bound to its parent, so
// resizing the window later resizes the layer too, and set_compact() finds the layer by the object
// name given here.
const char* const kWindow = R"(
import QtQuick
import QtQuick.Window
import Kelvaran.Globals as K
import Kelvaran.Main
Window {
    width: %1
    height: %2
    visible: true
    color: K.Palette.colors.window_background
    ComposerLayer {
        objectName: "layer"
        available_width: parent.width
        available_height: parent.height
    }
}
)";

}  // namespace

app::ui::RecipientChip address_chip(const QString& label, bool invalid) {
  app::ui::RecipientChip chip;
  chip.label = label;
  chip.invalid = invalid;
  return chip;
}

app::ui::RecipientChip list_chip(const QString& name, int subscribers) {
  app::ui::RecipientChip chip;
  chip.label = name;
  chip.count = subscribers;
  chip.kind = app::ui::RecipientKind::List;
  return chip;
}

app::ui::RecipientSuggestion contact(const QString& name, const QString& address) {
  app::ui::RecipientSuggestion row;
  row.name = name;
  row.address = address;
  return row;
}

// The row's address is the name behind a "list:" prefix, so "Team" gives "list:Team" and not a
// mail address.
app::ui::RecipientSuggestion list_suggestion(const QString& name) {
  app::ui::RecipientSuggestion row;
  row.name = name;
  row.address = QStringLiteral("list:") + name;
  row.list = true;
  return row;
}

app::ui::AttachmentRow attachment(const QString& name, const QString& size_number, int size_unit, app::ui::DraftFileKind kind,
                                  bool failed) {
  app::ui::AttachmentRow row;
  row.name = name;
  row.size_number = size_number;
  row.size_unit = size_unit;
  row.kind = kind;
  row.failed = failed;
  return row;
}

app::ui::ComposerNotice notice(app::ui::ComposerNoticeKind kind, const QString& text) {
  app::ui::ComposerNotice n;
  n.kind = kind;
  n.text = text;
  n.visible = true;
  return n;
}

// engine_ is taken from own_engine_, so own_engine_ must stay declared first in the class, as
// members are initialised in declaration order. The recording handlers go in before the load, so
// calls made while the window is being built are recorded too.
ComposerView::ComposerView(int width, int height)
    : own_engine_(std::make_unique<ui::QmlEngineFixture>()), engine_(own_engine_.get()) {
  ui::install_recording_handlers(engine_->globals(), recorder_);
  load(width, height);
}

// The engine belongs to the caller and must outlive this view. No recording handlers are installed
// on it here.
ComposerView::ComposerView(ui::QmlEngineFixture& engine, int width, int height) : engine_(&engine) {
  load(width, height);
}

void ComposerView::load(int width, int height) {
  // A function-local static runs its initialiser once per process, so further views do not
  // register the QML types again.
  static const bool registered = [] {
    ui::ensure_application();
    qml_register_types_Kelvaran_Main();
    return true;
  }();
  (void)registered;
  // Switches accessibility on before the items exist, since press() and accessible() work through
  // their accessible interfaces.
  QAccessible::setActive(true);
  QObject* object = engine_->create(QString::fromLatin1(kWindow).arg(width).arg(height));
  window_ = qobject_cast<QQuickWindow*>(object);
  if (window_ == nullptr) {
    // Records the failure without ending the test; window_ stays null, which the destructor checks
    // for.
    ADD_FAILURE() << "the composer window did not load";
    return;
  }
  window_->requestActivate();
  settle(100);
}

ComposerView::~ComposerView() {
  // Whatever the test showed, no text element renders markup.
  if (window_ != nullptr) {
    const QStringList rich = ui::non_plain_texts(*window_->contentItem());
    EXPECT_TRUE(rich.isEmpty()) << rich.join(QStringLiteral(", ")).toStdString();
    window_->close();
  }
}

// Empties the record as it hands it over, so each call returns only what happened since the last
// one.
QStringList ComposerView::take_calls() {
  QStringList out = recorder_.calls;
  recorder_.calls.clear();
  return out;
}

void ComposerView::set_area(int width, int height) {
  window_->resize(width, height);
  window_->setWidth(width);
  window_->setHeight(height);
  settle();
}

void ComposerView::set_compact(bool compact) {
  item("layer")->setProperty("compact", compact);
  settle();
}

void ComposerView::set_language(int language) {
  engine_->globals().language().set_language(language);
  settle();
}

void ComposerView::set_dark(bool dark) {
  engine_->globals().theme().set_dark(dark);
  settle();
}

void ComposerView::open() {
  composer().set_composer_window_visible(true);
  settle(100);
}

void ComposerView::request_focus(int target, int cursor) {
  composer().set_focus_target(static_cast<app::ui::FocusTarget>(target));
  composer().set_focus_target_index(cursor);
  // The serial is raised last, so whatever reacts to it already finds the new target and cursor.
  // Because it changes every time, asking for the same target twice still counts as a new request.
  composer().set_focus_request_serial(composer().get_focus_request_serial() + 1);
  settle();
}

// Runs at least one round of events even for zero milliseconds. It waits for time to pass, not for
// a condition.
void ComposerView::settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  do {
    QGuiApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(5);
  } while (timer.elapsed() < ms);
}

QQuickItem* ComposerView::item(const char* object_name, bool required) const {
  QQuickItem* found = ui::find_named(window_->contentItem(), QString::fromLatin1(object_name));
  if (found == nullptr && required) ADD_FAILURE() << "no visible item named " << object_name;
  return found;
}

// The position is relative to the panel's parent item, not to the window, and the rectangle is
// empty when there is no panel.
QRectF ComposerView::panel_rect() const {
  QQuickItem* p = panel();
  if (p == nullptr) return {};
  return QRectF(p->x(), p->y(), p->width(), p->height());
}

void ComposerView::click(QQuickItem* item, QPointF at, Qt::MouseButton button) {
  if (item == nullptr) return;
  // A negative x asks for the centre and replaces y as well: on a 40 by 20 item the click lands at
  // (20, 10).
  if (at.x() < 0) at = QPointF(item->width() / 2, item->height() / 2);
  const QPoint p = item->mapToScene(at).toPoint();
  QTest::mouseMove(window_, p);
  QTest::mouseClick(window_, button, Qt::NoModifier, p);
  settle();
}

void ComposerView::hover(QQuickItem* item, QPointF at) {
  if (item == nullptr) return;
  if (at.x() < 0) at = QPointF(item->width() / 2, item->height() / 2);
  QTest::mouseMove(window_, item->mapToScene(at).toPoint());
  settle();
}

// Moves by equal shares of the distance, for instance 30 pixels in 3 steps of 10, and processes
// events after each, so handlers see a gradual movement and not one jump.
void ComposerView::drag(QQuickItem* item, QPointF at, QPointF by, int steps, Qt::MouseButton button) {
  if (item == nullptr) return;
  QPointF p = item->mapToScene(at);
  QTest::mouseMove(window_, p.toPoint());
  QTest::mousePress(window_, button, Qt::NoModifier, p.toPoint());
  settle(20);
  for (int i = 0; i < steps; ++i) {
    p += by / steps;
    // A move is caused by no button, yet the held one must be listed among the pressed buttons, or
    // the receiver would see plain hovering.
    QMouseEvent move(QEvent::MouseMove, window_->mapFromGlobal(window_->mapToGlobal(p.toPoint())), p,
                     window_->mapToGlobal(p), Qt::NoButton, button, Qt::NoModifier);
    QGuiApplication::sendEvent(window_, &move);
    settle(20);
  }
  QTest::mouseRelease(window_, button, Qt::NoModifier, p.toPoint());
  settle();
}

void ComposerView::key(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QGuiApplication::sendEvent(window_, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QGuiApplication::sendEvent(window_, &release);
  settle(20);
}

void ComposerView::type(const QString& text) {
  // Sends one press and release per UTF-16 unit with key code 0, so only the text identifies the
  // character; handlers that look at key codes need key() directly.
  for (const QChar c : text) key(0, Qt::NoModifier, QString(c));
}

QAccessibleInterface* ComposerView::accessible(QQuickItem* item) {
  return item == nullptr ? nullptr : QAccessible::queryAccessibleInterface(item);
}

QList<QQuickItem*> ComposerView::descendants(QQuickItem* root, const char* object_name) {
  QList<QQuickItem*> out;
  if (root == nullptr) return out;
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == QLatin1String(object_name)) out << child;
    // Searches below matches as well, so nested items of the same name are all found, parents
    // first. The root itself is never included.
    out << descendants(child, object_name);
  }
  return out;
}

// True means the press action was delivered, not that it had an effect. Without an accessible node
// or action interface nothing is sent.
bool ComposerView::press(QQuickItem* item) {
  QAccessibleInterface* node = accessible(item);
  if (node == nullptr || node->actionInterface() == nullptr) return false;
  node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QGuiApplication::processEvents();
  return true;
}

namespace {

template <class Row>
void replace_rows(app::ui::RowModelBase* model, std::vector<Row> rows) {
  // The cast is unchecked, so Row must be exactly the type the model was built with.
  static_cast<app::ui::RowModel<Row>*>(model)->set_rows(std::move(rows));
}

}  // namespace

void ComposerView::set_chips(int field, std::vector<app::ui::RecipientChip> chips) {
  // Field 1 is Cc, 2 is Bcc, and any other number means To; set_suggestions() uses the same
  // numbering.
  auto* model = field == 1 ? composer().get_cc_recipients()
              : field == 2 ? composer().get_bcc_recipients() : composer().get_to_recipients();
  replace_rows(model, std::move(chips));
  settle();
}

void ComposerView::set_suggestions(int field, std::vector<app::ui::RecipientSuggestion> rows) {
  auto* model = field == 1 ? composer().get_cc_suggestions()
              : field == 2 ? composer().get_bcc_suggestions() : composer().get_to_suggestions();
  replace_rows(model, std::move(rows));
  settle();
}

void ComposerView::set_attachments(std::vector<app::ui::AttachmentRow> rows) {
  replace_rows(composer().get_attachments(), std::move(rows));
  settle();
}

void ComposerView::set_identities(const QStringList& identities) {
  std::vector<app::ui::SenderIdentity> rows;
  for (const QString& text : identities) rows.push_back({text});
  replace_rows(composer().get_sender_addresses(), std::move(rows));
  // The handlers publish the addresses with the draft's own one selected:
  // here the first, as for a draft written from it.
  composer().set_selected_identity(identities.isEmpty() ? -1 : 0);
  settle();
}

}  // namespace kelv::test::composer_ui
