// The core's headers use names that Qt defines as macros: they go first.
#include "app/settings/general/prefs_controller.h"
#include "core/diagnostics/diagnostics.h"
#include "core/startup/settings_access.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/local_prefs.h"
#include "app/texts/settings_texts.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include <QJsonDocument>
#include <QVariant>

#include "app/texts/date_texts.h"
#include "app/settings/inbox/inbox_settings.h"
#include "app/settings/inbox/prefs_lists.h"
#include "app/runtime/ui_post.h"
#include "app/settings/settings_handlers.h"
#include "app/settings/settings_window.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/qt_text.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"

namespace kelv::app::settings::general {

namespace {

using nlohmann::json;

constexpr const char* kControllerName = "kelv_prefs_controller";
constexpr std::string_view kAvatarsSetting = "avatars";

QVariant to_variant(const json& j) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(j.dump())).toVariant();
}

std::vector<std::string> device_only_mutes(core::storage::CacheDb& db) {
  auto local = core::storage::local_only_prefs(db);
  if (!local || !local->is_object()) return {};
  return inbox::string_items(*local, "mutedThreads");
}

// Replaces a model of the state and lets the old one go once the views have
// let go of it.
template <class Row, class Setter>
void install_rows(ui::RowModelBase* old, std::vector<Row> rows, Setter set) {
  auto* model = new ui::RowModel<Row>(std::move(rows));
  set(model);
  if (old && old != model) old->deleteLater();
}

}  // namespace

PrefsController::PrefsController(SettingsWindow& window, PrefsCore core)
    : QObject(&window.state()), window_(&window), core_(std::move(core)) {
  setObjectName(QString::fromLatin1(kControllerName));
  ui::GlobalsRecord& g = window.globals();
  // The address rows follow the main window's accounts; dates follow the
  // language.
  auto follow_accounts = [this] {
    if (followed_) QObject::disconnect(followed_, nullptr, this, nullptr);
    followed_ = window_->globals().accounts_global().get_accounts();
    if (!followed_) return;
    const auto again = [this] { show_lists(); };
    connect(followed_, &QAbstractItemModel::modelReset, this, again);
    connect(followed_, &QAbstractItemModel::layoutChanged, this, again);
    connect(followed_, &QAbstractItemModel::dataChanged, this, again);
    connect(followed_, &QAbstractItemModel::rowsInserted, this, again);
    connect(followed_, &QAbstractItemModel::rowsRemoved, this, again);
  };
  follow_accounts();
  connect(&g.accounts_global(), &ui::AccountsGlobal::accountsChanged, this, [this, follow_accounts] {
    follow_accounts();
    show_lists();
  });
  connect(&g.language(), &ui::Language::languageChanged, this, [this] { show_lists(); });
  connect(&window.state(), &ui::SettingsState::window_shownChanged, this, [this] {
    if (window_->state().get_window_shown()) load_settings_data();
  });
  // The inbox and writing pages store their edits apart: the object they
  // saved is the one shown from now on.
  inbox::on_prefs_saved(window, [self = QPointer<PrefsController>(this)](const json& saved) {
    if (self) self->apply(saved, self->device_only_);
  });
  inbox::share_opening_read(window);
}

PrefsController* PrefsController::find(SettingsWindow& window) {
  return window.state().findChild<PrefsController*>(QString::fromLatin1(kControllerName), Qt::FindDirectChildrenOnly);
}

PrefsController& PrefsController::attach(SettingsWindow& window, PrefsCore core) {
  if (auto* existing = find(window)) return *existing;
  return *new PrefsController(window, std::move(core));
}

void PrefsController::changed_elsewhere() {
  if (window_->state().get_window_shown()) load_settings_data();
}

