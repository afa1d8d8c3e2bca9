// The handlers behind the settings window's devices page: this device's
// settings synchronisation (status, switch, sync now), linking a further
// device (code, QR image, countdown, check code, delivery), setting this
// device up from another one, moving the account key between two devices,
// and the browser session of the web version.
//
// Every handler runs on the user-interface thread; the requests run on the
// core's runtime and hand their answer back to that thread. Each flow
// numbers its attempts: an answer of an attempt that was cancelled, left or
// replaced by a newer one is dropped there, so a late answer never moves a
// flow back. Codes and check codes are shown, never logged.
#pragma once

// The core's headers use names that Qt defines as macros: they go first.
#include "core/api/settings_sync/run.h"
#include "base/error.h"
#include "core/records/directory.h"
#include "core/storage/db/cache_db.h"
#include "shim/app_handle.h"
#include "shim/event_sink.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/helpers/names.h"
#include "app/ui/enums.h"

class QTimer;

namespace kelv::app::ui {
class DevicesGlobal;
class WebSessionGlobal;
class AccountSessionGlobal;
class SettingsState;
}  // namespace kelv::app::ui

namespace kelv::app::settings {
class SettingsWindow;
}

namespace kelv::app::devices {

class LinkQrProvider;

// What the page needs of the rest of the program; each has the program's
// own behaviour unless a test replaces it.
struct DevicesCore {
  shim::AppHandle handle;
  // The database of this installation; null while it is not open.
  std::function<std::shared_ptr<core::storage::CacheDb>()> database;
  // The hooks of a synchronisation run (watchers, "sync:changed").
  core::api::settings_sync::SyncHooks sync_hooks;
  // Wakes the background synchronisation.
  std::function<void()> request_settings_sync;
  // Puts a text on the desktop's clipboard.
  std::function<void(const std::string&)> copy_text;
  // The 1-second page timer and the 5-second browser-session timer; tests
  // turn them off and call devices_page_tick() and web_tick() themselves.
  bool start_timers = true;
};

// The program's core: the application handle's database and clipboard.
DevicesCore devices_core_for(shim::AppHandle handle);

// "Last sync" and "last activity" as the page shows them: the unit and the
// number that goes with it.
struct AgeShown {
  ui::AgeUnit unit = ui::AgeUnit::Never;
  int count = 0;
  bool operator==(const AgeShown&) const = default;
};
// The age of the last synchronisation, `last` and `now` in seconds; no time,
// or one at 0 or before, is "never".
AgeShown last_sync_age(std::optional<std::int64_t> last, std::int64_t now);
// A decimal integer text (optional sign, digits only, no overflow).
std::optional<std::int64_t> parse_sync_last(std::string_view text);

// A browser-session record turned into what the page shows.
struct WebSessionShown {
  ui::WebSessionState state = ui::WebSessionState::Idle;
  bool busy = false;
  std::string verification;
  bool read_only = false;
  std::string started_at;  // local "%H:%M"
  AgeShown activity;       // unit 1 just now, 2 minutes, 3 hours
  ui::WebTimeLeft time_left = ui::WebTimeLeft::UnderAMinute;
  int minutes_left = 0;       // in Minutes; the whole hours in Hours
  int time_left_minutes = 0;  // the minutes part of that mode
  std::string end_reason;
  // The long code still to compare before the browser may change anything.
  std::string check_code;
  bool operator==(const WebSessionShown&) const = default;
};
// Nothing for a record whose state is missing or unknown. `now_ms` is the
// current time in milliseconds since 1970.
std::optional<WebSessionShown> web_session_shown(const shim::EventPayload& record, std::int64_t now_ms);
// Whether a pairing failure text is one of the session end codes.
bool is_end_code(std::string_view text);

// A device link's status as its poll hands it over: the service's status
// word and, when the answer carries the key of a device that joined, the
// check code of that key. Only "joined" with a check code moves the link
// on to the comparison of the codes.
struct LinkStatusShown {
  std::string status;
  std::optional<std::string> check_code;
  bool operator==(const LinkStatusShown&) const = default;
};
// A key whose check code cannot be computed (a text that is not base64)
// fails.
core::Result<LinkStatusShown> link_status_shown(const core::records::LinkStatus& status);

class DevicesPage {
 public:
  // Installs the page's view on the settings window and the handlers of
  // `DevicesGlobal` and `WebSessionGlobal`.
  static std::shared_ptr<DevicesPage> install(const std::shared_ptr<settings::SettingsWindow>& window,
                                              DevicesCore core);
  ~DevicesPage();
  DevicesPage(const DevicesPage&) = delete;
  DevicesPage& operator=(const DevicesPage&) = delete;

