// The delivery-report reader: standard reports, plain bounces, the status
// code finder and the scan's small steps.
#include <gtest/gtest.h>

#include "core/mail/reports/delivery_status.h"
#include "shim/clock.h"
#include "core/mail/reports/report_fixture.h"

namespace kelv::core::mail::reports {
namespace {

using testing::corpus;
using testing::report_message;

// Expected wherever a report gives no attempt date of its own and the time has to come from its
// header.
constexpr std::int64_t kDate = 1751364000;  // the fixture's Date

TEST(DeliveryStatus, EnhancedStatusCodes) {
  struct Case {
    std::string text;
    std::optional<std::string> code;
  };
  const std::vector<Case> cases = {
      {"smtp; 550 5.1.1 User unknown", "5.1.1"},
      {"4.4.1", "4.4.1"},
      {"x 2.0.0.", "2.0.0"},
      {"10.5.1.1 then nothing", std::nullopt},
      {"5.1.1.2", std::nullopt},
      {"5.1234.1", std::nullopt},
      {"3.1.1", std::nullopt},
      {"see 5.7.26,", "5.7.26"},
      {"failed", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_enhanced_status(c.text), c.code) << c.text;
}

TEST(DeliveryStatus, RecipientGroups) {
  struct Case {
    const char* name;
    std::string fields;
    std::vector<RecipientStatus> out;  // empty: no report
  };
  // Unlike the bounce reader, this one keeps delayed and delivered recipients. A missing action is
  // derived from the status (2.0.0 gives "delivered"), and a status without a code is filled from
  // the diagnostic, as with 4.2.2. If neither an action nor a code is found, the group is dropped.
  // The diagnostic loses its "smtp;" prefix, and its folded lines and runs of spaces shrink to
  // single spaces. For a repeated address, compared without regard to case, the first group
  // stands.
  const std::vector<Case> cases = {
      {"failed and delayed",
       "Reporting-MTA: dns; mx\n\nFinal-Recipient: rfc822; <Bob@Example.COM>\nAction: failed\nStatus: 5.1.1\n"
       "Diagnostic-Code: smtp; 550 5.1.1   User\n unknown\n\nFinal-Recipient: rfc822; c@x.org\nAction: delayed\nStatus: 4.4.1",
       {{"bob@example.com", "failed", "5.1.1", "550 5.1.1 User unknown"}, {"c@x.org", "delayed", "4.4.1", std::nullopt}}},
      {"no at sign", "Final-Recipient: rfc822; nobody\nAction: failed\nStatus: 5.1.1", {}},
      {"action from status", "Final-Recipient: rfc822; d@x.org\nStatus: 2.0.0", {{"d@x.org", "delivered", "2.0.0", std::nullopt}}},
      {"no action, no code", "Final-Recipient: rfc822; d@x.org\nStatus: done", {}},
      {"code from diagnostic",
       "Final-Recipient: rfc822; e@x.org\nAction: delayed\nStatus: failed\nDiagnostic-Code: smtp; 452 4.2.2 full",
       {{"e@x.org", "delayed", "4.2.2", "452 4.2.2 full"}}},
      {"first of two groups wins",
       "Final-Recipient: rfc822; f@x.org\nAction: failed\nStatus: 5.1.1\n\nFinal-Recipient: rfc822; F@x.org\nAction: delivered\nStatus: 2.0.0",
       {{"f@x.org", "failed", "5.1.1", std::nullopt}}},
      // Field names and values are trimmed of every kind of white space:
      // a no-break space around them is not part of the action.
      {"no-break spaces around fields",
       "Final-Recipient: rfc822; g@x.org\nAction: failed\u00a0\nStatus: 5.1.1\n\n"
       "Final-Recipient: rfc822; h@x.org\n\u00a0Action\u2003:\u2003relayed\nStatus: 2.0.0",
       {{"g@x.org", "failed", "5.1.1", std::nullopt}, {"h@x.org", "relayed", "2.0.0", std::nullopt}}},
  };
  for (const auto& c : cases) {
    // The In-Reply-To header gives every case a sent message to refer to. Without one no report
    // comes back, and the cases would fail for a reason other than their recipient fields.
    auto r = parse_delivery_status(
        report_message("delivery-status", "message/delivery-status", c.fields, "In-Reply-To: <s@x.org>\n"));
    if (c.out.empty()) {
      EXPECT_FALSE(r) << c.name;  // a multipart/report never falls back to the text part
      continue;
    }
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->recipients, c.out) << c.name;
    EXPECT_EQ(r->original_id, "s@x.org") << c.name;
    EXPECT_EQ(r->at, kDate) << c.name;
  }
}

TEST(DeliveryStatus, WhichSentMessage) {
  const std::string group = "Final-Recipient: rfc822; a@x.org\nAction: failed\nStatus: 5.1.1";
  struct Case {
    const char* name;
    std::string per_message, headers, tail;
    std::optional<std::string> id;
  };
  // The sources are tried in order: the Message-ID of the returned message or headers, then the
  // envelope id, then In-Reply-To. An envelope id without an at sign, such as env123, cannot be a
  // Message-ID and is passed over. With no source left there is no report, however valid the
  // recipient group is.
  const std::vector<Case> cases = {
      {"returned message before envelope id", "Original-Envelope-Id: <env@x.org>", "In-Reply-To: <irt@x.org>\n",
       "Content-Type: message/rfc822\n\nFrom: me@x.org\nMessage-ID: <ret@x.org>\n\nHi", "ret@x.org"},
      {"envelope id with at sign", "Original-Envelope-Id: <env@x.org>", "In-Reply-To: <irt@x.org>\n", "", "env@x.org"},
      {"envelope id without at sign", "Original-Envelope-Id: env123", "In-Reply-To: <irt@x.org>\n", "", "irt@x.org"},
      {"returned headers", "Reporting-MTA: dns; mx", "",
       "Content-Type: text/rfc822-headers\n\nFrom: me@x.org\nMessage-ID:\n <hdr@x.org>", "hdr@x.org"},
      {"nothing names it", "Reporting-MTA: dns; mx", "", "", std::nullopt},
  };
  for (const auto& c : cases) {
    // The blank line keeps the per-message fields apart from the recipient group; without it they
    // would run together into one group.
    auto r = parse_delivery_status(report_message("delivery-status", "message/delivery-status",
                                                  c.per_message + "\n\n" + group, c.headers, c.tail));
    if (!c.id) {
      EXPECT_FALSE(r) << c.name;
      continue;
    }
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->original_id, *c.id) << c.name;
  }
}

TEST(DeliveryStatus, Corpus) {
  auto two = parse_delivery_status(corpus("dsn_two_groups.eml"));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->original_id, "sent-42@example.org");
  ASSERT_EQ(two->recipients.size(), 2u);
  EXPECT_EQ(two->recipients[0],
            (RecipientStatus{"bob@example.com", "failed", "5.1.1", "550 5.1.1 <bob@example.com>: User unknown"}));
  EXPECT_EQ(two->recipients[1].action, "delayed");
  EXPECT_EQ(two->at, 1751363880);  // the Last-Attempt-Date, not the Date

