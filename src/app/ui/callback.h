// One installable handler behind a callback of a user-interface global.
//
// The logic installs the handler (`install`), the views or the logic run it
// (`run`). Without a handler a run does nothing and returns the result type's
// default. Installing a handler from inside a run of the same callback is a
// programming error: it is detected when the running handler returns and
// stops the process, because the handler that was running would otherwise be
// replaced under its own feet.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include "shim/fatal.h"

namespace kelv::app::ui {

inline constexpr const char* kCallbackReentryText = "Callback Handler set while called";

template <class Sig>
class Callback;

template <class R, class... Args>
class Callback<R(Args...)> {
 public:
  using Handler = std::function<R(Args...)>;

  void install(Handler handler) {
    if (depth_ > 0) installed_while_running_ = true;
    handler_ = std::move(handler);
  }

  [[nodiscard]] bool installed() const { return static_cast<bool>(handler_); }

  R run(Args... args) {
    if (!handler_) {
      if constexpr (std::is_void_v<R>) return;
      else return R{};
    }
    // The copy keeps the running closure alive whatever the handler does.
    Handler current = handler_;
    ++depth_;
    struct Guard {
      Callback* self;
      ~Guard() {
        --self->depth_;
        if (self->installed_while_running_) {
          kelv::shim::fatal(kCallbackReentryText);
        }
      }
    } guard{this};
    return current(std::forward<Args>(args)...);
  }

 private:
  Handler handler_;
  int depth_ = 0;
  bool installed_while_running_ = false;
};

}  // namespace kelv::app::ui
