/*
 * Reads RDATE values by eating a string view from the front. `append_rdate_values` cuts at commas
 * and trims, and `parse_rdate_piece` accepts or drops each piece on its own, so a bad one does not
 * stop the others.
 */
#include "core/mail/calendar/rdates.h"

#include <array>

namespace kelv::core::mail::calendar {
namespace {

// Unicode White_Space, as UTF-8 sequences.
constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

// Byte length of the white space character at the front, or 0, which ends the loop in `trim`.
// Whole sequences are compared, so a letter sharing a first byte with a space is never cut.
std::size_t space_prefix(std::string_view s) {
  if (s.empty()) return 0;
  if (s[0] == ' ' || (s[0] >= '\t' && s[0] <= '\r')) return 1;
  for (auto w : kWideSpaces)
    if (s.starts_with(w)) return w.size();
  return 0;
}

std::size_t space_suffix(std::string_view s) {
  if (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r'))) return 1;
  for (auto w : kWideSpaces)
    if (s.ends_with(w)) return w.size();
  return 0;
}

std::string_view trim(std::string_view s) {
  while (auto n = space_prefix(s)) s.remove_prefix(n);
  while (auto n = space_suffix(s)) s.remove_suffix(n);
  return s;
}

// Greedy run of 1 to `max` ASCII digits.
std::optional<int> digits(std::string_view& s, std::size_t max) {
  // `s` moves only when a digit was read. The callers ask for at most four digits, so `v` cannot
  // overflow.
  std::size_t n = 0;
  int v = 0;
  while (n < max && n < s.size() && s[n] >= '0' && s[n] <= '9') v = v * 10 + (s[n++] - '0');
  if (n == 0) return std::nullopt;
  s.remove_prefix(n);
  return v;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, as it indexes the table; the caller tests the month first.
int days_in(int y, int m) {
  static constexpr int k[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : k[m - 1];
}

}  // namespace

// Each field takes as many digits as it may: "2024115T093000" reads as month 11, day 5. A failed
// field empties those after it, so testing the last one covers the group.
std::optional<NaiveDateTime> parse_rdate_piece(std::string_view s) {
  NaiveDateTime t;
  auto y = digits(s, 4);
  auto mo = y ? digits(s, 2) : std::nullopt;
  auto d = mo ? digits(s, 2) : std::nullopt;
  if (!d || s.empty() || s[0] != 'T') return std::nullopt;
  s.remove_prefix(1);
  auto h = digits(s, 2);
  auto mi = h ? digits(s, 2) : std::nullopt;
  auto se = mi ? digits(s, 2) : std::nullopt;
  if (!se || !s.empty()) return std::nullopt;
  if (*mo < 1 || *mo > 12 || *d < 1 || *d > days_in(*y, *mo)) return std::nullopt;
  // A second of 60 is a leap second.
  if (*h > 23 || *mi > 59 || *se > 60) return std::nullopt;
  t = {*y, *mo, *d, *h, *mi, *se};
  return t;
}

void append_rdate_values(std::string_view value, std::vector<NaiveDateTime>& out) {
  for (;;) {
    // Without a comma, `substr` takes the rest and this is the last round. A trailing comma leaves
    // an empty piece, which fails to parse and is dropped.
    const auto comma = value.find(',');
    if (auto t = parse_rdate_piece(trim(value.substr(0, comma)))) out.push_back(*t);
    if (comma == std::string_view::npos) return;
    value.remove_prefix(comma + 1);
  }
}

}  // namespace kelv::core::mail::calendar
