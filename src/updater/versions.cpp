/*
 * Parses and orders two kinds of version text. Semantic versions become owned SemVer values
 * through parse_version and are ordered by compare_versions; Debian versions are split into views
 * and ordered by version_at_least with the package manager's rules. debian_form_of leads from the
 * first kind to the second, so that an offered version can be set beside a package's. Numbers
 * inside identifiers and Debian parts are compared as digit strings, so their length cannot
 * overflow anything.
 */
#include "updater/versions.h"

#include <charconv>
#include <optional>

namespace kelv::updater {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ident_char(char c) { return is_digit(c) || is_alpha(c) || c == '-'; }
// Empty text answers false; parse_debian relies on this to refuse ":1.0", whose epoch is empty.
bool all_digits(std::string_view s) {
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return !s.empty();
}

// from_chars alone would stop quietly at the first odd character, hence the digit test first. "0"
// passes, "01" does not, and 18446744073709551616, one past the 64-bit range, is reported as out
// of range.
std::expected<std::uint64_t, std::string> numeric(std::string_view s, std::string_view what) {
  if (s.empty()) return std::unexpected(std::string("empty ") + std::string(what));
  if (!all_digits(s)) return std::unexpected(std::string("invalid ") + std::string(what) + " \"" + std::string(s) + "\"");
  if (s.size() > 1 && s[0] == '0') return std::unexpected(std::string("leading zero in ") + std::string(what));
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || p != s.data() + s.size()) {
    return std::unexpected(std::string(what) + " out of range");
  }
  return v;
}

// Splits at dots, so "rc.1" gives "rc" and "1", while "", "a..b" and "a." fail on an empty
// identifier. `pre` also selects the leading-zero rule: "007" is refused in a pre-release but
// accepted as build metadata, and "0a" passes in both because it is not a number.
std::expected<std::vector<std::string>, std::string> identifiers(std::string_view s, bool pre) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    const std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return std::unexpected(std::string(pre ? "empty pre-release identifier" : "empty build identifier"));
    for (char c : id) {
      if (!is_ident_char(c)) return std::unexpected(std::string("unexpected character '") + c + "'");
    }
    if (pre && all_digits(id) && id.size() > 1 && id[0] == '0') {
      return std::unexpected(std::string("leading zero in pre-release identifier"));
    }
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Numeric identifiers below alphanumeric ones, numbers by value, the rest in
// ASCII order; a list that begins another sorts first.
int compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool an = all_digits(a[i]);
    const bool bn = all_digits(b[i]);
    if (an && bn) {
      // Without leading zeros a longer number is a larger one.
      std::string_view x = a[i], y = b[i];
      while (x.size() > 1 && x[0] == '0') x.remove_prefix(1);
      while (y.size() > 1 && y[0] == '0') y.remove_prefix(1);
      // "10" beats "9" by length alone, and equal lengths compare as text. Leading zeros can come
      // from build metadata, where "007" and "7" count as equal.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (int c = x.compare(y); c != 0) return c < 0 ? -1 : 1;
    } else if (an != bn) {
      return an ? -1 : 1;
    } else if (int c = a[i].compare(b[i]); c != 0) {
      return c < 0 ? -1 : 1;
    }
  }
  // All shared positions are equal, so the longer list wins: "rc" sorts before "rc.1", and an
  // empty list before any other.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// ---- Debian versions ----

struct DebVersion {
  // The views point into the parsed text and must not outlive it. A missing epoch is 0 and a
  // missing revision is empty, which verrevcmp treats as equal to "0".
  std::uint64_t epoch = 0;
  std::string_view upstream;
  std::string_view revision;
};

// The epoch ends at the first colon and the revision starts after the last hyphen: "1:2.0-rc-3"
// gives epoch 1, upstream "2.0-rc" and revision "3". The order of the cuts is what lets the
// upstream part keep further colons and hyphens.
std::optional<DebVersion> parse_debian(std::string_view s) {
  DebVersion v;
  if (s.empty()) return std::nullopt;
  if (const auto colon = s.find(':'); colon != std::string_view::npos) {
    const auto e = s.substr(0, colon);
    if (!all_digits(e)) return std::nullopt;
    auto [p, ec] = std::from_chars(e.data(), e.data() + e.size(), v.epoch);
    if (ec != std::errc{}) return std::nullopt;
    s.remove_prefix(colon + 1);
  }
  if (const auto dash = s.rfind('-'); dash != std::string_view::npos) {
    v.revision = s.substr(dash + 1);
    s = s.substr(0, dash);
    if (v.revision.empty()) return std::nullopt;
    for (char c : v.revision) {
      if (!(is_digit(c) || is_alpha(c) || c == '.' || c == '+' || c == '~')) return std::nullopt;
    }
  }
  v.upstream = s;
  if (s.empty() || !is_digit(s[0])) return std::nullopt;
  for (char c : s) {
    if (!(is_digit(c) || is_alpha(c) || c == '.' || c == '+' || c == '~' || c == '-' || c == ':')) return std::nullopt;
  }
  return v;
}

