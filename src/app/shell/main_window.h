// The main window: a QML `Window` built from ui/main/MainWindow.qml on an
// engine of its own (the main window's globals), and the handle through
// which the logic sets its properties, installs the handlers of its
// requests, shows and hides it. Only the user-interface thread uses it;
// background work reaches it through the main-window cell.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QVariant>

#include <expected>
#include <map>
#include <vector>
#include <memory>
#include <string>

#include "app/runtime/window_cell.h"
#include "app/startup/launch.h"
#include "app/ui/callback.h"
#include "core/records/mail.h"

class QQmlEngine;

namespace kelv::app::ui {
class GlobalsRecord;
struct Notice;
}  // namespace kelv::app::ui

namespace kelv::core::records {
struct MailListItem;
}

namespace kelv::app::shell {

// What the navigation sidebar tells the features that follow it on its
// window (the message list, the reader): the sidebar runs them, the
// features install their handlers; each does nothing until one is.
struct NavigationHooks {
  // The view or the open folder changed: the list must be reloaded.
  ui::Callback<void()> view_changed;
  // The first account was added in a run that started without one and the
  // first-run tour was not seen yet: the tour shows.
  ui::Callback<void()> welcome_tour;
  // An account's folders (and so its unread figures) were listed again.
  ui::Callback<void()> figures_changed;
  // The folder lists of the shared record changed (the reader learns which
  // folders of the open message's account hold sent mail and drafts).
  ui::Callback<void()> folders_changed;
};

// What the message list tells the reader on its window: the list runs
// them, the reader installs its handlers; each does nothing until one is.
struct MessageListHooks {
  // A message row became the single selection: its lead message, of that
  // account. None installed: nothing opens.
  ui::Callback<void(const std::string& account_id, const core::records::MailListItem& item)> message_opened;
  // The open message was closed without another taking its place (Escape,
  // or nothing to open after a removal): the reader empties.
  ui::Callback<void()> message_closed;
};

// The requests of the window; each does nothing until its owner installs a
// handler. Later features add their rows here.
struct MainWindowCallbacks {
  ui::Callback<void(int)> sidebar_entry_selected;
  ui::Callback<void(int)> view_selected;
  ui::Callback<void()> setup_test_and_save;
  // The start-up screen's confirmed answer to a cache the key cannot read.
  ui::Callback<void()> start_empty_cache;
  // The list's refresh button: every account's watcher tries again, and
  // the shown account's folders and the list are read again.
  ui::Callback<void()> refresh_requested;
  // Only the folders the list shows, read again from their servers.
  ui::Callback<void()> server_refresh_requested;
  ui::Callback<void(QString)> search_submitted;
  ui::Callback<void(QString)> search_edited;
  ui::Callback<void(int)> list_pane_index_changed;
  ui::Callback<void(bool)> dark_theme_changed;
  ui::Callback<void(bool)> settings_open_changed;
  // Escape reached the main view: the named shortcut "esc".
  ui::Callback<void(QString)> shortcut;
  ui::Callback<void()> toast_action;
  // The confirmation dialog's answer; its handlers close the dialog.
  ui::Callback<void()> confirm_accepted;
  ui::Callback<void()> confirm_cancelled;
  // Actions on the open message, raised by the reader's bar and the
  // window's keys.
  ui::Callback<void()> archive_open;
  ui::Callback<void()> star_open;
  ui::Callback<void()> toggle_read_open;
  ui::Callback<void()> trash_open;
  // A key the window passes on to the message list: text, Qt key, Qt
  // modifiers; true when taken.
  ui::Callback<bool(QString, int, int)> list_key;
  // The window was hidden to the notification area: false.
  ui::Callback<void(bool)> focus_changed;
  ui::Callback<void()> load_more_messages;
  // The stored accounts were read again: their ids, and each account's
  // cached folder list.
  ui::Callback<void(const std::vector<std::string>&,
                    const std::map<std::string, std::vector<core::records::Folder>, std::less<>>&)>
      accounts_read;
  // The navigation's changes, for the features that follow it.
  NavigationHooks navigation;
  // The list's opening and closing of a message, for the reader.
  MessageListHooks message_list;
  // Whether the settings window is on screen (the program installs it), so
  // that quitting waits for that window as for the message windows.
  ui::Callback<bool()> settings_window_visible;
  // Gives the main window its place back when the settings window holds it
  // (nothing otherwise); the settings window's bridge installs it.
  ui::Callback<void()> settings_give_back;
  // Writes to a `mailto:` link's recipients; the launch drain hands it the
  // links it takes, the mailto application installs it.
  ui::Callback<void(const startup::MailtoLaunch&)> mailto_link;
  // The stored keep-in-background choice, read when the database opens;
  // the program installs the settings page's toggle's answer to it.
  ui::Callback<void(bool)> keep_background_read;
};

class MainWindow : public QObject {
  Q_OBJECT

