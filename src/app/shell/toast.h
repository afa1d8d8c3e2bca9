// The main window's toasts: one entry point that shows a notice with an
// optional undo record and hides it 7 seconds later unless a newer toast
// took its place.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <optional>

namespace kelv::app::ui {
struct Notice;
}

namespace kelv::app::shell {

class MainWindow;

inline constexpr std::chrono::seconds kToastDuration{7};

void show_toast(MainWindow& window, const ui::Notice& notice, std::optional<std::any> undo = std::nullopt);
// Hides the toast when `generation` is still the current one.
void hide_toast_if_current(std::uint64_t generation);
// Takes the undo record of the shown toast, leaving none.
std::optional<std::any> take_pending_undo();

}  // namespace kelv::app::shell
