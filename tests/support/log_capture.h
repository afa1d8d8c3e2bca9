// The lines one log target writes while a LogCapture lives, for tests that
// check what the program logs.
#pragma once

#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shim/log.h"

namespace kelv::test {

// The lines one target logs while the object lives, at the given level.
class LogCapture {
 public:
  LogCapture(std::string_view target, spdlog::level::level_enum level)
      : logger_(kelv::log::get(target)), old_level_(logger_->level()),
        sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
    sink_->set_pattern("%l %v");
    logger_->sinks().push_back(sink_);
    logger_->set_level(level);
  }
  ~LogCapture() {
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    logger_->set_level(old_level_);
  }
  std::vector<std::string> lines() const {
    auto out = sink_->last_formatted();
    for (auto& l : out) {
      while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    }
    return out;
  }
  // Waits (in real time) until a line containing `part` was logged.
  bool wait_for(std::string_view part) const {
    for (int i = 0; i < 1000; ++i) {
      for (const auto& l : lines()) {
        if (l.find(part) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  std::shared_ptr<spdlog::logger> logger_;
  spdlog::level::level_enum old_level_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace kelv::test
