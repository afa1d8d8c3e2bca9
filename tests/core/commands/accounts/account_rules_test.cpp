// The pure rules of the account screens: display names, the guessed
// servers, the combined connection-test text and the reading of a
// detection answer.
#include <gtest/gtest.h>
#include <system_error>

#include "core/commands/accounts/account_support.h"
#include "core/commands/accounts/connection_test.h"
#include "core/commands/accounts/server_detection.h"
#include "core/commands/accounts/server_settings.h"
#include "core/net/mail_error.h"

namespace kelv::core::commands::accounts {
namespace {

using records::IncomingProtocol;
using records::Security;

// Notes and connection-test texts as they read in a language.
std::vector<std::string> rendered(const std::vector<base::texts::CodedText>& notes, int lang) {
  std::vector<std::string> out;
  for (const auto& n : notes) out.push_back(n.render(lang));
  return out;
}
std::optional<std::string> rendered(const std::optional<base::texts::CodedText>& t, int lang) {
  if (!t) return std::nullopt;
  return t->render(lang);
}

// Success has two forms here: a name, or an empty optional for input that is nothing but white
// space. The error text of a case decides which branch below runs, so an accepted case must leave
// it empty.
TEST(DisplayName, NormalisedOrRefused) {
  struct Case {
    std::string in;
    std::optional<std::string> out;  // none: no name
    std::string error;               // non-empty: refused with this text
  };
  // Each é takes more than one byte in UTF-8, so accepting 80 of them shows that the limit counts
  // characters and not bytes. One more letter makes 81 and is refused.
  const std::string accents80 = [] {
    std::string s;
    for (int i = 0; i < 80; ++i) s += "é";
    return s;
  }();
  // The entry with \x7f is both too long, at 84 characters, and holds a forbidden character; the
  // expected text shows that the character is reported first. U+00A0 and U+2003 turn into plain
  // spaces.
  const std::vector<Case> cases{
      {" \t  \t", std::nullopt, ""},
      {"  Ann    Smith\t ", "Ann Smith", ""},
      {"A\u00a0B\u2003C", "A B C", ""},
      {accents80, accents80, ""},
      {accents80 + "e", std::nullopt, "invalid: name too long (80 characters at most)"},
      {"Ann\x7f" + accents80, std::nullopt, "invalid: character not allowed in the name"},
      {"Ann\u0085x", "Ann x", ""},  // U+0085 is white space
      {"Ann\u0090", std::nullopt, "invalid: character not allowed in the name"},
  };
  for (const auto& c : cases) {
    const auto r = normalize_display_name(c.in);
    if (!c.error.empty()) {
      ASSERT_FALSE(r) << c.in;
      EXPECT_EQ(r.error().text(1), c.error);
    } else {
      ASSERT_TRUE(r) << c.in;
      EXPECT_EQ(*r, c.out) << c.in;
    }
  }
}

TEST(Pop3Retention, ZeroDaysIsRefusedInTheInterfaceLanguage) {
  struct Case {
    std::optional<std::uint32_t> days;
    int lang;
    std::string error;  // empty: accepted
  };
  // No period at all is accepted while a period of 0 days is refused, so absent and zero must stay
  // distinct. The three refusals differ only in language: 0 gives French, 1 English and 2 German.
  const std::vector<Case> cases{
      {std::nullopt, 1, ""},
      {1, 1, ""},
      {30, 0, ""},
      {0, 0, "invalid: durée de conservation nulle"},
      {0, 1, "invalid: retention period of zero"},
      {0, 2, "invalid: Aufbewahrungsdauer von null"},
  };
  for (const auto& c : cases) {
    const auto r = check_pop3_retention(c.days);
    EXPECT_EQ(r ? std::string() : r.error().text(c.lang), c.error) << c.days.value_or(9999) << " " << c.lang;
  }
}

TEST(HostedMailPreset, OneHostImplicitTlsOnBothPorts) {
  const auto p = hosted_mail_server_preset();
  EXPECT_FALSE(p.imapHost.empty());
  EXPECT_EQ(p.smtpHost, p.imapHost);
  // 993 and 465 are the ports where TLS starts with the connection, which is why both sides must
  // be Ssl and not Starttls.
  EXPECT_EQ(p.imapPort, 993);
  EXPECT_EQ(p.smtpPort, 465);
  EXPECT_EQ(p.imapSecurity, records::Security::Ssl);
  EXPECT_EQ(p.smtpSecurity, records::Security::Ssl);
  EXPECT_FALSE(p.allowInvalidCerts);
  EXPECT_EQ(p.protocol, records::IncomingProtocol::Imap);
}

TEST(GuessedServers, FromTheTrimmedLowerCaseDomain) {
  // The part after the @ is trimmed and put in lower case before the prefixes are added: "
  // EXAMPLE.Org " becomes example.org, then imap.example.org and smtp.example.org.
  const auto d = fallback_server_settings("ann@  EXAMPLE.Org ", "service down");
  EXPECT_EQ(d.settings.imapHost, "imap.example.org");
  EXPECT_EQ(d.settings.smtpHost, "smtp.example.org");
  EXPECT_EQ(d.settings.imapPort, 993);
  EXPECT_EQ(d.settings.smtpPort, 465);
  EXPECT_EQ(rendered(d.notes, 1), (std::vector<std::string>{"Kelvaran service: service down", "Configuration to enter or check manually"}));
  // A guess must not pass for a detected result: nothing is marked found, no wider search is
  // offered, and provider and source stay empty.
  EXPECT_FALSE(d.incomingFound || d.smtpFound || d.canWiden || d.provider || d.source);
  EXPECT_EQ(guess_servers("no-at-sign.test", "x").settings.imapHost, "imap.no-at-sign.test");
  EXPECT_EQ(guess_servers("a@b.test", "x").notes.front().render(0), "Service Kelvaran : x");
}

TEST(ConnectionTestText, PrefixesOnceAndJoinsWithADash) {
  // This text already begins with "IMAP: ", so an IMAP test leaves it alone. Under POP3 it becomes
  // "POP3: IMAP: ...", because the label has to be that of the tested protocol to count as already
  // there.
  const auto imap_no = net::mail_error(net::MailErrorKind::Refused, "IMAP: no response: AUTHENTICATIONFAILED");
  const auto tls = CoreError::tls("certificate verify failed");
  // A message given as a plain string has no translations: it stays in French below even though
  // the result is rendered in English. The word IMAP after "invalid: " does not count as a label,
  // so one is still added.
  const auto none = CoreError::invalid("IMAP non chiffré désactivé pour des raisons de sécurité");
  const auto smtp = CoreError::smtp("SMTP connection test failed");
  const auto io = CoreError::io(std::make_error_code(std::errc::connection_reset));
  struct Case {
    IncomingProtocol protocol;
    std::optional<CoreError> incoming, outgoing;
    std::optional<std::string> text;
  };
  // The protocol names the incoming side; the outgoing error is labelled SMTP. Two successes give
  // no text at all, and when both fail the incoming error comes first.
  const std::vector<Case> cases{
      {IncomingProtocol::Imap, std::nullopt, std::nullopt, std::nullopt},
      {IncomingProtocol::Imap, imap_no, std::nullopt, "IMAP: no response: AUTHENTICATIONFAILED"},
      {IncomingProtocol::Imap, tls, std::nullopt, "IMAP: " + tls.text()},
      {IncomingProtocol::Imap, none, std::nullopt, "IMAP: invalid: IMAP non chiffré désactivé pour des raisons de sécurité"},
      {IncomingProtocol::Pop3, io, std::nullopt, "POP3: " + io.text()},
      {IncomingProtocol::Pop3, imap_no, std::nullopt, "POP3: IMAP: no response: AUTHENTICATIONFAILED"},
      {IncomingProtocol::Imap, std::nullopt, smtp, "SMTP: SMTP connection test failed"},
      {IncomingProtocol::Imap, std::nullopt, io, "SMTP: " + io.text()},
      {IncomingProtocol::Imap, tls, smtp, "IMAP: " + tls.text() + " \u2014 SMTP: SMTP connection test failed"},
  };
  for (const auto& c : cases) EXPECT_EQ(rendered(combined_test_error(c.protocol, c.incoming, c.outgoing), 1), c.text);
}

// A note of the detection and the text of a connection test are made once
// and read in the interface language of the moment they are read.
TEST(DetectionAndTestTexts, ReadInTheLanguageOfTheMomentTheyAreRead) {
  // The interface language outlives this test, so the value found here is put back at the end for
  // the tests that follow.
  const auto before = base::texts::interface_lang();
  // The texts are made under French and first read under English. A text rendered when it was made
  // would show up as French in the first case.
  base::texts::set_interface_lang(0);
  const auto guessed = detection_from_answer(429, "", "ann@example.org", false);
  const auto incoming = CoreError::invalid(base::texts::CoreText::Pop3_unencrypted_pop3_is_disabled_for_security);
  const auto smtp = CoreError::smtp(base::texts::CoreText::Smtp_smtp_connection_test_failed);
  const auto test_text = combined_test_error(IncomingProtocol::Pop3, incoming, smtp);
  ASSERT_TRUE(test_text);
  struct Case {
    std::uint8_t lang;
    std::string note, test;
  };
  // French comes last, after two other languages, so the list also shows that an earlier reading
  // does not fix the wording.
  const std::vector<Case> cases{
      {1, "Kelvaran service: too many detections recently, try again later",
       "POP3: invalid: unencrypted POP3 is disabled for security reasons \u2014 SMTP: SMTP connection test failed"},
      {2, "Kelvaran-Dienst: Zu viele Erkennungen in letzter Zeit, versuchen Sie es sp\u00e4ter erneut",
       "POP3: invalid: unverschl\u00fcsseltes POP3 ist aus Sicherheitsgr\u00fcnden deaktiviert \u2014 SMTP: "
       "SMTP-Verbindungstest fehlgeschlagen"},
      {0, "Service Kelvaran : trop de d\u00e9tections r\u00e9cemment, r\u00e9essayez plus tard",
       "POP3: invalid: POP3 non chiffr\u00e9 d\u00e9sactiv\u00e9 pour des raisons de s\u00e9curit\u00e9 \u2014 SMTP: "
       "\u00e9chec du test de connexion SMTP"},
  };
  for (const auto& c : cases) {
    base::texts::set_interface_lang(c.lang);
    ASSERT_FALSE(guessed.notes.empty());
    EXPECT_EQ(guessed.notes.front().render(), c.note) << int(c.lang);
    EXPECT_EQ(test_text->render(), c.test) << int(c.lang);
  }
  base::texts::set_interface_lang(before);
}

TEST(AutoconfigUrl, TheDomainIsOneEncodedSegment) {
  // The slashes of "a b/../c" are encoded, so the domain stays one path segment, and ? and # do
  // not start a query or a fragment. Dots stay plain inside a longer segment, but a domain that is
  // just ".." is written %2E%2E.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"ann@example.org", "https://api.test/v1/autoconfig/example.org"},
      // Plain ASCII goes as typed: no case change, no trimming.
      {"u@Example.ORG", "https://api.test/v1/autoconfig/Example.ORG"},
      {"u@ example.org ", "https://api.test/v1/autoconfig/%20example.org%20"},
      {"no-at-Sign.Test", "https://api.test/v1/autoconfig/no-at-Sign.Test"},
      // Outside ASCII: the IDNA form.
      {"ann@Exämple.org", "https://api.test/v1/autoconfig/xn--exmple-cua.org"},
      {"ann@a b/../c", "https://api.test/v1/autoconfig/a%20b%2F..%2Fc"},
      {"ann@..", "https://api.test/v1/autoconfig/%2E%2E"},
      {"ann@x?y#z", "https://api.test/v1/autoconfig/x%3Fy%23z"},
  };
  for (const auto& [address, url] : cases) EXPECT_EQ(autoconfig_url("https://api.test", address, false), url) << address;
  EXPECT_EQ(autoconfig_url("https://api.test", "a@b.test", true), "https://api.test/v1/autoconfig/b.test?exhaustive=1");
}

TEST(DetectionAnswer, StatusesBodiesAndConfigurations) {
  // Offers all three lists, so the choice of protocol is tested too. The IMAP entry says "TLS" and
  // must be read as Ssl, and the pop3 entry must lose to it.
  const std::string usable = R"({"domain":"example.org","source":"ispdb","status":"found",
    "imap":[{"protocol":"imap","host":"imap.example.org","port":993,"security":"TLS","auth":"password"}],
    "pop3":[{"protocol":"pop3","host":"pop.example.org","port":995,"security":"ssl","auth":"password"}],
    "smtp":[{"protocol":"smtp","host":"smtp.example.org","port":587,"security":"starttls","auth":"password"}],
    "trace":["looked up MX"],"oidc":{"issuer":"https://accounts.google.com","scopes":"x"}})";
  // Filled beforehand on purpose: a usable answer has to clear the log text, which an empty
  // optional could not show.
  std::optional<base::texts::CodedText> logged = base::texts::CoreText::CommandsAccounts_no_configuration_found;
  auto d = detection_from_answer(200, usable, "ann@example.org", false, &logged);
  EXPECT_FALSE(logged);
  EXPECT_EQ(d.settings.imapHost, "imap.example.org");
  EXPECT_EQ(d.settings.imapSecurity, Security::Ssl);
  EXPECT_EQ(d.settings.smtpSecurity, Security::Starttls);
  EXPECT_EQ(d.settings.smtpPort, 587);
  EXPECT_EQ(d.settings.protocol, IncomingProtocol::Imap);
  EXPECT_EQ(rendered(d.notes, 1), (std::vector<std::string>{"Configuration provided by the server (source: ispdb)", "looked up MX"}));
  // The answer names no provider itself; google is derived from the issuer in its oidc part.
  EXPECT_EQ(d.provider, "google");
  EXPECT_EQ(d.source, "ispdb");
  EXPECT_TRUE(d.incomingFound && d.smtpFound && !d.canWiden);

  const std::string pop_only = R"({"domain":"d","source":"s","status":"found",
    "pop3":[{"protocol":"pop3","host":"pop.d","port":995,"security":"ssl","auth":"password"}],
    "smtp":[{"protocol":"smtp","host":"smtp.d","port":465,"security":"ssl","auth":"password"}]})";
  d = detection_from_answer(200, pop_only, "a@d", false);
  EXPECT_EQ(d.settings.protocol, IncomingProtocol::Pop3);
  // imapHost holds the incoming host whichever protocol is chosen, so for a POP3 account it
  // carries pop.d.
  EXPECT_EQ(d.settings.imapHost, "pop.d");
  EXPECT_FALSE(d.provider);

  struct Case {
    long status;
    std::string body;
    bool exhaustive;
    std::string first_note;
    bool logged;
  };
  const std::string not_found = R"({"domain":"d","source":"","status":"not_found","trace":["t1","t2"]})";
  // A 429 is worded by the kind of search, a 503 by its number. The HTML case gives only the start
  // of the note because detail may follow the colon. An answer is incomplete when the smtp list is
  // missing, and also when the IMAP entry has an unknown security value, even though its smtp
  // entry is usable. Finding nothing is a valid answer and is not logged.
  const std::vector<Case> cases{
      {429, "", false, "Kelvaran service: too many detections recently, try again later", true},
      {429, "", true, "Kelvaran service: too many extended searches recently, try again in an hour", true},
      {503, "{}", false, "Kelvaran service: detection: response 503", true},
      {200, "<html>oops</html>", false, "Kelvaran service: unreadable detection response: ", true},
      {200, R"({"domain":"d","source":"s","status":"found","imap":[{"protocol":"imap","host":"h","port":993,"security":"ssl","auth":"p"}]})",
       false, "Kelvaran service: incomplete server configuration", true},
      {200, R"({"domain":"d","source":"s","status":"found","imap":[{"protocol":"imap","host":"h","port":993,"security":"weird","auth":"p"}],"smtp":[{"protocol":"smtp","host":"h","port":465,"security":"ssl","auth":"p"}]})",
       false, "Kelvaran service: incomplete server configuration", true},
      {200, not_found, false, "Kelvaran service: no configuration found", false},
      {200, not_found, true, "Kelvaran service: nothing found, even with a wider search", false},
  };
  for (const auto& c : cases) {
    std::optional<base::texts::CodedText> l;
    const auto g = detection_from_answer(c.status, c.body, "ann@Example.ORG", c.exhaustive, &l);
    ASSERT_FALSE(g.notes.empty());
    EXPECT_TRUE(g.notes.front().render(1).starts_with(c.first_note)) << g.notes.front().render(1);
    EXPECT_EQ(l.has_value(), c.logged) << c.first_note;
    if (l) {
      EXPECT_EQ("Kelvaran service: " + l->render(1), g.notes.front().render(1));
    }
    // Each of these answers falls back to the guess from the address, in lower case, even where
    // the body carries a host "h" or a domain "d".
    EXPECT_EQ(g.settings.imapHost, "imap.example.org");
    EXPECT_FALSE(g.incomingFound || g.smtpFound);
    if (c.body == not_found) {
      // The four notes are the two of a guess, reason and request to check, plus t1 and t2 from
      // the trace, which stay at the end.
      EXPECT_EQ(g.notes.size(), 4u);
      EXPECT_EQ(g.notes.back().render(1), "t2");
      // A wider search is offered only after a normal one; once the exhaustive one has found
      // nothing, there is nothing wider to try.
      EXPECT_EQ(g.canWiden, !c.exhaustive);
    } else {
      EXPECT_FALSE(g.canWiden);
    }
  }
}

}  // namespace
}  // namespace kelv::core::commands::accounts
