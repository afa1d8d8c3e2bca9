// The handlers behind the updates block of the storage and updates page:
// the check started from the page with its status text, the channel
// (stored where the update client reads it, then a check) and the offer of
// a found update, which is the main window's update banner's.
#pragma once

#include <optional>
#include <string>

#include "app/settings/general/prefs_controller.h"
#include "app/texts/language.h"

namespace kelv::update_client {
struct UpdaterCell;
struct UpdateInfo;
}  // namespace kelv::update_client

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::settings::general {

// The status text of a check: up to date (no release), a newer release
// (available, or already installed by apt), or the error text as given.
std::string update_status_text(texts::Lang lang, const std::optional<update_client::UpdateInfo>& found);

// `cell` is the process's update client (empty: updates are not set up).
void install_updates_handlers(PrefsController& prefs, shell::MainWindow& main, update_client::UpdaterCell& cell);

}  // namespace kelv::app::settings::general
