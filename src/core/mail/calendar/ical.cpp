/*
 * Reads iCalendar text into a tree of components and turns single properties into times, people
 * and links. parse_ical checks the limits, unfolds the lines, splits each into name, parameters
 * and value, and nests them by BEGIN and END. The tree itself is uninterpreted: parse_cal_time and
 * parse_cal_person work on its properties afterwards, and a time with a TZID also needs the
 * calendar's child components, where the zone's definition is looked up. Zone offsets come from
 * that definition, not from a system database. Lookups return pointers into the tree, so it has to
 * outlive them unchanged.
 */
#include "core/mail/calendar/ical.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/mail/calendar/time_util.h"
#include "base/text/header_text.h"
#include "base/text/parsing_steps.h"
#include "base/text/unicode.h"
#include "core/mail/calendar/rdates.h"

namespace kelv::core::mail::calendar {

using records::CalPerson;
using records::CalTime;

// Returns the first match. property_of stores names trimmed and in upper case, so `n` has to be
// upper case as well.
const IcalParam* IcalProperty::param(std::string_view n) const {
  for (const auto& p : params)
    if (p.name == n) return &p;
  return nullptr;
}

// Searches this component's own properties, not those of nested components; the first of several
// wins.
const IcalProperty* IcalComponent::property(std::string_view n) const {
  for (const auto& p : properties)
    if (p.name == n) return &p;
  return nullptr;
}

namespace {

std::string trimmed(std::string_view s) { return std::string(base::text::trim_unicode_space(s)); }

// Surrounding double quotes removed (all of them, on both sides).
std::string_view unquote(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

bool starts_with_http(std::string_view s) { return s.starts_with("https://") || s.starts_with("http://"); }

// segments[0] is the property name, the rest are its parameters. scan_line never returns an empty
// list, which property_of relies on.
struct LineParts {
  std::vector<std::string> segments;
  std::string value;
};

// Splits a logical line at unquoted semicolons up to the first unquoted
// colon; quotes only toggle the flag and are not copied.
std::optional<LineParts> scan_line(std::string_view line) {
  LineParts out;
  std::string segment;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ';') {
      out.segments.push_back(std::move(segment));
      segment.clear();
    } else if (!quoted && c == ':') {
      out.segments.push_back(std::move(segment));
      // Copied as it stands, so the colon in "mailto:" and any quotes in the value survive.
      out.value = std::string(line.substr(i + 1));
      return out;
    } else {
      segment.push_back(c);
    }
  }
  return std::nullopt;
}

std::optional<IcalProperty> property_of(std::string line) {
  auto parts = scan_line(line);
  if (!parts) return std::nullopt;
  IcalProperty p;
  p.name = base::text::ascii_upper(trimmed(parts->segments[0]));
  for (std::size_t i = 1; i < parts->segments.size(); ++i) {
    std::string_view seg = parts->segments[i];
    const auto eq = seg.find('=');
    // A parameter without "=" is dropped; the property itself is kept.
    if (eq == std::string_view::npos) continue;
    p.params.push_back({base::text::ascii_upper(trimmed(seg.substr(0, eq))), trimmed(seg.substr(eq + 1))});
  }
  p.value = std::move(parts->value);
  // Keeps the unfolded line with the quotes that the parsed parameters have lost.
  p.raw = std::move(line);
  return p;
}

}  // namespace

