/*
 * Turns mail date text into Unix seconds and back by plain calendar arithmetic, without the C
 * library's time functions. The two format readers walk a Cursor over the text from left to right
 * and hand the collected fields to assemble, which checks their ranges and applies the zone
 * offset. A field that does not fit, or text left over after the zone, makes a reader return
 * nothing. The envelope reader tries both in turn, and the formatter writes in UTC.
 */
#include "core/mail/imap/protocol/dates.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <string>

#include "core/mail/imap/protocol/token.h"
#include "base/text/unicode.h"

namespace kelv::core::mail::imap {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Counts days from 1970-01-01, using years that begin on 1 March so that the leap day comes last.
// For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
// 719468 = 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe within 0 to 399: January of year 0 arrives
  // here as y = -1 and gets era -1, yoe 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : d[m - 1];
}

struct Cursor {
  std::string_view s;
  std::size_t p = 0;
  void ws() {
    for (;;) {
      while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\r' || s[p] == '\n')) ++p;
      // The depth count keeps "(a (b) c)" from ending at its first ')'. The outer loop then runs
      // again, since blanks or another comment may follow.
      if (p < s.size() && s[p] == '(') {  // comment, possibly nested
        int depth = 0;
        while (p < s.size()) {
          if (s[p] == '(') ++depth;
          else if (s[p] == ')' && --depth == 0) {
            ++p;
            break;
          }
          ++p;
        }
        continue;
      }
      return;
    }
  }
  bool eat(char c) {
    if (p < s.size() && s[p] == c) {
      ++p;
      return true;
    }
    return false;
  }
  // Stops after max digits and leaves any further ones unread, so "170" read with (1, 2) gives 17
  // and the caller's next step meets the "0". The callers ask for four digits at most, so v cannot
  // overflow.
  std::optional<unsigned> digits(std::size_t min, std::size_t max) {
    std::size_t start = p;
    unsigned v = 0;
    while (p < s.size() && p - start < max && std::isdigit(static_cast<unsigned char>(s[p])))
      v = v * 10 + static_cast<unsigned>(s[p++] - '0');
    if (p - start < min) return std::nullopt;
    return v;
  }
  std::string_view letters() {
    std::size_t start = p;
    while (p < s.size() && std::isalpha(static_cast<unsigned char>(s[p]))) ++p;
    return s.substr(start, p - start);
  }
};

// Compares the first three letters only, so "Dec", "DEC" and "December" all give 12.
std::optional<unsigned> month_of(std::string_view m) {
  if (m.size() < 3) return std::nullopt;
  std::string up = ascii_upper(m.substr(0, 3));
  for (unsigned i = 0; i < 12; ++i)
    if (kMonths[i] == up) return i + 1;
  return std::nullopt;
}

std::optional<std::int64_t> assemble(std::int64_t year, unsigned mon, unsigned day, unsigned h, unsigned mi,
                                     unsigned sec, int offset_minutes) {
  // The month test has to come first: it keeps days_in_month from indexing its table outside 1 to
  // 12. Second 60 is let through for leap seconds and counts as second 0 of the next minute.
  if (mon < 1 || mon > 12 || day < 1 || day > days_in_month(year, mon) || h > 23 || mi > 59 || sec > 60)
    return std::nullopt;
  std::int64_t t = days_from_civil(year, mon, day) * 86400 + h * 3600 + mi * 60 + sec;
  // The offset is minutes east of UTC, hence subtracted: 10:00 at +0100 is 09:00 UTC.
  return t - static_cast<std::int64_t>(offset_minutes) * 60;
}

