/*
 * Turns the dates of mail headers and of IMAP into a Unix time with an offset, and prints such
 * times back in both layouts. The header parser walks its text with a cursor that skips blanks and
 * comments, while the IMAP parser follows a fixed layout by index; both hand their numbers to one
 * range check, which takes the offset away to get UTC. Formatting goes the other way: it adds the
 * offset, splits the sum into calendar fields and looks names up in the tables the parsers use.
 * Both directions rest on a pair of inverse day-count functions.
 */
#include "core/mail/mime/date.h"

#include <array>
#include <fmt/format.h>

#include "core/mail/mime/encode.h"

namespace kelv::core::mail::mime {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Starts at Thursday because day 0, 1970-01-01, was one: a day count modulo 7 is then an index
// into this table. Another order would print wrong weekdays.
constexpr std::array<std::string_view, 7> kDays = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};

// Gives 1 to 12, or 0 when nothing matches, so callers test for 0 first. The whole word must
// match, in either case: "jul" gives 7, "July" gives 0.
int month_index(std::string_view m) {
  for (int i = 0; i < 12; ++i)
    if (iequals(m, kMonths[static_cast<std::size_t>(i)])) return i + 1;
  return 0;
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `m` must be 1 to 12 since it indexes the table; make() tests the month earlier in the same
  // condition and relies on short-circuiting.
  return m == 2 && is_leap(y) ? 29 : d[m - 1];
}

// A cursor over the text that drops comments and folding white space.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}
  void skip_cfws() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++i_;
      } else if (c == '(') {
        int depth = 0;
        while (i_ < s_.size()) {
          char d = s_[i_++];
          // A backslash takes the next character with it, so "\)" does not close the comment.
          if (d == '\\' && i_ < s_.size()) {
            ++i_;
          } else if (d == '(') {
            if (++depth > 32) return;
          } else if (d == ')') {
            // Only the parenthesis that matches the first one ends the comment, so "(a (b) c)"
            // goes as a whole. An unclosed comment runs to the end of the text.
            if (--depth == 0) break;
          }
        }
      } else {
        return;
      }
    }
  }
  bool at_end() {
    skip_cfws();
    return i_ >= s_.size();
  }
  // Up to `max` digits; gives the count read.
  int digits(int max, std::int64_t& out) {
    int n = 0;
    out = 0;
    // Stops after `max` digits even if more follow; a caller that must refuse a longer number has
    // to look at the next character itself.
    while (i_ < s_.size() && n < max && s_[i_] >= '0' && s_[i_] <= '9') {
      out = out * 10 + (s_[i_++] - '0');
      ++n;
    }
    return n;
  }
  std::string_view word() {
    std::size_t b = i_;
    while (i_ < s_.size() && ((s_[i_] >= 'a' && s_[i_] <= 'z') || (s_[i_] >= 'A' && s_[i_] <= 'Z'))) ++i_;
    return s_.substr(b, i_ - b);
  }
  bool eat(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  std::size_t pos() const { return i_; }
  void seek(std::size_t i) { i_ = i; }
  bool peek_digit() const { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; }
  bool peek(char c) const { return i_ < s_.size() && s_[i_] == c; }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

// An empty result means an unknown name, which is not the same as the offset 0 of "GMT".
std::optional<int> named_zone(std::string_view z) {
  struct Z {
    std::string_view name;
    int minutes;
  };
  static constexpr Z zones[] = {{"UT", 0},       {"UTC", 0},      {"GMT", 0},      {"Z", 0},
                                {"EST", -5 * 60}, {"EDT", -4 * 60}, {"CST", -6 * 60}, {"CDT", -5 * 60},
                                {"MST", -7 * 60}, {"MDT", -6 * 60}, {"PST", -8 * 60}, {"PDT", -7 * 60}};
  for (const auto& e : zones)
    if (iequals(z, e.name)) return e.minutes;
  return std::nullopt;
}

std::optional<MailDate> make(std::int64_t y, unsigned mo, unsigned d, int h, int mi, int s, int zone,
                             bool unknown) {
  // The parsers read unsigned digits, so the clock needs upper bounds only. Second 60 passes here
  // for the leap second handled next.
  if (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo) || h > 23 || mi > 59 || s > 60) return std::nullopt;
  if (s == 60) s = 59;  // a leap second reads as the second before it
  // The clock fields are local time, so the offset is subtracted: 09:05 at +120 minutes is 07:05
  // UTC.
  std::int64_t t = days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - zone * 60;
  return MailDate{t, zone, unknown};
}

}  // namespace

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the very end of a year; January and
  // February then belong to the year before.
  y -= m <= 2;
  // Rounds down for negative years as well, where plain division would round towards zero; this
  // keeps `yoe` within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, March being month 0. For 1970-01-01 the year is 1969 and the
  // month 10, so this is (1530 + 2) / 5 = 306; `doe` becomes 135080, and 4 * 146097 + 135080 -
  // 719468 gives 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365, so that the last day of a leap year stays in
  // its year. Day 0 gives (135080 - 92 + 3) / 365 = 369, the March-based year 1969.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // Months 10 and 11 are January and February, for which the year then goes up by one, undoing the
  // shift of days_from_civil().
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

