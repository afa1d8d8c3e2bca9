// What the user is told when a message reached its visible recipients but
// one or more separately secured Bcc copies were refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::core::commands::send {

// One Bcc recipient whose own copy was refused, with the error as shown.
struct BccFailure {
  std::string address;
  std::string error;
  bool operator==(const BccFailure&) const = default;
};

// The marker callers that only see a failure text look for.
inline constexpr std::string_view kPartialBccMarker = "partial_bcc: ";

// The sentence alone, in `lang` (1 English, 2 German, anything else
// French): the addresses joined with ", " (named twice), the errors with
// " ; ", both in the order of the failures.
std::string partial_bcc_text(const std::vector<BccFailure>& failures, std::uint8_t lang);

// kPartialBccMarker followed by partial_bcc_text.
std::string partial_bcc_notice(const std::vector<BccFailure>& failures, std::uint8_t lang);

}  // namespace kelv::core::commands::send