  // The handlers, public for the tests that drive them directly.
  // The outcome of a manual sync stays as it is: only the next manual sync,
  // or a status that cannot be read, replaces it.
  void refresh_devices();
  void sync_now();
  // A failed synchronisation (outcome 3) with its text.
  void show_sync_failure(const QString& text);
  // The linked-devices list of the page, one row per entry.
  void show_linked_devices(const std::vector<helpers::DeviceEntry>& entries);
  void set_sync_enabled(bool on);
  void toggle_device_link();
  void start_device_link();
  void cancel_device_link();
  void confirm_device_link();
  void finish_device_link();
  void toggle_device_join();
  void join_device();
  void toggle_account_key_receive();
  void open_key_receive();
  void reset_device_link();
  void send_account_key();
  void copy_text(const QString& text);
  // One second of the page timer: the countdown, the status refresh every
  // 30 ticks, the polls of the waiting flows every 2 ticks, and the end of
  // the flows once the page is left.
  void devices_page_tick();
  // The settings window no longer shows the devices page.
  void page_left();

  void connect_web_session();
  void approve_session(bool read_only);
  void refuse_session();
  void revoke_session();
  void confirm_web_session_check();
  void end_web_session();
  // One browser-session record (a `bridge:host` event, or one read on
  // demand) on the page.
  void apply_web_session_state(const shim::EventPayload& record);
  // The `bridge:host` event: logged by its state and end reason, then shown.
  void on_bridge_host_event(const shim::EventPayload& payload);
  // The bridge host's current session, when there is one, shown in a later
  // turn of the event loop.
  void refresh_web_session_state();
  // The 5-second timer: the session's figures while it is checked or runs.
  void web_tick();

 private:
  DevicesPage(std::weak_ptr<settings::SettingsWindow> window, DevicesCore core);
  void connect_callbacks();
  // The browser session's callbacks on `WebSessionGlobal`, its 5-second
  // timer and a first read of a session that already runs.
  void install_web_session_callbacks(std::weak_ptr<DevicesPage> weak);
  ui::DevicesGlobal* devices() const;
  ui::WebSessionGlobal* web() const;
  ui::AccountSessionGlobal* account() const;
  ui::SettingsState* state() const;
  int language() const;
  bool signed_in() const;
  bool page_shown() const;
  std::shared_ptr<core::storage::CacheDb> database() const;
  core::api::settings_sync::SyncContext sync_context() const;

  void withdraw_device_link();
  void show_device_link_error(const QString& text);
  void update_device_link_countdown();
  void poll_device_link_status();
  void poll_device_link_result();
  void poll_account_key_pairing();
  void abandon_join();
  void reset_web_fields();

  using Post = std::function<void(std::function<void(DevicesPage&)>)>;
  Post poster();

  std::weak_ptr<settings::SettingsWindow> window_;
  DevicesCore core_;
  LinkQrProvider* qr_provider_ = nullptr;
  std::uint64_t qr_serial_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QTimer* devices_timer_ = nullptr;
  QTimer* web_session_timer_ = nullptr;
  std::uint32_t ticks_ = 0;

  // One counter per flow: each attempt carries the value it started with.
  std::uint64_t link_generation_ = 0;
  std::uint64_t join_generation_ = 0;
  std::uint64_t key_generation_ = 0;
  std::uint64_t status_generation_ = 0;
  std::uint64_t web_generation_ = 0;

  std::optional<std::string> link_id_;
  std::int64_t link_expiry_ = 0;
  std::optional<std::string> pairing_id_;
  std::optional<std::string> key_fingerprint_;
  // A status poll and a delivery poll are out: taken by the page's timer,
  // handed back by the poll's task before its answer is applied.
  std::shared_ptr<std::atomic<bool>> link_poll_running_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> join_poll_running_ = std::make_shared<std::atomic<bool>>(false);
  bool key_poll_running_ = false;
};

}  // namespace kelv::app::devices
