/*
 * Builds the settings window from its QML file on a private engine and carries calls between the
 * QML root and the logic. create() prepares the engine's globals before loading the component,
 * which receives this object as `logic`; the theme and language setters later write to those same
 * globals. Requests from QML run the functions held in callbacks_. show() and hide() return an
 * error once the window is gone, while a page or frame part that cannot be built ends the program.
 */
#include "app/settings/settings_window.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QUrl>

#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/window_engine.h"
#include "shim/fatal.h"

// Declared at global scope because a declaration inside the namespace below would name a different
// function.
void qml_register_types_Kelvaran_Settings();

namespace kelv::app::settings {

void register_settings_types() {
  static bool done = false;
  if (done) return;
  done = true;
  qml_register_types_Kelvaran_Settings();
}

std::expected<std::shared_ptr<SettingsWindow>, std::string> SettingsWindow::create() {
  register_settings_types();
  std::shared_ptr<SettingsWindow> w(new SettingsWindow);
  w->engine_ = std::make_unique<QQmlEngine>();
  w->globals_ = &ui::prepare_window_engine(*w->engine_);
  // The toolkit's last word, for a page that cannot be built.
  QObject::connect(w->engine_.get(), &QQmlEngine::warnings, w.get(), [raw = w.get()](const QList<QQmlError>& errors) {
    // Each batch overwrites the previous one, so the two failure methods below append the most
    // recent error to their message.
    if (!errors.isEmpty()) raw->last_engine_error_ = errors.last().toString();
  });
  // Indexes that designate an item start at "none".
  w->globals_->settings_state().set_open_address_index(-1);
  w->globals_->accounts_global().set_address_editor_index(-1);
  QQmlComponent component(w->engine_.get(), QUrl(QStringLiteral("qrc:/Kelvaran/Settings/SettingsWindow.qml")));
  // A qrc URL loads synchronously, so a component that is not ready here has failed.
  if (!component.isReady()) return std::unexpected(component.errorString().trimmed().toStdString());
  QObject* obj = component.createWithInitialProperties({{QStringLiteral("logic"), QVariant::fromValue(w.get())}});
  auto* window = qobject_cast<QQuickWindow*>(obj);
  // Null either because creation failed or because the root is not a window; only the second case
  // leaves an object to delete.
  if (!window) {
    delete obj;
    return std::unexpected(component.errorString().trimmed().toStdString());
  }
  // Keeps the QML garbage collector away from the window, which the destructor deletes.
  QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
  w->window_ = window;
  return w;
}

// The body runs before the members are destroyed, so the window goes while its engine still
// exists. The pointer is null if the window went first, and the delete then does nothing.
SettingsWindow::~SettingsWindow() { delete window_.data(); }

ui::SettingsState& SettingsWindow::state() const { return globals_->settings_state(); }

ui::DevicesGlobal& settings_devices_global(const SettingsWindow& window) {
  return window.globals().devices_global();
}

std::expected<void, std::string> SettingsWindow::show() {
  if (!window_) return std::unexpected(std::string("fenêtre détruite"));
  window_->show();
  return {};
}

std::expected<void, std::string> SettingsWindow::hide() {
  if (!window_) return std::unexpected(std::string("fenêtre détruite"));
  window_->hide();
  return {};
}

void SettingsWindow::set_dark(bool dark) { globals_->theme().set_dark(dark); }

void SettingsWindow::set_language(int language) { globals_->language().set_language(language); }

void SettingsWindow::shown_changed(bool open) { callbacks_.shown_changed.run(open); }

void SettingsWindow::open_address_editor(int index) { callbacks_.open_address_editor.run(index); }

void SettingsWindow::page_view_failed(int page, const QString& error) {
  const QString why = last_engine_error_.isEmpty() ? error : error + QStringLiteral(" ; ") + last_engine_error_;
  shim::fatal("page " + std::to_string(page) + " des réglages impossible à construire : " + why.toStdString());
}

void SettingsWindow::shell_part_failed(const QString& part, const QString& error) {
  const QString why = last_engine_error_.isEmpty() ? error : error + QStringLiteral(" ; ") + last_engine_error_;
  shim::fatal("partie « " + part.toStdString() + " » du cadre des réglages impossible à construire : " + why.toStdString());
}

}  // namespace kelv::app::settings
