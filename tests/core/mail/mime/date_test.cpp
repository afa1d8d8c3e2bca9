// Strict date parsing: RFC 5322 with its obsolete forms, IMAP INTERNALDATE,
// and the layouts we write.
#include "core/mail/mime/date.h"

#include <gtest/gtest.h>

namespace kelv::core::mail::mime {
namespace {

TEST(Dates, Rfc5322Table) {
  struct Case {
    std::string text;
    // None marks a text that must be rejected; the zone and unknown values of such a row are
    // fillers and are not compared.
    std::optional<std::int64_t> unix;
    // Minutes east of UTC, so -0500 is -300 and +0530 is 330.
    int zone;
    // True when the text gives no usable zone: none at all, "-0000", or a letter glued to an
    // offset. The time is then taken as UTC, so "H0500" shifts nothing.
    bool unknown;
  };
  // Most accepted rows name one instant, 09:05:03 UTC: 11:05:03 +0200 less 120 minutes, or
  // 03:05:03 -600 plus 360. Second 60 is held at 59, giving 1751932799 instead of rolling into the
  // next day. On 12-hour clocks 12 AM is hour 0 and 12 PM is hour 12, so 00 AM and 13 PM are
  // rejected.
  const Case cases[] = {
      {"Mon, 07 Jul 2025 09:05:03 +0000", 1751879103, 0, false},
      {"7 Jul 2025 09:05:03 +0000", 1751879103, 0, false},
      {"Mon, 7 Jul 2025 11:05:03 +0200", 1751879103, 120, false},
      {"Mon, 07 Jul 2025 04:05:03 -0500", 1751879103, -300, false},
      {"Mon, 07 Jul 2025 14:35:03 +0530", 1751879103, 330, false},
      {"Mon, 07 Jul 2025 09:05:03 -0000", 1751879103, 0, true},
      {"Mon, 07 Jul 2025 09:05 GMT", 1751879100, 0, false},
      {"Mon, 07 Jul 2025 01:05:03 PST", 1751879103, -480, false},
      {"Mon (day), 07 (d) jul 2025 09:05:03 +0000 (UTC)", 1751879103, 0, false},
      {"Mon, 07 Jul 25 09:05:03 +0000", 1751879103, 0, false},
      {"Thu, 01 Jan 70 00:00:00 +0000", 0, 0, false},
      {"Sat, 29 Feb 2020 12:00:00 +0000", 1582977600, 0, false},
      {"Mon,\r\n 07 Jul 2025\r\n 09:05:03 +0000", 1751879103, 0, false},
      {"Mon, 07 Jul 2025 23:59:60 +0000", 1751932799, 0, false},
      // No zone: UTC, marked as without zone; 12-hour clocks.
      {"Mon, 07 Jul 2025 09:05:03", 1751879103, 0, true},
      {"Mon, 07 Jul 2025 09:05", 1751879100, 0, true},
      {"7 Jul 2025 09:05:03 (no zone)", 1751879103, 0, true},
      {"Mon, 07 Jul 2025 09:05:03 PM +0000", 1751922303, 0, false},
      {"Mon, 07 Jul 2025 09:05:03 am +0200", 1751871903, 120, false},
      {"Mon, 07 Jul 2025 12:05:03 AM +0000", 1751846703, 0, false},
      {"Mon, 07 Jul 2025 12:05:03 PM", 1751889903, 0, true},
      // Forms Python's email reads too: no comma after the day name, a
      // zone hour of one digit, a zone letter glued to an offset.
      {"Mon 07 Jul 2025 09:05:03 +0000", 1751879103, 0, false},
      {"Mon, 07 Jul 2025 03:05:03 -600", 1751879103, -360, false},
      {"Mon 7 Jul 2025 14:35:03 +530", 1751879103, 330, false},
      {"Mon, 07 Jul 2025 09:05:03 H0500", 1751879103, 0, true},
      {"Mon, 07 Jul 2025 09:05:03 -6", std::nullopt, 0, false},
      {"Mon, 07 Jul 2025 09:05:03 +06000", std::nullopt, 0, false},
      {"Mon, 07 Jul 2025 09:05:03 HH0500", std::nullopt, 0, false},
      {"Mon, 07 Jul 2025 13:05:03 PM +0000", std::nullopt, 0, false},
      {"Mon, 07 Jul 2025 00:05:03 AM +0000", std::nullopt, 0, false},
      {"Fri, 29 Feb 2019 12:00:00 +0000", std::nullopt, 0, false},
      {"Mon, 32 Jul 2025 09:05:03 +0000", std::nullopt, 0, false},
      {"Mon, 07 Juli 2025 09:05:03 +0000", std::nullopt, 0, false},
      {"Mon, 07 Jul 2025 24:00:00 +0000", std::nullopt, 0, false},
      {"Mon, 07 Jul 2025 09:05:03 +0060", std::nullopt, 0, false},
      {"Mon, 07 Jul 2025 09:05:03 +0000 trailing", std::nullopt, 0, false},
      {"Montag, 07 Jul 2025 09:05:03 +0000", std::nullopt, 0, false},
      {"", std::nullopt, 0, false},
      {"2025-07-07T09:05:03Z", std::nullopt, 0, false},
  };
  for (const auto& c : cases) {
    auto d = parse_rfc5322_date(c.text);
    if (!c.unix) {
      EXPECT_FALSE(d) << c.text;
      continue;
    }
    ASSERT_TRUE(d) << c.text;
    EXPECT_EQ(d->unix_seconds, *c.unix) << c.text;
    EXPECT_EQ(d->zone_minutes, c.zone) << c.text;
    EXPECT_EQ(d->zone_unknown, c.unknown) << c.text;
  }
  // Ten thousand comments opened and none closed: the parser must refuse this without running out
  // of stack, which one call per parenthesis would risk.
  EXPECT_FALSE(parse_rfc5322_date(std::string(10000, '(')));
}

// This layout is stricter than the mail one: hyphens and a zone are required. Quotes around the
// whole value are accepted, as is a one-digit day with or without a leading blank.
TEST(Dates, ImapInternalDateTable) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> unix;
  };
  const Case cases[] = {
      {"07-Jul-2025 09:05:03 +0000", 1751879103},
      {"\"07-Jul-2025 11:05:03 +0200\"", 1751879103},
      {" 7-Jul-2025 09:05:03 +0000", 1751879103},
      {"7-Jul-2025 09:05:03 +0000", 1751879103},
      {"07-jul-2025 09:05:03 +0000", 1751879103},
      {"07-Jul-2025 09:05:03", std::nullopt},
      {"07 Jul 2025 09:05:03 +0000", std::nullopt},
      {"31-Apr-2025 09:05:03 +0000", std::nullopt},
      {"07-Jul-2025 09:05:03 +0000x", std::nullopt},
  };
  for (const auto& c : cases) {
    auto d = parse_imap_date(c.text);
    if (!c.unix) {
      EXPECT_FALSE(d) << c.text;
      continue;
    }
    ASSERT_TRUE(d) << c.text;
    EXPECT_EQ(d->unix_seconds, *c.unix) << c.text;
  }
}

// The zone argument is in minutes and moves the printed clock, not the instant: -300 turns
// 09:05:03 into 04:05:03 -0500.
TEST(Dates, WrittenLayouts) {
  EXPECT_EQ(format_date_utc(1751879103), "Mon, 07 Jul 2025 09:05:03 +0000");
  EXPECT_EQ(format_date_utc(0), "Thu, 01 Jan 1970 00:00:00 +0000");
  EXPECT_EQ(format_rfc5322(1751879103, -300), "Mon, 07 Jul 2025 04:05:03 -0500");
  EXPECT_EQ(format_imap_date(1751879103, 120), "07-Jul-2025 11:05:03 +0200");
  // Round trip through our own parser at awkward points: the epoch, 29 February 2000, a time
  // beyond 32-bit seconds (the start of 2100) and a day before 1970. The LL suffixes give the
  // braced list the single element type it needs.
  for (std::int64_t t : {0LL, 951782400LL, 1751879103LL, 4102444800LL, -86400LL}) {
    auto d = parse_rfc5322_date(format_date_utc(t));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->unix_seconds, t);
  }
}

}  // namespace
}  // namespace kelv::core::mail::mime