  auto plain = parse_delivery_status(corpus("plain_bounce.eml"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->original_id, "sent-45@example.org");  // from the quoted copy
  ASSERT_EQ(plain->recipients.size(), 1u);               // not the postmaster, not the copy's frank@
  // The diagnostic holds no three-part code, just 550, yet the recipient still gets a status, the
  // general 5.0.0.
  EXPECT_EQ(plain->recipients[0],
            (RecipientStatus{"eve@example.net", "failed", "5.0.0", "550 sorry, no mailbox here by that name"}));

  auto retry = parse_delivery_status(corpus("plain_retry.eml"));
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->original_id, "sent-46@example.org");
  ASSERT_EQ(retry->recipients.size(), 1u);
  // Here the status is an empty string while the diagnostic is unset, so a missing value looks
  // different in the two fields.
  EXPECT_EQ(retry->recipients[0], (RecipientStatus{"grace@example.net", "delayed", "", std::nullopt}));

  EXPECT_FALSE(parse_delivery_status(corpus("mdn_displayed.eml")));
  // An address in the body of an ordinary letter does not make it a bounce.
  EXPECT_FALSE(parse_delivery_status("From: a@x.org\r\nSubject: hello\r\n\r\nJust a note to b@y.org.\r\n"));
}

TEST(DeliveryStatus, UndatedReportTakesTheClock) {
  shim::ScopedManualClock clock;  // calendar time 1,700,000,000
  std::string m = report_message("delivery-status", "message/delivery-status",
                                 "Final-Recipient: rfc822; a@x.org\nAction: failed\nStatus: 5.1.1",
                                 "In-Reply-To: <s@x.org>\n");
  // Cuts from the Date header up to MIME-Version, which relies on the fixture writing Date first.
  // In the other order the subtraction would wrap around and the rest of the message would be
  // erased.
  m.erase(m.find("Date:"), m.find("MIME-Version") - m.find("Date:"));
  auto r = parse_delivery_status(m);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->at, 1700000000);
}

TEST(DeliveryStatus, ScanSteps) {
  EXPECT_EQ(dsn_uid_key("acc-1"), "dsn_uid:acc-1");
  // 131072 bytes (128 KiB) still counts as whole, and one byte more makes a message partial. Uid 7
  // has no recorded size and goes to the partial side, since nothing shows that it is small.
  auto [whole, partial] = split_by_recorded_size({5, 6, 7, 8}, {{6, 131073}, {5, 131072}, {8, 10}});
  EXPECT_EQ(whole, (std::vector<std::uint32_t>{5, 8}));
  EXPECT_EQ(partial, (std::vector<std::uint32_t>{6, 7}));
  // Uids are grouped by count, not by adjacency: at most 2 to a group, so 3 is joined with 10
  // although 1, 2 and 3 are consecutive.
  EXPECT_EQ(uid_runs({1, 2, 3, 10, 11}, 2), (std::vector<std::string>{"1,2", "3,10", "11"}));
  // A group size of 0 acts as 1, so the uids still come out and no division or loop hangs on the
  // zero.
  EXPECT_EQ(uid_runs({4, 9}, 0), (std::vector<std::string>{"4", "9"}));
  EXPECT_TRUE(uid_runs({}, 3).empty());
  // Letter case is left alone at this step, although the addresses in a finished report are
  // lower-case.
  EXPECT_EQ(dsn_field_address("rfc822; <A@B.org>"), "A@B.org");
  const std::string bounce = "Sorry.\nx@y.org failed\n----- Original message -----\nTo: z@y.org\n";
  EXPECT_EQ(original_message_start(bounce), bounce.find("-----"));
  // Without a copy the result is the length of the text, 12 here, so everything counts as lying
  // before the copy and callers need no special value.
  EXPECT_EQ(original_message_start("no copy here"), 12u);
}

}  // namespace
}  // namespace kelv::core::mail::reports
