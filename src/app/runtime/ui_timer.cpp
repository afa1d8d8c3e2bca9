/*
 * Turns callbacks of the process clock into closures on the user-interface thread. A single delay
 * posts its body once; a repeating timer is a chain of single delays, where each turn schedules
 * the next one and then runs the body. The clock's callback holds the shared run state weakly, so
 * the timer object owns the chain, and stopping or destroying it ends the repetition.
 */
#include "app/runtime/ui_timer.h"

#include <memory>
#include <utility>

#include "shim/clock.h"
#include "shim/runtime.h"

namespace kelv::app::runtime {

void ui_call_after(std::chrono::milliseconds delay, UiClosure body) {
  // The closure can only be moved; behind a shared pointer both lambdas can hold it by copy.
  auto shared = std::make_shared<UiClosure>(std::move(body));
  (void)shim::clock().call_after(shim::runtime_handle().task_executor(), delay, [shared] {
    post_to_ui([shared]() mutable {
      if (*shared) (*shared)();
    });
  });
}

// Lives on the user-interface thread; the pending call reaches it weakly.
struct UiRepeatingTimer::Run {
  std::chrono::milliseconds interval;
  std::function<void()> body;
  shim::TimerHandle next;
  bool stopped = false;
};

namespace {

void schedule(const std::shared_ptr<UiRepeatingTimer::Run>& run) {
  run->next = shim::clock().call_after(shim::runtime_handle().task_executor(), run->interval,
                                       [weak = std::weak_ptr(run)] {
                                         post_to_ui([weak] {
                                           // This strong pointer keeps the body alive while it
                                           // runs, even when the body destroys its own timer.
                                           auto run = weak.lock();
                                           if (!run || run->stopped) return;
                                           // The next run is due one interval on, whatever the
                                           // body does; a body that drops the timer cancels it.
                                           schedule(run);
                                           run->body();
                                         });
                                       });
}

}  // namespace

UiRepeatingTimer::UiRepeatingTimer(std::chrono::milliseconds interval, std::function<void()> body)
    : run_(std::make_shared<Run>(Run{interval, std::move(body), {}, false})) {
  schedule(run_);
}

UiRepeatingTimer& UiRepeatingTimer::operator=(UiRepeatingTimer&& other) noexcept {
  if (this != &other) {
    // Cancels the pending call of the run being replaced before its pointer is overwritten.
    stop();
    run_ = std::move(other.run_);
  }
  return *this;
}

UiRepeatingTimer::~UiRepeatingTimer() { stop(); }

void UiRepeatingTimer::stop() {
  if (!run_) return;
  run_->stopped = true;
  run_->next.cancel();
  run_.reset();
}

}  // namespace kelv::app::runtime
