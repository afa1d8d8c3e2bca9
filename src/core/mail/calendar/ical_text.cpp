/*
 * Escapes and folds text for iCalendar, writes a component tree back out and formats UTC times.
 * Lines of the tree and those of fold_content_line both go through push_folded_ical_line, which
 * cuts between the UTF-8 sequences measured by sequence_length. The two UTC formatters share
 * split_utc and so refuse the same years. No state is kept between calls; the functions with an
 * `out` parameter append to the caller's string.
 */
#include "core/mail/calendar/ical_text.h"

#include "core/mail/calendar/time_util.h"
#include "base/text/small_text.h"
#include "base/text/unicode.h"

namespace kelv::core::mail::calendar {

namespace {

// The length of the UTF-8 sequence at `i`; 1 for a byte that starts none,
// so that broken input still moves forward.
std::size_t sequence_length(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t len = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (i + len > s.size()) return 1;
  for (std::size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return len;
}

constexpr int kMaxDepth = 64;

// Property lines are taken from `raw`, so changing a property's `name`, `value` or `params` alone
// does not reach the output. The depth test bounds the recursion on a deeply nested tree.
void write_component(const IcalComponent& c, std::string& out, int depth) {
  if (depth > kMaxDepth) return;
  push_folded_ical_line(out, "BEGIN:" + c.name);
  for (const auto& p : c.properties) push_folded_ical_line(out, p.raw);
  for (const auto& child : c.components) write_component(child, out, depth + 1);
  push_folded_ical_line(out, "END:" + c.name);
}

std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

struct Utc {
  Civil day;
  int h, m, s;
};

std::optional<Utc> split_utc(std::int64_t t) {
  // Years 1 to 9999: the ones with a four-digit form.
  std::int64_t days = floor_div(t, 86400);
  if (days > days_from_civil(9999, 12, 31) || days < days_from_civil(1, 1, 1)) return std::nullopt;
  // Because the day is rounded down, the rest stays within 0 to 86399 before 1970 too: t = -1
  // gives day -1 and 86399 seconds, which is 1969-12-31 23:59:59.
  std::int64_t secs = t - days * 86400;
  return Utc{civil_of(days), static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
             static_cast<int>(secs % 60)};
}

std::string year4(std::int64_t y) {
  std::string s = std::to_string(y);
  // The year 987 becomes "0987". The min keeps the unsigned subtraction from wrapping on a longer
  // string.
  return std::string(4 - std::min<std::size_t>(4, s.size()), '0') + s;
}

}  // namespace

std::string fold_content_line(std::string_view line) {
  std::string out;
  push_folded_ical_line(out, line);
  return out;
}

void push_folded_ical_line(std::string& out, std::string_view line) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t len = sequence_length(line, i);
    // Widths count octets, not characters. With 74 octets on the line a two-octet character would
    // make 76, so it moves whole to the next line.
    if (width + len > 75) {
      out += "\r\n ";
      width = 1;
    }
    out.append(line.substr(i, len));
    width += len;
    i += len;
  }
  out += "\r\n";
}

std::string ical_escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    char32_t cp = base::text::next_code_point(text, i);
    switch (cp) {
      case '\\': out += "\\\\"; continue;
      case ';': out += "\\;"; continue;
      case ',': out += "\\,"; continue;
      case '\r':
        if (i < text.size() && text[i] == '\n') ++i;
        out += "\\n";
        continue;
      case '\n': case 0x85: case 0x2028: case 0x2029: out += "\\n"; continue;
      case '\t': out += ' '; continue;
      default: break;
    }
    // This test has to follow the switch: tab, CR, LF and U+0085 lie in these ranges and would
    // otherwise be dropped before they could be rewritten.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) continue;
    out.append(text.substr(start, i - start));
  }
  return out;
}

std::string ical_param_value(std::string_view value) {
  std::string kept;
  for (std::size_t i = 0; i < value.size();) {
    std::size_t start = i;
    char32_t cp = base::text::next_code_point(value, i);
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) continue;
    kept.append(value.substr(start, i - start));
  }
  // A value such as Doe, "Jo" has a comma, so its inner quotes go and the result is "Doe, Jo"
  // within one outer pair.
  if (kept.find_first_of(",:;") == std::string::npos) return kept;
  std::string q = "\"";
  for (char c : kept)
    if (c != '"') q += c;
  return q + "\"";
}

void write_ical_component(const IcalComponent& component, std::string& out) { write_component(component, out, 0); }

std::optional<std::string> format_ical_utc(std::int64_t unix_seconds) {
  auto u = split_utc(unix_seconds);
  if (!u) return std::nullopt;
  return year4(u->day.year) + two(u->day.month) + two(u->day.day) + "T" + two(u->h) + two(u->m) + two(u->s) + "Z";
}

std::optional<std::string> format_utc_minutes(std::int64_t unix_seconds) {
  auto u = split_utc(unix_seconds);
  if (!u) return std::nullopt;
  return year4(u->day.year) + "-" + two(u->day.month) + "-" + two(u->day.day) + " " + two(u->h) + ":" + two(u->m) +
         " UTC";
}

std::string html_text_with_breaks(std::string_view text) {
  std::string escaped = base::text::escape_html(text);
  std::string out;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    // The CR of a pair is skipped so that the LF after it gives a single break. Escaping came
    // first, so the added tags stay markup.
    if (escaped[i] == '\r' && i + 1 < escaped.size() && escaped[i + 1] == '\n') continue;
    if (escaped[i] == '\n') out += "<br>";
    else out += escaped[i];
  }
  return out;
}

}  // namespace kelv::core::mail::calendar
