// The settings window's side of the user's preference record: it loads the
// record when the window comes on screen, runs each change as a background
// edit and, on the user-interface thread, shows the stored result in the
// window's globals (the derived values in `prefs`, the addresses with their
// notification switches in `notify_off`, the muted conversations). A change
// that fails to read or write stores nothing and shows an error notice.
#pragma once

#include "core/state/app_state.h"
#include "core/state/db_cell.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/settings/general/prefs_edit.h"
#include "app/settings/inbox/muted_threads.h"

namespace kelv::app::settings {
class SettingsWindow;
}

namespace kelv::app::settings::general {

struct PrefsCore {
  std::shared_ptr<core::state::DbCell> db;
  // Wakes the settings synchronisation after a stored change.
  std::function<void()> request_settings_sync;
  // Moves the mail of the blocked senders (the whole list as stored) out
  // of the inboxes, then runs `finished` on the user-interface thread,
  // whatever the outcome (which is only logged).
  std::function<void(std::vector<std::string>, std::function<void()> finished)> sweep_blocked;
  // The core's state, for the commands that need more than the database
  // (clearing the cache, rebuilding the index); none in some tests.
  core::state::AppState* app = nullptr;
};

class PrefsController : public QObject {
 public:
  // Lives as long as the window's state; the handlers hold it weakly.
  static PrefsController& attach(SettingsWindow& window, PrefsCore core);
  // The controller attached to `window`, or null before the attachment.
  static PrefsController* find(SettingsWindow& window);

  // Reads the record in the background and shows it.
  void load_settings_data();
  // The record was changed outside the settings window (the reader's
  // trusted domains): read again while the window is on screen; a hidden
  // window reads it when it is next shown.
  void changed_elsewhere();
  // Runs `change` on the stored record in the background (false: nothing
  // to store), then `done` with the stored record on the user-interface
  // thread, after both windows were brought in line with it as every
  // stored edit brings them (inbox::prefs_edit_applied). A failure shows
  // an error notice, refreshes nothing and calls only `failed`, when given.
  void edit(std::function<bool(nlohmann::json&)> change, std::function<void(const nlohmann::json&)> done = {},
            std::function<void()> failed = {});
  // The same, ignored while an edit of the same `repeat_key` is on its way:
  // a double click changes the record once.
  void edit_once(std::string repeat_key, std::function<bool(nlohmann::json&)> change,
                 std::function<void(const nlohmann::json&)> done = {}, std::function<void()> failed = {});
  // Shows `prefs` (and the device-only mutes) in the window.
  void apply(const nlohmann::json& prefs, std::vector<std::string> device_only_mutes);

  SettingsWindow& window() { return *window_; }
  const PrefsCore& core() const { return core_; }
  // The profile-picture switch lives in a setting of its own.
  void set_avatars(bool on);
  // Shows an error notice with `text`.
  void fail(const std::string& text);
  // The identifiers of a muted group as last shown; none for a key that is
  // not there.
  std::vector<std::string> group_ids(const std::string& key) const;
  // The display date of a group key in the window's language.
  std::string group_date(const std::string& key) const;

  // The last unmute, until it is undone or replaced.
  std::optional<MuteUndo> undo_slot;

 private:
  PrefsController(SettingsWindow& window, PrefsCore core);
  void show_lists();
  // What a background read or edit shows once it is back on the
  // user-interface thread (nothing: it shows nothing).
  using Shown = std::move_only_function<void(PrefsController&)>;
  using Work = std::move_only_function<Shown()>;
  // Runs `work` in the background after every read and edit asked before it
  // was shown: a read then sees every earlier edit, and an older result is
  // never shown over a newer one.
  void in_turn(Work work);
  void run_next();

  SettingsWindow* window_;
  PrefsCore core_;
  nlohmann::json shown_ = nlohmann::json::object();
  bool avatars_ = true;
  // The account rows whose changes rebuild the address switches.
  QPointer<QAbstractItemModel> followed_;
  std::vector<std::string> device_only_;
  std::set<std::string> in_flight_;
  std::deque<Work> waiting_;
  bool running_ = false;
  // The muted groups as last shown, by the key their rows carry.
  std::map<std::string, inbox::MutedGroup> groups_;
};

}  // namespace kelv::app::settings::general
