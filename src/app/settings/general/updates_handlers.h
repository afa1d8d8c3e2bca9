// The handlers behind the updates block of the storage and updates page:
// the check started from the page with its status text, the channel
// (stored where the update client reads it, then a check) and the offer of
// a found update, which is the main window's update banner's.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "app/settings/general/prefs_controller.h"
#include "app/texts/language.h"

namespace kelv::updater {
struct UpdaterDefaults;
}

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

// Stores the channel choice (1 beta, any other value stable) in the file
// "canal" of the update client's state folder, which the check reads each
// time. A folder that cannot be made is no reason to stop: the write then
// says what failed. A failed write is logged and returned.
std::expected<void, std::string> save_update_channel(const updater::UpdaterDefaults& config, int channel);

// `cell` is the process's update client (empty: updates are not set up).
void install_updates_handlers(PrefsController& prefs, shell::MainWindow& main, update_client::UpdaterCell& cell);

}  // namespace kelv::app::settings::general
