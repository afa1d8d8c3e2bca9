// The update banner's state on the `Updater` global: an offer, the start of
// its installation (once at a time), the download progress, finished steps,
// a failure and the all-clear. Background work never writes the global: it
// posts these operations to the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelv::app::shell {

class MainWindow;

struct UpdateOffer {
  std::string version;
  std::string current_version;
  std::optional<std::uint64_t> size;
  bool mandatory = false;
  bool delta_usable = false;
  bool apt_installed = false;
  std::string notes;  // the release notes, empty when the offer has none
};

// What the banner's operations call out to; the updater fills them in the
// holder the program hands to the banner.
struct UpdateHooks {
  // Starts the installation run on the background runtime (restart only
  // when the package manager already installed the version).
  std::function<void(bool restart_only)> start_run;
  std::function<void()> restart;
};

// Installs the banner's install, dismiss and restart handlers, which run
// through `hooks` (read when a button is pressed).
void install_update_handlers(MainWindow& window, std::shared_ptr<const UpdateHooks> hooks);

// A newer version was found. Given `install` (the updater's own check), a
// mandatory one not yet installed by the package manager starts installing
// at once through it; without, the offer is only shown (a check the user
// asked for shows what it found).
void show_update_offer(MainWindow& window, const UpdateOffer& offer, const UpdateHooks* install = nullptr);
// Whether an installation started in this process is under way.
bool update_install_running();
// Starts the installation through `hooks` unless one is running; false
// when refused.
bool start_update_install(MainWindow& window, const UpdateHooks& hooks);
void report_update_progress(MainWindow& window, std::uint64_t done, std::uint64_t total);
void complete_update_phase(MainWindow& window, int step);
// The run failed: the error is shown and a new attempt may start.
void complete_update_failed(MainWindow& window, std::string_view error);
// The running version is current.
void complete_no_update(MainWindow& window);

}  // namespace kelv::app::shell
