// The read-receipt reader over receipts with and without each field.
#include <gtest/gtest.h>

#include "core/mail/reports/mdn_reader.h"
#include "base/text/neighbour_helpers.h"
#include "shim/clock.h"
#include "core/mail/reports/report_fixture.h"

namespace kelv::core::mail::reports {
namespace {

using testing::corpus;
using testing::report_message;

// The time expected in the field cases below, whose messages all keep the fixture's Date header.
constexpr std::int64_t kDate = 1751364000;  // Tue, 01 Jul 2025 10:00:00 +0000

TEST(MdnReader, HeaderRecognition) {
  struct Case {
    std::string headers;
    bool yes;
  };
  // The report type is found on a folded continuation line and in any letter case. The header name
  // has to match from its start, so X-Content-Type does not count although it ends in the right
  // words.
  const std::vector<Case> cases = {
      {"Content-Type: multipart/report;\r\n\treport-type=Disposition-Notification\r\n", true},
      {"Content-Type: message/disposition-notification\r\n", true},
      {"Content-Type: multipart/mixed\r\n", false},
      {"X-Content-Type: disposition-notification\r\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(base::text::is_disposition_notification(c.headers), c.yes) << c.headers;
}

TEST(MdnReader, Fields) {
  struct Case {
    const char* name;
    std::string fields;
    std::string headers;
    std::optional<MdnReport> out;
  };
  // The id comes from Original-Message-ID, then In-Reply-To, then the last entry of References,
  // and an empty "<>" counts as missing. The recipient comes from Final-Recipient, the last one if
  // repeated, then Original-Recipient, then the From header; a field that is present but empty
  // stops that search. The disposition is the word after the semicolon, without its "/error"
  // modifier and in lower case, or "displayed" when the field is missing.
  const std::vector<Case> cases = {
      {"bracketed id, upper-case recipient",
       "Final-Recipient: rfc822;Bob@Example.COM\nOriginal-Message-ID: <m1@x.org>\nDisposition: automatic-action/MDN-sent-automatically; Displayed",
       "", MdnReport{"m1@x.org", "bob@example.com", "displayed", kDate}},
      {"empty id falls back to In-Reply-To", "Final-Recipient: rfc822; <b@x.org>\nOriginal-Message-ID: <>",
       "In-Reply-To: <irt@x.org>\n", MdnReport{"irt@x.org", "b@x.org", "displayed", kDate}},
      {"References: the last one", "Final-Recipient: rfc822; b@x.org",
       "References: <r1@x> <r2@x> <r3@x>\n", MdnReport{"r3@x", "b@x.org", "displayed", kDate}},
      {"original recipient", "Original-Recipient: rfc822; Orig@x.org\nOriginal-Message-ID: m@x",
       "", MdnReport{"m@x", "orig@x.org", "displayed", kDate}},
      {"From when no recipient field", "Original-Message-ID: m@x", "",
       MdnReport{"m@x", "reporter@mx.example.net", "displayed", kDate}},
      {"second Final-Recipient", "Final-Recipient: rfc822; one@x\nFinal-Recipient: rfc822; two@x\nOriginal-Message-ID: m@x",
       "", MdnReport{"m@x", "two@x", "displayed", kDate}},
      {"deleted with modifier", "Final-Recipient: rfc822; b@x\nOriginal-Message-ID: m@x\nDisposition: automatic-action/MDN-sent-automatically; deleted/error",
       "", MdnReport{"m@x", "b@x", "deleted", kDate}},
      {"a final semicolon ends nothing",
       "Final-Recipient: rfc822; b@x\nOriginal-Message-ID: m@x\nDisposition: manual-action/MDN-sent-manually; displayed;",
       "", MdnReport{"m@x", "b@x", "displayed", kDate}},
      {"type alone, with a modifier", "Final-Recipient: rfc822; b@x\nOriginal-Message-ID: m@x\nDisposition: Deleted/error",
       "", MdnReport{"m@x", "b@x", "deleted", kDate}},
      {"empty recipient field stays empty", "Final-Recipient: rfc822;\nOriginal-Message-ID: m@x", "",
       MdnReport{"m@x", "", "displayed", kDate}},
      {"no id anywhere", "Final-Recipient: rfc822; b@x", "", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = parse_mdn_report(report_message("disposition-notification", "message/disposition-notification", c.fields,
                                             c.headers));
    // Compares the whole optional, so the case without any id checks that no report comes back,
    // not one with an empty id.
    EXPECT_EQ(r, c.out) << c.name;
  }
}

TEST(MdnReader, CorpusAndNonReports) {
  auto r = parse_mdn_report(corpus("mdn_displayed.eml"));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (MdnReport{"sent-44@example.org", "bob@example.com", "displayed", 1751437800}));

  // A header that announces a receipt but a body without the report part.
  const std::string plain =
      "From: b@x\r\nIn-Reply-To: <m@x>\r\nContent-Type: text/plain; report-type=disposition-notification\r\n\r\nRead.\r\n";
  // The announced report type is not enough: the text/plain body has no receipt part to read, so
  // the In-Reply-To id is not used either.
  EXPECT_FALSE(parse_mdn_report(plain));
  // A delivery report is also a multipart/report, but of another type, and must not be taken for a
  // read receipt.
  EXPECT_FALSE(parse_mdn_report(corpus("dsn_two_groups.eml")));
}

TEST(MdnReader, UndatedReceiptTakesTheClock) {
  shim::ScopedManualClock clock;  // its calendar time starts at 1,700,000,000
  std::string m = report_message("disposition-notification", "message/disposition-notification",
                                 "Final-Recipient: rfc822; b@x\nOriginal-Message-ID: m@x");
  // Removes just the Date header, and needs it to stand before MIME-Version in the fixture's
  // message.
  m.erase(m.find("Date:"), m.find("MIME-Version") - m.find("Date:"));
  auto r = parse_mdn_report(m);
  ASSERT_TRUE(r);
  // The time comes from the shim clock, which the test holds still; with the real clock this value
  // could not be checked exactly.
  EXPECT_EQ(r->at, 1700000000);
}

}  // namespace
}  // namespace kelv::core::mail::reports
