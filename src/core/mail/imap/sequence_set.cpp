/*
 * Writes UID lists as text and reads sequence sets back into numbers. expand_sequence_set cuts the
 * set at its commas, has number() check each bound, and fails as a whole on the first bad part, so
 * no partial list is returned.
 */
#include "core/mail/imap/sequence_set.h"

#include <charconv>

namespace kelv::core::mail::imap {

std::string join_uids(std::span<const std::uint32_t> uids) {
  std::string out;
  for (std::size_t i = 0; i < uids.size(); ++i) {
    if (i) out.push_back(',');
    out += std::to_string(uids[i]);
  }
  return out;
}

namespace {
std::expected<std::uint32_t, std::string> number(std::string_view s) {
  std::uint32_t n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // The whole text must be consumed, which refuses "*" and "12x"; 0 is not a valid message number
  // or UID.
  if (s.empty() || ec != std::errc() || p != s.data() + s.size() || n == 0)
    return std::unexpected(std::string("bad number in sequence set"));
  return n;
}
}  // namespace

std::expected<std::vector<std::uint32_t>, std::string> expand_sequence_set(std::string_view set,
                                                                           std::size_t max_numbers) {
  std::vector<std::uint32_t> out;
  while (!set.empty()) {
    auto comma = set.find(',');
    std::string_view part = set.substr(0, comma);
    set = comma == std::string_view::npos ? std::string_view() : set.substr(comma + 1);
    // Without this a trailing comma, as in "1:3,", would end the loop unnoticed.
    if (comma != std::string_view::npos && set.empty()) return std::unexpected(std::string("empty sequence set part"));
    auto colon = part.find(':');
    auto a = number(part.substr(0, colon));
    if (!a) return std::unexpected(a.error());
    std::uint32_t b = *a;
    if (colon != std::string_view::npos) {
      auto bb = number(part.substr(colon + 1));
      if (!bb) return std::unexpected(bb.error());
      b = *bb;
    }
    // Bounds may come in either order: "3,9:8" gives 3, 8, 9.
    std::uint32_t lo = *a < b ? *a : b, hi = *a < b ? b : *a;
    // Checked in 64 bits before anything is added, so "1:4294967295" costs no memory.
    if (out.size() + (static_cast<std::uint64_t>(hi) - lo + 1) > max_numbers)
      return std::unexpected(std::string("sequence set too large"));
    // A 32-bit counter would wrap to 0 after 4294967295 and never end.
    for (std::uint64_t n = lo; n <= hi; ++n) out.push_back(static_cast<std::uint32_t>(n));
  }
  if (out.empty()) return std::unexpected(std::string("empty sequence set"));
  return out;
}

}  // namespace kelv::core::mail::imap
