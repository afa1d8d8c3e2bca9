/*
 * Converts between lists of message numbers and IMAP sequence sets. Writing goes through sorted,
 * merged runs, which are joined whole or cut into chunks that fit a command line. Reading goes
 * through one strict parser, whose parts are either expanded in the order written or merged into
 * ranges for lookup. COPYUID relies on the expanded form, because it pairs two sets by position.
 */
#include "core/mail/imap/protocol/sequence_set.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "base/text/header_text.h"
#include "core/mail/imap/protocol/parser.h"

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

// Sorted, merged runs of the UIDs (0 left out).
std::vector<std::pair<std::uint32_t, std::uint32_t>> uid_runs(std::span<const std::uint32_t> uids) {
  std::vector<std::uint32_t> sorted(uids.begin(), uids.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  for (auto u : sorted) {
    if (u == 0) continue;
    // Sorting and removing duplicates first makes this single comparison enough: 3,1,2,2,7 becomes
    // the runs 1:3 and 7:7.
    if (!runs.empty() && runs.back().second + 1 == u) runs.back().second = u;
    else runs.emplace_back(u, u);
  }
  return runs;
}

std::string run_text(std::pair<std::uint32_t, std::uint32_t> r) {
  if (r.first == r.second) return std::to_string(r.first);
  return std::to_string(r.first) + ":" + std::to_string(r.second);
}

}  // namespace

std::string compress_uids(std::span<const std::uint32_t> uids) {
  std::string out;
  for (const auto& r : uid_runs(uids)) {
    if (!out.empty()) out.push_back(',');
    out += run_text(r);
  }
  return out;
}

std::vector<std::string> uid_set_chunks(std::span<const std::uint32_t> uids, std::size_t max_octets) {
  std::vector<std::string> out;
  std::string cur;
  for (const auto& r : uid_runs(uids)) {
    const std::string t = run_text(r);
    // The extra 1 is the comma. With a limit of 7, "1:3,7" (5 octets) cannot take "10:12", so it
    // is put out and a new chunk starts. A run is never split: one longer than the limit gets a
    // chunk to itself.
    if (!cur.empty() && cur.size() + 1 + t.size() > max_octets) out.push_back(std::exchange(cur, {}));
    if (!cur.empty()) cur.push_back(',');
    cur += t;
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

std::size_t uid_set_budget(std::string_view verb, std::string_view rest) {
  constexpr std::size_t kTagAndSpaces = 16 + 1 + 2;
  // The test in the return also keeps the unsigned subtraction from wrapping when verb and rest
  // alone fill the line. The floor of 21 is 10 digits, a colon and 10 digits.
  const std::size_t used = kTagAndSpaces + verb.size() + rest.size();
  // Never below what one range of two 10-digit UIDs needs.
  return used + 21 >= kMaxCommandLine ? 21 : kMaxCommandLine - used;
}

namespace {
// The whole text must be one number from 1 to 4294967295: "12x", "0", "*" and an empty part are
// all refused.
std::expected<std::uint32_t, std::string> number(std::string_view s) {
  std::uint32_t n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size() || n == 0)
    return std::unexpected(std::string("bad number in sequence set"));
  return n;
}
}  // namespace

namespace {

// The set's parts as (low, high), in the order written.
std::expected<std::vector<std::pair<std::uint32_t, std::uint32_t>>, std::string> parts_of(std::string_view set) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  while (!set.empty()) {
    auto comma = set.find(',');
    std::string_view part = set.substr(0, comma);
    set = comma == std::string_view::npos ? std::string_view() : set.substr(comma + 1);
    // "1," would otherwise end the loop unnoticed; in ",1" or "1,,2" the empty part reaches
    // number(), which refuses it.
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
    // A range may be written either way round: 9:5 is stored as (5, 9).
    out.emplace_back(*a < b ? *a : b, *a < b ? b : *a);
  }
  if (out.empty()) return std::unexpected(std::string("empty sequence set"));
  return out;
}

}  // namespace

