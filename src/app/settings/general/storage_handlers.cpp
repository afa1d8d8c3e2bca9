// The core's headers use names that Qt defines as macros: they go first.
#include "app/settings/general/storage_handlers.h"
#include "core/commands/messages/cache_upkeep.h"
#include "core/commands/settings/cache_commands.h"
#include "core/storage/cache/cache_prune.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/images.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include <charconv>

#include "app/texts/date_texts.h"
#include "app/runtime/ui_post.h"
#include "app/settings/general/views.h"
#include "app/settings/settings_handlers.h"
#include "app/settings/settings_window.h"
#include "app/texts/settings_texts.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/qt_text.h"

namespace kelv::app::settings::general {

namespace {

texts::Lang lang_of(PrefsController& p) { return texts::language_of(p.window().globals().language().get_language()); }

// On the UI thread: the figures into the page's three lines.
void show_cache_stats(PrefsController& prefs, const core::storage::CacheStats& stats) {
  ui::SettingsState& state = prefs.window().state();
  const auto lang = lang_of(prefs);
  // size_text and figure_size_text take the language as its number, while the catalogue texts take
  // the Lang value; both come from the same window setting.
  const auto number = static_cast<std::uint8_t>(prefs.window().globals().language().get_language());
  state.set_storage_size(q(size_text(stats.database_bytes, number)));
  state.set_message_cache_size(q(
      texts::settings::cached_mail_counts(lang, static_cast<int>(stats.messages), static_cast<int>(stats.bodies))));
  state.set_image_cache_size(
      q(texts::settings::image_count(lang, static_cast<int>(stats.images), figure_size_text(stats.image_bytes, number))));
}

// Reads the figures in the background and shows them together; a failure
// leaves the shown ones.
void load_cache_stats(PrefsController& prefs) {
  auto cell = prefs.core().db;
  if (!cell) return;
  // The controller can be destroyed while the figures are being read. The QPointer then turns
  // null, and it is tested on the UI thread, where the controller is used.
  QPointer<PrefsController> self(&prefs);
  (void)shim::spawn_blocking([cell, self] {
    // May wait for the database to open, which is why it runs in the blocking task and not on the
    // UI thread.
    auto db = cell->wait_database_open();
    if (!db) return;
    auto stats = core::storage::cache_stats(**db);
    if (!stats) {
      kelv::log::get("settings")->warn("chiffres du cache illisibles : {}", stats.error().text());
      return;
    }
    runtime::post_to_ui([self, stats = *stats] {
      if (self) show_cache_stats(*self, stats);
    });
  });
}

// Runs detached from the page: `app` is a plain pointer that has to stay valid until the clearing
// ends, while the controller may vanish earlier and is only touched in the posted step. The
// outcome is reduced to a flag and a text before it is posted.
boost::asio::awaitable<void> clear_task(core::state::AppState* app, int kind, QPointer<PrefsController> self) {
  auto cleared = co_await core::commands::settings::clear_cache(*app, core::commands::settings::cache_clear_mode(kind));
  runtime::post_to_ui([self, ok = cleared.has_value(), failure = cleared ? std::string() : cleared.error().text()] {
    if (!self) return;
    // Lowered before the outcome is looked at, so that a failed clearing also ends the busy state
    // that on_clear_cache raised.
    self->window().state().set_storage_busy(false);
    if (!ok) {
      self->fail(failure);
      return;
    }
    // The page reads its figures again, as after any other change.
    load_cache_stats(*self);
  });
}

boost::asio::awaitable<void> rebuild_task(core::state::AppState* app, QPointer<PrefsController> self) {
  auto rebuilt = co_await core::commands::messages::rebuild_search_index(*app);
  runtime::post_to_ui([self, rebuilt = std::move(rebuilt)] {
    if (!self) return;
    self->window().state().set_storage_busy(false);
    // The state keeps what the last rebuild came to, as the notice says it.
    if (!rebuilt) {
      // One text serves both the status line, which stays on the page, and the failure report.
      const std::string failure = texts::settings::failed_with(lang_of(*self), rebuilt.error().text());
      self->window().state().set_index_status(QString::fromStdString(failure));
      self->fail(failure);
      return;
    }
    const int count = static_cast<int>(*rebuilt);
    self->window().state().set_index_status(QString::fromStdString(texts::settings::settings_notice_text(
        lang_of(*self), static_cast<int>(texts::settings::SettingsNoticeKind::reindexed), {}, count)));
    show_settings_notice(self->window(), {7, QString(), QString(), count});
  });
}

// Stores the limit when the database is already open (a failure is only
// logged), prunes the image cache to it (the unlimited choice, 0, keeps
// everything), then shows the figures again.
void set_image_cache_limit(QPointer<PrefsController> self, int megabytes) {
  // Going through the entry and back limits the value to those the select offers: 250 gives entry
  // 2 and 250 again, while 300 gives entry 1 and so 100. What is shown, stored and pruned to
  // therefore agrees.
  const int entry = cache_limit_entry(std::to_string(megabytes));
  const std::int64_t limit = cache_limit_megabytes(entry);
  self->window().state().set_image_cache_limit(entry);
  auto cell = self->core().db;
  if (!cell) return;
  (void)shim::spawn_blocking([cell, self, limit] {
    if (auto db = cell->cache_db()) {
      if (auto r = core::storage::kv_setting_set(*db, kImageCacheLimitSetting, std::to_string(limit)); !r)
        kelv::log::get("settings")->warn("plafond du cache non enregistré : {}", r.error().text());
    }
    // The limit is tested because 0 stands for unlimited, and passing it on would ask for a cache
    // of zero bytes. The prune takes bytes: 250 becomes 250 * 1048576 = 262144000.
    if (auto db = cell->wait_database_open(); db && limit > 0) {
      if (auto r = core::storage::image_cache_prune(**db, limit * 1048576); !r)
        kelv::log::get("settings")->warn("cache d'images non réduit : {}", r.error().text());
    }
    // Posted whether or not the steps above succeeded, since load_cache_stats reads the controller
    // and so belongs on the UI thread.
    runtime::post_to_ui([self] {
      if (self) load_cache_stats(*self);
    });
  });
}

}  // namespace

int cache_limit_entry(std::string_view stored) {
  std::int64_t v = 0;
  std::string_view t = stored;
  // std::from_chars accepts a minus sign but no plus sign, so "+50" is read as 50 only once the
  // plus is gone.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text has to be a number: "50 MB", " 50", a lone "+" and a value too large for 64
  // bits all fall back to entry 1.
  if (t.empty() || ec != std::errc{} || p != t.data() + t.size()) return 1;
  switch (v) {
    case 0: return 4;
    case 50: return 0;
    case 250: return 2;
    case 500: return 3;
    default: return 1;
  }
}

std::int64_t cache_limit_megabytes(int entry) {
  // Indexed by entry, so the order must mirror the switch in cache_limit_entry: 500 maps to entry
  // 3, and megabytes[3] is 500. The closing 0 is the unlimited entry.
  static constexpr std::int64_t megabytes[] = {50, 100, 250, 500, 0};
  return entry >= 0 && entry < 5 ? megabytes[entry] : 100;
}

std::string figure_size_text(std::int64_t bytes, std::uint8_t language) {
  // Converted without the test, -1 would become 18446744073709551615 and show as an enormous size.
  return size_text(bytes < 0 ? 0 : static_cast<std::uint64_t>(bytes), language);
}

std::string size_text(std::uint64_t bytes, std::uint8_t language) {
  // `kind` selects the unit that goes with `number`; any kind other than 0 and 1 is labelled in
  // megabytes.
  const auto [kind, number] = texts::format_size_short(bytes, language);
  const auto lang = texts::language_of(language);
  switch (kind) {
    case 0: return texts::settings::size_in_bytes(lang, number);
    case 1: return texts::settings::size_in_kb(lang, number);
    default: return texts::settings::size_in_mb(lang, number);
  }
}

void install_storage_handlers(PrefsController& prefs) {
  ui::SettingsState& state = prefs.window().state();
  QPointer<PrefsController> self(&prefs);
  // Entry 1, the 100 megabyte default, shows until the stored limit has been read.
  state.set_image_cache_limit(1);

  // The stored limit, each time the window comes on screen.
  QObject::connect(&state, &ui::SettingsState::window_shownChanged, &prefs, [self] {
    if (!self || !self->window().state().get_window_shown()) return;
    auto db = self->core().db ? self->core().db->cache_db() : nullptr;
    // While the database is not open yet the select keeps the entry it shows; the next showing of
    // the window tries again.
    if (!db) return;
    (void)shim::spawn_blocking([db, self] {
      auto stored = core::storage::kv_setting_get(*db, kImageCacheLimitSetting);
      if (!stored) kelv::log::get("settings")->warn("plafond du cache illisible : {}", stored.error().text());
      // A failed read and a setting that was never stored both give entry 1.
      const int entry = stored && *stored ? cache_limit_entry(**stored) : 1;
      runtime::post_to_ui([self, entry] {
        if (self) self->window().state().set_image_cache_limit(entry);
      });
    });
  });

  state.on_refresh_storage([self] {
    if (self) load_cache_stats(*self);
  });

  state.on_clear_cache([self](int kind) {
    if (!self || !self->core().app) return;
    // Raised before the task starts, so that the lowering posted at its end cannot come first.
    self->window().state().set_storage_busy(true);
    // The lambda only calls clear_task, whose parameters are taken by value and so live in the
    // coroutine itself, not in the lambda's captures.
    shim::spawn_detached([app = self->core().app, kind, self]() { return clear_task(app, kind, self); });
  });

  state.on_rebuild_index([self] {
    if (!self || !self->core().app) return;
    self->window().state().set_storage_busy(true);
    // Clears the outcome of the previous rebuild, which would otherwise stand beside the busy
    // state as if it were the new one.
    self->window().state().set_index_status(QString());
    shim::spawn_detached([app = self->core().app, self]() { return rebuild_task(app, self); });
  });

  // The select hands the megabytes of the picked entry.
  state.on_image_cache_limit_changed([self](int megabytes) {
    if (self) set_image_cache_limit(self, megabytes);
  });
}

void install_storage_view(SettingsWindow& window) { install_view(window, "storage_page", "StorageUpdatesPage.qml"); }

}  // namespace kelv::app::settings::general
