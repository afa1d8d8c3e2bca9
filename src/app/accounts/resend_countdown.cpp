#include "app/accounts/resend_countdown.h"

#include <QPointer>

#include <chrono>
#include <optional>
#include <utility>

#include "app/runtime/ui_cell.h"
#include "app/runtime/ui_timer.h"
#include "app/ui/globals.h"

namespace kelv::app::accounts {
namespace {

// The running countdown's repeating timer; none while nothing counts.
struct AccountCountdownTimer {
  std::optional<runtime::UiRepeatingTimer> timer;
};
runtime::UiCell<AccountCountdownTimer>& account_countdown_timer() {
  return runtime::thread_record<AccountCountdownTimer>();
}

// Replaces the cell's timer; the one taken out stops once the borrow is
// released.
void put_countdown_timer(std::optional<runtime::UiRepeatingTimer> timer) {
  auto gone = account_countdown_timer().with_mut(
      [&](AccountCountdownTimer& c) { return std::exchange(c.timer, std::move(timer)); });
}

// One second of the countdown: one less while two or more are left, else
// 0 and the timer goes. A form that is gone ends the countdown too.
void account_countdown_tick(const QPointer<ui::AccountSessionGlobal>& global) {
  if (global) {
    const int left = global->get_resend_seconds();
    if (left >= 2) {
      global->set_resend_seconds(left - 1);
      return;
    }
    global->set_resend_seconds(0);
  }
  put_countdown_timer(std::nullopt);
}

}  // namespace

void start_code_resend_countdown(ui::AccountSessionGlobal& global, int seconds) {
  global.set_resend_seconds(seconds < 0 ? 0 : seconds);
  std::optional<runtime::UiRepeatingTimer> timer;
  if (seconds > 0) {
    timer.emplace(std::chrono::seconds(1),
                  [global = QPointer<ui::AccountSessionGlobal>(&global)] { account_countdown_tick(global); });
  }
  put_countdown_timer(std::move(timer));
}

}  // namespace kelv::app::accounts
