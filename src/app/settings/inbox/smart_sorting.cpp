/*
 * Runs the long smart-sorting actions of the settings page in the background and brings their
 * results back to its state. A click passes a shared busy flag, spawns a coroutine that awaits the
 * core command, and posts the outcome to the user-interface thread, where the flag is lowered.
 * Turning the feature on or off ends with a fresh status read; sorting again ends with a notice
 * alone. Tasks hold the window through a QPointer, so a result that arrives after the window is
 * gone is dropped.
 */
#include "app/settings/inbox/smart_sorting.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "app/helpers/error_display.h"
#include "app/runtime/ui_post.h"
#include "app/common/prefs_edit_queue.h"
#include "app/settings/settings_handlers.h"
#include "app/settings/settings_window.h"
#include "app/shell/event_dispatcher.h"
#include "app/texts/language.h"
#include "app/texts/settings_texts.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "core/commands/smart/smart_commands.h"
#include "core/records/codec.h"
#include "core/records/outcomes.h"
#include "core/search/model.h"
#include "core/search/smart_state.h"
#include "core/state/app_state.h"
#include "core/storage/db/settings.h"
#include "core/storage/search/search_semantic.h"
#include "shim/app_handle.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::settings::inbox {

namespace {

namespace smart = core::commands::smart;

// Guards the optional in source_slot(), which is read when a download is asked for and replaced by
// set_smart_model_source().
std::mutex source_mutex;
std::optional<smart::ModelSource>& source_slot() {
  static std::optional<smart::ModelSource> s;
  return s;
}

// Returns a copy made under the lock, so a download keeps the source it started with even if the
// slot is replaced meanwhile.
smart::ModelSource model_source() {
  std::lock_guard lock(source_mutex);
  const auto& set = source_slot();
  return set ? *set : smart::published_model_source();
}

// The notice of a failed run: the kind's sentence, one space, the error.
void show_failure(SettingsWindow& window, int kind, const std::string& error) {
  // `kind` only chooses the sentence here; the notice itself goes out as kind 1 with the finished
  // text, in the language in use at this moment.
  const auto lang = texts::language_of(window.globals().language().get_language());
  const std::string text = texts::settings::notice_text(lang, kind, "", "", 0, 0) + " " + error;
  show_settings_notice(window, SettingsNotice{1, QString::fromStdString(text), QString(), 0});
}

// The first setting or count that cannot be read ends the report with its error, so a partly
// filled status never gets out.
core::Result<core::records::SmartStatus> smart_status_report(core::storage::CacheDb& db) {
  core::records::SmartStatus status;
  auto enabled = core::storage::kv_setting_get(db, core::search::kSmartCategoriesSetting);
  if (!enabled) return std::unexpected(enabled.error());
  auto stats = core::storage::kv_setting_get(db, "category_model_stats");
  if (!stats) return std::unexpected(stats.error());
  auto counts = core::storage::sem_progress_counts(db);
  if (!counts) return std::unexpected(counts.error());
  auto dir = core::search::local_model_dir();
  status.enabled = core::records::smart_enabled(*enabled);
  // A model directory that cannot be determined is no error for the report: it is passed on as
  // nullopt.
  status.installed = core::records::smart_model_installed(dir ? std::optional(*dir) : std::nullopt);
  status.vectors = counts->vectors;
  status.pending = counts->pending;
  status.stats = core::records::smart_stats(*stats);
  return status;
}

// The end of a model download started from the page: nothing runs any
// more, no progress is shown, a failure is told, and the page's status is
// read again whatever the outcome.
void smart_model_ready(SettingsWindow& window, const core::Result<void>& downloaded) {
  window.state().set_smart_model_busy(false);
  window.state().set_smart_model_progress(-1);
  if (!downloaded) show_failure(window, 28, helpers::error_display_text(downloaded.error()));
  refresh_smart_status(window);
}

// The end of a sorting asked for from the page. The sorting command gives
// no count: the notice carries -1.
void smart_sort_done(SettingsWindow& window, const core::Result<void>& sorted) {
  // Lowered before the outcome is looked at, so that a failed sorting does not leave the page's
  // actions blocked.
  window.state().set_smart_model_busy(false);
  if (!sorted) {
    show_failure(window, 29, helpers::error_display_text(sorted.error()));
    return;
  }
  show_settings_notice(window, SettingsNotice{8, QString(), QString(), -1});
}

// Turns smart categories on by downloading the model, with the application
// handle so that the download reports its progress.
boost::asio::awaitable<void> enable_smart_categories(QPointer<SettingsWindow> guard, smart::ModelSource source) {
  // Both parameters are taken by value: the coroutine frame owns them across the co_await,
  // whatever becomes of the caller's copies.
  shim::AppHandle handle = shim::app_handle();
  auto downloaded = co_await smart::download_category_model(handle, core::state::app_state(handle), true, source);
  runtime::post_to_ui([guard, downloaded = std::move(downloaded)] {
    if (guard) smart_model_ready(*guard, downloaded);
  });
}

// Sorts the inbox into its categories at once.
boost::asio::awaitable<void> sort_smart_now(QPointer<SettingsWindow> guard) {
  shim::AppHandle handle = shim::app_handle();
  auto sorted = co_await smart::recompute_categories(handle, core::state::app_state(handle));
  runtime::post_to_ui([guard, sorted = std::move(sorted)] {
    if (guard) smart_sort_done(*guard, sorted);
  });
}

}  // namespace

