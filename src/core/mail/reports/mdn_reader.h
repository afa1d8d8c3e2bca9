// Reading a received read receipt (a message disposition notification):
// which message was read, by whom, what happened to it and when.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelv::core::mail::reports {

struct MdnReport {
  std::string message_id;   // without angle brackets, never empty
  std::string recipient;    // lower case
  std::string disposition;  // ASCII lower case: "displayed", "deleted", ...
  std::int64_t at = 0;      // Unix seconds

  bool operator==(const MdnReport&) const = default;
};

// None when the message holds no readable report part, names no read
// message or no reader. A message without a usable Date is dated now
// (through the core clock).
std::optional<MdnReport> parse_mdn_report(std::string_view raw);

}  // namespace kelv::core::mail::reports
