/*
 * Builds the main window from QML and links it to the program in both directions. Setters and
 * getters go down to the QML root through named properties, and the invokable methods called by
 * the QML root pass each request up to the matching callback. The object owns the engine and the
 * window, and watches the window through a QPointer, so property access does nothing once the
 * window is gone. create must succeed before the globals are used, since language and set_language
 * do not test that pointer.
 */
#include "app/shell/main_window.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include "app/ui/globals_record.h"
#include "app/shell/qml_window.h"
#include "app/ui/records.h"

// Qt generates this function in the global namespace; declared inside kelv::app::shell it would
// name a different one and fail to link.
void qml_register_types_Kelvaran_Main();

namespace kelv::app::shell {

void register_window_types() {
  // A plain flag without a lock, so calls must come from one thread; the creation of both window
  // classes passes through here.
  static bool done = false;
  if (done) return;
  done = true;
  qml_register_types_Kelvaran_Main();
}

runtime::WindowCell<MainWindow>& main_window_cell() {
  static runtime::WindowCell<MainWindow> cell;
  return cell;
}

std::expected<std::shared_ptr<MainWindow>, std::string> MainWindow::create() {
  register_window_types();
  // The constructor is private, which std::make_shared cannot reach. If the build fails, this
  // pointer drops the object and its destructor deletes a null window, which is harmless.
  std::shared_ptr<MainWindow> w(new MainWindow);
  auto built = build_qml_window(QStringLiteral("qrc:/Kelvaran/Main/MainWindow.qml"), w.get());
  if (!built) return std::unexpected(built.error());
  w->engine_ = std::move(built->engine);
  w->globals_ = built->globals;
  QQuickWindow* window = built->window;
  w->window_ = window;
  return w;
}

MainWindow::~MainWindow() {
  // The body runs before the members are destroyed, so the window goes while its engine still
  // exists. The QPointer reads null if the window was already destroyed, which prevents a double
  // delete.
  delete window_.data();
}

std::expected<void, std::string> MainWindow::show() {
  if (!window_) return std::unexpected(std::string("fenêtre détruite"));
  window_->show();
  return {};
}

std::expected<void, std::string> MainWindow::hide() {
  if (!window_) return std::unexpected(std::string("fenêtre détruite"));
  window_->hide();
  return {};
}

void MainWindow::set_property(const char* name, const QVariant& value) {
  if (window_) window_->setProperty(name, value);
}

QVariant MainWindow::property_value(const char* name) const {
  // Without a window the invalid QVariant converts to false, zero or a null pointer, so getters
  // need no test of their own.
  return window_ ? window_->property(name) : QVariant();
}

void MainWindow::set_toast_notice(const ui::Notice& n) { set_property("toast_notice", QVariant::fromValue(n)); }

void MainWindow::set_reader_notice(const ui::Notice& n) { set_property("reader_notice", QVariant::fromValue(n)); }

ui::Notice MainWindow::get_reader_notice() const { return property_value("reader_notice").value<ui::Notice>(); }

// The variant carries a bare pointer, so whoever owns the model must keep it alive while the
// window shows it.
void MainWindow::set_accounts(QObject* model) { set_property("accounts", QVariant::fromValue(model)); }

void MainWindow::set_folders(QObject* model) { set_property("folders", QVariant::fromValue(model)); }

void MainWindow::set_messages(QObject* model) { set_property("messages", QVariant::fromValue(model)); }

QObject* MainWindow::get_messages() const { return property_value("messages").value<QObject*>(); }

int MainWindow::language() const { return globals_->language().get_language(); }

void MainWindow::set_language(int lang) { globals_->language().set_language(lang); }

void MainWindow::focus_main_view() {
  // The function is looked up by name at run time: renaming it in the QML breaks this call without
  // a compile error.
  if (window_) QMetaObject::invokeMethod(window_, "focus_main_view");
}

void MainWindow::close_popups() {
  if (window_) QMetaObject::invokeMethod(window_, "close_popups");
}

void MainWindow::shortcut(const QString& text) { callbacks_.shortcut.run(text); }
bool MainWindow::list_key_pressed(const QString& text, int key, int modifiers) {
  // The answer goes back to the QML caller, which learns whether the list took the key.
  return callbacks_.list_key.run(text, key, modifiers);
}
void MainWindow::dark_theme_changed(bool dark) { callbacks_.dark_theme_changed.run(dark); }
void MainWindow::settings_open_changed(bool open) { callbacks_.settings_open_changed.run(open); }
void MainWindow::confirm_accepted() { callbacks_.confirm_accepted.run(); }
void MainWindow::confirm_cancelled() { callbacks_.confirm_cancelled.run(); }
void MainWindow::toast_action() { callbacks_.toast_action.run(); }
void MainWindow::setup_test_and_save() { callbacks_.setup_test_and_save.run(); }
void MainWindow::start_empty_cache() { callbacks_.start_empty_cache.run(); }
void MainWindow::sidebar_entry_selected(int index) { callbacks_.sidebar_entry_selected.run(index); }
void MainWindow::load_more_messages() { callbacks_.load_more_messages.run(); }
void MainWindow::search_submitted(const QString& text) { callbacks_.search_submitted.run(text); }
void MainWindow::search_edited(const QString& text) { callbacks_.search_edited.run(text); }
void MainWindow::list_pane_index_changed(int segment) { callbacks_.list_pane_index_changed.run(segment); }
// The QML name differs from the callback's: this one runs refresh_requested.
void MainWindow::check_mail() { callbacks_.refresh_requested.run(); }
void MainWindow::server_refresh_requested() { callbacks_.server_refresh_requested.run(); }
// The handler runs before the layout switches to the list. In the wide layout view_mode is left as
// it is.
void MainWindow::view_selected(int index) {
  callbacks_.view_selected.run(index);
  // In the one-pane layout a folder chosen moves on to its list; an account
  // chosen keeps its folders in view.
  if (property_value("narrow_layout").toBool()) set_property("view_mode", static_cast<int>(ui::ViewMode::List));
}

}  // namespace kelv::app::shell
