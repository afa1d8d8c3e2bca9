// A window holding the composer layer on its own, as the main window places
// it, with recording handlers on every callback of the globals: the views'
// behaviour is checked through what they write into the Composer global and
// which callbacks they raise.
#pragma once

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <memory>
#include <vector>

#include "app/ui/globals.h"
#include "app/ui/records.h"
#include "support/ui/qml_engine_fixture.h"
#include "support/ui/recording_handlers.h"

#include <ostream>

// Readable rectangles and points in failure messages.
inline void PrintTo(const QRectF& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QPointF& p, std::ostream* os) { *os << "(" << p.x() << ", " << p.y() << ")"; }

namespace kelv::test::composer_ui {

// Rows as the application builds them.
app::ui::RecipientChip address_chip(const QString& label, bool invalid = false);
app::ui::RecipientChip list_chip(const QString& name, int subscribers);
app::ui::RecipientSuggestion contact(const QString& name, const QString& address);
app::ui::RecipientSuggestion list_suggestion(const QString& name);
app::ui::AttachmentRow attachment(const QString& name, const QString& size_number, int size_unit, app::ui::DraftFileKind kind,
                                  bool failed = false);
app::ui::ComposerNotice notice(app::ui::ComposerNoticeKind kind, const QString& text = {});

class ComposerView {
 public:
  explicit ComposerView(int width = 1000, int height = 720);
  // The layer in an engine whose Composer global already has its handlers
  // (the application's): nothing is recorded.
  ComposerView(ui::QmlEngineFixture& engine, int width, int height);
  ~ComposerView();

  bool loaded() const { return window_ != nullptr; }
  QQuickWindow& window() { return *window_; }
  app::ui::Composer& composer() { return engine_->globals().composer(); }
  app::ui::GlobalsRecord& globals() { return engine_->globals(); }
  QStringList& calls() { return recorder_.calls; }
  // The calls recorded since the last take, then forgets them.
  QStringList take_calls();

  void set_area(int width, int height);
  void set_compact(bool compact);
  void set_language(int language);
  void set_dark(bool dark);
  void open();  // shows the panel
  // Asks for the focus as the application does: 0 the To field, 1 the
  // subject, any other target the body with its cursor at `cursor`.
  void request_focus(int target, int cursor = 0);
  void settle(int ms = 60);

  // The first item of that object name (nullptr without a failure when
  // `required` is false).
  QQuickItem* item(const char* object_name, bool required = true) const;
  QQuickItem* panel() const { return item("composer_window", false); }
  // The panel's rectangle in the window.
  QRectF panel_rect() const;

  void click(QQuickItem* item, QPointF at = {-1, -1}, Qt::MouseButton button = Qt::LeftButton);
  void hover(QQuickItem* item, QPointF at = {-1, -1});
  // A left-button drag by (dx, dy) in `steps` moves, starting at `at` in the item.
  void drag(QQuickItem* item, QPointF at, QPointF by, int steps = 4, Qt::MouseButton button = Qt::LeftButton);
  void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString());
  void type(const QString& text);
  // Runs the accessibility default action of the item.
  static bool press(QQuickItem* item);
  static QAccessibleInterface* accessible(QQuickItem* item);
  // Every item of that object name under `root`, in tree order.
  static QList<QQuickItem*> descendants(QQuickItem* root, const char* object_name);

  // Model helpers.
  void set_chips(int field, std::vector<app::ui::RecipientChip> chips);
  void set_suggestions(int field, std::vector<app::ui::RecipientSuggestion> rows);
  void set_attachments(std::vector<app::ui::AttachmentRow> rows);
  void set_identities(const QStringList& identities);

 private:
  void load(int width, int height);

  std::unique_ptr<ui::QmlEngineFixture> own_engine_;
  ui::QmlEngineFixture* engine_ = nullptr;
  ui::CallRecorder recorder_;
  QQuickWindow* window_ = nullptr;
};

}  // namespace kelv::test::composer_ui
