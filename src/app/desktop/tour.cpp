// The core's headers use names that Qt defines as macros: they go first.
#include "shim/log.h"
#include "app/desktop/tour.h"

#include <atomic>

#include "app/ui/globals_record.h"

namespace kelv::app::desktop {

namespace {
// Set by the start-up before the database opens, taken when it is open.
std::atomic<bool> tour_pending{false};
}  // namespace

// Two layers to check: the read itself may fail, and a successful read may hold no value.
bool tour_seen(core::diagnostics::SettingsAccess& settings) {
  auto value = settings.get(kTourSeenSetting);
  if (!value) return false;
  const auto& stored = *value;
  return stored && *stored == "1";
}

void install_tour_callbacks(ui::Tour& tour, TourHooks hooks) {
  tour.on_finished([&tour, hooks] {
    // Hidden before the flag is stored, so a closed database or a failed write cannot keep the
    // tour on screen. The flag then stays unset and the tour can come back at a later start.
    tour.set_visible(false);
    if (auto settings = hooks.settings_if_open ? hooks.settings_if_open() : nullptr) {
      if (auto stored = settings->set(kTourSeenSetting, "1"); !stored) {
        kelv::log::get("app")->warn("visite : mémorisation impossible : {}", stored.error().text());
      }
    }
    if (hooks.focus_main_view) hooks.focus_main_view();
  });
  // A replay neither reads nor clears the stored flag. The step is reset before the tour is shown,
  // so the step where it last ended does not appear.
  tour.on_replay([&tour, hooks] {
    if (hooks.close_popups) hooks.close_popups();
    if (hooks.raise_window) hooks.raise_window();
    tour.set_step(0);
    tour.set_visible(true);
  });
}

void show_welcome_tour_once(bool ready, core::diagnostics::SettingsAccess* settings,
                            const std::function<void()>& show) {
  if (!ready) {
    tour_pending.store(true);
    return;
  }
  // Of two ready calls after one mark, the first gets true and goes on, the second gets false and
  // returns.
  if (!tour_pending.exchange(false)) return;
  if (!settings) return;
  if (tour_seen(*settings)) return;
  if (show) show();
}

void show_tour_unless_seen(ui::Tour& tour, bool seen) {
  if (seen) return;
  tour.set_step(0);
  tour.set_visible(true);
}

}  // namespace kelv::app::desktop