void set_smart_model_source(std::optional<smart::ModelSource> source) {
  std::lock_guard lock(source_mutex);
  source_slot() = std::move(source);
}

std::string smart_status_text(const core::records::SmartStatus& status) {
  // The members in their fixed order; the stored stats as they read.
  nlohmann::ordered_json line;
  // ordered_json keeps the order of these assignments; plain nlohmann::json would sort the keys
  // and put "pending" and "stats" before "vectors".
  line["enabled"] = status.enabled;
  line["installed"] = status.installed;
  line["vectors"] = status.vectors;
  line["pending"] = status.pending;
  line["stats"] = status.stats;
  return line.dump();
}

// Returns at once; the database is read on a blocking worker, and only the resulting on/off value
// goes back to the page. The window is touched nowhere but in the posted step.
void refresh_smart_status(SettingsWindow& window) {
  QPointer<SettingsWindow> guard(&window);
  (void)shim::spawn_blocking([guard] {
    auto db = common::prefs_database();
    if (!db) return;
    // A store that cannot be counted leaves the page as it was.
    auto report = smart_status_report(**db);
    if (!report) return;
    kelv::log::get("settings")->info("classement intelligent> {}", smart_status_text(*report));
    const bool active = core::records::smart_sorting_active(core::records::to_json_value(*report));
    runtime::post_to_ui([guard, active] {
      if (guard) guard->state().set_smart_sorting_state(active ? ui::SmartSortingState::On : ui::SmartSortingState::Off);
    });
  });
}

// Works on any JSON value without throwing for a missing or mistyped member. With done 1 and total
// 200 the quotient gives 0.5, shown as 1. The result is not capped at 100: done 5 without a total
// gives 500.
int model_download_percent(const nlohmann::json& payload) {
  auto number = [&](const char* key) -> std::optional<double> {
    if (!payload.is_object()) return std::nullopt;
    auto it = payload.find(key);
    if (it == payload.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
  };
  const double done = number("done").value_or(0.0);
  double total = number("total").value_or(1.0);
  // Written as a negation so that a NaN total, for which every comparison is false, also becomes
  // 1; this rules out division by zero too.
  if (!(total >= 1.0)) total = 1.0;
  const double percent = std::round(done / total * 100.0);
  // NaN passes through std::clamp unchanged, and converting it to int is undefined, so it is
  // caught first.
  if (std::isnan(percent)) return 0;
  // The bounds are those of int, since converting a double outside them is undefined behaviour; an
  // infinite quotient ends at one of them.
  return static_cast<int>(std::clamp(percent, static_cast<double>(std::numeric_limits<int>::min()),
                                     static_cast<double>(std::numeric_limits<int>::max())));
}

// The state's callbacks hold raw pointers, while the spawned tasks and the event handler, which
// may run after the window is gone, hold a QPointer.
void install_smart_sorting_handlers(SettingsWindow& window) {
  ui::SettingsState* state = &window.state();
  SettingsWindow* w = &window;
  state->set_smart_model_progress(-1);

  state->on_download_smart_model([w, state] {
    // The busy flag is shared by all three actions, so one under way makes the others return
    // without effect. It is raised before the task is spawned, so a second click already finds it
    // set.
    if (state->get_smart_model_busy() || !shim::app_handle_is_set()) return;
    state->set_smart_model_busy(true);
    state->set_smart_model_progress(0);
    shim::spawn_detached([guard = QPointer<SettingsWindow>(w), source = model_source()]() {
      return enable_smart_categories(guard, source);
    });
  });
  state->on_turn_off_smart_sorting([w, state] {
    if (state->get_smart_model_busy() || !shim::app_handle_is_set()) return;
    state->set_smart_model_busy(true);
    QPointer<SettingsWindow> guard(w);
    shim::spawn_detached([guard]() -> boost::asio::awaitable<void> {
      shim::AppHandle handle = shim::app_handle();
      // The same command as for turning on, with false and no model source.
      auto r = co_await smart::download_category_model(handle, core::state::app_state(handle), false);
      runtime::post_to_ui([guard, r = std::move(r)] {
        if (!guard) return;
        guard->state().set_smart_model_busy(false);
        // The error is shown without an introductory sentence. The status is read again on failure
        // as well, so the switch returns to what the store holds.
        if (!r) {
          show_settings_notice(*guard,
                               SettingsNotice{1, QString::fromStdString(helpers::error_display_text(r.error())), QString(), 0});
        }
        refresh_smart_status(*guard);
      });
    });
  });
  state->on_reclassify_inbox([w, state] {
    if (state->get_smart_model_busy() || !shim::app_handle_is_set()) return;
    state->set_smart_model_busy(true);
    shim::spawn_detached([guard = QPointer<SettingsWindow>(w)]() { return sort_smart_now(guard); });
  });
  // Download progress, as a percentage of the announced size, while the
  // download started here runs (an event that arrives after its end would
  // otherwise show a download that is over).
  QPointer<SettingsWindow> guard(w);
  (void)shell::add_event_handler(smart::kSmartDownloadEvent, [guard](const shim::EventPayload& payload) {
    // A payload that is not an object would count as 0 percent and throw the shown progress back
    // to the start, so it is ignored.
    if (!guard || !payload.is_object() || !guard->state().get_smart_model_busy()) return;
    guard->state().set_smart_model_progress(model_download_percent(payload));
  });
}

}  // namespace kelv::app::settings::inbox
