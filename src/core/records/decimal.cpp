/*
 * Builds the magnitude unsigned and applies the sign last, so the lowest 64-bit value can be read
 * without signed overflow.
 */
#include "core/records/decimal.h"

namespace kelv::core::records {

std::optional<std::int64_t> parse_i64(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool neg = false;
  if (text.front() == '+' || text.front() == '-') {
    neg = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t mag = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Checked before the multiply, so that ten times the magnitude plus a digit of 9 still fits.
    if (mag > (UINT64_MAX - 9) / 10) return std::nullopt;
    mag = mag * 10 + static_cast<unsigned>(c - '0');
  }
  if (neg) {
    // Negatives reach one further: "-9223372036854775808" has magnitude 2^63, which 0 - mag turns
    // into INT64_MIN.
    if (mag > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - mag);
  }
  if (mag > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(mag);
}

}  // namespace kelv::core::records
