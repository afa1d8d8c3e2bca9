// The core's headers use names that Qt defines as macros: they go first.
#include "app/settings/general/privacy_handlers.h"
#include "core/commands/rules/blocked_senders.h"
#include "core/diagnostics/diagnostics.h"
#include "core/startup/settings_access.h"
#include "core/storage/db/settings.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include <QStringList>
#include <memory>

#include "app/settings/inbox/inbox_settings.h"
#include "app/settings/inbox/prefs_lists.h"

#include "app/runtime/ui_post.h"
#include "app/settings/general/views.h"
#include "app/settings/settings_window.h"
#include "app/shell/main_window.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"

namespace kelv::app::settings::general {

namespace {

using nlohmann::json;

// The preference keys of these pages (privacy, notifications); the others
// belong to the inbox and writing pages, which store them with the chosen
// flags and hooks of their own.
bool general_pref_key(const QString& key) {
  static const QStringList keys = {QStringLiteral("remoteImagesMode"), QStringLiteral("linkResolve"),
                                   QStringLiteral("linkCleaning"),     QStringLiteral("linkConfirm"),
                                   QStringLiteral("alwaysShowRemoteImages"), QStringLiteral("mutedArchive"),
                                   QStringLiteral("avatars")};
  return keys.contains(key);
}

// The stored switch shows on the page; a failed write shows its text and
// the switch keeps its value.
void show_avatars_choice(QPointer<PrefsController> self, bool value, const core::Result<void>& stored) {
  if (!self) return;
  if (!stored) {
    self->fail(stored.error().text());
    return;
  }
  self->set_avatars(value);
}

// Profile pictures have a setting of their own ("avatars", "1" or "0"),
// written once the database is open.
void set_avatars_choice(QPointer<PrefsController> self, bool value) {
  auto cell = self->core().db;
  if (!cell) {
    self->fail(core::CoreError::message("base indisponible").text());
    return;
  }
  (void)shim::spawn_blocking([cell, self, value] {
    auto db = cell->wait_database_open();
    auto stored = db ? core::storage::kv_setting_set(**db, "avatars", value ? "1" : "0")
                     : core::Result<void>(std::unexpected(db.error()));
    runtime::post_to_ui([self, value, stored = std::move(stored)] { show_avatars_choice(self, value, stored); });
  });
}

// Both windows show the stored consent: the settings window's choice, and
// in the main window the banner's choice with the banner gone.
void crash_reports_set(QPointer<PrefsController> self, QPointer<QObject> banner_alive, ui::CrashReports* banner,
                       bool on, const core::Result<void>& stored) {
  if (!self) return;
  if (!stored) {
    self->fail(stored.error().text());
    return;
  }
  self->window().state().set_diagnostics_choice(on ? ui::DiagnosticsChoice::On : ui::DiagnosticsChoice::Off);
  if (banner_alive) {
    banner->set_consent(on ? ui::CrashConsent::Accepted : ui::CrashConsent::Refused);
    banner->set_consent_banner_visible(false);
  }
}

// Stores the consent under `diagnostics` (which also sets the process-wide
// switch) once the database is open, then shows it.
void set_crash_reports(QPointer<PrefsController> self, ui::CrashReports* banner, bool on) {
  auto cell = self->core().db;
  if (!cell) {
    self->fail(core::CoreError::message("base indisponible").text());
    return;
  }
  (void)shim::spawn_blocking([cell, self, on, banner, banner_alive = QPointer<QObject>(banner)] {
    auto db = cell->wait_database_open();
    auto stored = db ? core::diagnostics::diagnostics_setting_set(*core::startup::cache_settings_access(*db), on)
                     : core::Result<void>(std::unexpected(db.error()));
    runtime::post_to_ui([self, on, banner, banner_alive, stored = std::move(stored)] {
      crash_reports_set(self, banner_alive, banner, on, stored);
    });
  });
}

}  // namespace

void install_privacy_handlers(PrefsController& prefs, shell::MainWindow& main) {
  ui::SettingsState& state = prefs.window().state();
  QPointer<PrefsController> self(&prefs);

  state.on_int_pref_changed([self](const QString& key, int index) {
    if (!self) return;
    // The inbox and writing pages' choices take their own path.
    if (!general_pref_key(key)) {
      inbox::set_choice_preference(self->window(), key, index);
      return;
    }
    json probe = json::object();
    // An index the key does not offer starts no edit.
    if (!inbox::set_choice_pref(probe, key.toStdString(), index)) return;
    self->edit([key = key.toStdString(), index](json& p) {
      (void)inbox::set_choice_pref(p, key, index);
      return true;
    });
  });

  // Switches of the preference record; profile pictures have a setting of
  // their own ("avatars"), stored before the switch moves.
  state.on_bool_pref_changed([self](const QString& key, bool value) {
    if (!self || key.isEmpty()) return;
    if (!general_pref_key(key)) {
      inbox::set_switch_preference(self->window(), key, value);
      return;
    }
    if (key != QLatin1String("avatars")) {
      self->edit([key = key.toStdString(), value](json& p) {
        inbox::set_switch_pref(p, key, value);
        return true;
      });
      return;
    }
    set_avatars_choice(self, value);
  });

  state.on_add_trusted_domain([self](const QString& text) {
    const std::string domain = normalize_domain_input(text.toStdString());
    if (!self || domain.empty()) return;
    self->edit([domain](json& p) {
      add_trusted_domain(p, domain);
      return true;
    });
  });
  state.on_remove_trusted_domain([self](const QString& text) {
    const std::string domain = normalize_domain_input(text.toStdString());
    if (!self || domain.empty()) return;
    self->edit([domain](json& p) {
      remove_trusted_domain(p, domain);
      return true;
    });
  });

  // Blocking: a text that is neither an address nor a domain is refused
  // with the note; an accepted one is stored, then the inboxes are swept.
  // A block runs from the store until its sweep has returned, or until the
  // store failed; the flag stays up while any block started runs, since the
  // user may block another sender before the first sweep is back.
  auto blocks_running = std::make_shared<int>(0);
  state.on_block_sender([self, blocks_running](const QString& text) {
    if (!self) return;
    const auto entry = core::commands::rules::normalize_valid_address(text.toStdString());
    self->window().state().set_blocked_entry_invalid(!entry);
    if (!entry) return;
    auto finished = [self, blocks_running] {
      if (--*blocks_running == 0 && self) self->window().state().set_sender_block_running(false);
    };
    ++*blocks_running;
    self->window().state().set_sender_block_running(true);
    self->edit(
        [entry = *entry](json& p) {
          add_blocked_entry(p, entry);
          return true;
        },
        [self, finished](const json& stored) {
          if (self && self->core().sweep_blocked)
            self->core().sweep_blocked(inbox::string_items(stored, "blockedSenders"), finished);
          else
            finished();
        },
        finished);
  });
  // The row hands its shown text back; the stored entry it stands for goes.
  state.on_unblock_sender([self](const QString& shown) {
    if (!self) return;
    std::string entry = shown.toStdString();
    if (auto* rows = dynamic_cast<ui::RowModel<ui::SettingsListEntry>*>(self->window().state().get_blocked_senders())) {
      for (const auto& r : rows->rows())
        if (r.text == shown) entry = r.entry.toStdString();
    }
    self->edit([entry](json& p) {
      unblock_sender(p, entry);
      return true;
    });
  });

  // The crash-report consent: stored first, then both windows show it.
  ui::CrashReports* banner = &main.globals().crash_reports();
  state.on_diagnostics_toggled([self, banner, banner_alive = QPointer<QObject>(banner)](bool on) {
    if (self) set_crash_reports(self, banner_alive ? banner : nullptr, on);
  });
}

void install_privacy_view(SettingsWindow& window) { install_view(window, "privacy_page", "PrivacyPage.qml"); }

}  // namespace kelv::app::settings::general
