#include "app/accounts/resend_countdown.h"

#include <QPointer>

#include <chrono>

#include "app/runtime/ui_timer.h"
#include "app/ui/globals.h"

namespace kelv::app::accounts {
namespace {

// The count running now; a tick of an earlier count finds another number
// and stops. Lives on the user-interface thread alone.
std::uint64_t running_count = 0;

void schedule_tick(QPointer<ui::AccountSessionGlobal> global, std::uint64_t count) {
  runtime::ui_call_after(std::chrono::seconds(1), [global, count] {
    if (count != running_count || global.isNull()) return;
    const int left = global->get_resend_seconds();
    if (left >= 2) {
      global->set_resend_seconds(left - 1);
      schedule_tick(global, count);
      return;
    }
    global->set_resend_seconds(0);
    running_count = 0;
  });
}

}  // namespace

void start_code_resend_countdown(ui::AccountSessionGlobal& global, int seconds) {
  global.set_resend_seconds(seconds < 0 ? 0 : seconds);
  static std::uint64_t next = 0;
  running_count = seconds > 0 ? ++next : 0;
  if (seconds > 0) schedule_tick(QPointer<ui::AccountSessionGlobal>(&global), running_count);
}

}  // namespace kelv::app::accounts
