// The core's events, turned into work on the user-interface thread. Each
// known event name has a handler slot that its feature installs; an event
// whose slot is empty, or whose name is not known, is logged at DEBUG and
// dropped. Payloads carry addresses and subjects: the log shows them only
// at TRACE.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shim/event_sink.h"

namespace kelv::app::shell {

using EventHandler = std::function<void(const shim::EventPayload&)>;

// The event names this program handles.
bool is_dispatched_event(std::string_view name);

// The known events that no feature handles yet: after the program's
// start-up there must be none, or the core's reports of them are lost.
std::vector<std::string> events_without_handler();

// Installs the handler of one known event; false for another name.
bool install_event_handler(std::string_view name, EventHandler handler);
// Adds a handler after the one installed (if any), so that two features can
// follow the same event; false for a name that is not dispatched.
bool add_event_handler(std::string_view name, EventHandler handler);

// A payload's text field: the member when the payload is an object holding
// it as a string, else the field's default. A payload of another shape gives
// the defaults, so that an event is never refused for its payload.
std::string payload_text(const shim::EventPayload& payload, std::string_view key, std::string_view fallback = {});

// The sink given to the application handle. Handlers run on the
// user-interface thread, in the order the events came, and only while the
// main window exists.
class AppEventListener final : public shim::EventSink {
 public:
  void dispatch(std::string_view name, shim::EventPayload payload) override;
};

}  // namespace kelv::app::shell
