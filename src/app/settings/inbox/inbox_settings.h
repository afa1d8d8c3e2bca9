// The inbox and writing pages of the settings window: their views, put in
// the window root's page properties, and the handlers of their callbacks on
// the window's SettingsState. The handlers run on the user-interface
// thread, hand every change of the stored preferences to the edit queue
// and, once it is written, rebuild the preference record and the lists
// (labels, quick replies, rules) from the object that was saved. A
// failure shows its text as a notice and changes nothing on screen.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/common/prefs_edit_queue.h"
#include "app/settings/settings_handlers.h"

namespace kelv::app::settings {
class SettingsWindow;
}

namespace kelv::app::settings::inbox {

struct InboxSettingsHooks {
  // After each stored edit, with the saved object (UI thread): the main
  // window's list follows the grouping and the unread count.
  std::function<void(const nlohmann::json&)> prefs_saved;
};

// Views and handlers together; once per settings window.
void install_inbox_settings(SettingsWindow& window, InboxSettingsHooks hooks = {});
// Only the components of the four page views.
void install_inbox_views(SettingsWindow& window);
// Only the handlers (also the rule editor's and smart sorting's).
void install_inbox_handlers(SettingsWindow& window, InboxSettingsHooks hooks = {});
// A switch or a choice of the preference object changed on a page: stored
// through the edit queue, a repeat ignored while the first is in flight,
// and the pages (and the hooks) told. The inbox handlers call them; so do
// the general pages' handlers, which own these callbacks in the program.
void set_switch_preference(SettingsWindow& window, const QString& key, bool on);
void set_choice_preference(SettingsWindow& window, const QString& key, int index);

// One stored edit of the preference object. The same edit (same
// `repeat_key`) asked again while the first is on its way is ignored: a
// double click stores once. After a successful write `after_write` runs on
// the pool with the database; then the window shows the saved object and
// the notice `after_write` gave, if any. A failure is shown as a notice and
// nothing on screen changes.
using AfterPrefsWrite = std::function<std::optional<SettingsNotice>(core::storage::CacheDb&)>;
void run_prefs_edit(SettingsWindow& window, std::string repeat_key, common::PrefsChange change, AfterPrefsWrite after_write = {});

// The end of every stored edit of the preference object, these pages' and
// the general pages' alike, on the user-interface thread: the settings
// window shows the saved object, the main window's list follows its
// grouping (the `prefs_saved` hook) and the reply box its quick replies.
void prefs_edit_applied(SettingsWindow& window, const nlohmann::json& saved);
// The one listener told, after the window shows it, of every object an edit
// of these pages saved (the general pages' copy of the object).
void on_prefs_saved(SettingsWindow& window, std::function<void(const nlohmann::json&)> listener);
// A failed edit: its text as a settings notice of kind 1; nothing else moves.
void prefs_edit_failed(SettingsWindow& window, const std::string& text);

// The record and the lists from a stored preference object. UI thread.
void apply_prefs(SettingsWindow& window, const nlohmann::json& prefs);
// Reads the stored preferences again in the background and applies them;
// a failed read changes nothing. Also reloads the signature names.
void reload_settings_prefs(SettingsWindow& window);
// From now on the window's opening read of the preferences is the general
// pages' one, which hands the object to apply_prefs before filling its own
// lists: a single read fills every list in the order of its keys, rather
// than two reads that come back in either order. Opening the window still
// reloads the signature names here.
void share_opening_read(SettingsWindow& window);

}  // namespace kelv::app::settings::inbox
