// When an opened message is marked read: the "markAsRead" preference says
// "open" (at once, the default), "delay" (once it has stayed open for two
// seconds) or "never". A delayed mark is dropped when another message is
// opened or the reader closes before it fires.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

namespace kelv::app::reader {

enum class MarkReadMode : std::uint8_t { Open, Delay, Never };

inline constexpr auto kMarkReadDelay = std::chrono::milliseconds(2000);

// Unknown values, a missing member or unreadable preferences mark at once.
MarkReadMode mark_read_mode(const std::optional<nlohmann::json>& prefs);

// Marks for the reader on the user-interface thread, at most one waiting.
class ReadMarker {
 public:
  // Runs `mark` as the mode says: now, after the delay, or never. Whatever
  // was waiting is dropped first.
  void opened(MarkReadMode mode, std::function<void()> mark);
  // The shown message changed or the reader closed.
  void cancel() { ++*round_; }

 private:
  std::shared_ptr<std::uint64_t> round_ = std::make_shared<std::uint64_t>(0);
};

}  // namespace kelv::app::reader