std::optional<MailDate> parse_rfc5322_date(std::string_view text) {
  if (text.size() > 512) return std::nullopt;
  Lexer lx(text);
  lx.skip_cfws();
  if (!lx.peek_digit()) {
    auto day = lx.word();
    bool known = false;
    // The name only has to be one of the seven; it is not compared with the weekday of the date.
    for (auto k : kDays) known = known || iequals(day, k);
    if (!known) return std::nullopt;
    lx.skip_cfws();
    lx.eat(',');  // often left out ("Mon 07 Jul 2025"), as Python's email allows
    lx.skip_cfws();
  }
  std::int64_t d, y, h, mi, s = 0;
  if (lx.digits(2, d) == 0) return std::nullopt;
  lx.skip_cfws();
  int mo = month_index(lx.word());
  if (mo == 0) return std::nullopt;
  lx.skip_cfws();
  int yd = lx.digits(4, y);
  // digits() stops at four, so a fifth digit is refused here rather than left to be read as the
  // hour.
  if (yd < 2 || lx.peek_digit()) return std::nullopt;
  // "49" becomes 2049, "50" becomes 1950 and a three-digit "125" becomes 2025.
  if (yd == 2) y += y < 50 ? 2000 : 1900;  // RFC 5322 4.3
  else if (yd == 3) y += 1900;
  lx.skip_cfws();
  if (lx.digits(2, h) == 0) return std::nullopt;
  lx.skip_cfws();
  if (!lx.eat(':')) return std::nullopt;
  lx.skip_cfws();
  if (lx.digits(2, mi) == 0) return std::nullopt;
  lx.skip_cfws();
  if (lx.eat(':')) {
    lx.skip_cfws();
    if (lx.digits(2, s) == 0) return std::nullopt;
  }
  lx.skip_cfws();
  // A 12-hour clock ("10:05:03 PM"), as some mailers write.
  {
    // The next word may be a zone such as "GMT" instead, so the cursor goes back unless it is a
    // clock mark.
    auto at = lx.pos();
    auto w = lx.word();
    if (iequals(w, "AM") || iequals(w, "PM")) {
      if (h < 1 || h > 12) return std::nullopt;
      // 12 wraps to 0 first: 12 AM is 0, 12 PM is 12 and 10 PM is 22.
      h = h % 12 + (iequals(w, "PM") ? 12 : 0);
      lx.skip_cfws();
    } else {
      lx.seek(at);
    }
  }
  int zone = 0;
  bool unknown = false;
  if (lx.at_end()) {
    // No zone at all: read as UTC and marked as carrying no zone, as for
    // "-0000".
    unknown = true;
  } else if (lx.peek('+') || lx.peek('-')) {
    bool neg = lx.peek('-');
    lx.eat(neg ? '-' : '+');
    std::int64_t z;
    // Three digits are an hour of one digit ("-600", "+530"), as Python's
    // email reads them.
    if (lx.digits(4, z) < 3) return std::nullopt;
    // "-600" splits into 6 hours and 0 minutes, giving -360; "+0530" gives 330.
    int zh = static_cast<int>(z / 100), zm = static_cast<int>(z % 100);
    if (zm > 59) return std::nullopt;
    zone = (zh * 60 + zm) * (neg ? -1 : 1);
    unknown = neg && z == 0;
  } else {
    auto w = lx.word();
    if (w.empty()) return std::nullopt;
    auto nz = named_zone(w);
    // Military and unknown zone letters carry no information (RFC 5322 4.3),
    // nor does a letter glued to an offset ("H0500"): the time stands, its
    // zone is unknown.
    if (nz) {
      zone = *nz;
    } else if (w.size() <= 5) {
      unknown = true;
      std::int64_t ignored;
      // These digits are read only to be passed over; left in place, they would fail the end test
      // below.
      if (w.size() == 1) lx.digits(4, ignored);
    } else {
      return std::nullopt;
    }
  }
  // A closing comment such as "(CEST)" is skipped by at_end(); other leftover text fails the whole
  // date.
  if (!lx.at_end()) return std::nullopt;
  return make(y, static_cast<unsigned>(mo), static_cast<unsigned>(d), static_cast<int>(h), static_cast<int>(mi),
              static_cast<int>(s), zone, unknown);
}

