// The iCalendar reader: content lines into components, times with the
// object's own zones, people, TEXT values, and the invitation record read
// from the same text, with and without a method from the part's type.
#include <cstdint>
#include <string_view>

#include "core/mail/calendar/ical.h"
#include "core/mail/calendar/invite.h"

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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (auto cal = parse_ical(in)) walk(*cal, cal->components, 0);
  (void)parse_calendar_invite(in, std::nullopt);
  (void)parse_calendar_invite(in, std::string_view("REQUEST"));
  for (const auto& url : extract_urls(in.substr(0, 8192))) (void)is_meeting_link(url);
  return 0;
}
