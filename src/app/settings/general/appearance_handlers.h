// The handlers behind the appearance page: the theme choice (the system's
// through the desktop portal, light or dark) and the interface language,
// stored once the database is open and applied to both windows at once.
#pragma once

#include <memory>

#include "core/state/db_cell.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::settings {
class SettingsWindow;
}

namespace kelv::app::settings::general {

// The settings window shows the main window's theme and language choices
// and the desktop's dark preference; its two choices are stored and applied.
void install_appearance_handlers(SettingsWindow& window, shell::MainWindow& main,
                                 std::shared_ptr<core::state::DbCell> db);

void install_appearance_view(SettingsWindow& window);

// The language a choice stands for: 1 French, 2 English, 3 German, any
// other the locale's (English when the locale names none of the three).
std::uint8_t language_of_choice(int choice);

}  // namespace kelv::app::settings::general
