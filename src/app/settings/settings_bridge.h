// The settings window in the main window's place: the two are never shown
// together. Opening puts the settings window where the main window was,
// with its size and maximised state, and hides the main window; closing
// does the reverse. The bridge also keeps the settings window's theme,
// language and addresses the main window's, opens it at the place the main
// window prepared, and carries the address editor and tour replay requests
// back.
#pragma once

#include <memory>

namespace kelv::app::shell {
class MainWindow;
}
namespace kelv::app::ui {
class SettingsState;
}

namespace kelv::app::settings {

class SettingsWindow;

class SettingsBridge {
 public:
  // Connects the two windows once and installs the handlers of their
  // requests (the main window's settings flag, the settings window's shown
  // flag, its close request and its address editor request).
  static std::shared_ptr<SettingsBridge> connect_settings_window(const std::shared_ptr<shell::MainWindow>& main,
                                                 const std::shared_ptr<SettingsWindow>& settings);

  // Shows the settings window in the main window's place, or gives the
  // place back. When the settings window cannot be shown, the main window
  // stays on screen and the failure is logged.
  void show_settings_window(bool open);
  // Opens at the place the main window's settings state names (page,
  // section, open address, search), as the sidebar prepares it.
  void open_settings();
  // Gives the keyboard to the main window's view once the window system
  // has it on screen again (after the settings window closed from inside).
  void return_focus();
  // Whether the settings window is in the main window's place.
  bool shown() const { return shown_; }

 private:
  SettingsBridge() = default;
  // Hides the settings window and opens the main window's editor of the
  // address at `index`; the settings window comes back when it closes.
  void edit_address_from_settings(int index);
  // Run on the next turn of the event loop. A view's request for the
  // settings window is taken: lowered again, so that the next one is seen,
  // and the window opens. The address editor opens once the change
  // notification that asked for it has returned.
  static void startup_screen_reset(const std::weak_ptr<SettingsBridge>& weak, ui::SettingsState& requests);
  static void deferred_open_address_editor(const std::weak_ptr<SettingsBridge>& weak, int index);

  std::weak_ptr<shell::MainWindow> main_;
  std::weak_ptr<SettingsWindow> settings_;
  bool shown_ = false;
  // The open address editor was asked for from the settings window, which
  // comes back once it closes.
  bool editor_from_settings_ = false;
};

}  // namespace kelv::app::settings
