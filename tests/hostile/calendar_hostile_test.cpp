// Calendar files built to exhaust the invitation reader: properties,
// components, attendees and time-zone onsets up to the reader's byte and
// line limits, and past them. Each is read (or refused by its limits) within
// a second and with the process under its memory ceiling.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "core/mail/calendar/ical.h"
#include "core/mail/calendar/invite.h"
#include "support/peak_memory.h"

namespace kelv::core::mail::calendar {
namespace {

// A file is read or refused within a second; builds with the sanitizers
// run the parser several times slower (an 8 MB file took 1.9 s there).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long long kReadWithinMs = 5000;
#else
constexpr long long kReadWithinMs = 1000;
#endif

using Clock = std::chrono::steady_clock;
constexpr std::size_t kCeilingMib = 400;

// An invitation whose event holds `inner` `times` times, after `before`.
std::string invitation_with(const std::string& inner, std::size_t times, const std::string& before = {}) {
  std::string out = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\n" + before +
                    "BEGIN:VEVENT\r\nUID:u@example.org\r\nDTSTART;TZID=Zone:20270105T100000\r\n";
  for (std::size_t i = 0; i < times; ++i) out += inner;
  return out + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::string repeated(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(HostileCalendar, FilesAtAndPastTheLimitsEndInTimeUnderTheCeiling) {
  const IcalLimits limits;
  // Time-zone onsets: one observance with a thousand dates on each of its
  // RDATE lines, every one of them offered when the event's start is placed.
  const std::string zone = "BEGIN:VTIMEZONE\r\nTZID:Zone\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                           "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\n" +
                           repeated("RDATE:" + repeated("20270101T000000,", 1000) + "20270101T000000\r\n", 400) +
                           "END:STANDARD\r\nEND:VTIMEZONE\r\n";
  struct Case {
    const char* what;
    std::function<std::string()> text;
    bool read;
  };
  const Case cases[] = {
      {"attendees up to the byte limit",
       [&] {
         const std::string attendee = "ATTENDEE;CN=A;PARTSTAT=NEEDS-ACTION:mailto:a@example.org\r\n";
         return invitation_with(attendee, (limits.max_bytes - 256) / attendee.size());
       },
       true},
      {"short properties up to the line limit",
       [&] { return invitation_with("X:1\r\n", limits.max_lines - 8); }, true},
      {"empty components up to the line limit",
       [&] { return invitation_with("BEGIN:X\r\nEND:X\r\n", (limits.max_lines - 8) / 2); }, true},
      {"nesting up to the depth limit",
       [&] {
         return invitation_with("", 0, repeated("BEGIN:X\r\n", limits.max_depth - 2) + repeated("END:X\r\n", limits.max_depth - 2));
       },
       true},
      {"four hundred thousand time-zone onsets", [&] { return invitation_with("", 0, zone); }, true},
      {"a line past the byte limit", [&] { return invitation_with("X:" + std::string(limits.max_bytes, 'x') + "\r\n", 1); },
       false},
      {"lines past the line limit", [&] { return invitation_with("X:1\r\n", limits.max_lines); }, false},
      {"nesting past the depth limit", [&] { return invitation_with("", 0, repeated("BEGIN:X\r\n", 10000)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = c.text();
    test::PeakMemory peak;
    const auto t0 = Clock::now();
    const auto invite = parse_calendar_invite(text, "REQUEST");
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    EXPECT_EQ(invite.has_value(), c.read);
    EXPECT_LT(took, kReadWithinMs);
    if (test::kMemoryFiguresMeaningful) {
      EXPECT_LE(peak.mib(), kCeilingMib);
    }
    std::printf("%s (%zu KB): %s in %lld ms, peak %zu MiB\n", c.what, text.size() / 1024, invite ? "read" : "refused",
                static_cast<long long>(took), peak.mib());
  }
}

}  // namespace
}  // namespace kelv::core::mail::calendar
