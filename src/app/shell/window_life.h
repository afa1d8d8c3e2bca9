// The main window's life on the desktop: showing it at start, bringing it
// to the front, answering its close request, and the launch actions that
// reach it (queued from any thread, drained every 200 ms on the
// user-interface thread).
#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <expected>
#include <string>
#include <vector>

#include "app/startup/instance_socket.h"
#include "app/startup/launch.h"
#include "app/startup/notification_target.h"
#include "app/ui/callback.h"

namespace kelv::app::shell {

class MainWindow;
struct DraftHooks;

// Process-wide flags; the notification area sets the second when present.
inline std::atomic<bool> keep_in_background{true};
inline std::atomic<bool> notification_area_present{false};
inline std::atomic<bool> quit_requested{false};

// What the close handling, the run and the stop signals ask of the
// notification area; the tray fills these in the holder the program hands
// them. Without them there is no notification area.
struct TrayHooks {
  // Asks the session bus whether a notification-area host is running.
  std::function<bool()> area_available;
  // Our icon is shown in it.
  std::function<bool()> icon_present;
  // Takes the icon down before the application quits.
  std::function<void()> shutdown;
};

// Shows the window (unless a hidden start was asked and `tray` says a
// notification area can bring it back), runs the event loop until the
// application quits, then takes the icon down.
std::expected<void, std::string> run(MainWindow& window, bool hidden_requested, const TrayHooks& tray);

// Wires the window's close request: into the notification area when one is
// there to bring the window back, the icon is up and the user keeps the
// program in the background; otherwise the application quits once no other
// window of it is visible (checked every 300 ms while one is; the settings
// window through the window's `callbacks().settings_window_visible`).
// `tray` is read at each close: the tray fills it after this is installed.
void install_close_handling(MainWindow& window, std::shared_ptr<const TrayHooks> tray);

// Hides the window; it no longer counts as the window in front.
void hide_main_window_to_tray(MainWindow& window);

// Brings the window to the front; the settings window gives its place
// back first (the window's `callbacks().settings_give_back`).
void raise_main_window(MainWindow& window);

// The side-by-side panes need this width; a window given less (a small
// screen, a tiling window manager that ignores the minimum) shows one pane
// at a time, with the narrow bar to step back.
inline constexpr int kWideLayoutMinWidth = 760;
// Keeps the main window's narrow layout in step with its width.
void follow_window_width(MainWindow& window);

// What the notification-area menu's write entry asks of the reader and the
// composer; each installs its half in the hooks the program hands them.
struct TrayMenuHooks {
  // The open message's inline reply is shown: it takes the focus (true)
  // and no composer opens.
  ui::Callback<bool()> focus_inline_reply;
  // A composer on a new empty draft of this account and address, the focus
  // in its recipient field.
  ui::Callback<void(const std::string& account_id, const std::string& address)> write_new_message;
};

// The notification-area menu's write entry: the window comes to the front,
// then the inline reply or an open composer takes the focus, or else a new
// draft opens for the account selected in the navigation (none selected:
// nothing more), all through `menu` and `drafts`.
void tray_write_message(MainWindow& window, TrayMenuHooks& menu, const DraftHooks& drafts);

// The notification-area menu's show-or-hide entry: a window on screen goes
// into the notification area; a hidden or minimised one comes back to the
// front (minimised counts as hidden, so the entry never hides it further).
void tray_show_or_hide(MainWindow& window);

// Stops the drain and quit-watch timers (before the application object goes).
void stop_window_timers();

// Queues actions from any thread; with the main window up, asks the
// user-interface thread to raise it and start the drain, which hands the
// links to the window's `callbacks().mailto_link`.
void push_pending_launches(std::vector<startup::Launch> launches);

// The first instance's own actions, queued once the main window exists,
// then the single-instance listener that queues those of later starts.
// Without a listener (no safe socket path, the bind refused) the program
// runs on alone; the reason is logged.
std::unique_ptr<startup::InstanceListener> queue_launch_actions(std::vector<startup::Launch> launches);

// A clicked notification's target (user-interface thread): raises the
// window and lets the drain walk to the message through `hooks`, replacing
// an older target. The hooks read the navigation and list and move them;
// the program fills them once the list exists, until then (empty) a target
// waits its 15 s.
void open_notification_target(startup::NotificationTarget target, std::shared_ptr<const startup::TargetHooks> hooks);

}  // namespace kelv::app::shell
