/*
 * Builds a message window from QML on its own engine and forwards texts, palette and language to
 * it. Texts and palette travel as named properties and are dropped once the window is gone, while
 * the language goes through the globals, which exist only after create has succeeded.
 */
#include "app/shell/message_window.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include "app/shell/main_window.h"
#include "app/shell/qml_window.h"
#include "app/ui/globals_record.h"

namespace kelv::app::shell {

std::expected<std::shared_ptr<MessageWindow>, std::string> MessageWindow::create() {
  register_window_types();
  std::shared_ptr<MessageWindow> w(new MessageWindow);
  auto built = build_qml_window(QStringLiteral("qrc:/Kelvaran/Main/MessageWindow.qml"), w.get());
  if (!built) return std::unexpected(built.error());
  w->engine_ = std::move(built->engine);
  w->globals_ = built->globals;
  QQuickWindow* window = built->window;
  w->window_ = window;
  return w;
}

// Deleted here, before the members, so that the engine outlives the window.
MessageWindow::~MessageWindow() { delete window_.data(); }

void MessageWindow::set(const char* name, const QVariant& v) {
  if (window_) window_->setProperty(name, v);
}

void MessageWindow::set_dark(bool v) { set("dark", v); }

void MessageWindow::set_language(int lang) { globals_->language().set_language(lang); }

std::expected<void, std::string> MessageWindow::show() {
  if (!window_) return std::unexpected(std::string("fenêtre détruite"));
  window_->show();
  return {};
}

std::expected<void, std::string> MessageWindow::hide() {
  if (!window_) return std::unexpected(std::string("fenêtre détruite"));
  window_->hide();
  return {};
}

// A destroyed window counts as not visible, where show and hide report an error.
bool MessageWindow::is_visible() const { return window_ && window_->isVisible(); }

}  // namespace kelv::app::shell
