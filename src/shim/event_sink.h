// The one receiver of the core's named events. The application layer's
// dispatcher implements it; it is called on the emitting thread and must be
// safe to call from several threads at once.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace kelv::shim {

// Event payloads keep their members in the order the emitter wrote them.
using EventPayload = nlohmann::ordered_json;

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void dispatch(std::string_view name, EventPayload payload) = 0;
};

}  // namespace kelv::shim
