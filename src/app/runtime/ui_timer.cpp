#include "app/runtime/ui_timer.h"

#include <memory>

#include "shim/clock.h"
#include "shim/runtime.h"

namespace kelv::app::runtime {

void ui_call_after(std::chrono::milliseconds delay, UiClosure body) {
  auto shared = std::make_shared<UiClosure>(std::move(body));
  (void)shim::clock().call_after(shim::runtime_handle().task_executor(), delay, [shared] {
    post_to_ui([shared]() mutable {
      if (*shared) (*shared)();
    });
  });
}

}  // namespace kelv::app::runtime
