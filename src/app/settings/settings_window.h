// The settings window: a QML `Window` built from the Kelvaran.Settings
// module on an engine of its own (the settings window's globals), hidden,
// and the handle through which the logic shows and hides it, sets its
// theme and language, and receives its two requests: the change of
// `SettingsState.window_shown` and the address editor asked by a page.
// Only the user-interface thread uses it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <expected>
#include <memory>
#include <string>

#include "app/ui/callback.h"

class QQmlEngine;

namespace kelv::app::ui {
class DevicesGlobal;
class GlobalsRecord;
class SettingsState;
}  // namespace kelv::app::ui

namespace kelv::app::settings {

struct SettingsWindowCallbacks {
  // `window_shown` changed (by the application or from inside the window).
  ui::Callback<void(bool)> shown_changed;
  // A page asked for the main window's address editor for an address.
  ui::Callback<void(int)> open_address_editor;
};

// Registers the QML types of the settings window (once per process).
void register_settings_types();

class SettingsWindow : public QObject {
  Q_OBJECT

 public:
  // Builds the window hidden. The error is the toolkit's.
  static std::expected<std::shared_ptr<SettingsWindow>, std::string> create();
  ~SettingsWindow() override;

  // Null once the platform window is gone.
  QQuickWindow* window() const { return window_; }
  QQmlEngine& engine() const { return *engine_; }
  ui::GlobalsRecord& globals() const { return *globals_; }
  ui::SettingsState& state() const;
  SettingsWindowCallbacks& callbacks() { return callbacks_; }

  std::expected<void, std::string> show();
  std::expected<void, std::string> hide();
  bool visible() const { return window_ && window_->isVisible(); }

  void set_dark(bool dark);
  void set_language(int language);

  // Called by the QML root.
  Q_INVOKABLE void shown_changed(bool open);
  Q_INVOKABLE void open_address_editor(int index);
  // A page's view could not be built: the program stops with the
  // toolkit's error.
  Q_INVOKABLE void page_view_failed(int page, const QString& error);
  // A part of the frame (the navigation, the search results, a back
  // button, a page's container, the notice) could not be built: the
  // program stops as well.
  Q_INVOKABLE void shell_part_failed(const QString& part, const QString& error);

 private:
  SettingsWindow() = default;

  std::unique_ptr<QQmlEngine> engine_;
  ui::GlobalsRecord* globals_ = nullptr;
  QPointer<QQuickWindow> window_;
  SettingsWindowCallbacks callbacks_;
  QString last_engine_error_;
};

// The window's one devices global, through which the device-linking and
// settings-sync handlers write the pairing code, the device-link QR code
// and the reason sync is unavailable; every call gives the same object.
ui::DevicesGlobal& settings_devices_global(const SettingsWindow& window);

}  // namespace kelv::app::settings