// Returns the first top-level VCALENDAR. `passed` is written only when a limit refuses the text,
// so an empty result that leaves it untouched means no calendar was found. Lines that are not
// properties are skipped without failing the parse.
std::optional<IcalComponent> parse_ical(std::string_view text, const IcalLimits& limits,
                                        std::optional<IcalLimit>* passed) {
  const auto refuse = [passed](IcalLimit which) -> std::optional<IcalComponent> {
    if (passed) *passed = which;
    return std::nullopt;
  };
  if (text.size() > limits.max_bytes) return refuse(IcalLimit::Bytes);

  // Physical lines (CR before LF or at the very end dropped), then unfolding.
  std::vector<std::string> logical;
  std::size_t physical = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto lf = text.find('\n', pos);
    std::string_view line = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    pos = lf == std::string_view::npos ? text.size() : lf + 1;
    if (!line.empty() && line.back() == '\r' && (lf != std::string_view::npos || pos == text.size()))
      line.remove_suffix(1);
    // Empty lines do not count towards max_lines, nor do they interrupt a folded line.
    if (line.empty()) continue;
    if (++physical > limits.max_lines) return refuse(IcalLimit::Lines);
    // Only the first space or tab marks the fold; further ones belong to the text. With no line
    // before it, such a line stands on its own.
    if ((line[0] == ' ' || line[0] == '\t') && !logical.empty()) {
      logical.back().append(line.substr(1));
    } else {
      logical.emplace_back(line);
    }
  }

  std::vector<IcalComponent> stack(1);  // stack[0] is the unnamed root
  // Needs at least two entries, or the root itself would be popped. The child is moved out before
  // its slot is destroyed, then appended to its parent.
  auto close_innermost = [&stack] {
    IcalComponent done = std::move(stack.back());
    stack.pop_back();
    stack.back().components.push_back(std::move(done));
  };
  for (auto& line : logical) {
    auto prop = property_of(std::move(line));
    if (!prop) continue;
    if (prop->name == "BEGIN") {
      // The root counts in stack.size(), so exactly max_depth nested levels are allowed: with a
      // limit of 2 the third nested BEGIN finds size 3 and is refused.
      if (stack.size() > limits.max_depth) return refuse(IcalLimit::Depth);
      IcalComponent c;
      c.name = base::text::ascii_upper(trimmed(prop->value));
      stack.push_back(std::move(c));
    } else if (prop->name == "END") {
      // Closes the innermost component whatever name END gives; with nothing open it is ignored.
      // Components still open when the text ends are closed after the loop.
      if (stack.size() > 1) close_innermost();
    } else {
      stack.back().properties.push_back(std::move(*prop));
    }
  }
  while (stack.size() > 1) close_innermost();
  for (auto& c : stack[0].components)
    if (c.name == "VCALENDAR") return std::move(c);
  return std::nullopt;
}

std::string ical_unescape_text(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // A backslash at the very end has nothing to escape and is kept.
    if (c != '\\' || i + 1 == value.size()) {
      out.push_back(c);
      continue;
    }
    const char n = value[++i];
    // Consuming both characters at once keeps an escaped backslash followed by "n" from turning
    // into a line break. Characters other than n and N stand for themselves, such as an escaped
    // comma.
    out.push_back(n == 'n' || n == 'N' ? '\n' : n);
  }
  return trimmed(out);
}

// Gives seconds east of UTC: "+0530" is 5 * 3600 + 30 * 60 = 19800 and "-0800" is -28800. The sign
// may be missing, but four digits are required; seconds are read only when at least six are
// present.
std::optional<std::int64_t> parse_utc_offset(std::string_view text) {
  std::string_view s = base::text::trim_unicode_space(text);
  std::int64_t sign = 1;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    if (s[0] == '-') sign = -1;
    s.remove_prefix(1);
  }
  if (s.size() < 4) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  auto two = [&s](std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); };
  const std::int64_t seconds = s.size() >= 6 ? two(4) : 0;
  return sign * (two(0) * 3600 + two(2) * 60 + seconds);
}

// ---- Zone definitions -------------------------------------------------------