void PrefsController::load_settings_data() {
  auto cell = core_.db;
  if (!cell) return;
  // A window shown while the database is still opening fills in once it
  // has opened.
  in_turn([cell]() -> Shown {
    auto opened = cell->wait_database_open();
    if (!opened) {
      kelv::log::get("settings")->warn("préférences illisibles : {}", opened.error().text());
      return {};
    }
    const auto db = *opened;
    auto prefs = read_prefs(*db);
    auto device_only = device_only_mutes(*db);
    // Profile pictures are on unless the setting says exactly "0"; the
    // crash-report switch is on only for a consent given.
    auto avatars = core::storage::kv_setting_get(*db, kAvatarsSetting);
    const bool avatars_on = !(avatars && *avatars && **avatars == "0");
    auto settings = core::startup::cache_settings_access(db);
    const bool consent = core::diagnostics::diagnostics_setting_read(*settings) == core::diagnostics::Consent::On;
    return [prefs = std::move(prefs), device_only = std::move(device_only), avatars_on,
            consent](PrefsController& self) mutable {
      // A record that cannot be read leaves the page as it is.
      if (!prefs) {
        kelv::log::get("settings")->warn("préférences illisibles : {}", prefs.error().text());
        return;
      }
      self.window_->state().set_diagnostics_choice(consent ? ui::DiagnosticsChoice::On : ui::DiagnosticsChoice::Off);
      self.avatars_ = avatars_on;
      // One read for every page, its lists in the order of their keys:
      // quickReplies, labels, categoryRules, then notifyOff, the muted
      // conversations, trustedDomains, blockedSenders.
      inbox::apply_prefs(*self.window_, *prefs);
      self.apply(*prefs, std::move(device_only));
    };
  });
}

void PrefsController::in_turn(Work work) {
  waiting_.push_back(std::move(work));
  if (!running_) run_next();
}

void PrefsController::run_next() {
  if (waiting_.empty()) {
    running_ = false;
    return;
  }
  running_ = true;
  Work work = std::move(waiting_.front());
  waiting_.pop_front();
  QPointer<PrefsController> self(this);
  (void)shim::spawn_blocking([self, work = std::move(work)]() mutable {
    Shown show = work();
    runtime::post_to_ui([self, show = std::move(show)]() mutable {
      if (!self) return;
      if (show) show(*self);
      self->run_next();
    });
  });
}

void PrefsController::edit(std::function<bool(json&)> change, std::function<void(const json&)> done,
                          std::function<void()> failed) {
  edit_once(std::string(), std::move(change), std::move(done), std::move(failed));
}

void PrefsController::edit_once(std::string repeat_key, std::function<bool(json&)> change,
                               std::function<void(const json&)> done, std::function<void()> failed) {
  auto cell = core_.db;
  if (!cell) {
    fail(core::CoreError::message("base indisponible").text());
    if (failed) failed();
    return;
  }
  // An empty key is never held.
  if (!repeat_key.empty() && !in_flight_.insert(repeat_key).second) return;
  // An edit made while the database is still opening waits for it, in
  // turn with the others, rather than being refused.
  in_turn([cell, change = std::move(change), done = std::move(done), failed = std::move(failed), repeat_key,
           sync = core_.request_settings_sync]() mutable -> Shown {
    auto opened = cell->wait_database_open();
    auto stored = opened ? edit_prefs(**opened, change, sync) : core::Result<json>(std::unexpected(opened.error()));
    auto device_only = stored ? device_only_mutes(**opened) : std::vector<std::string>{};
    return [stored = std::move(stored), device_only = std::move(device_only), done = std::move(done),
            failed = std::move(failed), repeat_key](PrefsController& self) mutable {
      if (!repeat_key.empty()) self.in_flight_.erase(repeat_key);
      if (!stored) {
        kelv::log::get("settings")->warn("préférences non enregistrées : {}", stored.error().text());
        self.fail(stored.error().text());
        if (failed) failed();
        return;
      }
      // Every stored edit ends alike, whichever page made it: the settings
      // window shows the saved object (the inbox and writing pages' lists
      // first, as their keys come, then these pages' through the listener
      // set above), the main window's list follows its grouping and the
      // reply box its quick replies.
      self.device_only_ = std::move(device_only);
      inbox::prefs_edit_applied(self.window(), *stored);
      if (done) done(*stored);
    };
  });
}

