// Walking and replacing every match of an RE2 pattern, left to right and
// without overlap; an empty match moves on by one byte.
#pragma once

#include <re2/re2.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::mailview::page {

inline std::string_view sv(const re2::StringPiece& p) { return {p.data(), p.size()}; }

template <class F>
void for_each_match(const RE2& re, std::string_view s, F f) {
  const int n = re.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> m(static_cast<std::size_t>(n));
  re2::StringPiece input(s.data(), s.size());
  std::size_t pos = 0;
  while (pos <= s.size() && re.Match(input, pos, s.size(), RE2::UNANCHORED, m.data(), n)) {
    f(m);
    const std::size_t end = static_cast<std::size_t>(m[0].data() - s.data()) + m[0].size();
    pos = m[0].empty() ? end + 1 : end;
  }
}

template <class F>
std::string replace_each(const RE2& re, std::string_view s, F f) {
  std::string out;
  std::size_t last = 0;
  for_each_match(re, s, [&](const std::vector<re2::StringPiece>& m) {
    const std::size_t at = static_cast<std::size_t>(m[0].data() - s.data());
    out.append(s.substr(last, at - last));
    out += f(m);
    last = at + m[0].size();
  });
  out.append(s.substr(last));
  return out;
}

}  // namespace kelv::mailview::page
