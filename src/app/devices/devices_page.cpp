#include "app/devices/devices_page.h"
#include "app/runtime/ui_guard.h"

// The core's headers use names that Qt defines as macros: they go first.
#include "core/api/devices/key_transfer.h"
#include "core/api/devices/links.h"
#include "core/api/directory/account_endpoints.h"
#include "core/api/directory/account_key.h"
#include "core/api/directory/rfc3339.h"
#include "core/api/directory_config.h"
#include "bridge/pairing.h"
#include "core/crypto/pairing.h"
#include "core/kelvpass/identity_bundle.h"
#include "core/records/codec.h"
#include "core/records/events.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/reply_draft_merge.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QThread>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>

#include "app/clipboard/clipboard.h"
#include "app/devices/linked_devices.h"
#include "app/helpers/names.h"
#include "app/texts/date_texts.h"
#include "app/helpers/local_time.h"
#include "app/runtime/ui_post.h"
#include "app/settings/settings_window.h"
#include "app/shell/event_dispatcher.h"
#include "app/texts/catalogue.h"
#include "app/texts/failure_cause.h"
#include "app/texts/language.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/qt_text.h"

void qml_register_types_Kelvaran_SettingsDevices();

namespace kelv::app::devices {

namespace dv = core::api::devices;
namespace dir = core::api::directory;
namespace sync = core::api::settings_sync;

namespace {

// A record of the core as an event's payload.
shim::EventPayload payload_of(const core::records::Json& record) { return shim::EventPayload::parse(record.dump()); }

auto logger() { return log::get("devices"); }

void register_types() {
  static bool done = false;
  if (done) return;
  done = true;
  qml_register_types_Kelvaran_SettingsDevices();
}

// A text of the page's table in the language of the settings window.
std::string page_text(texts::TextKey key, int language) { return std::string(texts::text(key, language)); }

// The same in the core's interface language (for texts the core's other
// messages stand beside).
std::string core_text(texts::TextKey key) { return std::string(texts::text(key, core::lang::ui_lang())); }

// Whole-number division rounded to the nearest, halves up.
std::int64_t rounded_div(std::int64_t value, std::int64_t by) { return (value * 2 + by) / (by * 2); }

// The PNG of a data URL; a null image for anything that does not decode,
// which leaves the QR frame empty while the typed code still works.
QImage qr_image_of(const std::string& data_url) {
  const auto comma = data_url.find(',');
  if (comma == std::string::npos) return {};
  const QByteArray encoded = QByteArray::fromStdString(data_url.substr(comma + 1));
  auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {};
  QImage image;
  if (!image.loadFromData(*decoded)) return {};
  return image.convertToFormat(QImage::Format_RGBA8888);
}

}  // namespace

// The window's provider of the link's QR image: the page's Image asks for
// "image://device-link-qr/<n>", a new number for each link.
class LinkQrProvider final : public QQuickImageProvider {
 public:
  LinkQrProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
  QImage requestImage(const QString&, QSize* size, const QSize&) override {
    std::lock_guard lock(mutex_);
    if (size) *size = image_.size();
    return image_;
  }
  void set(QImage image) {
    std::lock_guard lock(mutex_);
    image_ = std::move(image);
  }

 private:
  std::mutex mutex_;
  QImage image_;
};

namespace {

constexpr std::array<std::string_view, 13> kEndCodes = {"idle",     "lost",     "closed",  "revoked", "refused",
                                                         "expired",  "no_host",  "crashed", "web_left", "replaced",
                                                         "protocol", "not_found", "fingerprint_mismatch"};

// A JSON number taken as whole milliseconds; nothing for a fraction, a text
// or a value beyond 64 signed bits.
std::optional<std::int64_t> whole_millis(const shim::EventPayload& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end()) return std::nullopt;
  if (it->is_number_integer()) {
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      return std::nullopt;
    return it->get<std::int64_t>();
  }
  return std::nullopt;
}

std::string local_hours_minutes(std::int64_t ms) {
  const std::int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  auto t = helpers::local_civil_time(seconds);
  if (!t) return {};
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02u:%02u", t->hour % 100, t->minute % 100);
  return buf;
}

}  // namespace

// ---- Pure parts ----------------------------------------------------------

