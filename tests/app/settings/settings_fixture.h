// A main window and the settings window connected as the program connects
// them: the settings window takes the main window's place, its shell's
// requests reach their real handlers, and both windows start in English
// and the light theme. On destruction it checks that every text the
// settings window shows is plain and that nothing went out.
#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <functional>
#include <memory>

#include "app/settings/settings_bridge.h"
#include "app/settings/settings_handlers.h"
#include "app/settings/settings_window.h"
#include "app/shell/main_window.h"
#include "app/ui/globals.h"
#include "support/ui/canary_listener.h"

namespace kelv::test::settings {

class SettingsFixture {
 public:
  SettingsFixture();
  ~SettingsFixture();

  app::shell::MainWindow& main() { return *main_; }
  app::settings::SettingsWindow& settings() { return *settings_; }
  app::settings::SettingsBridge& bridge() { return *bridge_; }
  app::ui::SettingsState& state() { return settings_->state(); }
  QQuickWindow& window() { return *settings_->window(); }
  const std::shared_ptr<app::shell::MainWindow>& main_ptr() const { return main_; }
  const std::shared_ptr<app::settings::SettingsWindow>& settings_ptr() const { return settings_; }
  const std::shared_ptr<app::settings::SettingsBridge>& bridge_ptr() const { return bridge_; }

  // Opens the settings window as the main window's sidebar does.
  void open();
  // An element of the settings window by its object name, or null.
  QQuickItem* item(const char* name) const;
  // The item a Loader of that name holds, null while inactive.
  QQuickItem* slot(const char* name) const;
  void settle(int ms = 30);
  // Lays the window's items out now, as its next frame would: positions
  // read before a click are then the ones the click meets, also while a
  // loaded machine has not drawn that frame yet.
  void lay_out();
  bool wait_for(const std::function<bool()>& done, int ms = 5000);
  // Installs a view for a page property of the window root from QML text
  // (the imports are added).
  void install_view(const char* property, const QString& qml);

  int focus_returns = 0;

 private:
  ui::CanaryListener canary_;
  std::shared_ptr<app::shell::MainWindow> main_;
  std::shared_ptr<app::settings::SettingsWindow> settings_;
  std::shared_ptr<app::settings::SettingsBridge> bridge_;
};

// Presses an element through accessibility, as assistive technology does.
void press(QQuickItem* item);
// What the pointer over `line`, the last line of a card, does to the card's
// rounded bottom corners: the window's colours at two points inside the
// card's box but outside its 12 px arcs, before and while the pointer is
// over the line's middle, and the colour of that middle while hovered. The
// line must be in view; the pointer leaves it again afterwards.
struct HoveredCorners {
  // Bottom left, bottom right, then top left and top right.
  QColor before[4];
  QColor hovered[4];
  QColor middle;
};
HoveredCorners hover_last_line(SettingsFixture& f, QQuickItem* line);
// Checks that hovering `line`, the last line of a card, fills it with the
// hover colour of the theme and leaves the card's rounded corners as they
// were; with `also_top`, the line is the card's only line and its top
// corners are the card's too.
void expect_hover_keeps_corners(SettingsFixture& f, QQuickItem* line, bool dark, bool also_top = false);
// Sends a key to the window's focused element.
void key(QQuickWindow& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString& text = QString());
// Types `text` one character at a time into the focused element.
void type_text(QQuickWindow& window, const QString& text);

}  // namespace kelv::test::settings
