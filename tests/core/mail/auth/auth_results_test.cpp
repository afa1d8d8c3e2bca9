/*
 * Checks how an Authentication-Results header becomes one verdict per method, and when those
 * verdicts are believed for an account. The parsing cases cover repeated statements, comments,
 * quoting and malformed text. The gate cases then compare the authserv-id with the account's IMAP
 * host: a match returns the results unchanged, a mismatch returns nothing. The last test covers
 * the reduction of host names to an organizational domain and the provider names given to domains.
 */
#include <gtest/gtest.h>

#include "core/mail/auth/auth_results.h"
#include "base/text/idna.h"

namespace kelv::core::mail::auth {
namespace {

using base::text::organizational_domain;
using O = std::optional<std::string>;

TEST(AuthResults, ParsesStatementsAndVerdicts) {
  struct Case {
    std::string_view header;
    // Filled by position: authserv-id, spf, dkim, dmarc, arc, then the header.from domain. An
    // empty {} means the header gave no usable value.
    AuthResults want;
  };
  // Repeated methods do not combine alike. For dkim a pass outweighs an earlier fail, for dmarc a
  // later fail outweighs a pass, and an spf result for smtp.mailfrom replaces one for smtp.helo.
  // Two dmarc passes naming different header.from domains keep the pass but leave the domain
  // empty. A header that cannot be read unambiguously reports dmarc fail and drops its other
  // verdicts, so "spf=pass \" yields no spf at all.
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

TEST(AuthResults, RanksAndTokens) {
  // A lower rank is a better result; fail, at 6, ranks just behind permerror, at 5.
  EXPECT_LT(result_rank("pass"), result_rank("none"));
  EXPECT_LT(result_rank("temperror"), result_rank("softfail"));
  EXPECT_EQ(result_rank("permerror"), 5);
  EXPECT_EQ(result_rank("fail"), 6);
  // The comment disappears, the quoted part joins the text before it without its quotes, and ";"
  // becomes a token of its own.
  const auto t = auth_tokens("a=\"b=c\" (x) ;", false);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->size(), 2u);
  EXPECT_EQ((*t)[0].text, "a=b=c");
  // Index of the "=" that splits name from value. The one at index 3 came from inside the quotes,
  // so the property reads a and b=c.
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
  // Hosts match by organizational domain, so two names under example.co.uk agree while other.co.uk
  // does not. Providers that use several domains still match, as fastmail.com does with
  // messagingengine.com.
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
  EXPECT_EQ(auth_for_account(r, "imap.gmail.com"), r);
  EXPECT_EQ(auth_for_account(r, "imap.example.org"), std::nullopt);
  // No results in means no results out, even for a host that would match.
  EXPECT_EQ(auth_for_account(std::optional<AuthResults>{}, "imap.gmail.com"), std::nullopt);
  // The stored record of an opened message goes through the same gate.
  records::AuthResults stored;
  stored.authservId = "mx.google.com";
  stored.dkim = "pass";
  EXPECT_EQ(auth_for_account(std::optional(stored), "imap.gmail.com"), stored);
  EXPECT_EQ(auth_for_account(std::optional(stored), "imap.example.org"), std::nullopt);
  stored.authservId.reset();
  EXPECT_EQ(auth_for_account(std::optional(stored), "imap-mail.outlook.com"), stored) << "Microsoft writes no id";
  EXPECT_EQ(auth_for_account(std::optional(stored), "imap.gmail.com"), std::nullopt);
}

TEST(OrganizationalDomain, Table) {
  // The trailing dot goes, and three labels stay because co.uk acts as a suffix; under plain uk
  // two are enough.
  EXPECT_EQ(organizational_domain("a.b.example.co.uk."), "example.co.uk");
  EXPECT_EQ(organizational_domain("a.b.example.uk"), "example.uk");
  EXPECT_EQ(organizational_domain("mail.example.com"), "example.com");
  EXPECT_EQ(organizational_domain("x.example.com.au"), "example.com.au");
  EXPECT_EQ(organizational_domain("Example.COM"), "example.com");
  // Austria's government label counts as a second level; "go" does not.
  EXPECT_EQ(organizational_domain("mail.bmi.gv.at"), "bmi.gv.at");
  EXPECT_EQ(organizational_domain("mail.soumu.go.jp"), "go.jp");
  // Known domains map to a shared provider name; others stand for themselves.
  EXPECT_EQ(provider_name("gmail.com"), "google");
  EXPECT_EQ(provider_name("example.org"), "example.org");
}

}  // namespace
}  // namespace kelv::core::mail::auth