 public:
  // Builds the window hidden. The error is the toolkit's.
  static std::expected<std::shared_ptr<MainWindow>, std::string> create();
  ~MainWindow() override;

  QQuickWindow* window() const { return window_; }
  QQmlEngine& engine() const { return *engine_; }
  ui::GlobalsRecord& globals() const { return *globals_; }
  MainWindowCallbacks& callbacks() { return callbacks_; }

  std::expected<void, std::string> show();
  std::expected<void, std::string> hide();

  // Root properties by their names (database_ready, startup_phase, ...).
  void set_property(const char* name, const QVariant& value);
  QVariant property_value(const char* name) const;

  void set_database_ready(bool v) { set_property("database_ready", v); }
  void set_startup_phase(int v) { set_property("startup_phase", v); }
  void set_startup_progress(int v) { set_property("startup_progress", v); }
  void set_startup_failed(bool v) { set_property("startup_failed", v); }
  void set_startup_error(const QString& v) { set_property("startup_error", v); }
  void set_startup_key_unreadable(bool v) { set_property("startup_key_unreadable", v); }
  void set_startup_cache_unreadable(bool v) { set_property("startup_cache_unreadable", v); }
  bool get_database_ready() const { return property_value("database_ready").toBool(); }
  void set_dark_theme(bool v) { set_property("dark_theme", v); }
  bool get_dark_theme() const { return property_value("dark_theme").toBool(); }
  void set_narrow_layout(bool v) { set_property("narrow_layout", v); }
  void set_toast_visible(bool v) { set_property("toast_visible", v); }
  void set_toast_has_action(bool v) { set_property("toast_has_action", v); }
  void set_toast_notice(const ui::Notice& n);
  // The open message's marks and the notice under its subject, which the
  // reader's bar and pane show.
  void set_open_message_unread(bool v) { set_property("open_message_unread", v); }
  bool get_open_message_unread() const { return property_value("open_message_unread").toBool(); }
  void set_open_message_starred(bool v) { set_property("open_message_starred", v); }
  bool get_open_message_starred() const { return property_value("open_message_starred").toBool(); }
  void set_reader_notice(const ui::Notice& n);
  ui::Notice get_reader_notice() const;
  void set_accounts(QObject* model);
  void set_folders(QObject* model);
  // The message list's rows model: a fresh one for every folder or account
  // shown, its rows rewritten in place in between.
  void set_messages(QObject* model);
  QObject* get_messages() const;
  int language() const;
  void set_language(int lang);
  // The keyboard to the main view, whose keys drive the list.
  void focus_main_view();
  // Closes the window's open menus (the list's, the reader's, the compose
  // chooser).
  void close_popups();

  // Called by the QML root.
  Q_INVOKABLE void shortcut(const QString& text);
  Q_INVOKABLE bool list_key_pressed(const QString& text, int key, int modifiers);
  Q_INVOKABLE void dark_theme_changed(bool dark);
  Q_INVOKABLE void settings_open_changed(bool open);
  Q_INVOKABLE void toast_action();
  Q_INVOKABLE void confirm_accepted();
  Q_INVOKABLE void confirm_cancelled();
  Q_INVOKABLE void setup_test_and_save();
  Q_INVOKABLE void start_empty_cache();
  Q_INVOKABLE void sidebar_entry_selected(int index);
  Q_INVOKABLE void view_selected(int index);
  Q_INVOKABLE void load_more_messages();
  Q_INVOKABLE void search_submitted(const QString& text);
  Q_INVOKABLE void search_edited(const QString& text);
  Q_INVOKABLE void check_mail();
  Q_INVOKABLE void server_refresh_requested();
  Q_INVOKABLE void list_pane_index_changed(int segment);

 private:
  MainWindow() = default;

  std::unique_ptr<QQmlEngine> engine_;
  ui::GlobalsRecord* globals_ = nullptr;
  QPointer<QQuickWindow> window_;
  MainWindowCallbacks callbacks_;
};

// The process-wide main-window cell: the user-interface thread and a weak
// handle of the main window, set once right after the window is built.
runtime::WindowCell<MainWindow>& main_window_cell();

// Registers the QML types of the windows' own components (once per process;
// the globals' module is registered by whoever creates the application).
void register_window_types();

}  // namespace kelv::app::shell
