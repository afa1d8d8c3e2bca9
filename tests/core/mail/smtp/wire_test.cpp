// The SMTP client's pure layers: reply reading, EHLO keywords, what goes on
// the wire (addresses, xtext, dot-stuffing) and the submission parameters.
#include <gtest/gtest.h>

#include "core/mail/smtp/envelope.h"
#include "core/mail/smtp/params.h"
#include "core/mail/smtp/reply.h"
#include "core/mail/smtp/wire.h"

namespace kelv::core::mail::smtp {
namespace {

// Only Done rows compare code, lines and remaining bytes; Incomplete and Malformed rows pin the
// status alone. A hyphen after the code promises another line, so "250-one" with its line end is
// still Incomplete, while a space ends the reply.
TEST(SmtpReply, ReadsSingleAndMultiLineRepliesAndRefusesBadOnes) {
  struct Case {
    std::string input;
    ReplyStatus status;
    int code;
    std::vector<std::string> lines;
    std::string rest;
  };
  // "2500 x" fails because a fourth digit stands where a space or hyphen must be. "650 x" has the
  // right shape and still fails, so the value of the code is checked too.
  const std::vector<Case> cases = {
      {"250 OK\r\n", ReplyStatus::Done, 250, {"OK"}, ""},
      {"250-a.example\r\n250-DSN\r\n250 8BITMIME\r\nNEXT", ReplyStatus::Done, 250, {"a.example", "DSN", "8BITMIME"}, "NEXT"},
      {"220\n", ReplyStatus::Done, 220, {""}, ""},  // bare LF, no text
      {"250-part", ReplyStatus::Incomplete, 0, {}, "250-part"},
      {"250-one\r\n", ReplyStatus::Incomplete, 0, {}, ""},
      {"250-one\r\n251 two\r\n", ReplyStatus::Malformed, 0, {}, ""},  // code changes
      {"hello\r\n", ReplyStatus::Malformed, 0, {}, ""},
      {"2500 x\r\n", ReplyStatus::Malformed, 0, {}, ""},
      {"650 x\r\n", ReplyStatus::Malformed, 0, {}, ""},
  };
  for (const auto& c : cases) {
    // A new reader for each row keeps lines held from an unfinished reply out of the next case.
    ReplyReader r;
    // feed() changes the buffer it is given, so it gets a copy. In the NEXT row the three reply
    // lines are taken out and "NEXT" stays for the following reply.
    std::string buf = c.input;
    EXPECT_EQ(r.feed(buf), c.status) << c.input;
    if (c.status == ReplyStatus::Done) {
      auto reply = r.take();
      EXPECT_EQ(reply.code, c.code) << c.input;
      EXPECT_EQ(reply.lines, c.lines) << c.input;
      EXPECT_EQ(buf, c.rest) << c.input;
    }
  }
}

TEST(SmtpReply, LimitsBoundLineLengthAndLineCount) {
  ReplyReader r(ReplyLimits{16, 3});
  std::string longline(40, 'x');
  EXPECT_EQ(r.feed(longline), ReplyStatus::Malformed);  // no line end yet, already too long
  // The line limit is raised to 64 here so that only the count can fail: the lines are 5
  // characters long, but there are four of them against a limit of 3.
  ReplyReader r2(ReplyLimits{64, 3});
  std::string many = "250-a\r\n250-b\r\n250-c\r\n250 d\r\n";
  EXPECT_EQ(r2.feed(many), ReplyStatus::Malformed);
}

// The code appears once in front, and the lines are joined with " / " into one line of text.
TEST(SmtpReply, TextKeepsTheCodeAndEveryLine) {
  SmtpReply r{550, {"5.1.1 no such user", "see you"}};
  EXPECT_EQ(r.text(), "550 5.1.1 no such user / see you");
}

// The word has to end at white space or at the end of the line, so "DSNX" and "DSN1" are other
// keywords. White space includes the non-ASCII U+00A0 and U+2003, but the letter U+00E9 does not
// end the word.
TEST(SmtpReply, DsnIsTheFirstWordOfALineInAnyCase) {
  struct Case {
    std::string line;
    bool dsn;
  };
  for (const auto& c : std::vector<Case>{{"DSN", true},
                                         {"dsn", true},
                                         {"Dsn extra words", true},
                                         {"  DSN", true},
                                         {"DSNX", false},
                                         {"DSN1", false},
                                         {"X-EXT DSN", false},
                                         {"", false},
                                         // Any white space ends or precedes the word, not only blanks and tabs.
                                         {"DSN\r", true},
                                         {"\f\vDSN", true},
                                         {"dsn\nSIZE 100", true},
                                         {"DSN\u00a0extra", true},
                                         {"\u2003DSN", true},
                                         {"DSN\u00e9", false}}) {
    // The tested line goes second because the first line of an EHLO reply is the server's
    // greeting, not a keyword.
    EXPECT_EQ(server_supports_dsn({"mail.example greets you", c.line}), c.dsn) << c.line;
  }
}

TEST(SmtpReply, EhloKeywordsAndAuthMechanisms) {
  SmtpReply r{250, {"mx.example", "starttls", "8BITMIME", "SMTPUTF8", "auth plain Login XOAUTH2", "SIZE 1000", "DSN"}};
  auto e = parse_ehlo(r);
  EXPECT_TRUE(e.starttls && e.eightbitmime && e.smtputf8 && e.dsn);
  // Mechanism names come back in upper case whatever the server sent: "plain" becomes PLAIN and
  // "Login" becomes LOGIN. As a set, they compare without regard to order.
  EXPECT_EQ(e.auth, (std::set<std::string>{"PLAIN", "LOGIN", "XOAUTH2"}));
  EXPECT_EQ(e.size, 1000u);
  // The greeting line never counts as a keyword.
  auto g = parse_ehlo(SmtpReply{250, {"STARTTLS"}});
  EXPECT_FALSE(g.starttls);
}

// An address is placed between angle brackets in a command line, so brackets, spaces and control
// characters are refused rather than escaped. Non-ASCII letters pass here; whether the server can
// take them is decided by smtputf8_requirement().
TEST(SmtpWire, EnvelopeAddressesCannotCarryCommandSyntax) {
  struct Case {
    std::string address;
    bool ok;
  };
  // The NUL row passes its length of 5 because a plain literal would end at the NUL and test only
  // "a".
  for (const auto& c : std::vector<Case>{{"a@b.example", true},
                                         {"", true},  // the null sender
                                         {"andré@exemple.fr", true},
                                         {"a@b.example>\r\nRCPT TO:<x@y", false},
                                         {"a b@c.example", false},
                                         {"a<b@c.example", false},
                                         {"a@b.example>", false},
                                         {std::string("a\0b@c", 5), false},
                                         {"a\tb@c.example", false},
                                         {"a\x7f@c.example", false},
                                         {std::string(513, 'a'), false}}) {
    EXPECT_EQ(check_envelope_address(c.address).has_value(), c.ok) << c.address;
  }
}

// Encoding works on bytes, not characters: each escaped byte becomes "+" and two upper-case hex
// digits, so a two-byte UTF-8 letter gives two escapes. "+" itself must be escaped, or a decoder
// would read it as the start of one.
TEST(SmtpWire, XtextEscapesPlusEqualsAndNonPrintables) {
  EXPECT_EQ(xtext_encode("abc@x.example"), "abc@x.example");
  EXPECT_EQ(xtext_encode("a+b=c d"), "a+2Bb+3Dc+20d");
  EXPECT_EQ(xtext_encode("\xc3\xa9"), "+C3+A9");
  // Each parameter brings its own leading space, so the result can follow a command directly.
  // Values are xtext-encoded here, and an empty value leaves the bare keyword without "=".
  EXPECT_EQ(format_params({{"RET", "HDRS"}, {"ENVID", "a+b@x"}, {"SMTPUTF8", ""}}),
            " RET=HDRS ENVID=a+2Bb@x SMTPUTF8");
}

// The order matters: if dots were doubled first, the dot in "x\n.\nend" would not yet stand at the
// start of a CRLF line, and the later conversion would turn it into the end-of-data mark.
TEST(SmtpWire, BodyLineEndsBecomeCrLfBeforeDotStuffing) {
  struct Case {
    std::string body, wire;
  };
  // A lone CR also counts as a line end, and a body without a final line end gets one before the
  // closing dot. An empty body sends just that dot line.
  const std::vector<Case> cases = {
      {"a\r\nb\r\n", "a\r\nb\r\n.\r\n"},
      {"a\nb", "a\r\nb\r\n.\r\n"},
      {"a\rb\r\n", "a\r\nb\r\n.\r\n"},
      {".\r\n", "..\r\n.\r\n"},
      {"x\n.\nend", "x\r\n..\r\nend\r\n.\r\n"},  // smuggling attempt: a bare-LF dot line
      {"x\r\n.\rRCPT", "x\r\n..\r\nRCPT\r\n.\r\n"},
      {"..a\r\n", "...a\r\n.\r\n"},
      {"a.b\r\n", "a.b\r\n.\r\n"},
      {"", ".\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(dot_stuff(c.body), c.wire) << c.body;
}

TEST(SmtpParams, DsnEnvelopeIdentifierIsSentOnlyUpTo100Bytes) {
  // 95 letters plus the 5 bytes of "@x.ex" make exactly 100. The angle brackets are stripped
  // before counting, so the 102-byte text below still fits.
  std::string id100 = std::string(95, 'a') + "@x.ex";
  ASSERT_EQ(id100.size(), 100u);
  EXPECT_EQ(dsn_mail_parameters("<" + id100 + ">"), (EsmtpParams{{"RET", "HDRS"}, {"ENVID", id100}}));
  // One more byte makes 101, and ENVID is left out whole rather than cut short; RET is still sent.
  EXPECT_EQ(dsn_mail_parameters("<a" + id100 + ">"), (EsmtpParams{{"RET", "HDRS"}}));
  EXPECT_EQ(dsn_mail_parameters("<>"), (EsmtpParams{{"RET", "HDRS"}}));
  EXPECT_EQ(dsn_rcpt_parameters(), (EsmtpParams{{"NOTIFY", "SUCCESS,FAILURE"}}));
}

TEST(SmtpParams, Smtputf8IsNeededOnlyForNonAsciiAddresses) {
  mime::Envelope ascii{"a@x.example", {"b@y.example"}};
  mime::Envelope intl{"ä@x.example", {"b@y.example", "ö@z.example"}};
  // The result has two layers: the outer one holds a value or an error, the inner one is empty
  // when no parameter is needed. ASCII addresses therefore succeed even when the server lacks the
  // extension.
  EXPECT_EQ(*smtputf8_requirement(ascii, false), std::nullopt);
  EXPECT_EQ(*smtputf8_requirement(ascii, true), std::nullopt);
  EXPECT_EQ(*smtputf8_requirement(intl, true), std::optional<std::string>("SMTPUTF8"));
  struct Case {
    int lang;
    std::string text;
  };
  for (const auto& c : std::vector<Case>{
           {0, "SMTP: le serveur d'envoi n'accepte pas les adresses internationales (SMTPUTF8) : ä@x.example, ö@z.example"},
           {1, "SMTP: the outgoing server does not accept internationalized addresses (SMTPUTF8): ä@x.example, ö@z.example"},
           {2, "SMTP: der Postausgangsserver akzeptiert keine internationalisierten Adressen (SMTPUTF8): ä@x.example, "
               "ö@z.example"}}) {
    auto r = smtputf8_requirement(intl, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(c.lang), c.text);
  }
}

// The pin is handed through unchanged, and an IP address is accepted as a host name. A name with a
// space fails with a Tls error before there are parameters to connect with.
TEST(SmtpParams, TlsParametersKeepThePinAndRefuseBadHostNames) {
  auto ok = smtp_tls_parameters("smtp.example.org", std::string("ab:cd"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->pinned_sha256, std::optional<std::string>("ab:cd"));
  EXPECT_EQ(smtp_tls_parameters("127.0.0.1", std::nullopt)->pinned_sha256, std::nullopt);
  auto bad = smtp_tls_parameters("smtp example", std::nullopt);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ErrorKind::Tls);
}

TEST(SmtpEnvelope, BuiltFromAddressTexts) {
  auto e = build_envelope("me@x.example", {"a@y.example", "b@z.example"});
  // Both layers are checked: the call succeeded, and it produced an envelope.
  ASSERT_TRUE(e && *e);
  EXPECT_EQ((*e)->from, std::optional<std::string>("me@x.example"));
  EXPECT_EQ((*e)->to, (std::vector<std::string>{"a@y.example", "b@z.example"}));
  // No recipient: no envelope, even with a bad sender.
  auto none = build_envelope("not an address", {});
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  // One bad recipient fails the whole envelope; it is not dropped while the good one goes ahead.
  auto bad_rcpt = build_envelope("me@x.example", {"a@y.example", "nope"});
  ASSERT_FALSE(bad_rcpt);
  EXPECT_EQ(bad_rcpt.error().kind, ErrorKind::Invalid);
  EXPECT_FALSE(build_envelope("bad sender", {"a@y.example"}));
}

}  // namespace
}  // namespace kelv::core::mail::smtp
