// Calendar files built to exhaust the invitation reader: properties,
// components, attendees and time-zone onsets up to the reader's byte and
// line limits, and past them. Each is read (or refused by its limits) within
// a second of the reading thread's processor time and with the process under
// its memory ceiling.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "core/mail/calendar/ical.h"
#include "core/mail/calendar/invite.h"
#include "core/mail/mime/parsed.h"
#include "support/cpu_time.h"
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
    // The limit a refused file is said to have passed, and its value.
    CalendarRefused refused = {};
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
       false, {"bytes", limits.max_bytes}},
      {"lines past the line limit", [&] { return invitation_with("X:1\r\n", limits.max_lines); }, false,
       {"lines", limits.max_lines}},
      {"nesting past the depth limit", [&] { return invitation_with("", 0, repeated("BEGIN:X\r\n", 10000)); }, false,
       {"depth", limits.max_depth}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = c.text();
    test::PeakMemory peak;
    const test::CpuStopwatch cpu;
    CalendarRefused refused;
    const auto invite = parse_calendar_invite(text, "REQUEST", &refused);
    const long long took = cpu.ms();
    EXPECT_EQ(invite.has_value(), c.read);
    EXPECT_EQ(refused, c.refused);
    EXPECT_LT(took, kReadWithinMs) << "ms of processor time";
    if (test::kMemoryFiguresMeaningful) {
      EXPECT_LE(peak.mib(), kCeilingMib);
    }
    std::printf("%s (%zu KB): %s in %lld ms of processor time, peak %zu MiB\n", c.what, text.size() / 1024, invite ? "read" : "refused",
                static_cast<long long>(took), peak.mib());
  }
}

// A message whose calendar file passes the limits carries the refusal
// (which the reader shows in the card's place), not a silent absence; a
// readable calendar part after it still wins, and a message without a
// calendar part carries neither.
TEST(HostileCalendar, AMessageSaysItsCalendarFileWasRefused) {
  const IcalLimits limits;
  const std::string event = invitation_with("", 0);
  const std::string too_many_lines = invitation_with("X:1\r\n", limits.max_lines);
  auto message = [](std::initializer_list<std::pair<std::string, std::string>> parts) {
    std::string raw = "From: a@example.org\r\nSubject: Revue\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    for (const auto& [head, body] : parts) raw += "--b\r\n" + head + "\r\n\r\n" + body + "\r\n";
    auto parsed = mime::parse_message(raw + "--b--\r\n");
    EXPECT_TRUE(parsed.has_value());
    return parsed ? *parsed : nullptr;
  };
  struct Case {
    const char* what;
    std::shared_ptr<const mime::ParsedMessage> parsed;
    bool invitation;
    std::optional<CalendarRefused> refused;
  };
  const Case cases[] = {
      {"a calendar part past the line limit",
       message({{"Content-Type: text/calendar; method=REQUEST", too_many_lines}}), false,
       CalendarRefused{"lines", limits.max_lines}},
      {"an attached .ics past the depth limit",
       message({{"Content-Type: text/plain", "Voir la pièce jointe."},
                {"Content-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=invite.ics",
                 invitation_with("", 0, repeated("BEGIN:X\r\n", 100))}}),
       false, CalendarRefused{"depth", limits.max_depth}},
      {"a refused part, then a readable one",
       message({{"Content-Type: text/calendar; method=REQUEST", too_many_lines},
                {"Content-Type: application/ics", event}}),
       true, std::nullopt},
      {"no calendar part", message({{"Content-Type: text/plain", "Bonjour"}}), false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.parsed);
    std::optional<CalendarRefused> refused;
    const auto invite = find_calendar_invite(*c.parsed, &refused);
    EXPECT_EQ(invite.has_value(), c.invitation);
    EXPECT_EQ(refused, c.refused);
  }
}

}  // namespace
}  // namespace kelv::core::mail::calendar
