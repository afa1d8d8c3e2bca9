// Timed follow-ups of the user-interface thread, measured by the process
// clock. `ui_call_after` runs a body once after a delay; it is never
// cancelled, so a body that fires late checks what it needs.
// `UiRepeatingTimer` runs its body after every interval for as long as the
// timer exists: destroying it (clearing or replacing the field that holds
// it) stops it, also from within its own body.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "app/runtime/ui_post.h"

namespace kelv::app::runtime {

void ui_call_after(std::chrono::milliseconds delay, UiClosure body);

class UiRepeatingTimer {
 public:
  UiRepeatingTimer(std::chrono::milliseconds interval, std::function<void()> body);
  UiRepeatingTimer(UiRepeatingTimer&&) noexcept = default;
  UiRepeatingTimer& operator=(UiRepeatingTimer&& other) noexcept;
  UiRepeatingTimer(const UiRepeatingTimer&) = delete;
  UiRepeatingTimer& operator=(const UiRepeatingTimer&) = delete;
  ~UiRepeatingTimer();

  struct Run;

 private:
  void stop();
  std::shared_ptr<Run> run_;
};

}  // namespace kelv::app::runtime
