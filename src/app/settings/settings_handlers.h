// The handlers of the settings shell's requests on the window's
// SettingsState: the search over the settings, the window opened and
// closed, the notice bar's Undo; and the notices the settings handlers
// publish, which clear themselves after four seconds unless a newer one
// took their place.
#pragma once

#include <QString>

#include <functional>

namespace kelv::app::settings {

class SettingsWindow;

struct ShellHooks {
  // The window was closed from inside: the main window's view takes the
  // keyboard back.
  std::function<void()> return_focus;
};

void install_settings_shell_handlers(SettingsWindow& window, ShellHooks hooks);

// What a notice carries: its kind (0 to 22), the text it shows (a name, an
// address, an error), the token its Undo hands back and its number.
struct SettingsNotice {
  int kind = 0;
  QString text;
  QString undo_token;
  int count = 0;
};

// Shows `notice` in the window's notice bar now; it goes away after
// `lifetime_ms` unless another notice was shown meanwhile.
void show_settings_notice(SettingsWindow& window, const SettingsNotice& notice, int lifetime_ms = 4000);

}  // namespace kelv::app::settings