namespace {

// A yearly change expressed as the nth weekday of a month; a negative ordinal counts from the
// month's end, so -1 is the last.
struct Rule {
  int month = 0;
  int ordinal = 0;
  int weekday = 0;  // 0 Monday .. 6 Sunday
  std::optional<std::int64_t> until;
};

// One STANDARD or DAYLIGHT section. offset_to applies from `start`, from each rdate and from each
// date the rule yields; offset_from is what applied before.
struct Observance {
  std::int64_t start = 0;  // local seconds
  std::int64_t offset_to = 0;
  std::int64_t offset_from = 0;
  std::vector<std::int64_t> rdates;
  std::optional<Rule> rule;
};

std::optional<std::int64_t> parse_i64(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // Eighteen digits always fit in 64 bits, so the loop below cannot overflow.
  if (s.empty() || s.size() > 18) return std::nullopt;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return neg ? -v : v;
}

std::optional<int> parse_unsigned(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  // Nine digits stay below the largest 32-bit int, 2147483647.
  if (s.empty() || s.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::optional<Rule> parse_rule(std::string_view value) {
  std::optional<std::int64_t> until;
  std::optional<int> month;
  std::string_view byday, bymonthday;
  bool have_byday = false, have_bymonthday = false;
  for (const auto& [name, v] : base::text::rule_part_pairs(value)) {
    const std::string key = base::text::ascii_upper(name);
    if (key == "UNTIL") {
      std::string_view u = base::text::trim_unicode_space(v);
      while (!u.empty() && u.back() == 'Z') u.remove_suffix(1);
      until = parse_basic_date_time(u);
    } else if (key == "BYMONTH") {
      month = parse_unsigned(v);
    } else if (key == "BYDAY") {
      byday = v;
      have_byday = true;
    } else if (key == "BYMONTHDAY") {
      bymonthday = v;
      have_bymonthday = true;
    }
  }
  // A change cannot be placed without both month and weekday. The observance then goes on with
  // only its start and rdates.
  if (!month || !have_byday) return std::nullopt;
  std::string_view item = byday.substr(0, byday.find(','));
  if (item.size() < 2) return std::nullopt;
  static constexpr std::array<std::string_view, 7> days{"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
  const auto it = std::find(days.begin(), days.end(), item.substr(item.size() - 2));
  if (it == days.end()) return std::nullopt;
  Rule r;
  r.month = *month;
  r.weekday = static_cast<int>(it - days.begin());
  r.until = until;
  if (item.size() == 2) {
    r.ordinal = 1;
    if (have_bymonthday) {
      // Turns a list of month days into an ordinal by its first entry: BYDAY=SU with
      // BYMONTHDAY=8,9,10 gives (8 - 1) / 7 + 1 = 2, the second Sunday. A negative day means the
      // last one.
      if (auto d = parse_i64(bymonthday.substr(0, bymonthday.find(',')));
          d && *d >= std::numeric_limits<int>::min() && *d <= std::numeric_limits<int>::max())
        r.ordinal = *d < 0 ? -1 : static_cast<int>((*d - 1) / 7 + 1);
    }
  } else {
    std::string_view n = item.substr(0, item.size() - 2);
    while (!n.empty() && n.front() == '+') n.remove_prefix(1);
    auto v = parse_i64(n);
    // "-1SU" gives -1 and "2SU" gives 2; a number that cannot be read or does not fit counts as 1.
    r.ordinal = v && *v >= std::numeric_limits<int>::min() && *v <= std::numeric_limits<int>::max()
                    ? static_cast<int>(*v)
                    : 1;
  }
  return r;
}

std::optional<std::int64_t> local_date_time(std::string_view value) {
  std::string_view v = base::text::trim_unicode_space(value);
  while (!v.empty() && v.back() == 'Z') v.remove_suffix(1);
  return parse_basic_date_time(v);
}

std::optional<Observance> read_observance(const IcalComponent& c) {
  const auto* dtstart = c.property("DTSTART");
  const auto* to = c.property("TZOFFSETTO");
  if (!dtstart || !to) return std::nullopt;
  auto start = local_date_time(dtstart->value);
  auto offset_to = parse_utc_offset(to->value);
  if (!start || !offset_to) return std::nullopt;
  Observance o;
  o.start = *start;
  o.offset_to = *offset_to;
  // Default for a section without a readable TZOFFSETFROM; zone_offset uses it for times before
  // any change.
  o.offset_from = *offset_to;
  if (const auto* from = c.property("TZOFFSETFROM"))
    if (auto f = parse_utc_offset(from->value)) o.offset_from = *f;
  for (const auto& t : rdate_list(c.properties))
    o.rdates.push_back(days_from_civil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second);
  if (const auto* rr = c.property("RRULE")) o.rule = parse_rule(rr->value);
  return o;
}

// The day (days since 1970-01-01) of the ordinal weekday of a month, when
// the month has it.
std::optional<std::int64_t> ordinal_weekday(std::int64_t year, int month, int ordinal, int weekday) {
  // Expects a month from 1 to 12 and a non-zero ordinal; zone_offset checks both before calling.
  const int last = days_in_month(year, month);
  if (ordinal > 0) {
    const std::int64_t first = days_from_civil(year, month, 1);
    // Days from the 1st to the first wanted weekday; adding 7 repairs the negative remainder. For
    // the second Sunday of March 2024 the 1st is a Friday (4), so shift is 2 and day is 1 + 2 + 7
    // = 10.
    const int shift = static_cast<int>(((weekday - weekday_of(first)) % 7 + 7) % 7);
    const int day = 1 + shift + (ordinal - 1) * 7;
    if (day > last) return std::nullopt;
    return first + day - 1;
  }
  const std::int64_t end = days_from_civil(year, month, last);
  // The same, counted back from the month's end. For the last Sunday of October 2024 the 31st is a
  // Thursday (3), so shift is 4 and day is 27.
  const int shift = static_cast<int>(((weekday_of(end) - weekday) % 7 + 7) % 7);
  const int day = last - shift - (-ordinal - 1) * 7;
  if (day < 1) return std::nullopt;
  return days_from_civil(year, month, day);
}

// The latest change at or before `local` decides the offset. Both sides are wall-clock seconds: if
// clocks go back at 03:00 to 02:00, the repeated 02:30 lies before 03:00 and still gets the
// earlier offset.
std::optional<std::int64_t> zone_offset(const std::vector<Observance>& obs, std::int64_t local) {
  if (obs.empty()) return std::nullopt;
  std::optional<std::int64_t> best_time;
  std::int64_t best_offset = 0;
  auto offer = [&](std::int64_t t, const Observance& o) {
    if (t > local) return;
    // Strictly later, so when two changes fall on the same second the first one offered stays.
    if (!best_time || t > *best_time) {
      best_time = t;
      best_offset = o.offset_to;
    }
  };
  const std::int64_t year = civil_of(floor_div(local, 86400)).year;
  for (const auto& o : obs) {
    offer(o.start, o);
    for (auto r : o.rdates) offer(r, o);
    if (!o.rule) continue;
    const Rule& r = *o.rule;
    if (r.month < 1 || r.month > 12 || r.ordinal < -5 || r.ordinal > 5 || r.ordinal == 0) continue;
    const std::int64_t start_day = floor_div(o.start, 86400);
    // Each yearly change happens at the clock time of DTSTART; only the day is worked out per
    // year.
    const std::int64_t time_of_day = o.start - start_day * 86400;
    // The previous year is needed because in January the change in force is usually last autumn's.
    for (std::int64_t y : {year - 1, year}) {
      auto day = ordinal_weekday(y, r.month, r.ordinal, r.weekday);
      // The rule yields nothing before the day its section starts.
      if (!day || *day < start_day) continue;
      const std::int64_t t = *day * 86400 + time_of_day;
      if (r.until && t > *r.until) continue;
      offer(t, o);
    }
  }
  if (best_time) return best_offset;
  // `local` precedes every change, so the offset that applied before the earliest section is used.
  const Observance* earliest = &obs[0];
  for (const auto& o : obs)
    if (o.start < earliest->start) earliest = &o;
  return earliest->offset_from;
}

// Compares the TZID exactly, case included, apart from surrounding space and quotes.
const IcalComponent* find_zone(const std::vector<IcalComponent>& children, std::string_view zone) {
  for (const auto& c : children) {
    if (c.name != "VTIMEZONE") continue;
    const auto* tzid = c.property("TZID");
    if (tzid && unquote(base::text::trim_unicode_space(tzid->value)) == zone) return &c;
  }
  return nullptr;
}

struct WindowsZone {
  std::string_view windows;
  std::string_view iana;
};
constexpr std::array<WindowsZone, 30> kWindowsZones{{
    {"Romance Standard Time", "Europe/Paris"},
    {"W. Europe Standard Time", "Europe/Berlin"},
    {"Central Europe Standard Time", "Europe/Budapest"},
    {"Central European Standard Time", "Europe/Warsaw"},
    {"GMT Standard Time", "Europe/London"},
    {"Greenwich Standard Time", "Atlantic/Reykjavik"},
    {"E. Europe Standard Time", "Europe/Chisinau"},
    {"FLE Standard Time", "Europe/Kiev"},
    {"GTB Standard Time", "Europe/Bucharest"},
    {"Russian Standard Time", "Europe/Moscow"},
    {"Morocco Standard Time", "Africa/Casablanca"},
    {"W. Central Africa Standard Time", "Africa/Lagos"},
    {"Eastern Standard Time", "America/New_York"},
    {"Central Standard Time", "America/Chicago"},
    {"Mountain Standard Time", "America/Denver"},
    {"Pacific Standard Time", "America/Los_Angeles"},
    {"Atlantic Standard Time", "America/Halifax"},
    {"Canada Central Standard Time", "America/Regina"},
    {"SA Pacific Standard Time", "America/Bogota"},
    {"E. South America Standard Time", "America/Sao_Paulo"},
    {"India Standard Time", "Asia/Kolkata"},
    {"China Standard Time", "Asia/Shanghai"},
    {"Tokyo Standard Time", "Asia/Tokyo"},
    {"Singapore Standard Time", "Asia/Singapore"},
    {"Arabian Standard Time", "Asia/Dubai"},
    {"Israel Standard Time", "Asia/Jerusalem"},
    {"AUS Eastern Standard Time", "Australia/Sydney"},
    {"New Zealand Standard Time", "Pacific/Auckland"},
    {"UTC", "UTC"},
    {"Coordinated Universal Time", "UTC"},
}};

// Tries the sources in order: the Windows table, the last two pieces of a name with a leading
// slash, a name that already looks like "Area/City", the definition's X-LIC-LOCATION, and finally
// the name unchanged. "/a.example/v1/Europe/Paris" becomes "Europe/Paris".
std::string zone_name(std::string_view zone, const IcalComponent* definition) {
  for (const auto& w : kWindowsZones)
    if (base::text::ascii_iequals(w.windows, zone)) return std::string(w.iana);
  if (zone.starts_with('/')) {
    // Split at "/": a leading slash always gives more than one piece.
    const auto last = zone.rfind('/');
    // With a single slash at position 0, last - 1 would wrap round to the largest value and the
    // search would find that same slash again.
    const auto before = last == 0 ? std::string_view::npos : zone.rfind('/', last - 1);
    return std::string(before == std::string_view::npos ? zone.substr(last) : zone.substr(before + 1));
  }
  if (zone.find('/') != std::string_view::npos && zone.find(' ') == std::string_view::npos)
    return std::string(zone);
  if (definition)
    if (const auto* loc = definition->property("X-LIC-LOCATION")) {
      auto name = ical_unescape_text(loc->value);
      if (!name.empty()) return name;
    }
  return std::string(zone);
}

}  // namespace

// Returns nothing when the date or time cannot be read. A zoned time gets `utc` only if the
// calendar defines its zone; otherwise it has the local time and zone name alone. Without Z or
// TZID both `utc` and `tz` stay empty.
std::optional<CalTime> parse_cal_time(const IcalProperty& prop, const std::vector<IcalComponent>& calendar_children) {
  const std::string_view value = base::text::trim_unicode_space(prop.value);
  bool date_form = false;
  if (const auto* v = prop.param("VALUE"); v && base::text::ascii_iequals(v->value, "date")) date_form = true;
  // Recognises a bare date such as 20240310 even when VALUE=DATE is missing.
  if (value.size() == 8 && value.find('T') == std::string_view::npos) date_form = true;
  if (date_form) {
    auto day = parse_basic_date(value.substr(0, 8));
    if (!day) return std::nullopt;
    return CalTime{std::nullopt, format_date(*day), std::nullopt, true};
  }
  std::string_view dt = value;
  while (!dt.empty() && dt.back() == 'Z') dt.remove_suffix(1);
  auto local = parse_basic_date_time(dt);
  if (!local) return std::nullopt;
  CalTime t;
  t.local = format_date_time(*local);
  t.allDay = false;
  if (value.ends_with('Z')) {
    t.utc = *local;
    t.tz = "UTC";
  } else if (const auto* tzid = prop.param("TZID")) {
    const std::string zone(unquote(tzid->value));
    // Looked up under the name as written, because zone_name may replace it with one the
    // definition does not carry.
    const IcalComponent* def = find_zone(calendar_children, zone);
    if (def) {
      std::vector<Observance> obs;
      for (const auto& c : def->components)
        if (c.name == "STANDARD" || c.name == "DAYLIGHT")
          if (auto o = read_observance(c)) obs.push_back(std::move(*o));
      // Offsets count east of UTC and are therefore subtracted: 09:00 at +0100 is 32400 - 3600 =
      // 28800 seconds into the day, 08:00 UTC.
      if (auto off = zone_offset(obs, *local)) t.utc = *local - *off;
    }
    t.tz = zone_name(base::text::trim_unicode_space(zone), def);
  }
  return t;
}

std::optional<CalPerson> parse_cal_person(const IcalProperty& prop) {
  std::string candidate;
  if (const auto* email = prop.param("EMAIL")) {
    candidate = std::string(unquote(email->value));
    // An EMAIL parameter that is present but empty rejects the person; the property's value is not
    // tried instead.
    if (candidate.empty()) return std::nullopt;
  } else {
    std::string_view v = base::text::trim_unicode_space(prop.value);
    if (v.empty()) return std::nullopt;
    if (v.size() >= 7 && base::text::ascii_iequals(v.substr(0, 7), "mailto:")) {
      v.remove_prefix(7);
      if (v.empty()) return std::nullopt;
    }
    candidate = std::string(v);
  }
  if (candidate.find('@') == std::string::npos) return std::nullopt;
  CalPerson p;
  p.email = trimmed(candidate);
  if (const auto* cn = prop.param("CN")) {
    auto name = trimmed(unquote(cn->value));
    // A name that only repeats the address is dropped, so `name` is set only when it adds
    // something.
    if (!name.empty() && !base::text::ascii_iequals(name, candidate)) p.name = std::move(name);
  }
  if (const auto* ps = prop.param("PARTSTAT")) p.partstat = base::text::ascii_upper(ps->value);
  return p;
}

namespace {

bool ends_url(char32_t cp) {
  return cp == '"' || cp == '\'' || cp == '<' || cp == '>' || base::text::is_white_space(cp);
}

}  // namespace

// Collects links in order of appearance, duplicates included.
std::vector<std::string> extract_urls(std::string_view s) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (true) {
    const auto at = s.find("http", pos);
    if (at == std::string_view::npos) break;
    if (!starts_with_http(s.substr(at))) {
      // Steps over this "http" only, so a real link right after it is still found.
      pos = at + 4;
      continue;
    }
    std::size_t end = at;
    while (end < s.size()) {
      std::size_t next = end;
      if (ends_url(base::text::next_code_point(s, next))) break;
      end = next;
    }
    std::string_view url = s.substr(at, end - at);
    while (!url.empty() && std::string_view(",.);]").find(url.back()) != std::string_view::npos) url.remove_suffix(1);
    out.emplace_back(url);
    // Goes on after the whole run, so a second address embedded in a link's query is not listed
    // separately.
    pos = end;
  }
  return out;
}

bool is_meeting_link(std::string_view url) {
  static constexpr std::array<std::string_view, 11> kHosts{
      "meet.google.com", "teams.microsoft.com", "teams.live.com", "zoom.us",      "meet.jit.si",  "whereby.com",
      "webex.com",       "gotomeeting.com",     "meet.goto.com",  "bluejeans.com", "8x8.vc"};
  const std::string lower = base::text::ascii_lower(url);
  std::string_view host = lower;
  if (const auto sep = host.find("://"); sep != std::string_view::npos) host.remove_prefix(sep + 3);
  host = host.substr(0, host.find_first_of("/?#"));
  for (std::string_view h : kHosts) {
    if (host == h) return true;
    // The dot before the suffix is required: "us02web.zoom.us" matches, "notzoom.us" does not. The
    // size check keeps the index from wrapping below zero.
    if (host.size() > h.size() && host.ends_with(h) && host[host.size() - h.size() - 1] == '.') return true;
  }
  // On other hosts, "/call/" anywhere in the lowered address is enough.
  return lower.find("/call/") != std::string::npos;
}

}  // namespace kelv::core::mail::calendar
