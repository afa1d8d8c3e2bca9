// The iCalendar reader: content lines into components, times with the
// object's own zones, people, TEXT values, and the invitation record read
// from the same text, with and without a method from the part's type.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/mail/calendar/ical.h"
#include "core/mail/calendar/invite.h"

#include "support/mutation_driver.h"

using namespace kelv::core::mail::calendar;

namespace {

void walk(const IcalComponent& c, const std::vector<IcalComponent>& calendar_children, int depth) {
  if (depth > 64) __builtin_trap();  // deeper than the reader's limit
  for (const auto& p : c.properties) {
    (void)parse_cal_time(p, calendar_children);
    (void)parse_cal_person(p);
    (void)ical_unescape_text(p.value);
    (void)parse_utc_offset(p.value);
  }
  for (const auto& child : c.components) walk(child, calendar_children, depth + 1);
}

}  // namespace

const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {
      "BEGIN:VCALENDAR\r\n", "END:VCALENDAR\r\n", "BEGIN:VEVENT\r\n", "END:VEVENT\r\n", "BEGIN:VTIMEZONE\r\n",
      ";TZID=", ";VALUE=DATE", ":", ";", "\"", "\r\n ", "\\n", "\\,", "T000000Z", "+2400", "-0000", "99991231",
      "mailto:", "https://", "DTSTART", "RRULE:FREQ=YEARLY;BYDAY=-1SU"};
  return t;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (auto cal = parse_ical(in)) walk(*cal, cal->components, 0);
  (void)parse_calendar_invite(in, std::nullopt);
  (void)parse_calendar_invite(in, std::string_view("REQUEST"));
  for (const auto& url : extract_urls(in.substr(0, 8192))) (void)is_meeting_link(url);
  return 0;
}
