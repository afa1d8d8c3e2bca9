// The lines one log target writes while a LogCapture lives, for tests that
// check what the program logs.
//
// A logger's sinks vector is read without a lock by every thread that logs
// through it, so a capture never adds its own sink there nor removes it: a
// fan-out sink is added to each logger once, with its first capture, and
// stays. It hands each line to the captures alive at that moment under a
// lock of its own, so a capture that goes while another thread logs is
// never written to afterwards. The first capture of a target should be made
// before the code under test starts logging through it.
#pragma once

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/sinks/sink.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shim/log.h"

namespace kelv::test {

namespace detail {

// Passes every line its logger lets through to the live captures' sinks.
class CaptureFanout final : public spdlog::sinks::sink {
 public:
  void log(const spdlog::details::log_msg& msg) override {
    std::lock_guard lock(mutex_);
    for (const auto& s : sinks_) s->log(msg);
  }
  void flush() override {}
  // Each capture formats its lines itself.
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

  void add(std::shared_ptr<spdlog::sinks::sink> s) {
    std::lock_guard lock(mutex_);
    sinks_.push_back(std::move(s));
  }
  // Once this returns, `s` is not written to again.
  void remove(const std::shared_ptr<spdlog::sinks::sink>& s) {
    std::lock_guard lock(mutex_);
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), s), sinks_.end());
  }

  // The logger's fan-out, added to its sinks the first time.
  static std::shared_ptr<CaptureFanout> of(spdlog::logger& logger) {
    static std::mutex registry_mutex;
    static std::map<const spdlog::logger*, std::shared_ptr<CaptureFanout>> registry;
    std::lock_guard lock(registry_mutex);
    auto& fanout = registry[&logger];
    if (!fanout) {
      fanout = std::make_shared<CaptureFanout>();
      logger.sinks().push_back(fanout);
    }
    return fanout;
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks_;
};

}  // namespace detail

// The lines one target logs while the object lives, at the given level
// (the last `capacity` of them).
class LogCapture {
 public:
  LogCapture(std::string_view target, spdlog::level::level_enum level, std::size_t capacity = 64)
      : logger_(kelv::log::get(target)), old_level_(logger_->level()),
        fanout_(detail::CaptureFanout::of(*logger_)),
        sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(capacity)) {
    sink_->set_pattern("%l %v");
    fanout_->add(sink_);
    logger_->set_level(level);
  }
  ~LogCapture() {
    fanout_->remove(sink_);
    logger_->set_level(old_level_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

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
  std::shared_ptr<detail::CaptureFanout> fanout_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace kelv::test