std::optional<int> zone(Cursor& c) {
  if (c.p < c.s.size() && (c.s[c.p] == '+' || c.s[c.p] == '-')) {
    bool neg = c.s[c.p++] == '-';
    auto z = c.digits(4, 4);
    if (!z) return std::nullopt;
    // The four digits are one number split by 100: "-0130" gives 130, then hh 1 and mm 30, so -90
    // minutes.
    unsigned hh = *z / 100, mm = *z % 100;
    if (hh > 23 || mm > 59) return std::nullopt;
    int off = static_cast<int>(hh * 60 + mm);
    return neg ? -off : off;
  }
  std::string z = ascii_upper(c.letters());
  if (z == "UT" || z == "GMT" || z == "Z") return 0;
  if (z == "EST") return -300;
  if (z == "EDT") return -240;
  if (z == "CST") return -360;
  if (z == "CDT") return -300;
  if (z == "MST") return -420;
  if (z == "MDT") return -360;
  if (z == "PST") return -480;
  if (z == "PDT") return -420;
  if (z.size() == 1) return 0;  // military zones carry no reliable meaning (RFC 5322 4.3)
  if (z.empty()) return 0;      // a missing zone is read as UTC rather than lost
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> parse_rfc5322_date(std::string_view text) {
  Cursor c{text};
  c.ws();
  std::size_t save = c.p;
  auto dow = c.letters();
  if (!dow.empty()) {
    c.ws();
    // A weekday must be followed by its comma; the name itself is not compared with the date.
    if (!c.eat(',')) return std::nullopt;
  } else {
    c.p = save;
  }
  c.ws();
  auto day = c.digits(1, 2);
  if (!day) return std::nullopt;
  c.ws();
  auto mon = month_of(c.letters());
  if (!mon) return std::nullopt;
  c.ws();
  std::size_t ys = c.p;
  auto year = c.digits(2, 4);
  if (!year) return std::nullopt;
  std::int64_t y = *year;
  // The number of digits read decides, not the value: "49" becomes 2049, "50" 1950 and "126" 2026,
  // while "0099" stays year 99.
  if (c.p - ys == 2) y += y < 50 ? 2000 : 1900;
  else if (c.p - ys == 3) y += 1900;
  c.ws();
  auto h = c.digits(1, 2);
  if (!h) return std::nullopt;
  c.ws();
  if (!c.eat(':')) return std::nullopt;
  c.ws();
  auto mi = c.digits(2, 2);
  if (!mi) return std::nullopt;
  unsigned sec = 0;
  c.ws();
  if (c.eat(':')) {
    c.ws();
    auto s = c.digits(2, 2);
    if (!s) return std::nullopt;
    sec = *s;
  }
  c.ws();
  auto z = zone(c);
  if (!z) return std::nullopt;
  c.ws();
  if (c.p != text.size()) return std::nullopt;
  return assemble(y, *mon, *day, *h, *mi, sec, *z);
}

std::optional<std::int64_t> parse_internal_date(std::string_view text) {
  Cursor c{text};
  c.ws();
  auto day = c.digits(1, 2);
  if (!day || !c.eat('-')) return std::nullopt;
  auto mon = month_of(c.letters());
  if (!mon || !c.eat('-')) return std::nullopt;
  auto year = c.digits(4, 4);
  if (!year || !c.eat(' ')) return std::nullopt;
  auto h = c.digits(2, 2);
  if (!h || !c.eat(':')) return std::nullopt;
  auto mi = c.digits(2, 2);
  if (!mi || !c.eat(':')) return std::nullopt;
  auto s = c.digits(2, 2);
  if (!s || !c.eat(' ')) return std::nullopt;
  // A numeric zone is compulsory in this form. Without this test zone() would also take a name, or
  // read a missing zone as UTC.
  if (c.p >= text.size() || (text[c.p] != '+' && text[c.p] != '-')) return std::nullopt;
  auto z = zone(c);
  if (!z) return std::nullopt;
  c.ws();
  if (c.p != text.size()) return std::nullopt;
  return assemble(*year, *mon, *day, *h, *mi, *s, *z);
}

std::optional<std::int64_t> parse_envelope_date(std::string_view text) {
  // A date written with a no-break space or another Unicode space around it
  // still reads.
  text = base::text::trim_unicode_space(text);
  // The order costs the second form nothing: on "17-Dec-2026 ..." the first reader finds no month
  // letters at the '-' and gives up.
  if (auto t = parse_rfc5322_date(text)) return t;
  return parse_internal_date(text);
}

std::string format_internal_date(std::int64_t t) {
  // Rounds down before 1970 so that secs stays within 0 to 86399: t = -1 gives day -1 and 86399
  // seconds, 31-Dec-1969 23:59:59.
  std::int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  std::int64_t secs = t - days * 86400;
  // civil_from_days
  std::int64_t z = days + 719468;
  // Undoes days_from_civil: day 0 gives era 4, doe 135080, yoe 369 and doy 306, then mp 10, which
  // is 1 January.
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  unsigned d = doy - (153 * mp + 2) / 5 + 1;
  unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so the civil year is one higher.
  y += m <= 2;
  static constexpr const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02u-%s-%04lld %02lld:%02lld:%02lld +0000", d, names[m - 1],
                static_cast<long long>(y), static_cast<long long>(secs / 3600),
                static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
  return buf;
}

}  // namespace kelv::core::mail::imap