std::expected<std::vector<std::uint32_t>, std::string> expand_sequence_set(std::string_view set,
                                                                           std::size_t max_numbers) {
  auto parts = parts_of(set);
  if (!parts) return std::unexpected(parts.error());
  std::vector<std::uint32_t> out;
  for (auto [lo, hi] : *parts) {
    // Counted before anything is added, so a short text such as 1:4294967295 cannot fill memory.
    // Overlapping parts count each time.
    if (out.size() + (static_cast<std::uint64_t>(hi) - lo + 1) > max_numbers)
      return std::unexpected(std::string("sequence set too large"));
    // The counter is 64-bit because a 32-bit one would wrap to 0 after 4294967295 and never end.
    for (std::uint64_t n = lo; n <= hi; ++n) out.push_back(static_cast<std::uint32_t>(n));
  }
  return out;
}

std::expected<NumberRanges, std::string> NumberRanges::parse(std::string_view set) {
  auto parts = parts_of(set);
  if (!parts) return std::unexpected(parts.error());
  std::sort(parts->begin(), parts->end());
  NumberRanges r;
  for (auto [lo, hi] : *parts) {
    // Sorted by low end, a range can only touch or overlap the last one kept: 1:5 and 6:8 become
    // 1:8. The max matters for nested ranges, as 2:3 must not shorten 1:10. With no overlaps left,
    // count_ counts distinct numbers.
    if (!r.ranges_.empty() && static_cast<std::uint64_t>(r.ranges_.back().second) + 1 >= lo) {
      r.ranges_.back().second = std::max(r.ranges_.back().second, hi);
    } else {
      r.ranges_.emplace_back(lo, hi);
    }
  }
  for (auto [lo, hi] : r.ranges_) r.count_ += static_cast<std::uint64_t>(hi) - lo + 1;
  return r;
}

bool NumberRanges::contains(std::uint32_t n) const {
  // Finds the first range starting above n; only the one before it can hold n. With 1:3 and 7:9, 8
  // lands in 7:9, while 5 is checked against 1:3 and fails.
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), n,
                             [](std::uint32_t v, const auto& range) { return v < range.first; });
  return it != ranges_.begin() && n <= std::prev(it)->second;
}

std::uint32_t CopyUid::copy_of(std::uint32_t source) const {
  for (const auto& [from, to] : uids)
    if (from == source) return to;
  // 0 can stand for "no copy" because parse_copyuid never stores a zero UID.
  return 0;
}

// "COPYUID 7 4,8:9 21:23" gives UIDVALIDITY 7 and the pairs 4 to 21, 8 to 22 and 9 to 23.
std::optional<CopyUid> parse_copyuid(std::string_view code) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < code.size()) {
    // With no further space, find gives npos and min turns it into the end of the code. Repeated
    // spaces add no words.
    const auto end = std::min(code.find(' ', at), code.size());
    if (end > at) words.push_back(code.substr(at, end - at));
    at = end + 1;
  }
  if (words.size() != 4 || response_code_of(words[0]) != ImapResponseCode::CopyUid) return std::nullopt;
  const auto validity = number(words[1]);
  if (!validity) return std::nullopt;
  // A set is bounded like any set this client reads; the two must pair up.
  auto from = expand_sequence_set(words[2]);
  auto to = expand_sequence_set(words[3]);
  if (!from || !to || from->size() != to->size() || from->empty()) return std::nullopt;
  CopyUid out;
  out.uidvalidity = *validity;
  out.uids.reserve(from->size());
  for (std::size_t i = 0; i < from->size(); ++i) {
    if ((*from)[i] == 0 || (*to)[i] == 0) return std::nullopt;
    out.uids.emplace_back((*from)[i], (*to)[i]);
  }
  return out;
}

}  // namespace kelv::core::mail::imap
