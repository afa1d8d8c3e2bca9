// A background action's result handed back to its owner on the
// user-interface thread: the call runs there on a later turn, and only
// while the owner (and with it the window) still exists.
#pragma once

#include <memory>
#include <utility>

#include "app/runtime/ui_post.h"

namespace kelv::app::actions {

template <class F>
void post_to(const std::weak_ptr<ListActions>& weak, F fn) {
  runtime::post_to_ui([weak, fn = std::move(fn)]() mutable {
    if (auto a = weak.lock()) fn(*a);
  });
}

}  // namespace kelv::app::actions
