// What a reply or a forward opens with: subjects, the attribution line and
// its date, the quoted body with the caret, the forward block and who a
// reply goes to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/composer/reply_text.h"

namespace kelv::app::composer {
namespace {

using core::records::EmailAddress;
using core::records::MailDetail;
using Strings = std::vector<std::string>;

// Takes the address first for short test lines, while EmailAddress itself stores the name first. A
// missing name and an empty one are distinct inputs, and the forward test uses both.
EmailAddress addr(std::string a, std::optional<std::string> name = std::nullopt) { return {std::move(name), std::move(a)}; }

// Pins the time zone to UTC, since the expected attribution dates are local times. The C library
// caches the zone, so tzset must follow setenv for the change to take effect.
class ReplyText : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

TEST_F(ReplyText, Subjects) {
  // Stacked prefixes in any case collapse into one. A missing subject still yields the prefix with
  // its trailing blank.
  EXPECT_EQ(reply_subject("Re: RE: Plans", false), "Re: Plans");
  EXPECT_EQ(reply_subject("Plans", true), "Fwd: Plans");
  EXPECT_EQ(reply_subject(std::nullopt, false), "Re: ");
}

TEST_F(ReplyText, AttributionDatesAndLines) {
  const std::int64_t jan2 = 1735776000;  // 2025-01-02 00:00 UTC
  // The offsets probe the twelve-hour clock: 00:30 must read 12:30 AM, not 0:30, and 12:05 stays
  // 12:05 PM. English puts a narrow no-break space (U+202F) before AM or PM, so an ordinary blank
  // would not match. An unknown language gets the numeric year-first form.
  const std::tuple<std::int64_t, const char*, const char*> dates[] = {
      {jan2 + 30 * 60, "en", "Jan 2, 2025, 12:30\u202fAM"},
      {jan2 + 12 * 3600 + 5 * 60, "en", "Jan 2, 2025, 12:05\u202fPM"},
      {jan2 + 23 * 3600 + 59 * 60, "en", "Jan 2, 2025, 11:59\u202fPM"},
      {jan2 + 30 * 60, "fr", "2 janv. 2025, 00:30"},
      {jan2 + 30 * 60, "de", "02.01.2025, 00:30"},
      {jan2 + 30 * 60, "xx", "2025-01-02 00:30"},
  };
  for (const auto& [t, lang, want] : dates) EXPECT_EQ(attribution_date_text(t, lang), want) << lang;

  EXPECT_EQ(attribution_line("en", "D", "S"), "On D, S wrote:");
  EXPECT_EQ(attribution_line("fr", "D", "S"), "Le D, S a \u00e9crit :");
  EXPECT_EQ(attribution_line("de", "D", "S"), "Am D schrieb S:");
  // Finnish names the sender before the date, so each language needs a whole pattern and not just
  // translated words in a fixed order.
  EXPECT_EQ(attribution_line("fi", "D", "S"), "S kirjoitti D:");
  EXPECT_EQ(attribution_line("en", "", "S"), "On , S wrote:");
}

TEST_F(ReplyText, QuotesWithTheCaretAboveOrBelow) {
  const auto top = quoted_reply_text("On D, S wrote:", "  word\r\n\r\n> old\rlast ", true);
  // CRLF and a lone CR both end a line, and the body is trimmed first, giving "word", an empty
  // line, "> old" and "last". The empty line becomes a bare ">" without a trailing blank, and an
  // already quoted line gains ">" with no space, so its depth reads ">>".
  EXPECT_EQ(top.text, "\n\nOn D, S wrote:\n> word\n>\n>> old\n> last\n");
  EXPECT_EQ(top.cursor, 0u);
  const auto bottom = quoted_reply_text("A:", "", false);
  // An empty body still yields one quoted empty line, followed by a blank line where the caret
  // waits.
  EXPECT_EQ(bottom.text, "A:\n>\n\n");
  EXPECT_EQ(bottom.cursor, bottom.text.size());
}

TEST_F(ReplyText, UnquotedLinesLoseEveryMarkerAndTheirBlanks) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // Markers and blanks, including U+00A0 and U+3000, are removed only at the ends, so a ">"
  // between words survives. The result never has fewer than one line: empty text gives one empty
  // entry, and a final line break adds one more.
  const std::vector<Case> cases{
      {"  > > x  ", {"x"}},
      {">", {""}},
      {"", {""}},
      {"a\n>> b\n\n> > >\n", {"a", "b", "", "", ""}},
      {"\u00a0>\u3000quoted > inner\t", {"quoted > inner"}},
      {"x > y", {"x > y"}},
  };
  for (const auto& c : cases) EXPECT_EQ(unquote_lines(c.text), c.lines) << c.text;
}

TEST_F(ReplyText, BodyTextPrefersTheHtmlOnlyWhenItKeepsTheWords) {
  MailDetail m;
  m.bodyText = "two words";
  m.bodyHtml = "<p>two</p><p>words</p>";
  EXPECT_EQ(message_body_text(m), "two\n\nwords") << "a paragraph is followed by a blank line";
  m.bodyHtml = "two<br>words";
  EXPECT_EQ(message_body_text(m), "two\nwords");
  // The HTML says "other" where the plain text says "two", so the plain text wins.
  m.bodyHtml = "<p>other</p><p>words</p>";
  EXPECT_EQ(message_body_text(m), "two words");
  m.bodyText = "a\r\nb\rc";
  m.bodyHtml.reset();
  EXPECT_EQ(message_body_text(m), "a\nb\nc");
}

// The copies line follows the recipients line, written as they are, and
// only for a message that had copies.
TEST_F(ReplyText, ForwardBlock) {
  const ForwardLabels labels{"---- Forwarded ----", "From:", "Date:", "Subject:", "To:", "Cc:"};
  const std::string head =
      "\n---- Forwarded ----\nFrom: Ann <ann@example.org>\nDate: today\nSubject: Plans\n"
      "To: me@example.org, Bob <bob@example.org>\n";
  const struct {
    const char* name;
    std::vector<EmailAddress> cc;
    std::string lines;
  } cases[] = {
      {"no copies", {}, ""},
      {"one copy", {addr("carl@example.org")}, "Cc: carl@example.org\n"},
      {"named copies", {addr("dee@example.org", "Dee"), addr("eve@example.org", "")},
       "Cc: Dee <dee@example.org>, eve@example.org\n"},
  };
  for (const auto& c : cases) {
    MailDetail m;
    m.from = addr("ann@example.org", "Ann");
    m.to = {addr("me@example.org"), addr("bob@example.org", "Bob")};
    m.cc = c.cc;
    m.subject = "Plans";
    m.bodyText = "Hello\n";
    // One blank line parts the headers from the body. "the sender" does not show in the result
    // because this message has a From address.
    EXPECT_EQ(forward_text(m, "the sender", "today", labels), head + c.lines + "\nHello\n") << c.name;
  }
}

TEST_F(ReplyText, WhoARepliesGoesTo) {
  MailDetail m;
  m.from = addr("ann@example.org", "Ann");
  m.to = {addr("Me@Example.org"), addr("bob@example.org")};
  m.cc = {addr("BOB@example.org"), addr("carl@example.org")};
  const Strings own{"me@example.org"};
  EXPECT_EQ(reply_recipients(m, own), Strings{"ann@example.org"});
  // The own address is left out despite its different case, and BOB among the copies repeats bob
  // from the recipients, so four candidates besides the sender shrink to two.
  EXPECT_EQ(reply_all_recipients(m, own), (Strings{"ann@example.org", "bob@example.org", "carl@example.org"}));

  // A Reply-To that only names the list: a private reply goes to the sender.
  m.meta.list = core::records::ListInfo{};
  m.meta.list->post = "list@example.org";
  m.meta.replyTo = {addr("LIST@example.org")};
  EXPECT_EQ(reply_recipients(m, own), Strings{"ann@example.org"});
  // Replying to all still follows the Reply-To, so the list address comes first here, although the
  // private reply above skipped it.
  EXPECT_EQ(reply_all_recipients(m, own).front(), "LIST@example.org");
  m.meta.mailReplyTo = {addr("private@example.org")};
  EXPECT_EQ(reply_recipients(m, own), Strings{"private@example.org"});
  m.meta.followupTo = {addr("followup@example.org")};
  // The follow-up address replaces the whole reply-to-all list. The fields set earlier in this
  // test are still in place, so this also shows which one takes precedence.
  EXPECT_EQ(reply_all_recipients(m, own), Strings{"followup@example.org"});

  MailDetail mine;
  mine.from = addr("me@example.org");
  EXPECT_TRUE(reply_recipients(mine, own).empty());
}

TEST_F(ReplyText, RedirectedRepliesAreNamed) {
  // Under co.uk three labels are kept, under org or de two. A trailing dot is ignored and a single
  // label stands for itself.
  const std::pair<const char*, const char*> domains[] = {
      {"a@mail.example.co.uk", "example.co.uk"}, {"a@x.y.example.org", "example.org"},
      {"a@example.org.", "example.org"},        {"a@localhost", "localhost"},
      {"a@shop.example.de", "example.de"},      {"a@news.bbc.co.uk", "bbc.co.uk"}};
  for (const auto& [address, domain] : domains) EXPECT_EQ(registrable_domain(address), domain) << address;

  MailDetail m;
  m.from = addr("ann@mail.example.org");
  m.meta.replyTo = {addr("Replies@Elsewhere.net"), addr("team@example.org")};
  EXPECT_EQ(reply_redirect_notice(m, {"team@example.org", "replies@elsewhere.net"}),
            (ReplyNotice{"replies@elsewhere.net", "ann@mail.example.org"}));
  EXPECT_FALSE(reply_redirect_notice(m, {"team@example.org"})) << "the sender's own domain is no redirection";
  EXPECT_FALSE(reply_redirect_notice(m, {"other@elsewhere.net"}));
  EXPECT_TRUE(recipients_contain_address("Replies@elsewhere.net", {"Team <replies@ELSEWHERE.net>"}));
  EXPECT_FALSE(recipients_contain_address("a@b.co", {}));
}

}  // namespace
}  // namespace kelv::app::composer
