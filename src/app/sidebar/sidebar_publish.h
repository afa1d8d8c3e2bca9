// The rows and records the sidebar publishes from the navigation state: the
// account rows, the folder rows (one account's, or the combined view's
// fixed ones), the group picker, the category counts, the list's unread
// total, the window's and the shared record's view of the selection, and
// what the features that follow the navigation are told. Owns no state of
// its own: it reads the navigation state and writes the window. Calls the
// window's `callbacks()` (the navigation's changes, the accounts read).
#pragma once

#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QThread>

#include <map>
#include <string>
#include <utility>

#include "app/shell/main_window.h"
#include "app/ui/qt_text.h"

namespace kelv::app::sidebar {

// The counts of the inbox categories under the inbox row, in the
// sidebar's order of the four categories.
void show_category_counts(shell::MainWindow& window, const std::map<std::string, int>& counts);

// The account rows of the Accounts global; the window's `accounts` is the
// same model.
void accounts_model_refresh(shell::MainWindow& w);
// Tells the features that follow the stored accounts (the message list)
// which accounts there are and each one's cached folders.
void publish_accounts(shell::MainWindow& w);
// The list's unread total: the inbox figures of every account.
void publish_unread_total(shell::MainWindow& w);
// The folder rows of the selected account, or the six unified rows.
void refresh_folder_sidebar(shell::MainWindow& w);
// The folders and inbox figures of every account, for the features that
// read them from the shared record (the moves of the list and the reader
// find their trash and archive there).
void mirror_folders(shell::MainWindow& w);
// Mirrors the view of the state into the window and the globals.
void mirror_view(shell::MainWindow& w);
// The list's account id after a folder choice: the account it was narrowed
// to, the empty text when the choice named none.
void publish_account_filter(shell::MainWindow& w);
// The group rows and the shown group; nothing is written when nothing
// changed. A changed row (a renamed group, a new unread count) puts a new
// model in place of the old one.
void refresh_group_picker(shell::MainWindow& w);
// After any change of view: the window, the globals, the folders, the list.
void view_changed(shell::MainWindow& w);

// A handler that acts only on the window's own thread and while its window
// still exists; called from anywhere else it does nothing.
template <class Handler>
auto window_guarded(shell::MainWindow& w, Handler handler) {
  QPointer<QQuickWindow> alive(w.window());
  return [&w, alive, handler = std::move(handler)](auto&&... args) {
    if (!alive || QThread::currentThread() != alive->thread()) return;
    handler(w, std::forward<decltype(args)>(args)...);
  };
}

}  // namespace kelv::app::sidebar