void PrefsController::apply(const json& prefs, std::vector<std::string> device_only_mutes) {
  shown_ = prefs;
  device_only_ = std::move(device_only_mutes);
  ui::SettingsPrefs values;
  values.values = to_variant(prefs_from_json(prefs, avatars_));
  window_->state().set_prefs(values);
  show_lists();
}

void PrefsController::set_avatars(bool on) {
  avatars_ = on;
  ui::SettingsPrefs values;
  values.values = to_variant(prefs_from_json(shown_, avatars_));
  window_->state().set_prefs(values);
}

void PrefsController::show_lists() {
  ui::SettingsState& state = window_->state();
  const auto lang = texts::language_of(window_->globals().language().get_language());
  // The lists in the order of their keys: notifyOff, the muted
  // conversations, trustedDomains, blockedSenders.
  // One switch per address of the account list, in its order.
  std::vector<std::string> off = inbox::string_items(shown_, "notifyOff");
  std::vector<ui::AddressNotify> addresses;
  if (auto* accounts = dynamic_cast<ui::RowModel<ui::AccountRow>*>(window_->globals().accounts_global().get_accounts())) {
    for (const auto& a : accounts->rows()) {
      ui::AddressNotify row;
      row.address = a.email;
      row.on = std::ranges::find(off, notify_off_entry(a.email.toStdString())) == off.end();
      addresses.push_back(row);
    }
  }
  install_rows(state.get_notify_off(), std::move(addresses), [&](auto* m) { state.set_notify_off(m); });
  groups_.clear();
  std::vector<ui::MutedConversation> muted;
  for (inbox::MutedGroup& g : inbox::muted_groups(shown_)) {
    // The row's key names the group: its mute time, empty for none.
    const std::string key = g.muted_at ? std::to_string(*g.muted_at) : std::string();
    ui::MutedConversation row;
    row.key = q(key);
    row.date = q(texts::format_long_date(g.muted_at, static_cast<std::uint8_t>(window_->globals().language().get_language())));
    row.message_count = static_cast<int>(g.ids.size());
    row.device_only = std::ranges::any_of(g.ids, [&](const std::string& id) {
      return std::ranges::find(device_only_, id) != device_only_.end();
    });
    muted.push_back(row);
    groups_[key] = std::move(g);
  }
  install_rows(state.get_muted_conversations(), std::move(muted), [&](auto* m) { state.set_muted_conversations(m); });
  std::vector<ui::SettingsListEntry> trusted;
  const auto entry = [](const std::string& text, const std::string& stored) {
    ui::SettingsListEntry e;
    e.text = q(text);
    e.entry = q(stored);
    return e;
  };
  // A trusted domain is stored bare and shown as the addresses it covers.
  for (const std::string& d : inbox::string_items(shown_, "trustedDomains")) trusted.push_back(entry("@" + d, d));
  install_rows(state.get_trusted_domains(), std::move(trusted), [&](auto* m) { state.set_trusted_domains(m); });
  // A whole domain is stored with its "@" and shown with its mention.
  std::vector<ui::SettingsListEntry> blocked;
  for (const std::string& e : inbox::string_items(shown_, "blockedSenders")) {
    const std::string shown = e.starts_with('@') ? texts::settings::whole_domain(lang, e.substr(1)) : e;
    blocked.push_back(entry(shown, e));
  }
  install_rows(state.get_blocked_senders(), std::move(blocked), [&](auto* m) { state.set_blocked_senders(m); });
}

std::vector<std::string> PrefsController::group_ids(const std::string& key) const {
  auto it = groups_.find(key);
  return it == groups_.end() ? std::vector<std::string>{} : it->second.ids;
}

std::string PrefsController::group_date(const std::string& key) const {
  const auto language = static_cast<std::uint8_t>(window_->globals().language().get_language());
  auto it = groups_.find(key);
  return texts::format_long_date(it == groups_.end() ? std::nullopt : it->second.muted_at, language);
}

void PrefsController::fail(const std::string& text) { show_settings_notice(*window_, {1, q(text), QString(), 0}); }

}  // namespace kelv::app::settings::general
