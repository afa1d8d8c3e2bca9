// Bounce detection: permanent failures and the returned copy's List-Id and
// Message-ID from reports.
#include <gtest/gtest.h>

#include "core/mail/reports/bounce.h"
#include "core/mail/reports/report_fixture.h"

namespace kelv::core::mail::reports {
namespace {

using testing::corpus;
using testing::report_message;

TEST(Bounce, RecipientGroups) {
  struct Case {
    const char* name;
    std::string fields;
    std::vector<std::string> addresses;  // empty: no report
  };
  const std::vector<Case> cases = {
      {"transient status", "Final-Recipient: rfc822; a@x.org\nAction: failed\nStatus: 4.4.1\n", {}},
      {"delayed action", "Final-Recipient: rfc822; a@x.org\nAction: delayed\nStatus: 5.0.0\n", {}},
      {"final wins", "Original-Recipient: rfc822; o@x.org\nFinal-Recipient: rfc822; <Fin@X.org>\nAction: Failed\nStatus: 5.1.1\n",
       {"fin@x.org"}},
      {"final first, original later",
       "Final-Recipient: rfc822; fin@x.org\nOriginal-Recipient: rfc822; o@x.org\nAction: failed\nStatus: 5.1.1\n",
       {"fin@x.org"}},
      {"bare local name", "Final-Recipient: rfc822; localonly\nAction: failed\nStatus: 5.1.1\n", {}},
      {"same address twice",
       "Reporting-MTA: dns; mx\n\nFinal-Recipient: rfc822; a@x.org\nAction: failed\nStatus: 5.1.1\n\n"
       "Final-Recipient: rfc822; A@x.org\nAction: failed\nStatus: 5.2.1\n",
       {"a@x.org"}},
      {"trailing semicolon", "Final-Recipient: rfc822; b@x.org;\nAction: failed\nStatus: 5.1.1\n", {"b@x.org"}},
  };
  for (const auto& c : cases) {
    auto r = parse_bounce_report(report_message("delivery-status", "message/delivery-status", c.fields));
    // With no permanent failure there is no report at all, rather than a report with an empty
    // address list.
    if (c.addresses.empty()) {
      EXPECT_FALSE(r) << c.name;
      continue;
    }
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->addresses, c.addresses) << c.name;
    EXPECT_FALSE(r->listId) << c.name;  // no returned message
  }
}

TEST(Bounce, CorpusReports) {
  auto whole = parse_bounce_report(corpus("dsn_two_groups.eml"));
  ASSERT_TRUE(whole);
  // The report has a second recipient group, but its action is "delayed", so it is not listed
  // here.
  EXPECT_EQ(whole->addresses, std::vector<std::string>{"bob@example.com"});
  // The List-Id is kept as written, with its phrase and capitals. Compare it with another through
  // normalize_list_id, not directly.
  EXPECT_EQ(whole->listId, "Weekly news <Weekly.Example.Org>");
  EXPECT_EQ(whole->returnedMessageId, "sent-42@example.org");

  auto headers = parse_bounce_report(corpus("dsn_headers_only.eml"));
  ASSERT_TRUE(headers);
  EXPECT_EQ(headers->addresses, std::vector<std::string>{"dave@example.com"});
  EXPECT_EQ(headers->listId, "Friends of the lake <friends.lake.example.org>");
  // The missing Message-ID does not spoil the report; addresses and List-Id still stand.
  EXPECT_FALSE(headers->returnedMessageId);

  // This reader wants a structured report. The same plain bounce is accepted by
  // parse_delivery_status, so the two readers may disagree about a message.
  EXPECT_FALSE(parse_bounce_report(corpus("plain_bounce.eml")));
  EXPECT_FALSE(parse_bounce_report(corpus("mdn_displayed.eml")));
  EXPECT_FALSE(parse_bounce_report(""));
}

TEST(Bounce, ListIdComparisonForm) {
  struct Case {
    std::string in, out;
  };
  // The text inside the last pair of angle brackets is taken, so "<a> and <B.c>" gives "b.c". In
  // "odd > order <x" nothing closes the last bracket, and the whole text is kept. The result is
  // trimmed and lower-cased.
  const std::vector<Case> cases = {
      {"Weekly news <Weekly.Example.Org>", "weekly.example.org"},
      {"  weekly.example.org ", "weekly.example.org"},
      {"odd > order <x", "odd > order <x"},
      {"<a> and <B.c>", "b.c"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_list_id(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kelv::core::mail::reports
