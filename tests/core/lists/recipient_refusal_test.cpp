// Which SMTP refusals mark one subscriber failed and which pause the job.
#include <gtest/gtest.h>

#include "base/text/values.h"

namespace kelv::core::lists {
namespace {

using base::text::is_bad_recipient_error;

TEST(RecipientRefusal, ByTheServersWords) {
  struct Case {
    const char* text;
    bool refusal;
  };
  const Case cases[] = {
      {"550 5.1.1 user unknown", true},
      // The words of an address the answer quotes never decide.
      {"550 5.1.1 <rate.limit@corporate.com>: Recipient address rejected", true},
      {"550 5.1.1 user@quota421.example unknown", true},
      {"550 5.1.1 \"daily.news@example.org\" does not exist", true},
      {"550 5.1.10 null MX", true},
      {"550 No such user here", true},
      {"550 mailbox unavailable", true},
      {"user unknown", true},
      // As the SMTP client's failures read once they are the core's error.
      {"SMTP: permanent error (550): No such user here", true},
      {"SMTP: transient error (450): user unknown, try later", true},
      {"450 4.2.1 user unknown, try later", true},
      // A limit word wins over a bad-recipient word.
      {"550 5.1.1 user unknown, mailbox over quota", false},
      {"550 5.1.1 user unknown, rate limited", false},
      {"SMTP: transient error (421): user unknown", false},
      // Neither group: the server, not the recipient, is the problem.
      {"553 5.1.3 bad address syntax", false},
      {"SMTP: permanent error (553): 5.1.3 bad address syntax", false},
      {"421 4.7.0 Try again later, closing connection", false},
      {"452 4.5.3 Too many recipients", false},
      {"550 5.7.1 rate limit exceeded", false},
      {"552 5.2.2 mailbox full", false},
      {"554 5.4.5 daily sending quota exceeded", false},
      {"550 message rejected as spam", false},
      {"454 TLS not available", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_bad_recipient_error(c.text), c.refusal) << c.text;
}

}  // namespace
}  // namespace kelv::core::lists
