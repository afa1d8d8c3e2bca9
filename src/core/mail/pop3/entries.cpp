/*
 * Reads UIDL listing lines into entries and collects the ids still listed. The parser takes a line
 * piece by piece through a shared position and gives nothing as soon as a required piece is
 * missing or is not a number.
 */
#include "core/mail/pop3/entries.h"

#include <limits>

namespace kelv::core::mail::pop3 {
namespace {

// The listing's white space: what a server may put between the number and
// the id (space, tab, and the rarer ASCII separators).
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// `pos` is left just after the piece, so the next call continues from there; at the end of the
// line it returns nothing.
std::optional<std::string_view> next_piece(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && is_space(line[pos])) ++pos;
  if (pos == line.size()) return std::nullopt;
  const std::size_t start = pos;
  while (pos < line.size() && !is_space(line[pos])) ++pos;
  return line.substr(start, pos - start);
}

std::optional<std::uint32_t> parse_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the piece:
    // "4294967295" passes, "4294967296" is refused at its last digit.
    if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::optional<Pop3Entry> parse_uidl_line(std::string_view line) {
  std::size_t pos = 0;
  auto first = next_piece(line, pos);
  if (!first) return std::nullopt;
  auto number = parse_u32(*first);
  if (!number) return std::nullopt;
  auto second = next_piece(line, pos);
  if (!second) return std::nullopt;
  return Pop3Entry{*number, std::string(*second)};
}

std::set<std::string>& listed_uids_except(const std::vector<Pop3Entry>& listing, const std::set<std::string>& except,
                                          std::set<std::string>& out) {
  // `out` is added to, not cleared, and being a set it keeps a repeated id once.
  for (const auto& e : listing)
    if (!except.contains(e.uidl)) out.insert(e.uidl);
  return out;
}

}  // namespace kelv::core::mail::pop3