std::optional<MailDate> parse_imap_date(std::string_view text) {
  auto s = text;
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  // dd-Mon-yyyy hh:mm:ss +zzzz ; the day may be " d" or "d".
  if (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  // Reads exactly `n` digits and moves `i` past them; a shorter run fails.
  auto num = [&](std::size_t& i, int n, std::int64_t& out) {
    out = 0;
    for (int k = 0; k < n; ++k, ++i) {
      if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
      out = out * 10 + (s[i] - '0');
    }
    return true;
  };
  std::size_t i = 0;
  std::int64_t d, y, h, mi, sec, z;
  int dd = (s.size() > 1 && s[1] == '-') ? 1 : 2;
  if (!num(i, dd, d) || i >= s.size() || s[i++] != '-') return std::nullopt;
  // Makes room for the three letters and the hyphen after them, which is read below without a
  // bounds test of its own.
  if (i + 4 > s.size()) return std::nullopt;
  int mo = month_index(s.substr(i, 3));
  i += 3;
  if (mo == 0 || s[i++] != '-') return std::nullopt;
  if (!num(i, 4, y) || i >= s.size() || s[i++] != ' ') return std::nullopt;
  if (!num(i, 2, h) || i >= s.size() || s[i++] != ':') return std::nullopt;
  if (!num(i, 2, mi) || i >= s.size() || s[i++] != ':') return std::nullopt;
  if (!num(i, 2, sec) || i >= s.size() || s[i++] != ' ') return std::nullopt;
  if (i >= s.size() || (s[i] != '+' && s[i] != '-')) return std::nullopt;
  bool neg = s[i++] == '-';
  if (!num(i, 4, z) || i != s.size() || z % 100 > 59) return std::nullopt;
  int zone = static_cast<int>(z / 100 * 60 + z % 100) * (neg ? -1 : 1);
  return make(y, static_cast<unsigned>(mo), static_cast<unsigned>(d), static_cast<int>(h), static_cast<int>(mi),
              static_cast<int>(sec), zone, false);
}

namespace {
struct Civil {
  std::int64_t y;
  unsigned mo, d;
  int h, mi, s, wday;
};
Civil civil(std::int64_t t) {
  // Rounds down before 1970 too: t = -1 gives day -1 and second 86399, thus 23:59:59 on 31
  // December 1969. The weekday below is likewise brought into 0 to 6.
  std::int64_t days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
  std::int64_t rem = t - days * 86400;
  Civil c{};
  civil_from_days(days, c.y, c.mo, c.d);
  c.h = static_cast<int>(rem / 3600);
  c.mi = static_cast<int>(rem % 3600 / 60);
  c.s = static_cast<int>(rem % 60);
  c.wday = static_cast<int>(((days % 7) + 7) % 7);
  return c;
}
std::string zone_text(int z) {
  char sign = z < 0 ? '-' : '+';
  // Splits the absolute value, so that -330 prints as "-0530" with a single sign.
  int a = z < 0 ? -z : z;
  return fmt::format("{}{:02}{:02}", sign, a / 60, a % 60);
}
}  // namespace

std::string format_date_utc(std::int64_t t) { return format_rfc5322(t, 0); }

std::string format_rfc5322(std::int64_t t, int zone) {
  // Shifting the instant by the offset makes civil() yield local clock fields, the reverse of the
  // subtraction in make().
  auto c = civil(t + zone * 60);
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} {}", kDays[static_cast<std::size_t>(c.wday)], c.d,
                     kMonths[c.mo - 1], c.y, c.h, c.mi, c.s, zone_text(zone));
}

std::string format_imap_date(std::int64_t t, int zone) {
  auto c = civil(t + zone * 60);
  return fmt::format("{:02}-{}-{:04} {:02}:{:02}:{:02} {}", c.d, kMonths[c.mo - 1], c.y, c.h, c.mi, c.s,
                     zone_text(zone));
}

}  // namespace kelv::core::mail::mime
