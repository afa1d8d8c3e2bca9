/*
 * Checks how mail authentication headers become verdicts and how sender domains are made fit to
 * show. parse_auth_results() turns header text into a record, and auth_for_account() hands that
 * record on only if its server id fits the account's IMAP host. The domain tests cover reduction
 * to the registered name, conversion to and from punycode, and the choice between Unicode and
 * punycode for display. Most checks are table rows that pair an input with the full expected
 * result, so a change in one rule shows up as a single failing row.
 */
#include <gtest/gtest.h>

#include "core/mail/text/auth_results.h"
#include "core/mail/text/idna.h"
#include "core/mail/text/lookalike.h"

namespace kelv::core::mail::text {
namespace {

using O = std::optional<std::string>;

TEST(AuthResults, ParsesStatementsAndVerdicts) {
  // The expected record lists server id, SPF, DKIM, DMARC, ARC and the header.from domain, in that
  // order; {} means the header gave no usable value.
  struct Case {
    std::string_view header;
    AuthResults want;
  };
  // Repeated results are merged by method. dkim=fail followed by dkim=pass gives pass, but
  // dmarc=pass followed by dmarc=fail gives fail. An SPF result for smtp.mailfrom wins over one
  // for smtp.helo. Two DMARC passes naming different domains keep the verdict and drop the domain.
  // A malformed header loses its other verdicts and gets dmarc "fail", so a broken header cannot
  // pass; an empty header is not malformed and yields an empty record.
  const Case cases[] = {
      {"MX.Google.com 1; spf=pass smtp.mailfrom=a@b.example; dkim=pass header.i=@b.example; "
       "dmarc=pass (p=NONE) header.from=B.example",
       {"mx.google.com", "pass", "pass", "pass", {}, "b.example"}},
      {"spf=fail smtp.mailfrom=x@y.example", {{}, "fail", {}, {}, {}, {}}},
      {"mx.example; dkim=fail; dkim=pass; dmarc=pass header.from=a.example; dmarc=fail header.from=a.example",
       {"mx.example", {}, "pass", "fail", {}, "a.example"}},
      {"mx.example; arc=temperror; arc=softfail", {"mx.example", {}, {}, {}, "softfail", {}}},
      {"mx.example; spf=fail smtp.helo=h.example; spf=pass smtp.mailfrom=a@b.example",
       {"mx.example", "pass", {}, {}, {}, {}}},
      {"mx.example; spf=fail smtp.helo=h.example; spf=pass smtp.helo=b.example", {"mx.example", "fail", {}, {}, {}, {}}},
      {"mx.example; SPF=PASS SMTP.MailFrom=A@B.example; DMARC=Pass Header.From=\xC3\xA9xample.com",
       {"mx.example", "pass", {}, "pass", {}, "xn--xample-9ua.com"}},
      {"mx.example; dmarc=pass header.from=a.example; dmarc=pass header.from=b.example",
       {"mx.example", {}, {}, "pass", {}, {}}},
      {"mx.example; dmarc=pass", {"mx.example", {}, {}, "pass", {}, {}}},
      {"mx.example; dkim= pass", {"mx.example", {}, "pass", {}, {}, {}}},
      {"mx.example; dkim = pass", {"mx.example", {}, "pass", {}, {}, {}}},
      {"mx.example; dkim/1=neutral", {"mx.example", {}, "neutral", {}, {}, {}}},
      {"", {}},
      // Ambiguous comment: a quoted ")" inside it.
      {"mx.example; dkim=pass (a \")\" b) dmarc=pass", {"mx.example", {}, {}, "fail", {}, {}}},
      // Malformed: unbalanced "(", open quote, stray ")" or "\".
      {"  mx.example; dmarc=pass (oops", {"mx.example", {}, {}, "fail", {}, {}}},
      {"mx.example; dmarc=\"pass", {"mx.example", {}, {}, "fail", {}, {}}},
      {"mx.example; dmarc=pass)", {"mx.example", {}, {}, "fail", {}, {}}},
      {"spf=pass \\", {{}, {}, {}, "fail", {}, {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_auth_results(c.header), c.want) << c.header;
}

// A higher rank is a worse result. Two pairs pin only the order, while permerror and fail pin
// exact numbers.
TEST(AuthResults, RanksAndTokens) {
  EXPECT_LT(result_rank("pass"), result_rank("none"));
  EXPECT_LT(result_rank("temperror"), result_rank("softfail"));
  EXPECT_EQ(result_rank("permerror"), 5);
  EXPECT_EQ(result_rank("fail"), 6);
  // The quotes are removed, the comment "(x)" disappears and ";" becomes a token of its own, which
  // leaves two tokens.
  const auto t = auth_tokens("a=\"b=c\" (x) ;", false);
  ASSERT_TRUE(t);
  // This must stop the test on failure, since both tokens are indexed below.
  ASSERT_EQ(t->size(), 2u);
  EXPECT_EQ((*t)[0].text, "a=b=c");
  // The position of the first "=" is kept with the token. Splitting "a=b=c" at index 1 gives name
  // "a" and value "b=c", so the "=" from the quoted text stays in the value.
  EXPECT_EQ((*t)[0].eq, 1u);
  EXPECT_TRUE((*t)[1].separator);
  const auto p = auth_property((*t)[0]);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->name, "a");
  EXPECT_EQ(p->value, "b=c");
}

TEST(AuthResults, TrustedOnlyFromTheAccountsProvider) {
  struct Case {
    O authserv;
    std::string_view host;
    bool want;
  };
  // Hosts match by provider, not by equal names, which is why a google.com id fits a gmail.com
  // host. The co.uk rows guard against comparing just the last two labels, which would make
  // other.co.uk and example.co.uk the same.
  const Case cases[] = {
      {"mx.google.com", "imap.gmail.com", true},
      {"mx.google.com", "outlook.office365.com", false},
      {"mail.example.co.uk", "imap.example.co.uk", true},
      {"mail.other.co.uk", "imap.example.co.uk", false},
      {"mx.fastmail.com", "imap.messagingengine.com", true},
      // No authserv-id: believed only for the provider whose servers
      // write their headers without one.
      {{}, "outlook.office365.com", true},
      {{}, "imap-mail.outlook.com", true},
      {{}, "imap.gmail.com", false},
      {{}, "imap.example.org", false},
      {"mx.example.com", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_provider(c.authserv, c.host), c.want) << c.host;
  AuthResults r;
  r.authserv_id = "mx.google.com";
  r.dmarc = "pass";
  // A record that passes the gate comes back unchanged; otherwise nothing comes back, not a record
  // with some verdicts removed.
  EXPECT_EQ(auth_for_account(r, "imap.gmail.com"), r);
  EXPECT_EQ(auth_for_account(r, "imap.example.org"), std::nullopt);
  // The type is written out because a bare std::nullopt would not say which of the two record
  // types is meant.
  EXPECT_EQ(auth_for_account(std::optional<AuthResults>{}, "imap.gmail.com"), std::nullopt);
  // The stored record of an opened message goes through the same gate.
  records::AuthResults stored;
  stored.authservId = "mx.google.com";
  stored.dkim = "pass";
  EXPECT_EQ(auth_for_account(std::optional(stored), "imap.gmail.com"), stored);
  EXPECT_EQ(auth_for_account(std::optional(stored), "imap.example.org"), std::nullopt);
  // Removing the id reverses the outcome for Gmail: the host that accepted this record above now
  // refuses it.
  stored.authservId.reset();
  EXPECT_EQ(auth_for_account(std::optional(stored), "imap-mail.outlook.com"), stored) << "Microsoft writes no id";
  EXPECT_EQ(auth_for_account(std::optional(stored), "imap.gmail.com"), std::nullopt);
}

// Under co.uk three labels remain, but directly under uk two are enough. A trailing dot is dropped
// and letters are lower-cased, so results can be compared as plain strings.
TEST(OrganizationalDomain, Table) {
  EXPECT_EQ(organizational_domain("a.b.example.co.uk."), "example.co.uk");
  EXPECT_EQ(organizational_domain("a.b.example.uk"), "example.uk");
  EXPECT_EQ(organizational_domain("mail.example.com"), "example.com");
  EXPECT_EQ(organizational_domain("x.example.com.au"), "example.com.au");
  EXPECT_EQ(organizational_domain("Example.COM"), "example.com");
  // Austria's government label counts as a second level; "go" does not.
  EXPECT_EQ(organizational_domain("mail.bmi.gv.at"), "bmi.gv.at");
  EXPECT_EQ(organizational_domain("mail.soumu.go.jp"), "go.jp");
  // A known mail domain maps to a short provider name; an unlisted one is returned as it is.
  EXPECT_EQ(provider_name("gmail.com"), "google");
  EXPECT_EQ(provider_name("example.org"), "example.org");
}

TEST(DomainDisplay, EdgeCases) {
  struct Case {
    std::string_view domain;
    // No value means there is nothing special to show, as for plain ASCII, empty or dots-only
    // input.
    std::optional<DomainDisplay> want;
  };
  // A suspicious name is shown as punycode when its letters could mislead, but an invisible U+200B
  // is replaced by the visible U+FFFD instead. Some literals are split in two because a following
  // letter such as "a", or a digit, would be read as part of the hex escape.
  const Case cases[] = {
      {"example.com", std::nullopt},
      {"", std::nullopt},
      {"...", std::nullopt},
      {"XN--caf-dma.com", DomainDisplay{"caf\xC3\xA9.com", false}},
      {"caf\xC3\xA9.com.", DomainDisplay{"caf\xC3\xA9.com", false}},
      {"Ex\xE2\x80\x8B" "ample.com", DomainDisplay{"ex\xEF\xBF\xBD" "ample.com", true}},
      // Latin and Cyrillic in one label.
      {"p\xD0\xB0ypal.com", DomainDisplay{"xn--pypal-4ve.com", true}},
      // Latin, Han and Hiragana; Han and Hangul.
      {"abc\xE6\x97\xA5\xE3\x81\x82.jp", DomainDisplay{"abc\xE6\x97\xA5\xE3\x81\x82.jp", false}},
      {"\xE6\x97\xA5\xED\x95\x9C.com", DomainDisplay{"\xE6\x97\xA5\xED\x95\x9C.com", false}},
      // Only look-alikes and digits under an ASCII TLD: punycode.
      {"\xD0\xB0\xD1\x80\xD1\x80" "1.com", DomainDisplay{"xn--1-7sb2ca.com", true}},
      // The same label under a Cyrillic TLD is not flagged by that rule.
      {"\xD0\xB0\xD1\x80\xD1\x80.\xD1\x80\xD1\x84", DomainDisplay{"\xD0\xB0\xD1\x80\xD1\x80.\xD1\x80\xD1\x84", false}},
      // One Cyrillic letter with no Latin twin clears the label.
      {"\xD0\xB0\xD0\xB1\xD1\x80.com", DomainDisplay{"\xD0\xB0\xD0\xB1\xD1\x80.com", false}},
      // Upper-case look-alikes count after lower-casing.
      {"\xD0\x90\xD0\xA0\xD0\xA0.com", DomainDisplay{"xn--80a6aa.com", true}},
  };
  for (const auto& c : cases) EXPECT_EQ(domain_display(c.domain), c.want) << c.domain;
}

TEST(DomainDisplay, FallbackAndPunycode) {
  // Labels are handled one by one: a bare "xn--" with nothing to decode stays as it is and does
  // not spoil the others.
  const auto f = domain_display_fallback("XN--CAF-DMA.Example.xn--");
  EXPECT_EQ(f.ascii, "xn--caf-dma.example.xn--");
  EXPECT_EQ(f.unicode, "caf\xC3\xA9.example.xn--");
  EXPECT_EQ(punycode_decode("caf-dma"), "caf\xC3\xA9");
  EXPECT_EQ(punycode_decode("!!"), std::nullopt);
  // In punycode "9" stands for 35, above the highest possible threshold of 26, so no digit here
  // ends the number. It runs on until it overflows 32 bits or the input stops, and decoding fails.
  EXPECT_EQ(punycode_decode("99999999999"), std::nullopt);
  // Outer spaces and the final dot are removed and letters lower-cased before encoding. A space
  // inside the name, as in the next check, is refused.
  EXPECT_EQ(ascii_domain(" B\xC3\xBC" "cher.Example. "), "xn--bcher-kva.example");
  EXPECT_EQ(ascii_domain("a b.com"), std::nullopt);
  EXPECT_EQ(ascii_domain("..."), std::nullopt);
}

}  // namespace
}  // namespace kelv::core::mail::text

namespace kelv::core::mail::text {
// GoogleTest looks for PrintTo in the namespace of the printed type, so it stands outside the
// unnamed namespace. The flag prints as 1 or 0.
void PrintTo(const DomainDisplay& d, std::ostream* os) { *os << "{" << d.shown << ", " << d.suspicious << "}"; }
}  // namespace kelv::core::mail::text