// Weights for verrevcmp, where the end of a text also counts as 0. That puts "~" (-1) before the
// end, the end before letters (their ASCII code), and letters before other marks: "+" weighs 43 +
// 256 = 299, "z" only 122.
int order(char c) {
  if (is_digit(c)) return 0;
  if (is_alpha(c)) return c;
  if (c == '~') return -1;
  if (c) return c + 256;
  return 0;
}

// The package manager's comparison of two version parts: runs of non-digits
// compared character by character ("~" lowest, letters before other marks),
// runs of digits by value.
int verrevcmp(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    int first_diff = 0;
    // A side that stands at a digit or at its end weighs 0, which no accepted non-digit does, so a
    // mismatch returns before either index can step over a digit. For "1.0~rc1" against "1.0" the
    // "~" meets the end, -1 against 0, and the first sorts lower.
    while ((i < a.size() && !is_digit(a[i])) || (j < b.size() && !is_digit(b[j]))) {
      const int ac = i < a.size() ? order(a[i]) : 0;
      const int bc = j < b.size() ? order(b[j]) : 0;
      if (ac != bc) return ac - bc;
      ++i;
      ++j;
    }
    while (i < a.size() && a[i] == '0') ++i;
    while (j < b.size() && b[j] == '0') ++j;
    // The first differing digit decides only if both runs end together. For "10" against "9" it is
    // negative, but the first text still has a digit left and so is the larger.
    while (i < a.size() && is_digit(a[i]) && j < b.size() && is_digit(b[j])) {
      if (!first_diff) first_diff = a[i] - b[j];
      ++i;
      ++j;
    }
    if (i < a.size() && is_digit(a[i])) return 1;
    if (j < b.size() && is_digit(b[j])) return -1;
    if (first_diff) return first_diff;
  }
  return 0;
}

std::string_view drop_v(std::string_view s) {
  if (!s.empty() && s[0] == 'v') s.remove_prefix(1);
  return s;
}

}  // namespace

std::expected<SemVer, std::string> parse_version(std::string_view text) {
  std::string_view s = drop_v(text);
  SemVer v;
  std::string_view core = s;
  // Optional, so that "1.0.0-" (a pre-release part that is empty, an error) differs from "1.0.0"
  // (none at all).
  std::optional<std::string_view> pre, build;
  // Build metadata is cut off first because it may contain hyphens: in "1.0.0+a-b" the hyphen must
  // not open a pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
  }
  const auto d1 = core.find('.');
  if (d1 == std::string_view::npos) return std::unexpected(std::string("expected three numeric components"));
  const auto d2 = core.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return std::unexpected(std::string("expected three numeric components"));
  auto major = numeric(core.substr(0, d1), "major version number");
  if (!major) return std::unexpected(major.error());
  auto minor = numeric(core.substr(d1 + 1, d2 - d1 - 1), "minor version number");
  if (!minor) return std::unexpected(minor.error());
  auto patch = numeric(core.substr(d2 + 1), "patch version number");
  if (!patch) return std::unexpected(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  if (pre) {
    auto ids = identifiers(*pre, true);
    if (!ids) return std::unexpected(ids.error());
    v.pre = std::move(*ids);
  }
  if (build) {
    auto ids = identifiers(*build, false);
    if (!ids) return std::unexpected(ids.error());
    v.build = std::move(*ids);
  }
  return v;
}

int compare_versions(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // With equal numbers a release sorts after its pre-releases. This needs its own step, since
  // compare_identifiers puts the empty list first.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  if (int c = compare_identifiers(a.pre, b.pre); c != 0) return c;
  // Here the empty list does come first: "1.0.0" sorts before "1.0.0+5".
  return compare_identifiers(a.build, b.build);
}

// False can also mean that one of the texts could not be read, so it must not be taken as proof
// that `a` is older.
bool version_at_least(std::string_view a, std::string_view b) {
  const auto x = parse_debian(drop_v(a));
  const auto y = parse_debian(drop_v(b));
  if (!x || !y) return false;
  // The epoch outranks everything after it: "1:0.1" is newer than "9.0", whose epoch is 0.
  if (x->epoch != y->epoch) return x->epoch > y->epoch;
  if (int c = verrevcmp(x->upstream, y->upstream); c != 0) return c > 0;
  return verrevcmp(x->revision, y->revision) >= 0;
}

// Pre-release "rc.1" and build "b-7" on 0.4.0 give "0.4.0~rc.1+b.7", with neither epoch nor
// revision. The way back is not unique: "a-b" and "a.b" end up as the same text.
std::string debian_form_of(const SemVer& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  auto join = [&](const std::vector<std::string>& ids, char lead) {
    if (ids.empty()) return;
    out += lead;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (i) out += '.';
      // A hyphen would start a Debian revision.
      for (char c : ids[i]) out += c == '-' ? '.' : c;
    }
  };
  join(v.pre, '~');
  join(v.build, '+');
  return out;
}

}  // namespace kelv::updater
