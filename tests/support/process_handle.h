// The one application handle of a test program, made on first use and set
// as the process's own, as the program's is: its events reach one main
// window's listener for the whole program. What the handle manages is the
// test's: most give it one application state and store for the program;
// `process_handle_with_fresh_state` gives it a new state on every call.
#pragma once

#include <memory>

#include "app/shell/event_dispatcher.h"
#include "core/state/app_state.h"
#include "shim/app_handle.h"
#include "support/temp_dir.h"

namespace kelv::test {

inline std::shared_ptr<app::shell::AppEventListener>& process_events() {
  static auto events = std::make_shared<app::shell::AppEventListener>();
  return events;
}

inline shim::AppHandle& process_handle() {
  static shim::AppHandle handle = [] {
    auto h = shim::AppHandle::create(process_events());
    shim::set_app_handle(h);
    return h;
  }();
  return handle;
}

// The handle with a new, empty application state (no store published yet)
// over one folder of the program's, for a test that starts from nothing.
inline shim::AppHandle& process_handle_with_fresh_state() {
  auto& handle = process_handle();
  static TempDir state_dir;
  handle.manage(std::make_shared<core::state::AppState>(state_dir.path()));
  return handle;
}

}  // namespace kelv::test
