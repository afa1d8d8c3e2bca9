// An event sink for tests: keeps every event as (name, compact JSON).
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shim/event_sink.h"

namespace kelv::test {

class EventRecorder : public shim::EventSink {
 public:
  void dispatch(std::string_view name, shim::EventPayload payload) override {
    std::lock_guard lock(mutex);
    events.emplace_back(std::string(name), payload.dump());
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> events;
};

}  // namespace kelv::test
