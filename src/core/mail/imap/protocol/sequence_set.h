// UID and message-number sets.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelv::core::mail::imap {

// The UIDs in decimal joined with "," in the given order ("7,9,12").
std::string join_uids(std::span<const std::uint32_t> uids);

// The longest command line sent: servers commonly refuse longer ones.
inline constexpr std::size_t kMaxCommandLine = 8000;

// The UIDs sorted, repeats and 0 dropped, runs written as ranges
// ("1:3,7,9:12").
std::string compress_uids(std::span<const std::uint32_t> uids);
// The same set cut into sets of at most `max_octets` octets each (at least
// one range or number each), in ascending order. No UID gives no set.
std::vector<std::string> uid_set_chunks(std::span<const std::uint32_t> uids, std::size_t max_octets);
// The octets left for the set in a command "<tag> <verb><set><rest>\r\n"
// within kMaxCommandLine (a tag of up to 16 octets).
std::size_t uid_set_budget(std::string_view verb, std::string_view rest);

// A set such as "1:3,7,9:8" expanded in order; "*" is refused (the caller
// knows no largest number here). At most `max_numbers` numbers are produced.
std::expected<std::vector<std::uint32_t>, std::string> expand_sequence_set(std::string_view set,
                                                                           std::size_t max_numbers = 100000);

// The numbers of a set without "*", kept as sorted, merged ranges: asking
// whether a number belongs costs a binary search, whatever the set's size.
class NumberRanges {
 public:
  static std::expected<NumberRanges, std::string> parse(std::string_view set);
  bool contains(std::uint32_t n) const;
  std::uint64_t count() const { return count_; }

 private:
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges_;
  std::uint64_t count_ = 0;
};

// The UIDPLUS answer to a COPY or MOVE ("COPYUID 38505 304,319:320
// 3956:3958"): the target folder's UIDVALIDITY and, in order, each source
// UID with the UID its copy got there.
struct CopyUid {
  std::uint32_t uidvalidity = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> uids;
  // The copy's UID of `source`, 0 when the answer does not name it.
  std::uint32_t copy_of(std::uint32_t source) const;
};
// Reads a response code's whole text; nothing for another code, and for a
// COPYUID whose two sets are unreadable or not of the same length.
std::optional<CopyUid> parse_copyuid(std::string_view code);

}  // namespace kelv::core::mail::imap