std::optional<std::int64_t> parse_sync_last(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t at = 0;
  if (text[0] == '+' || text[0] == '-') at = 1;
  if (at == text.size()) return std::nullopt;
  for (std::size_t i = at; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  std::int64_t value = 0;
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

AgeShown last_sync_age(std::optional<std::int64_t> last, std::int64_t now) {
  if (!last || *last <= 0) return {};
  const std::int64_t age = now - *last;
  if (age < 60) return {ui::AgeUnit::JustNow, 0};
  if (age < 3600) return {ui::AgeUnit::Minutes, static_cast<int>(rounded_div(age, 60))};
  return {ui::AgeUnit::Longer, 0};
}

core::Result<LinkStatusShown> link_status_shown(const core::records::LinkStatus& status) {
  LinkStatusShown shown{status.status, std::nullopt};
  if (!status.ephPub) return shown;
  auto code = core::crypto::pairing_check_code({status.ephPub->x25519, status.ephPub->mlkem768});
  if (!code) return core::fail(code.error().to_core());
  shown.check_code = std::move(*code);
  return shown;
}

bool is_end_code(std::string_view text) {
  for (auto code : kEndCodes)
    if (code == text) return true;
  return false;
}

std::optional<WebSessionShown> web_session_shown(const shim::EventPayload& record, std::int64_t now_ms) {
  if (!record.is_object()) return std::nullopt;
  const auto st = record.find("state");
  if (st == record.end() || !st->is_string()) return std::nullopt;
  const std::string state = st->get<std::string>();
  WebSessionShown s;
  if (state == "waiting_web" || state == "connecting") {
    s.state = ui::WebSessionState::Connecting;
    s.busy = true;
  } else if (state == "verifying") {
    s.state = ui::WebSessionState::Verifying;
  } else if (state == "active") {
    s.state = ui::WebSessionState::Active;
  } else if (state == "ended") {
    s.state = ui::WebSessionState::Ended;
  } else {
    return std::nullopt;
  }
  if (auto v = record.find("verification"); v != record.end() && v->is_string()) s.verification = v->get<std::string>();
  if (auto r = record.find("readOnly"); r != record.end() && r->is_boolean()) s.read_only = r->get<bool>();
  const std::int64_t started = whole_millis(record, "startedAt").value_or(0);
  s.started_at = local_hours_minutes(started);
  // A missing or negative last activity counts from the session's start.
  const std::optional<std::int64_t> reported = whole_millis(record, "lastActivity");
  const std::int64_t last = reported && *reported >= 0 ? *reported : started;
  const std::int64_t elapsed = now_ms - last;
  if (elapsed < 60'000) {
    s.activity = {ui::AgeUnit::JustNow, 0};
  } else if (elapsed < 3'600'000) {
    s.activity = {ui::AgeUnit::Minutes, static_cast<int>(rounded_div(elapsed / 1000, 60))};
  } else {
    s.activity = {ui::AgeUnit::Longer, static_cast<int>(rounded_div(elapsed / 1000, 3600))};
  }
  const std::int64_t idle = std::max<std::int64_t>(0, now_ms - last);
  const std::int64_t left = std::min(started + 43'200'000 - now_ms, 900'000 - idle);
  if (left >= 1) {
    s.time_left = ui::WebTimeLeft::Minutes;
    s.minutes_left = static_cast<int>((left + 59'999) / 60'000);
  }
  if (auto e = record.find("endReason"); e != record.end() && e->is_string()) s.end_reason = e->get<std::string>();
  if (auto c = record.find("checkCode"); c != record.end() && c->is_string()) s.check_code = c->get<std::string>();
  return s;
}

// ---- Installing ------------------------------------------------------------

DevicesCore devices_core_for(shim::AppHandle handle) {
  DevicesCore core;
  core.handle = handle;
  core.database = [handle] { return core::state::database_of(handle); };
  core.request_settings_sync = sync::request_settings_sync;
  core.copy_text = [](const std::string& text) { clipboard::copy_to_clipboard(text); };
  return core;
}

DevicesPage::DevicesPage(std::weak_ptr<settings::SettingsWindow> window, DevicesCore core)
    : window_(std::move(window)), core_(std::move(core)) {}

DevicesPage::~DevicesPage() {
  delete devices_timer_;
  delete web_session_timer_;
}

std::shared_ptr<DevicesPage> DevicesPage::install(const std::shared_ptr<settings::SettingsWindow>& window,
                                                  DevicesCore core) {
  register_types();
  std::shared_ptr<DevicesPage> page(new DevicesPage(window, std::move(core)));
  page->connect_callbacks();
  if (!window->engine().imageProvider(QStringLiteral("device-link-qr"))) {
    auto* provider = new LinkQrProvider();
    window->engine().addImageProvider(QStringLiteral("device-link-qr"), provider);
  }
  page->qr_provider_ = dynamic_cast<LinkQrProvider*>(window->engine().imageProvider(QStringLiteral("device-link-qr")));
  if (QQuickWindow* root = window->window()) {
    auto* component = new QQmlComponent(&window->engine(), QUrl(QStringLiteral("qrc:/Kelvaran/SettingsDevices/DevicesPage.qml")),
                                        QQmlComponent::PreferSynchronous, root);
    if (component->isError()) logger()->error("page des appareils : {}", component->errorString().toStdString());
    root->setProperty("devices_page", QVariant::fromValue(component));
  }
  std::weak_ptr<DevicesPage> weak = page;
  shell::add_event_handler("bridge:host", [weak](const shim::EventPayload& payload) {
    if (auto p = weak.lock()) p->on_bridge_host_event(payload);
  });
  shell::add_event_handler("sync:changed", [weak](const shim::EventPayload&) {
    if (auto p = weak.lock()) p->refresh_devices();
  });
  if (page->core_.start_timers) {
    page->devices_timer_ = new QTimer();
    page->devices_timer_->setInterval(1000);
    QObject::connect(page->devices_timer_, &QTimer::timeout, [weak] {
      if (auto p = weak.lock()) p->devices_page_tick();
    });
    page->devices_timer_->start();
  }
  page->install_web_session_callbacks(weak);
  return page;
}

void DevicesPage::connect_callbacks() {
  ui::DevicesGlobal* d = devices();
  ui::WebSessionGlobal* w = web();
  if (!d || !w) return;
  d->set_web_address(QStringLiteral(KELV_WEB_VERSION_HOST));
  // Each handler acts only on the user-interface thread while the page and
  // its window exist; a call from elsewhere does nothing.
  const auto guarded = [this, alive = std::weak_ptr<bool>(alive_)](auto handler) {
    return runtime::ui_guarded(alive, [this] { return static_cast<bool>(devices()); }, std::move(handler));
  };
  d->on_load_sync_status(guarded([this] { refresh_devices(); }));
  d->on_sync_now(guarded([this] { sync_now(); }));
  d->on_sync_enabled_toggled(guarded([this](bool on) { set_sync_enabled(on); }));
  d->on_toggle_link_panel(guarded([this] { toggle_device_link(); }));
  d->on_start_link(guarded([this] { start_device_link(); }));
  d->on_cancel_link(guarded([this] { cancel_device_link(); }));
  d->on_confirm_link(guarded([this] { confirm_device_link(); }));
  d->on_reset_link_step(guarded([this] { finish_device_link(); }));
  d->on_toggle_join_panel(guarded([this] { toggle_device_join(); }));
  d->on_submit_join_code(guarded([this] { join_device(); }));
  d->on_toggle_key_transfer(guarded([this] { toggle_account_key_receive(); }));
  d->on_open_key_receive(guarded([this] { open_key_receive(); }));
  d->on_close_key_receive(guarded([this] { reset_device_link(); }));
  d->on_close_key_receive_panel(guarded([this] { reset_device_link(); }));
  d->on_submit_key_code(guarded([this] { send_account_key(); }));
  d->on_copy_to_clipboard(guarded([this](const QString& text) { copy_text(text); }));
}

void DevicesPage::install_web_session_callbacks(std::weak_ptr<DevicesPage> weak) {
  if (ui::WebSessionGlobal* w = web()) {
    w->on_pair_browser([this] { connect_web_session(); });
    w->on_disconnect_browser([this] { end_web_session(); });
    w->on_session_decision([this](bool read_only) { approve_session(read_only); });
    w->on_session_command([this] { refuse_session(); });
    w->on_revoke_session([this] { revoke_session(); });
    w->on_confirm_check([this] { confirm_web_session_check(); });
  }
  if (core_.start_timers) {
    web_session_timer_ = new QTimer();
    web_session_timer_->setInterval(5000);
    QObject::connect(web_session_timer_, &QTimer::timeout, [weak] {
      if (auto p = weak.lock()) p->web_tick();
    });
    web_session_timer_->start();
  }
  // A session that already runs shows at once.
  refresh_web_session_state();
}

ui::DevicesGlobal* DevicesPage::devices() const {
  auto w = window_.lock();
  return w ? &settings::settings_devices_global(*w) : nullptr;
}

ui::WebSessionGlobal* DevicesPage::web() const {
  auto w = window_.lock();
  return w ? &w->globals().web_session_global() : nullptr;
}

ui::AccountSessionGlobal* DevicesPage::account() const {
  auto w = window_.lock();
  return w ? &w->globals().account_session_global() : nullptr;
}

ui::SettingsState* DevicesPage::state() const {
  auto w = window_.lock();
  return w ? &w->state() : nullptr;
}

int DevicesPage::language() const {
  auto w = window_.lock();
  return w ? w->globals().language().get_language() : 0;
}

bool DevicesPage::signed_in() const {
  auto* a = account();
  return a && a->get_account_area_page() == ui::AccountAreaPage::SignedIn;
}

bool DevicesPage::page_shown() const {
  auto* s = state();
  return s && s->get_window_shown() && s->get_page_index() == 2;
}

std::shared_ptr<core::storage::CacheDb> DevicesPage::database() const {
  return core_.database ? core_.database() : nullptr;
}

sync::SyncContext DevicesPage::sync_context() const {
  sync::SyncContext ctx;
  ctx.db = database();
  ctx.hooks = core_.sync_hooks;
  return ctx;
}

DevicesPage::Post DevicesPage::poster() {
  return [this, alive = std::weak_ptr<bool>(alive_)](std::function<void(DevicesPage&)> fn) {
    runtime::post_to_ui([this, alive, fn = std::move(fn)] {
      if (alive.expired() || !devices()) return;
      fn(*this);
    });
  };
}

// ---- The page timer ----------------------------------------------------------

void DevicesPage::devices_page_tick() {
  if (!devices()) return;
  if (!page_shown()) {
    page_left();
    return;
  }
  const std::uint32_t n = ++ticks_;
  update_device_link_countdown();
  if (n % 30 == 0) refresh_devices();
  // Every other second each waiting flow asks the service once: the device
  // that shows the link whether one has joined, the joined device for its
  // delivery, the one waiting for the account key whether it was sent. One
  // request of a flow at a time.
  if (n % 2 == 0) {
    poll_device_link_status();
    poll_device_link_result();
    poll_account_key_pairing();
  }
}

void DevicesPage::page_left() {
  ui::DevicesGlobal* d = devices();
  if (!d) return;
  if (d->get_link_panel_open() || d->get_link_step() != ui::LinkStep::Start) {
    withdraw_device_link();
    d->set_link_panel_open(false);
    d->set_link_step(ui::LinkStep::Start);
  }
  if (d->get_join_panel_open() || d->get_join_step() != 0) {
    abandon_join();
    d->set_join_panel_open(false);
    d->set_join_step(0);
  }
  if (d->get_key_receive_open()) reset_device_link();
}

// ---- Settings synchronisation and the devices status ---------------------

void DevicesPage::refresh_devices() {
  auto db = database();
  if (!db || !devices()) return;
  // Refreshes overlap (the timer, events, the completions): only the answer
  // of the newest one is shown, so an older one arriving late cannot put an
  // outdated status back.
  const std::uint64_t generation = ++status_generation_;
  struct Status {
    bool enabled = true;
    std::optional<std::int64_t> last;
    std::string last_error;
    std::string reason;
    bool has_accounts = false;
  };
  shim::spawn_detached([db, generation, post = poster()]() -> boost::asio::awaitable<void> {  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
    core::Result<Status> status = [&]() -> core::Result<Status> {
      Status s;
      s.enabled = core::storage::settings_sync_enabled(*db);
      auto last = core::storage::kv_setting_get(*db, "sync_last");
      if (!last) return core::fail(last.error());
      if (*last) s.last = parse_sync_last(**last);
      auto error = core::storage::kv_setting_get(*db, "sync_last_error");
      if (!error) return core::fail(error.error());
      s.last_error = error->value_or("");
      auto accounts = core::storage::account_list(*db);
      s.has_accounts = accounts && !accounts->empty();
      return s;
    }();
    auto config = core::api::load_directory_config(*db);
    if (status && !config) status = core::fail(config.error());
    if (status) {
      if (!config->session_token || config->session_token->empty()) {
        status->reason = core_text(texts::TextKey::DevicesTexts_not_signed_in);
      } else {
        auto held = co_await dir::account_key_on_device(*db, *config);
        if (!held) {
          status->reason = held.error().text();
        } else if (auto* none = std::get_if<dir::NoAccountKey>(&*held)) {
          status->reason = none->reason.render();
        }
      }
    }
    post([status = std::move(status), generation](DevicesPage& p) {
      if (generation != p.status_generation_) return;
      ui::DevicesGlobal* d = p.devices();
      if (!status) {
        p.show_sync_failure(q(texts::failure_text(status.error())));
        return;
      }
      d->set_sync_enabled(status->enabled);
      d->set_sync_unavailable_reason(q(status->reason));
      d->set_sync_last_error(q(status->last_error));
      const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                   shim::clock().wall_now().time_since_epoch()).count();
      const AgeShown age = last_sync_age(status->last, now);
      d->set_last_sync_unit(age.unit);
      d->set_last_sync_minutes(age.unit == ui::AgeUnit::Minutes ? age.count : 0);
      d->set_last_sync_date(age.unit == ui::AgeUnit::Longer ? q(texts::format_long_datetime(status->last, static_cast<std::uint8_t>(p.language()))) : QString());
      d->set_join_completed(!status->has_accounts || d->get_join_step() == 3);
      d->set_sync_status_loaded(true);
    });
    // The key's state, then the stored identity that holds it here (the one
    // a transfer seals), looked up by the key's identifier among this
    // device's identities. Without the configuration the state cannot be
    // read: that is a failed key status too, which clears the
    // account-has-a-key flag. A list of identities that cannot be read is
    // an empty one: the key is then known, but no identity here can send it.
    struct KeyHere {
      dir::KeyStatus status;
      std::optional<std::string> holder;
      // The devices the directory lists under the account's addresses.
      std::vector<helpers::DeviceEntry> devices;
      // The directory names the account key by its fingerprint.
      bool key_named = false;
    };
    core::Result<KeyHere> key = core::fail(core::CoreError::message(""));
    if (!config) {
      key = core::fail(config.error());
    } else if (auto state = co_await dir::load_account_key_state(*db, *config); !state) {
      key = core::fail(state.error());
    } else {
      KeyHere here{dir::account_key_status(state->identities, state->view), std::nullopt,
                   linked_device_entries(state->view),
                   state->view.key && state->view.key->keyFingerprint && !state->view.key->keyFingerprint->empty()};
      if (here.status.account_key_fingerprint) {
        auto listed = core::kelvpass::list_local_identities(*db);
        for (const auto& view : listed ? *listed : std::vector<core::kelvpass::IdentityPublicView>{}) {
          if (view.account_key_fingerprint == *here.status.account_key_fingerprint) {
            here.holder = view.fingerprint;
            break;
          }
        }
      }
      key = std::move(here);
    }
    post([key = std::move(key), generation](DevicesPage& p) {
      if (generation != p.status_generation_) return;
      ui::DevicesGlobal* d = p.devices();
      if (!key) {
        // What the status would have said is unknown: its flag is down.
        d->set_key_status_flag(false);
        d->set_account_key_exists(false);
        // Without the account's view the list of its devices is unknown.
        p.show_linked_devices({});
        return;
      }
      p.show_linked_devices(key->devices);
      const dir::KeyStatus& status = key->status;
      // The transfer's direction follows where the key is: when that changed,
      // the transfer starts over (an open panel closes).
      if (status.held_here != d->get_has_account_key()) p.reset_device_link();
      p.key_fingerprint_ = status.held_here ? key->holder : std::nullopt;
      d->set_has_account_key(status.held_here);
      d->set_account_key_exists(status.has_key);
      d->set_key_send_ready(status.held_here && p.key_fingerprint_.has_value());
      d->set_key_elsewhere(status.has_key && !status.held_here);
      // Elsewhere, and the directory says which key it is.
      d->set_key_elsewhere_known(status.has_key && !status.held_here && key->key_named);
      d->set_key_status_flag(status.has_key);
    });
  });
}

void DevicesPage::show_linked_devices(const std::vector<helpers::DeviceEntry>& entries) {
  ui::DevicesGlobal* d = devices();
  auto* model = d ? dynamic_cast<ui::RowModel<ui::DeviceRow>*>(d->get_linked_devices()) : nullptr;
  if (!model) return;
  std::vector<ui::DeviceRow> rows;
  for (const helpers::DeviceRow& r :
       helpers::device_rows(entries, page_text(texts::TextKey::DevicesTexts_phone_mark, language()))) {
    ui::DeviceRow row;
    row.initial = q(r.initial);
    row.phone_mark = q(r.phone_mark);
    row.secondary = q(r.secondary);
    row.name = q(r.name);
    row.selected = r.selected;
    rows.push_back(std::move(row));
  }
  // An equal list leaves the rows, and what assistive technology reads of
  // them, as they are.
  if (model->rows() != rows) model->set_rows(std::move(rows));
}

void DevicesPage::show_sync_failure(const QString& text) {
  ui::DevicesGlobal* d = devices();
  // The text first: the failure's note shows it from the start, never the
  // text of an earlier failure.
  d->set_sync_last(text);
  d->set_sync_state(ui::SyncOutcome::Failed);
}

void DevicesPage::sync_now() {
  ui::DevicesGlobal* d = devices();
  auto db = database();
  if (!d || !db || d->get_sync_running()) return;
  d->set_sync_running(true);
  d->set_sync_state(ui::SyncOutcome::None);
  shim::spawn_detached([ctx = sync_context(), post = poster()]() -> boost::asio::awaitable<void> {  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
    auto ran = co_await sync::run_settings_sync(ctx, true);
    post([ran = std::move(ran)](DevicesPage& p) {
      ui::DevicesGlobal* d = p.devices();
      d->set_sync_running(false);
      if (!ran) {
        p.show_sync_failure(q(texts::failure_text(ran.error())));
      } else if (!*ran) {
        p.show_sync_failure(q(core_text(texts::TextKey::DevicesTexts_sync_unavailable)));
      } else if ((*ran)->pushed > 0 || (*ran)->pulled > 0) {
        d->set_sync_sent(static_cast<int>((*ran)->pushed));
        d->set_sync_received(static_cast<int>((*ran)->pulled));
        d->set_sync_state(ui::SyncOutcome::Exchanged);
      } else {
        d->set_sync_state(ui::SyncOutcome::UpToDate);
      }
      p.refresh_devices();
    });
  });
}

void DevicesPage::set_sync_enabled(bool on) {
  auto db = database();
  if (!db || !devices()) return;
  (void)shim::spawn_blocking([db, on, wake = core_.request_settings_sync, post = poster()] {  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
    dv::set_sync_enabled(*db, on, wake ? wake : std::function<void()>([] {}));
    post([](DevicesPage& p) { p.refresh_devices(); });
  });
}

// ---- Linking a further device (this device is signed in) -----------------

void DevicesPage::withdraw_device_link() {
  ++link_generation_;
  auto id = std::exchange(link_id_, std::nullopt);
  auto db = database();
  if (!id || !db) return;
  shim::spawn_detached([db, id = *id]() -> boost::asio::awaitable<void> {
    (void)co_await dv::withdraw_device_link(db, id);
  });
}

void DevicesPage::show_device_link_error(const QString& text) {
  ui::DevicesGlobal* d = devices();
  d->set_link_error(text);
  d->set_link_step(ui::LinkStep::Failed);
}

void DevicesPage::toggle_device_link() {
  ui::DevicesGlobal* d = devices();
  if (!d) return;
  if (d->get_link_panel_open()) {
    withdraw_device_link();
    d->set_link_panel_open(false);
    d->set_link_step(ui::LinkStep::Start);
    return;
  }
  if (!signed_in()) return;
  d->set_link_panel_open(true);
  start_device_link();
}

void DevicesPage::start_device_link() {
  ui::DevicesGlobal* d = devices();
  auto db = database();
  if (!d || !db || !signed_in()) return;
  withdraw_device_link();
  const std::uint64_t generation = link_generation_;
  d->set_link_error({});
  d->set_link_verification_code({});
  d->set_link_code({});
  d->set_link_qr({});
  d->set_link_expires_in({});
  d->set_link_step(ui::LinkStep::Preparing);
  shim::spawn_detached([db, generation, post = poster()]() -> boost::asio::awaitable<void> {  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
    auto offer = co_await dv::create_device_link(db);
    post([db, offer = std::move(offer), generation](DevicesPage& p) {
      if (generation != p.link_generation_) {
        // Cancelled while it was being made: the service forgets it.
        if (offer) {
          shim::spawn_detached([db, id = offer->linkId]() -> boost::asio::awaitable<void> {
            (void)co_await dv::withdraw_device_link(db, id);
          });
        }
        return;
      }
      if (!offer) {
        p.show_device_link_error(q(texts::failure_text(offer.error())));
        return;
      }
      ui::DevicesGlobal* d = p.devices();
      p.link_id_ = offer->linkId;
      const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                   shim::clock().wall_now().time_since_epoch()).count();
      p.link_expiry_ = dir::parse_rfc3339_unix(offer->expiresAt).value_or(now + 600);
      QImage qr = qr_image_of(offer->qr);
      const bool drawn = !qr.isNull();
      const int qr_width = qr.width();
      if (p.qr_provider_) p.qr_provider_->set(std::move(qr));
      d->set_link_qr(drawn ? QStringLiteral("image://device-link-qr/%1").arg(++p.qr_serial_) : QString());
      d->set_link_code(q(offer->code));
      d->set_link_step(ui::LinkStep::Code);
      p.update_device_link_countdown();
      logger()->info("appareils> liaison ouverte (code court affiché, QR {})", qr_width);
    });
  });
}

void DevicesPage::update_device_link_countdown() {
  ui::DevicesGlobal* d = devices();
  if (!d || (d->get_link_step() != ui::LinkStep::Code && d->get_link_step() != ui::LinkStep::Compare)) return;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               shim::clock().wall_now().time_since_epoch()).count();
  const std::int64_t left = std::max<std::int64_t>(0, link_expiry_ - now);
  d->set_link_expires_in(QStringLiteral("%1:%2").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0')));
  if (left > 0) return;
  withdraw_device_link();
  d->set_link_error({});
  d->set_link_step(ui::LinkStep::Expired);
}

void DevicesPage::poll_device_link_status() {
  ui::DevicesGlobal* d = devices();
  auto db = database();
  if (!d || !db || d->get_link_step() != ui::LinkStep::Code || !link_id_) return;
  // One request at a time: the flag is taken here and handed back by the
  // task itself once its answer is in, before that answer is applied.
  if (link_poll_running_->exchange(true)) return;
  const std::uint64_t generation = link_generation_;
  shim::spawn_detached([db, id = *link_id_, generation, running = link_poll_running_,  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
                        post = poster()]() -> boost::asio::awaitable<void> {
    core::Result<LinkStatusShown> outcome = LinkStatusShown{};
    auto config = core::api::load_directory_config(*db);
    if (!config) {
      outcome = core::fail(config.error());
    } else {
      auto status = co_await dir::fetch_link_status(*config, id);
      if (!status) {
        outcome = core::fail(status.error());
      } else {
        outcome = link_status_shown(*status);
      }
    }
    running->store(false);
    post([outcome = std::move(outcome), generation](DevicesPage& p) {
      if (generation != p.link_generation_) return;
      ui::DevicesGlobal* d = p.devices();
      if (d->get_link_step() != ui::LinkStep::Code) return;
      if (!outcome) {
        p.show_device_link_error(q(texts::failure_text(outcome.error())));
        return;
      }
      // Only a device that has joined is compared; any other status waits
      // for the next poll.
      if (outcome->status != "joined" || !outcome->check_code) return;
      logger()->info("appareils> un appareil s'est présenté, code de vérification affiché");
      d->set_link_verification_code(q(*outcome->check_code));
      d->set_link_step(ui::LinkStep::Compare);
    });
  });
}

void DevicesPage::cancel_device_link() {
  ui::DevicesGlobal* d = devices();
  if (!d) return;
  withdraw_device_link();
  d->set_link_step(ui::LinkStep::Start);
}

void DevicesPage::confirm_device_link() {
  ui::DevicesGlobal* d = devices();
  auto db = database();
  if (!d || !db || !link_id_ || d->get_link_step() != ui::LinkStep::Compare) return;
  // The material goes only to the key whose check code the user compared:
  // the core refuses a key that gives another code.
  const std::string confirmed = d->get_link_verification_code().toStdString();
  d->set_link_step(ui::LinkStep::Sending);
  const std::uint64_t generation = link_generation_;
  shim::spawn_detached([db, id = *link_id_, confirmed, generation, post = poster()]() -> boost::asio::awaitable<void> {  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
    auto sent = co_await dv::deliver_device_link(db, id, confirmed);
    post([sent = std::move(sent), generation](DevicesPage& p) {
      if (generation != p.link_generation_) return;
      if (!sent) {
        p.show_device_link_error(q(texts::failure_text(sent.error())));
        return;
      }
      if (!sent->without_credentials.empty())
        logger()->info("appareils> {} compte(s) envoyé(s) sans mot de passe", sent->without_credentials.size());
      p.link_id_.reset();
      p.devices()->set_link_step(ui::LinkStep::Sent);
    });
  });
}

void DevicesPage::finish_device_link() {
  if (ui::DevicesGlobal* d = devices()) d->set_link_step(ui::LinkStep::Start);
}

// ---- Setting this device up from another ---------------------------------

void DevicesPage::abandon_join() {
  // A poll still on its way keeps its flag until it ends: the next join
  // polls only after it, so two never race for the pending link.
  ++join_generation_;
}

void DevicesPage::toggle_device_join() {
  ui::DevicesGlobal* d = devices();
  if (!d) return;
  abandon_join();
  d->set_join_error({});
  d->set_join_panel_open(!d->get_join_panel_open());
  if (d->get_join_step() != 3) d->set_join_step(0);
}

void DevicesPage::join_device() {
  ui::DevicesGlobal* d = devices();
  auto db = database();
  if (!d || !db) return;
  const std::string code = d->get_join_code_input().trimmed().toStdString();
  if (code.empty() || (d->get_join_step() != 0 && d->get_join_step() != 4)) return;
  d->set_join_error({});
  d->set_join_step(1);
  const std::uint64_t generation = ++join_generation_;
  const int lang = language();
  shim::spawn_detached([db, code, generation, lang, post = poster()]() -> boost::asio::awaitable<void> {  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
    auto joined = co_await dv::join_device_link(db, code);
    post([joined = std::move(joined), generation, lang](DevicesPage& p) {
      if (generation != p.join_generation_) return;
      ui::DevicesGlobal* d = p.devices();
      if (!joined) {
        d->set_join_error(q(texts::failure_text(joined.error())));
        d->set_join_step(4);
        return;
      }
      if (auto* other = std::get_if<dv::HostToConfirm>(&*joined)) {
        // A link naming another service than this program's is not joined:
        // its address is shown so that the user sees where it points.
        d->set_join_error(
            q(page_text(texts::TextKey::DevicesTexts_other_service, lang)).arg(q(other->base)));
        d->set_join_step(4);
        return;
      }
      logger()->info("appareils> présenté, code de vérification affiché");
      d->set_join_verification_code(q(std::get<std::string>(*joined)));
      d->set_join_step(2);
    });
  });
}

void DevicesPage::poll_device_link_result() {
  ui::DevicesGlobal* d = devices();
  auto db = database();
  if (!d || !db || d->get_join_step() != 2) return;
  if (join_poll_running_->exchange(true)) return;
  const std::uint64_t generation = join_generation_;
  dv::LinkHooks hooks;
  hooks.restart_watcher = core_.sync_hooks.restart_watcher;
  hooks.changed = core_.sync_hooks.changed;
  hooks.request_settings_sync = core_.request_settings_sync;
  shim::spawn_detached([db, hooks, generation, running = join_poll_running_,  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
                        post = poster()]() -> boost::asio::awaitable<void> {
    auto result = co_await dv::poll_device_link_result(db, hooks);
    running->store(false);
    post([result = std::move(result), generation](DevicesPage& p) {
      if (generation != p.join_generation_) return;
      ui::DevicesGlobal* d = p.devices();
      // The flag is back before this answer is applied, so a later poll
      // may already be out: once the material is installed, its answer
      // ("no link in progress") must not turn the join into a failure.
      if (d->get_join_step() != 2) return;
      if (!result) {
        d->set_join_error(q(texts::failure_text(result.error())));
        d->set_join_step(4);
        return;
      }
      if (!*result) return;
      const auto& counts = **result;
      logger()->info("appareils> installé : {} comptes, {} signatures, {} clés", counts.accounts, counts.signatures,
                     counts.identities);
      d->set_joined_accounts(static_cast<int>(counts.accounts));
      d->set_joined_signatures(static_cast<int>(counts.signatures));
      d->set_joined_transfer_keys(static_cast<int>(counts.identities));
      d->set_join_step(3);
      d->set_join_completed(true);
      if (ui::AccountSessionGlobal* a = p.account()) a->invoke_account_pages_opened();
      p.refresh_devices();
    });
  });
}

// ---- Moving the account key ----------------------------------------------

void DevicesPage::reset_device_link() {
  ui::DevicesGlobal* d = devices();
  if (!d) return;
  // A poll still on its way keeps its flag until it ends, so the next
  // pairing never has two polls out at once.
  ++key_generation_;
  pairing_id_.reset();
  d->set_key_receive_open(false);
  d->set_key_receive_step(ui::KeyReceiveStep::Preparing);
  d->set_key_receive_code({});
  d->set_key_receive_error({});
  d->set_key_receive_qr_shown(false);
  d->set_key_transfer_code_copied(false);
  d->set_key_code_input({});
  d->set_key_code_state(0);
  d->set_key_code_error({});
}

void DevicesPage::toggle_account_key_receive() {
  ui::DevicesGlobal* d = devices();
  if (!d) return;
  if (d->get_key_receive_open()) {
    reset_device_link();
    return;
  }
  if (d->get_has_account_key()) {
    if (!d->get_key_send_ready()) return;
    reset_device_link();
    d->set_key_receive_open(true);
    return;
  }
  open_key_receive();
}

void DevicesPage::open_key_receive() {
  ui::DevicesGlobal* d = devices();
  auto db = database();
  if (!d || !db || d->get_has_account_key()) return;
  reset_device_link();
  d->set_key_receive_open(true);
  const std::uint64_t generation = key_generation_;
  shim::spawn_detached([db, generation, post = poster()]() -> boost::asio::awaitable<void> {  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
    auto offer = co_await dv::create_key_pairing(db);
    post([offer = std::move(offer), generation](DevicesPage& p) {
      if (generation != p.key_generation_) return;
      ui::DevicesGlobal* d = p.devices();
      if (!offer) {
        d->set_key_receive_error(q(texts::failure_text(offer.error())));
        d->set_key_receive_step(ui::KeyReceiveStep::Failed);
        return;
      }
      p.pairing_id_ = offer->pairingId;
      logger()->info("appareils> réception de la clé : code affiché");
      d->set_key_receive_code(q(offer->code));
      d->set_key_receive_step(ui::KeyReceiveStep::Code);
    });
  });
}

void DevicesPage::poll_account_key_pairing() {
  ui::DevicesGlobal* d = devices();
  auto db = database();
  if (!d || !db || !d->get_key_receive_open() || d->get_key_receive_step() != ui::KeyReceiveStep::Code || !pairing_id_ || key_poll_running_)
    return;
  key_poll_running_ = true;
  const std::uint64_t generation = key_generation_;
  shim::spawn_detached([db, id = *pairing_id_, generation, post = poster()]() -> boost::asio::awaitable<void> {  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
    auto got = co_await dv::receive_paired_key(db, id);
    post([got = std::move(got), generation](DevicesPage& p) {
      p.key_poll_running_ = false;
      if (generation != p.key_generation_) return;
      ui::DevicesGlobal* d = p.devices();
      if (!got) {
        p.pairing_id_.reset();
        d->set_key_receive_error(q(texts::failure_text(got.error())));
        d->set_key_receive_step(ui::KeyReceiveStep::Failed);
        return;
      }
      if (!*got) return;
      logger()->info("appareils> clé reçue et installée");
      // The code view says the key came, then the transfer closes.
      d->set_key_receive_step(ui::KeyReceiveStep::Installing);
      p.reset_device_link();
      if (ui::AccountSessionGlobal* a = p.account()) a->invoke_account_pages_opened();
      p.refresh_devices();
    });
  });
}

void DevicesPage::send_account_key() {
  ui::DevicesGlobal* d = devices();
  auto db = database();
  if (!d || !db) return;
  const std::string code = d->get_key_code_input().trimmed().toStdString();
  if (code.empty() || d->get_key_code_state() == 1 || !key_fingerprint_) return;
  d->set_key_code_error({});
  d->set_key_code_state(1);
  const std::uint64_t generation = key_generation_;
  // The key is sealed only for the pairing whose own key gives the typed
  // code: a pairing the service swapped in gives another code.
  shim::spawn_detached([db, code, fp = *key_fingerprint_, generation, post = poster()]() -> boost::asio::awaitable<void> {  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
    auto sent = co_await dv::deliver_key_to_pairing(db, code, fp);
    post([sent = std::move(sent), generation](DevicesPage& p) {
      if (generation != p.key_generation_) return;
      ui::DevicesGlobal* d = p.devices();
      if (!sent) {
        d->set_key_code_error(q(texts::failure_text(sent.error())));
        d->set_key_code_state(0);
        return;
      }
      d->set_key_code_state(2);
    });
  });
}

void DevicesPage::copy_text(const QString& text) {
  if (core_.copy_text) core_.copy_text(text.toStdString());
}

// ---- The browser session -------------------------------------------------

void DevicesPage::reset_web_fields() {
  ui::WebSessionGlobal* w = web();
  w->set_end_reason({});
  w->set_pairing_error({});
  w->set_pairing_detail({});
  w->set_check_code({});
}

void DevicesPage::connect_web_session() {
  ui::WebSessionGlobal* w = web();
  if (!w) return;
  const std::string code = w->get_browser_code_input().trimmed().toStdString();
  if (code.empty() || w->get_pairing_busy()) return;
  w->set_pairing_busy(true);
  w->set_session_state(ui::WebSessionState::Connecting);
  reset_web_fields();
  const std::uint64_t generation = ++web_generation_;
  shim::spawn_detached([app = core_.handle, code, generation, post = poster()]() -> boost::asio::awaitable<void> {  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the std::function moves into the runtime's job, which frees it when it ends
    auto started = co_await bridge::pair_web_session(app, code);
    post([started = std::move(started), generation](DevicesPage& p) {
      if (generation != p.web_generation_) return;
      ui::WebSessionGlobal* w = p.web();
      if (!started) {
        const std::string text = started.error().detail();
        logger()->info("web> connexion refusée : {}", started.error().text());
        w->set_session_state(ui::WebSessionState::Idle);
        w->set_pairing_busy(false);
        if (is_end_code(text)) {
          w->set_pairing_error(q(text));
        } else {
          w->set_pairing_detail(q(texts::failure_text(started.error())));
        }
        return;
      }
      logger()->info("web> session ouverte ({})", started->state);
      w->set_browser_code_input({});
      if (w->get_session_state() == ui::WebSessionState::Idle || w->get_session_state() == ui::WebSessionState::Connecting)
        p.apply_web_session_state(payload_of(core::records::to_json_value(*started)));
    });
  });
}

void DevicesPage::apply_web_session_state(const shim::EventPayload& record) {
  ui::WebSessionGlobal* w = web();
  if (!w) return;
  auto shown = web_session_shown(record, shim::clock().unix_millis());
  if (!shown) return;
  w->set_session_state(shown->state);
  w->set_pairing_busy(shown->busy);
  w->set_verification_code(q(shown->verification));
  w->set_read_only(shown->read_only);
  w->set_started_at(q(shown->started_at));
  w->set_last_activity_unit(shown->activity.unit);
  w->set_last_activity_amount(shown->activity.count);
  w->set_time_left(shown->time_left);
  w->set_minutes_left(shown->minutes_left);
  w->set_time_left_minutes(shown->time_left_minutes);
  w->set_update_counter(0);
  w->set_end_reason(q(shown->end_reason));
  w->set_check_code(q(shown->check_code));
  if (!shown->busy) {
    w->set_pairing_error({});
    w->set_pairing_detail({});
  }
}

void DevicesPage::on_bridge_host_event(const shim::EventPayload& payload) {
  const auto st = payload.find("state");
  const auto why = payload.find("endReason");
  logger()->info("web> événement {} {}", st != payload.end() ? st->dump() : "null",
                 why != payload.end() ? why->dump() : "null");
  apply_web_session_state(payload);
}

void DevicesPage::refresh_web_session_state() {
  auto status = bridge::web_session_status();
  if (!status) return;
  poster()([record = payload_of(core::records::to_json_value(*status))](DevicesPage& p) {
    p.apply_web_session_state(record);
  });
}

void DevicesPage::web_tick() {
  ui::WebSessionGlobal* w = web();
  if (!w || (w->get_session_state() != ui::WebSessionState::Verifying && w->get_session_state() != ui::WebSessionState::Active)) return;
  refresh_web_session_state();
}

void DevicesPage::approve_session(bool read_only) { bridge::accept_web_session(read_only); }

void DevicesPage::refuse_session() { bridge::refuse_web_session(); }

void DevicesPage::revoke_session() { bridge::revoke_web_session(); }

void DevicesPage::confirm_web_session_check() { bridge::confirm_web_session_check(); }

void DevicesPage::end_web_session() {
  ui::WebSessionGlobal* w = web();
  if (!w) return;
  ++web_generation_;
  bridge::end_web_session();
  w->set_session_state(ui::WebSessionState::Idle);
  w->set_pairing_busy(false);
  reset_web_fields();
}

}  // namespace kelv::app::devices
