// The core's headers use names that Qt defines as macros: they go first.
#include "app/settings/general/appearance_handlers.h"
#include "core/startup/ui_language.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/settings.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include <QPointer>

#include <algorithm>
#include <array>

#include "app/runtime/ui_post.h"
#include "app/settings/general/views.h"
#include "app/settings/settings_window.h"
#include "app/shell/appearance.h"
#include "app/shell/main_window.h"
#include "app/startup/language_choice.h"
#include "app/startup/window_choices.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"

namespace kelv::app::settings::general {

namespace {

constexpr std::array<std::string_view, 3> kThemeTexts = {"system", "light", "dark"};
constexpr std::array<std::string_view, 4> kLanguageTexts = {"auto", "fr", "en", "de"};

}  // namespace

std::uint8_t language_of_choice(int choice) {
  switch (choice) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return startup::ui_language_from_locale();
  }
}

namespace {

// Both windows take the theme `index` (as chosen, not clamped).
void show_theme_choice(QPointer<QObject> main_alive, shell::MainWindow* main_window, int index) {
  if (main_alive) shell::apply_theme_choice(*main_window, index);
}

// The theme: stored when the database is open (a failed write only
// logged), then both windows take it.
void set_theme_task(std::shared_ptr<core::state::DbCell> db, int index, QPointer<QObject> main_alive,
                    shell::MainWindow* main_window) {
  const std::string_view text = kThemeTexts[static_cast<std::size_t>(std::clamp(index, 0, 2))];
  (void)shim::spawn_blocking([db, text, index, main_alive, main_window] {
    if (auto cache = db ? db->cache_db() : nullptr) {
      if (auto r = core::storage::kv_setting_set(*cache, startup::kThemeChoiceSetting, text); !r)
        kelv::log::get("settings")->warn("thème non enregistré : {}", r.error().text());
    }
    runtime::post_to_ui([index, main_alive, main_window] { show_theme_choice(main_alive, main_window, index); });
  });
}

// Both windows take the language, and the choice shows as made.
void show_language_choice(QPointer<QObject> main_alive, shell::MainWindow* main_window, int index, std::uint8_t lang) {
  if (!main_alive) return;
  main_window->set_language(lang);
  main_window->globals().settings_state().set_language_choice(static_cast<ui::LanguageChoice>(index));
}

// The language: the core's and both windows', stored with the choice.
// A choice made while the database is still opening applies at once and
// is stored once the database is there.
void set_language_choice(std::shared_ptr<core::state::DbCell> db, int index, QPointer<QObject> main_alive,
                         shell::MainWindow* main_window) {
  (void)shim::spawn_blocking([db, index, main_alive, main_window] {
    const std::uint8_t lang = language_of_choice(index);
    core::lang::set_ui_lang(lang);
    const auto show = [index, lang, main_alive, main_window] {
      runtime::post_to_ui(
          [index, lang, main_alive, main_window] { show_language_choice(main_alive, main_window, index, lang); });
    };
    const bool open = db && db->cache_db();
    if (!open) show();
    if (db) {
      if (auto r = core::startup::save_ui_language(*db, core::lang::ui_language_code()); !r)
        kelv::log::get("settings")->warn("langue non enregistrée : {}", r.error().text());
      if (auto cache = db->cache_db()) {
        const std::string_view choice = kLanguageTexts[static_cast<std::size_t>(std::clamp(index, 0, 3))];
        (void)core::storage::kv_setting_set(*cache, startup::kLanguageChoiceSetting, choice);
      }
    }
    if (open) show();
  });
}

}  // namespace

void install_appearance_handlers(SettingsWindow& window, shell::MainWindow& main,
                                 std::shared_ptr<core::state::DbCell> db) {
  ui::SettingsState* from = &main.globals().settings_state();
  ui::SettingsState* to = &window.state();
  auto copy = [from, to] {
    to->set_theme_choice(from->get_theme_choice());
    to->set_language_choice(from->get_language_choice());
    to->set_system_dark(from->get_system_dark());
    to->set_scheme_dark(from->get_scheme_dark());
  };
  copy();
  for (auto sig : {&ui::SettingsState::theme_choiceChanged, &ui::SettingsState::language_choiceChanged,
                   &ui::SettingsState::system_darkChanged, &ui::SettingsState::scheme_darkChanged}) {
    QObject::connect(from, sig, to, copy);
  }

  QPointer<QObject> main_alive(main.window());
  shell::MainWindow* main_window = &main;
  // The page's choice, and the main window's theme button (which chooses
  // the other of light and dark), are stored and applied alike.
  to->on_theme_choice_changed(
      [db, main_alive, main_window](int index) { set_theme_task(db, index, main_alive, main_window); });
  from->on_theme_choice_changed(
      [db, main_alive, main_window](int index) { set_theme_task(db, index, main_alive, main_window); });
  to->on_language_choice_changed(
      [db, main_alive, main_window](int index) { set_language_choice(db, index, main_alive, main_window); });
}

void install_appearance_view(SettingsWindow& window) { install_view(window, "appearance_page", "AppearanceLanguagePage.qml"); }

}  // namespace kelv::app::settings::general
