#include "app/shell/toast.h"

#include "app/runtime/ui_timer.h"
#include "app/shell/main_window.h"
#include "app/state/ui_state.h"
#include "app/ui/records.h"

namespace kelv::app::shell {

void show_toast(MainWindow& window, const ui::Notice& notice, std::optional<std::any> undo) {
  const bool has_undo = undo.has_value();
  const std::uint64_t generation = state::ui_state().with_mut([&](state::UiState& s) {
    s.pending_undo = std::move(undo);
    return ++s.toast_generation;
  });
  window.set_toast_notice(notice);
  window.set_toast_has_action(has_undo);
  window.set_toast_visible(true);
  runtime::ui_call_after(kToastDuration, [generation] { hide_toast_if_current(generation); });
}

void hide_toast_if_current(std::uint64_t generation) {
  auto window = main_window_cell().upgrade();
  if (!window) return;
  const bool current = state::ui_state().with_mut([&](state::UiState& s) {
    if (s.toast_generation != generation) return false;
    s.pending_undo.reset();
    return true;
  });
  if (current) window->set_toast_visible(false);
}

std::optional<std::any> take_pending_undo() {
  return state::ui_state().with_mut([](state::UiState& s) {
    std::optional<std::any> out = std::move(s.pending_undo);
    s.pending_undo.reset();
    return out;
  });
}

}  // namespace kelv::app::shell
