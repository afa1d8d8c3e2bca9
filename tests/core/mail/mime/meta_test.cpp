// Header facts (metadata) and List-Unsubscribe offers.
#include "core/mail/mime/meta.h"

#include <gtest/gtest.h>

#include "core/mail/mime/unsubscribe.h"

namespace kelv::core::mail::mime {
namespace {

using Opt = std::optional<std::string>;

// Checks how header text becomes structured facts: sender, authentication results, priority,
// dates, language, list details and unsubscribe offers. Some tests go through a whole message,
// which this helper makes by adding a blank line and a body to header lines that already end in
// CRLF; others hand raw values straight to one function, mostly from tables. A failed parse is
// recorded and gives a null pointer, which the callers dereference, so the headers passed in must
// parse. The unsubscribe tests follow an offer from parsing through host checks to the choice of
// method and whether one-click may be trusted.
std::shared_ptr<const ParsedMessage> parse(const std::string& headers) {
  auto p = parse_message(headers + "\r\nbody\r\n");
  EXPECT_TRUE(p);
  return p ? *p : nullptr;
}

TEST(Meta, SenderReplyToAndAddressHeaders) {
  // Sender repeats the From address in other letter case, so it tells nothing new and is left out.
  auto m = mail_meta_from_message(*parse("From: A <a@example.com>\r\nSender: X <A@EXAMPLE.COM>\r\n"));
  EXPECT_FALSE(m.sender);
  m = mail_meta_from_message(*parse(
      "From: A <a@example.com>\r\nSender: Bulk <bulk@example.com>\r\nReply-To: R1 <r1@x.org>, r2@x.org\r\n"
      "Mail-Followup-To: list@x.org\r\nMail-Reply-To: Me <me@x.org>\r\n"));
  ASSERT_TRUE(m.sender);
  EXPECT_EQ(m.sender->addr, "bulk@example.com");
  EXPECT_EQ(m.sender->name, "Bulk");
  ASSERT_EQ(m.replyTo.size(), 2u);
  EXPECT_EQ(m.replyTo[1].addr, "r2@x.org");
  EXPECT_FALSE(m.replyTo[1].name);
  ASSERT_EQ(m.followupTo.size(), 1u);
  ASSERT_EQ(m.mailReplyTo.size(), 1u);
  EXPECT_EQ(m.mailReplyTo[0].name, "Me");
  // With no From to compare against, Sender is reported.
  m = mail_meta_from_message(*parse("Sender: s@x.org\r\n"));
  ASSERT_TRUE(m.sender);
}

TEST(Meta, AuthResultsOnlyTopmostAndFromDomain) {
  // The literal is split after \xBC because the c of "cher" is a hex digit and would be read as
  // part of the escape.
  auto m = mail_meta_from_message(*parse(
      "From: a@b\xC3\xBC" "cher.example\r\nAuthentication-Results: mx1.example.com; spf=pass\r\n  smtp.mailfrom=x; dkim=pass\r\n"
      "Authentication-Results: mx2.example.com; spf=fail; dkim=fail\r\n"));
  ASSERT_TRUE(m.auth);
  // The values come from the mx1 header, including dkim from its folded second line; the fail
  // verdicts of mx2 below it must not leak in.
  EXPECT_EQ(m.auth->spf, "pass");
  EXPECT_EQ(m.auth->dkim, "pass");
  ASSERT_TRUE(m.fromDomain);
  // A domain with a non-ASCII letter gets an entry even when it is not suspicious, while the plain
  // ASCII domain below gets none.
  EXPECT_FALSE(m.fromDomain->suspicious);
  EXPECT_FALSE(mail_meta_from_message(*parse("From: a@example.com\r\n")).fromDomain);
  // An empty address group holds no mailbox, so there is no domain to describe.
  EXPECT_FALSE(mail_meta_from_message(*parse("From: Undisclosed:;\r\n")).fromDomain);
  EXPECT_FALSE(mail_meta_from_message(*parse("From: a@example.com\r\n")).auth);
}

TEST(Meta, PriorityTable) {
  struct Case {
    std::string imp, pri, x;
    Opt want;
  };
  // The columns are tried in order: a known imp value decides, even "normal", which gives no
  // priority although pri says urgent and x says 1. An unknown one such as "whatever" falls
  // through to pri. Case is ignored, and text after the value, as in "Low; x" or "1 (Highest)",
  // does not count.
  const Case cases[] = {
      {"", "", "3 (Normal)", std::nullopt}, {"", "", "1 (Highest)", "high"}, {"Normal", "", "1", std::nullopt},
      {"NORMAL", "urgent", "1", std::nullopt}, {"whatever", "urgent", "", "high"}, {"high", "", "5", "high"},
      {"Low; x", "", "", "low"}, {"", "non-urgent", "", "low"}, {"", "", "4", "low"}, {"", "", "x", std::nullopt},
      {"", "", "", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(priority_from_headers(c.imp, c.pri, c.x), c.want) << c.imp << "|" << c.pri << "|" << c.x;
}

TEST(Meta, ZoneExpiresAndLanguage) {
  // Offsets are in minutes: +0530 is 5 * 60 + 30 = 330. In mail dates -0000 means the local zone
  // is unknown, so it gives no value, unlike +0000, which gives 0.
  const std::pair<std::string, std::optional<std::int32_t>> zones[] = {
      {"Mon, 07 Jul 2025 09:05:03 -0000", std::nullopt}, {"Mon, 07 Jul 2025 09:05:03 +0000", 0},
      {"Mon, 07 Jul 2025 09:05:03 +0530", 330}, {"Mon, 07 Jul 2025 09:05:03 -0800", -480}};
  for (const auto& [d, want] : zones) EXPECT_EQ(mail_meta_from_message(*parse("Date: " + d + "\r\n")).tzOffset, want) << d;
  EXPECT_FALSE(mail_meta_from_message(*parse("Subject: no date\r\n")).tzOffset);
  EXPECT_EQ(mail_meta_from_message(*parse("Expires: Mon, 07 Jul 2025 09:05:03 +0000\r\n")).expires, 1751879103);
  EXPECT_FALSE(mail_meta_from_message(*parse("Expires: next week\r\n")).expires);
  // The first tag of the list is taken and lowercased. Refused are a first subtag of four letters
  // or with a digit, a later one of nine characters, and an empty one between two hyphens.
  const std::pair<std::string, Opt> langs[] = {
      {"DE-CH, fr", "de-ch"}, {"en", "en"}, {"engl-US", std::nullopt}, {"en-abcdefghi", std::nullopt},
      {"en--us", std::nullopt}, {"", std::nullopt}, {"zh-Hant-TW", "zh-hant-tw"}, {"e1", std::nullopt}};
  for (const auto& [v, want] : langs) EXPECT_EQ(content_language_tag(v), want) << v;
}

TEST(Meta, ListInfoTable) {
  struct Case {
    std::string id, post, archive;
    std::optional<ListInfo> want;
  };
  // An id or a usable posting address is enough for a result; an archive link alone is not. Free
  // words without brackets are no id. The first mailto decides for posting: after an https link it
  // is still found, but an unusable "nobody" is not replaced by the address behind it.
  const Case cases[] = {
      {"\"Team List\" <team.example.com>", "", "", ListInfo{"team.example.com", "Team List", {}, {}}},
      {"=?utf-8?q?=C3=89quipe?= <team.example.com>", "", "", ListInfo{"team.example.com", "\xC3\x89quipe", {}, {}}},
      {"team.example.com", "", "", ListInfo{"team.example.com", {}, {}, {}}},
      {"several words here", "", "", std::nullopt},
      {"several words", "<https://x.org/post>, <mailto:list@x.org?subject=hi>", "",
       ListInfo{{}, {}, "list@x.org", {}}},
      {"", "NO", "", std::nullopt},
      {"", "<mailto:nobody>, <mailto:list@x.org>", "", std::nullopt},
      {"id.x", "", "<ftp://a>, <https://arch.example.com/l>", ListInfo{"id.x", {}, {}, "https://arch.example.com/l"}},
      {"", "", "<https://arch.example.com/l>", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(list_info_from_headers(c.id, c.post, c.archive), c.want) << c.id << "|" << c.post;
}

TEST(Meta, RawHeaderTextSkipsInvalidUtf8AndUnfolds) {
  // The first X-Thing is not valid UTF-8, so the second one answers. Each fold, whether two spaces
  // or a tab, becomes one space.
  auto p = parse("X-Thing: bad \xFF value\r\nX-Thing: good\r\n  folded\r\n\tlines\r\n");
  EXPECT_EQ(raw_header_text(*p, "x-thing"), "good folded lines");
  EXPECT_FALSE(raw_header_text(*p, "missing"));
}

TEST(Unsubscribe, ParseTable) {
  struct Case {
    std::string value;
    // No value here means that the message has no List-Unsubscribe-Post header.
    Opt post;
    // An unset column is checked too: the result must then lack that field.
    Opt https, mailto, subject, body;
    bool one_click;
    bool none = false;
  };
  // 20 characters of prefix and 2000 more make 2020, too long to be accepted as a link.
  const std::string long_url = "https://example.com/" + std::string(2000, 'a');
  // Unusable entries are skipped until one fits, as with the private hosts ahead of
  // ok.example.org. One-click needs the exact post value apart from case and spaces, so "; extra"
  // spoils it. In a mailto, escapes are decoded after splitting, parameter names ignore case, a
  // later subject replaces an earlier one, and line breaks vanish from the subject but stay in the
  // body.
  const Case cases[] = {
      {"<mailto:u@list.example.com>, <https://list.example.com/u?id=1>", std::nullopt,
       "https://list.example.com/u?id=1", "u@list.example.com", {}, {}, false},
      {"<https://list.example.com/u>", " list-unsubscribe = ONE-CLICK ", "https://list.example.com/u", {}, {}, {}, true},
      {"<https://list.example.com/u>", "List-Unsubscribe=One-Click; extra", "https://list.example.com/u", {}, {}, {}, false},
      {"<https://127.0.0.1/u>, <https://10.1.2.3/u>, <https://intranet/u>, <https://user:pw@x.org/u>, <" + long_url +
           ">, <https://ok.example.org/u>",
       std::nullopt, "https://ok.example.org/u", {}, {}, {}, false},
      {"<https://[::ffff:127.0.0.1]/u>, <https://0.1.2.3/u>, <https://224.0.0.1/u>, <https://[ff02::1]/u>", std::nullopt,
       {}, {}, {}, {}, false, true},
      {"<mailto:unsub%40list.example.com?subject=Stop%20it&BODY=line1%0Aline2>", std::nullopt, {},
       "unsub@list.example.com", "Stop it", "line1\nline2", false},
      {"<mailto:a%20b@x.org>, <mailto:a,b@x.org>, <mailto:%3Cx%3E@x.org>, <mailto:x@nodot>, <mailto:ok@x.org>", std::nullopt, {}, "ok@x.org", {},
       {}, false},
      {"<mailto:ok@x.org?subject=" + std::string(300, 's') + "&subject=a%0D%0Ab>", std::nullopt, {}, "ok@x.org", "ab",
       {}, false},
      {"<http://list.example.com/u>", std::nullopt, {}, {}, {}, {}, false, true},
      {"<https://list.example.com/u", std::nullopt, {}, {}, {}, {}, false, true},
      // A pair splits at its first "=" as written: an encoded one is part of
      // the value (or of a name, which then names nothing known).
      {"<mailto:ok@x.org?subject=a%3Db=c&sub%3Dject=x>", std::nullopt, {}, "ok@x.org", "a=b=c", {}, false},
  };
  for (const auto& c : cases) {
    auto u = parse_list_unsubscribe(c.value, c.post);
    // These rows hold no usable entry, so the parser gives no offer at all instead of an empty
    // one.
    if (c.none) {
      EXPECT_FALSE(u) << c.value;
      continue;
    }
    ASSERT_TRUE(u) << c.value;
    EXPECT_EQ(u->https, c.https) << c.value;
    EXPECT_EQ(u->mailto, c.mailto) << c.value;
    EXPECT_EQ(u->mailtoSubject, c.subject) << c.value;
    EXPECT_EQ(u->mailtoBody, c.body) << c.value;
    EXPECT_EQ(u->oneClick, c.one_click) << c.value;
  }
  auto mail = mailto_unsubscribe_message(*parse_list_unsubscribe("<mailto:u@x.org?body=please%20remove>", std::nullopt));
  ASSERT_TRUE(mail);
  EXPECT_EQ(mail->to, std::vector<std::string>{"u@x.org"});
  // The link names no subject, so a default one is filled in; its body is taken over decoded.
  EXPECT_EQ(mail->subject, "unsubscribe");
  EXPECT_EQ(mail->bodyText, "please remove");
  EXPECT_TRUE(mail->cc.empty() && mail->bcc.empty() && mail->attachments.empty() && !mail->bodyHtml);
  EXPECT_FALSE(mail->requestReadReceipt || mail->requestDeliveryNotification);
  // An offer with just a web link cannot be turned into a mail.
  EXPECT_FALSE(mailto_unsubscribe_message(Unsubscribe{"https://x.org/u", {}, {}, {}, false, false}));
  auto long_subject = parse_list_unsubscribe("<mailto:ok@x.org?subject=" + std::string(300, 's') + ">", std::nullopt);
  // A subject of 300 characters is cut to 200, not dropped.
  EXPECT_EQ(long_subject->mailtoSubject->size(), 200u);
}

TEST(Unsubscribe, PublicHostTable) {
  const std::pair<std::string, bool> cases[] = {
      {"example.com", true}, {"93.184.216.34", true}, {"2001:db8::1", false}, {"2600::1", true}, {"localhost", false},
      {"a.localhost", false}, {"printer.local", false}, {"svc.internal", false}, {"intranet", false},
      {"example.com.", true}, {"0.0.0.0", false}, {"0.1.2.3", false}, {"255.255.255.255", false},
      {"10.0.0.1", false}, {"127.0.0.1", false}, {"169.254.1.1", false}, {"172.16.0.1", false},
      {"172.32.0.1", true}, {"192.168.1.1", false}, {"100.64.0.1", false}, {"224.0.0.1", false},
      {"::", false}, {"::1", false}, {"fc00::1", false}, {"fe80::1", false}, {"ff02::1", false},
      {"::ffff:10.0.0.1", false}, {"[::ffff:127.0.0.1]", false}, {"::ffff:93.184.216.34", true}};
  for (const auto& [h, want] : cases) EXPECT_EQ(is_public_host(h), want) << h;
}

TEST(Unsubscribe, SignedMethodAndTrust) {
  // The h= list must name list-unsubscribe; with true as second argument it must name
  // list-unsubscribe-post as well. One fitting signature among several is enough, whatever its
  // case and spacing.
  EXPECT_TRUE(unsubscribe_signed({"v=1; h=From:List-Unsubscribe; b=x"}, false));
  EXPECT_FALSE(unsubscribe_signed({"v=1; h=From:List-Unsubscribe; b=x"}, true));
  EXPECT_TRUE(unsubscribe_signed({"v=1; b=x", "v=1; H = from : list-unsubscribe : LIST-UNSUBSCRIBE-POST"}, true));
  EXPECT_FALSE(unsubscribe_signed({}, false));

  Unsubscribe both{"https://x.org/u", "u@x.org", {}, {}, false, false};
  // Order of preference: one-click when offered, then mail, then the plain link.
  EXPECT_EQ(unsubscribe_method(both).method, UnsubscribeMethod::Mailto);
  both.oneClick = true;
  EXPECT_EQ(unsubscribe_method(both).method, UnsubscribeMethod::OneClick);
  EXPECT_EQ(unsubscribe_method(Unsubscribe{"https://x.org/u", {}, {}, {}, false, false}).method, UnsubscribeMethod::Link);

  Unsubscribe s = both;
  s.signed_ = true;
  AuthResults pass;
  pass.dkim = "pass";
  // Trust needs a signed offer, a DKIM pass and a folder other than Spam; each check below breaks
  // one of these conditions.
  EXPECT_TRUE(one_click_trusted(s, pass, FolderRole::Inbox));
  EXPECT_FALSE(one_click_trusted(s, pass, FolderRole::Spam));
  EXPECT_FALSE(one_click_trusted(both, pass, FolderRole::Inbox));
  AuthResults fail_dkim;
  fail_dkim.dkim = "fail";
  EXPECT_FALSE(one_click_trusted(s, fail_dkim, FolderRole::Inbox));

  auto p = parse_message(
      "DKIM-Signature: v=1; h=from:list-unsubscribe:\r\n list-unsubscribe-post; b=x\r\n"
      "List-Unsubscribe: <https://news.example.com/u/1>\r\nList-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n\r\nx");
  auto u = unsubscribe_offer(**p);
  ASSERT_TRUE(u);
  EXPECT_TRUE(u->oneClick);
  // b=x is no real signature, so signed_ reports just that the headers are listed. The verdict on
  // the signature comes in separately, through AuthResults.
  EXPECT_TRUE(u->signed_);
}

}  // namespace
}  // namespace kelv::core::mail::mime
