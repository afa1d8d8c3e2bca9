// The first-run tour's handlers on the `Tour` global: shown at start until
// the user has ended it once (setting "kelvaran.welcome.v1" = "1"), shown
// again on request, and remembered when it ends.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "core/diagnostics/diagnostics.h"

namespace kelv::app::ui {
class Tour;
}

namespace kelv::app::desktop {

inline constexpr std::string_view kTourSeenSetting = "kelvaran.welcome.v1";

// The settings store when the database is already open, else null; it
// never waits (the tour closes at once either way).
using SettingsIfOpen = std::function<std::shared_ptr<core::diagnostics::SettingsAccess>()>;

struct TourHooks {
  SettingsIfOpen settings_if_open;
  // The keyboard goes back to the main view.
  std::function<void()> focus_main_view;
  // The main window comes to the front (for a replay asked elsewhere).
  std::function<void()> raise_window;
  // The main window's open menus close, so that none is left over the tour.
  std::function<void()> close_popups;
};

// Whether the stored flag says the tour was seen (exactly "1"); a failed
// read counts as not seen.
bool tour_seen(core::diagnostics::SettingsAccess& settings);

void install_tour_callbacks(ui::Tour& tour, TourHooks hooks);

// At start, once the flag is read: shows the tour from its first step
// unless it was seen.
void show_tour_unless_seen(ui::Tour& tour, bool seen);

// The start-up tour's one decision. With `ready` false it only marks the
// tour pending. With `ready` true it takes the mark in one atomic exchange
// and stops when there was none, so that one mark decides at most once;
// then, without the settings store (the database is not open) it stops,
// the mark used up; a stored "1" shows nothing; no value, another value or
// a failed read calls `show`, which puts the tour at its first step.
void show_welcome_tour_once(bool ready, core::diagnostics::SettingsAccess* settings,
                            const std::function<void()>& show);

}  // namespace kelv::app::desktop
