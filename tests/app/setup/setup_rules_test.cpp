// The account setup's pure rules: provider presets and the server guess,
// the checks of the typed fields, the account colour, which servers need a
// confirmation, and what a finished connection test shows.
#include <gtest/gtest.h>

#include "app/accounts_setup/account_colour.h"
#include "app/accounts_setup/provider_presets.h"
#include "app/accounts_setup/server_trust.h"
#include "app/accounts_setup/setup_form.h"
#include "app/accounts_setup/test_outcome.h"
#include "core/mail/imap/protocol/client.h"
#include "core/net/tls_stream.h"

namespace kelv::app::accounts_setup {
namespace {

using texts::NoticeKind;

// The count is part of the check, so adding a provider means changing it here. Ids are streamed
// into the failures to show which row is wrong.
TEST(ProviderPresets, SixteenRowsWithTheirPortsAndSecurity) {
  const auto rows = provider_presets();
  ASSERT_EQ(rows.size(), 16u);
  for (const auto& r : rows) {
    EXPECT_FALSE(r.domains.empty()) << r.id;
    if (r.id == "protonbridge") {
      EXPECT_EQ(r.imapPort, 1143);
      EXPECT_EQ(r.smtpPort, 1025);
      EXPECT_EQ(r.imapSecurity, Security::Starttls);
      // The bridge has its own ports and STARTTLS, so the general expectations below must not be
      // applied to it.
      continue;
    }
    EXPECT_EQ(r.imapPort, 993) << r.id;
    EXPECT_EQ(r.imapSecurity, Security::Ssl) << r.id;
    // Two rows send through port 587, where the connection starts in clear and is upgraded by
    // STARTTLS; the others use 465, encrypted from the start.
    const bool submission = r.id == "outlook" || r.id == "icloud";
    EXPECT_EQ(r.smtpPort, submission ? 587 : 465) << r.id;
    EXPECT_EQ(r.smtpSecurity, submission ? Security::Starttls : Security::Ssl) << r.id;
  }
}

TEST(ProviderPresets, DomainLookupAndTheMicrosoftShapes) {
  struct Case {
    const char* address;
    const char* domain;
    const char* preset;  // "" for none
  };
  // The domain is trimmed and lower-cased, so "  bob@ Free.FR " gives "free.fr". With two @ signs
  // it is the text between them, and without one it is empty. The whole domain has to match, which
  // is why mail.hotmail.fr finds no preset.
  const Case cases[] = {
      {"Ana@GMAIL.com", "gmail.com", "gmail"},
      {"  bob@ Free.FR ", "free.fr", "free"},
      {"x@hotmail.co.uk", "hotmail.co.uk", "outlook"},
      {"x@live.be", "live.be", "outlook"},
      {"x@outlook.com.br", "outlook.com.br", "outlook"},
      {"x@live.jpn", "live.jpn", "outlook"},
      {"x@live.info", "live.info", ""},         // four letters
      {"x@hotmail.co.u", "hotmail.co.u", ""},   // one letter after co
      {"x@hotmail.co.ukk", "hotmail.co.ukk", ""},
      {"x@mail.hotmail.fr", "mail.hotmail.fr", ""},
      {"a@b@c.org", "b", ""},
      {"no-at-sign", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(domain_of_address(c.address), c.domain) << c.address;
    const auto* p = preset_for_domain(domain_of_address(c.address));
    // A null preset is turned into "" so that it can be compared with the table's column.
    EXPECT_EQ(p ? std::string(p->id) : std::string(), c.preset) << c.address;
  }
}

TEST(ProviderPresets, SuggestionIsThePresetOrAGuessFromTheDomain) {
  const auto gmail = suggest_servers("ana@gmail.com");
  ASSERT_NE(gmail.preset, nullptr);
  EXPECT_EQ(gmail.servers.imapHost, "imap.gmail.com");

  // Without a preset the hosts are "imap." and "smtp." in front of the lower-cased domain, on the
  // TLS ports 993 and 465.
  const auto guess = suggest_servers("ana@Example.ORG");
  EXPECT_EQ(guess.preset, nullptr);
  EXPECT_EQ(guess.servers, make_server_pair("imap.example.org", 993, Security::Ssl, "smtp.example.org", 465,
                                            Security::Ssl));
  // With no domain to build on, the suggestion falls back to example.com, so the form still gets a
  // well-formed host.
  EXPECT_EQ(suggest_servers("nobody").servers.imapHost, "imap.example.com");
}

TEST(ProviderPresets, DetectedSidesReplaceOnlyWhatWasFound) {
  const auto guess = suggest_servers("ana@example.org").servers;
  // Every value differs from the guess, so each expectation below shows which side a field was
  // taken from.
  auto detected = make_server_pair("in.host.net", 995, Security::Starttls, "out.host.net", 587, Security::Starttls);
  detected.protocol = IncomingProtocol::Pop3;
  // The two flags say whether the incoming and the outgoing server were found. The protocol
  // belongs to the incoming side: it becomes POP3 here together with the host, while the SMTP host
  // stays guessed.
  const auto in_only = merge_detected_servers(guess, detected, {true, false, {}});
  EXPECT_EQ(in_only.imapHost, "in.host.net");
  EXPECT_EQ(in_only.protocol, IncomingProtocol::Pop3);
  EXPECT_EQ(in_only.smtpHost, "smtp.example.org");
  const auto out_only = merge_detected_servers(guess, detected, {false, true, {}});
  EXPECT_EQ(out_only.imapHost, "imap.example.org");
  EXPECT_EQ(out_only.smtpPort, 587);
}

// A detected host or a provider named by the detection decides first, and the address's domain is
// used when there is no detection. corp.example is no provider's domain, so the first two answers
// can come from detection alone.
TEST(ProviderPresets, BuiltInSignInFollowsTheDetectionThenTheDomain) {
  // The capitals and the trailing space are deliberate: the host has to be normalised before it is
  // compared.
  const auto ms = make_server_pair("Outlook.Office365.com ", 993, Security::Ssl, "x", 1, Security::Ssl);
  const DetectedSide found{true, false, {}};
  // Neither server was found, but the detection named the provider; that is enough even without a
  // server pair.
  const DetectedSide named{false, false, std::string("microsoft")};
  const DetectedSide nothing{};
  EXPECT_EQ(oauth_provider_for("a@corp.example", &ms, &found), "microsoft");
  EXPECT_EQ(oauth_provider_for("a@corp.example", nullptr, &named), "microsoft");
  EXPECT_EQ(oauth_provider_for("a@corp.example", &ms, &nothing), std::nullopt);  // nothing found: host not used
  EXPECT_EQ(oauth_provider_for("a@googlemail.com", nullptr, nullptr), "google");
  EXPECT_EQ(oauth_provider_for("a@hotmail.de", nullptr, nullptr), "microsoft");
  // Having a preset does not imply a built-in sign-in: free.fr has the first and not the second.
  EXPECT_EQ(oauth_provider_for("a@free.fr", nullptr, nullptr), std::nullopt);
}

TEST(SetupForm, AddressesPortsAndHosts) {
  // The result is the trimmed address. Text is needed on both sides of the @, as the refused ones
  // show.
  EXPECT_EQ(checked_address("  ana@example.org "), "ana@example.org");
  for (const char* bad : {"@example.org", "ana@", "ana", "", "   "}) EXPECT_FALSE(checked_address(bad)) << bad;
  // An address already configured, whatever its case, is refused.
  const std::vector<std::string> configured{"ana@example.org", "Élodie@Exemple.fr"};
  // Case is ignored beyond ASCII too, so "É" equals "é", and surrounding spaces don't count.
  for (const char* same : {"ana@example.org", "ANA@Example.ORG", " ana@example.org ", "élodie@exemple.FR"}) {
    EXPECT_TRUE(address_in_use(same, configured)) << same;
  }
  // Accents do count: "elodie" and "élodie" are two different addresses. So do the top-level
  // domain and the full local part.
  for (const char* other : {"ana@example.com", "ana.lima@example.org", "elodie@exemple.fr"}) {
    EXPECT_FALSE(address_in_use(other, configured)) << other;
  }
  EXPECT_FALSE(address_in_use("ana@example.org", {}));

  struct PortCase {
    const char* typed;
    std::optional<std::uint16_t> port;
  };
  // Accepted are outer spaces, one leading "+", leading zeros and ASCII digits, with a value from
  // 1 to 65535. "+0" parses but is out of range, " + 993" has a space inside, and "99999999999"
  // must be refused rather than wrap round to some valid port.
  const PortCase ports[] = {{"993", 993},   {" 993 ", 993},     {"1", 1},           {"65535", 65535},
                            {"+993", 993},  {"-1", {}},         {"0", {}},          {"65536", {}},
                            {"+", {}},      {"++993", {}},      {"+0", {}},         {" + 993", {}},
                            {"", {}},       {"  ", {}},         {"99 3", {}},       {"0x1", {}},
                            {"0993", 993},   {"000993", 993},   {"99999999999", {}}, {"\xd9\xa9\xd9\xa9", {}}};
  // The quotes in the message make a case of spaces or an empty one visible.
  for (const auto& c : ports) EXPECT_EQ(parse_port_text(c.typed), c.port) << '"' << c.typed << '"';

  EXPECT_EQ(parse_host(" imap.example.org "), "imap.example.org");
  EXPECT_EQ(parse_host("127.0.0.1"), "127.0.0.1");
  // After trimming, a host may not be empty or contain a space, a slash or a semicolon, so a
  // pasted path doesn't get through as a name.
  for (const char* bad : {"", "  ", "imap example.org", "imap.example.org/x", "a;b"})
    EXPECT_FALSE(parse_host(bad)) << bad;
}

TEST(SetupForm, TheFirstWrongFieldIsReportedAndSecurityReadsDefensively) {
  // The order is incoming host, port and security, then the same three for SMTP, then the
  // protocol. The last two 1s are therefore STARTTLS for SMTP and POP3 for the protocol.
  const ServerForm good{"imap.example.org", "993", 0, "smtp.example.org", "465", 1, 1};
  const auto read = read_server_form(good);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->protocol, IncomingProtocol::Pop3);
  EXPECT_EQ(read->smtpSecurity, Security::Starttls);

  struct Case {
    ServerForm form;
    NoticeKind kind;
  };
  // The fields after the expected one are wrong as well wherever there are any, so the table fixes
  // the order of the checks: incoming host, incoming port, SMTP host, SMTP port. Checking in
  // another order would report a different kind.
  const Case cases[] = {
      {{"", "x", 0, "", "x", 0, 0}, NoticeKind::ImapHostInvalid},
      {{"imap.example.org", "-993", 0, "", "", 0, 0}, NoticeKind::ImapPortInvalid},
      {{"imap.example.org", "993", 0, " ", "", 0, 0}, NoticeKind::SmtpHostInvalid},
      {{"imap.example.org", "993", 0, "smtp.example.org", "0", 0, 0}, NoticeKind::SmtpPortInvalid},
  };
  for (const auto& c : cases) {
    const auto r = read_server_form(c.form);
    // Has to stop the test, because error() may not be called on a result that holds a value.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.kind);
  }
  // An index outside the list reads as TLS, so an unset or stale selection (-1, 99) can't end in
  // an unencrypted connection. Clear text takes the explicit index 2.
  for (int i : {-1, 0, 3, 99}) EXPECT_EQ(security_of_index(i), Security::Ssl) << i;
  EXPECT_EQ(security_of_index(2), Security::None);
}

// The ten entries and their order are part of the result: reordering the palette would give
// existing addresses another colour.
TEST(AccountColour, TheHashOfTheTypedAddressPicksOneOfTen) {
  // h = h * 31 + u over UTF-16 units; "a" is 97 → entry 7.
  EXPECT_EQ(account_colour("a"), "#4f46e5");
  // Nothing is hashed, so h stays 0 and the first entry is taken.
  EXPECT_EQ(account_colour(""), "#e11d48");
  EXPECT_EQ(account_colour("ana@example.org"), account_colour("ana@example.org"));
  // The address is hashed as typed, without folding case, unlike the check for an address already
  // in use.
  EXPECT_NE(account_colour("Ana@example.org"), account_colour("ana@example.org"));
  // A character beyond the first plane counts as its two surrogates:
  // U+1F600 is D83D DE00 → (55357 * 31 + 56832) mod 10 = 9.
  EXPECT_EQ(account_colour("\xF0\x9F\x98\x80"), "#a21caf");
}

TEST(ServerTrust, DetectedServersOutsideTheDomainOrInClearNeedConfirmation) {
  // Any depth below the address's domain counts as its own: imap.mail.example.org ends in
  // ".example.org".
  const auto own = make_server_pair("imap.mail.example.org", 993, Security::Ssl, "smtp.example.org", 465,
                                    Security::Ssl);
  EXPECT_TRUE(foreign_hosts("ana@example.org", own, ServerOrigin::Detected).empty());
  const auto elsewhere = make_server_pair("imap.hoster.net", 993, Security::Ssl, "imap.hoster.net", 465,
                                          Security::Ssl);
  // One host serves both sides and is listed once, so the user isn't asked about it twice.
  EXPECT_EQ(foreign_hosts("ana@example.org", elsewhere, ServerOrigin::Detected),
            std::vector<std::string>{"imap.hoster.net"});
  // Servers that were typed or come from a preset need no confirmation; the same pair is foreign
  // when detection supplied it.
  EXPECT_TRUE(foreign_hosts("ana@example.org", elsewhere, ServerOrigin::Typed).empty());
  EXPECT_TRUE(foreign_hosts("ana@example.org", elsewhere, ServerOrigin::Preset).empty());
  // A look-alike that merely ends with the domain's text is foreign.
  const auto lookalike = make_server_pair("imap.notexample.org", 993, Security::Ssl, "smtp.example.org.evil.net",
                                          465, Security::Ssl);
  // The first host ends in "example.org" without a dot before it, and the second contains the
  // domain but ends in another. Comparing the text's ending or searching inside it would let one
  // of them pass.
  EXPECT_EQ(foreign_hosts("ana@example.org", lookalike, ServerOrigin::Detected).size(), 2u);

  EXPECT_FALSE(uses_unencrypted(own));
  auto clear = own;
  // One side in clear is enough, even when the other is encrypted.
  clear.smtpSecurity = Security::None;
  EXPECT_TRUE(uses_unencrypted(clear));
}

// A Tls error as the handshake gives it for a certificate that did not verify.
core::CoreError refused(std::string text) {
  auto e = core::CoreError::tls(std::move(text));
  // This mark, and not the wording of the message, is what makes an error a certificate refusal.
  // The fingerprint is then read from the "(SHA-256 ...)" part of the text, so a test needs both
  // to get an offer.
  e.classification = core::net::kCertificateRefused;
  return e;
}

TEST(TestOutcome, SidesAndCertificateOffersComeFromTheTypedErrors) {
  // 32 bytes as colon-separated hex pairs, the length of a SHA-256 digest.
  const std::string fp =
      "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89";
  using core::commands::accounts::ConnectionTest;
  ConnectionTest ok;
  ok.incomingOk = ok.smtpOk = true;
  // With both sides accepted there is no failure to show, and the result is empty.
  EXPECT_FALSE(failure_of_test(ok));

  ConnectionTest smtp_refused;
  smtp_refused.incomingOk = true;
  smtp_refused.smtpError = core::CoreError::smtp("535 authentication failed");
  // The overall error carries the server's reply as its argument, which comes back unchanged as
  // server_words below.
  smtp_refused.error = base::texts::coded(base::texts::CoreText::CommandsAccounts_connection_test_failed,
                                         "SMTP: 535 authentication failed");
  auto f = failure_of_test(smtp_refused);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, NoticeKind::ConnectionRefused);
  EXPECT_EQ(f->text, "SMTP");
  // The notice tells the refused password in the window's language; the
  // server's reply is for the log.
  EXPECT_EQ(f->detail, "failure:credentials_refused");
  EXPECT_EQ(f->server_words, "SMTP: 535 authentication failed");
  // Renders the whole notice to show that the detail is a code which the text layer translates:
  // the reply's "535" doesn't reach the user.
  EXPECT_EQ(texts::status_message_text(texts::Lang::En, static_cast<int>(f->kind), f->text, f->detail),
            "Connection refused (SMTP): The server refused the user name or password. Check them, then try "
       "again.");
  // A refused password must not lead to an offer to trust a certificate.
  EXPECT_FALSE(f->certificate_offered());

  // The IMAP server's NO (here a Dovecot that cannot serve yet) is told as
  // a refusal in the window's words; its own text stays for the log.
  ConnectionTest imap_no;
  imap_no.smtpOk = true;
  // Built by the IMAP client's own conversion, so the test sees the "no response:" prefix a real
  // session would add.
  imap_no.incomingError = core::mail::imap::imap_error_text(
      {core::mail::imap::ImapError::Kind::No, "[UNAVAILABLE] Internal error occurred. Refer to server log."});
  imap_no.error = base::texts::coded(base::texts::CoreText::CommandsAccounts_connection_test_failed,
                                    imap_no.incomingError->text_arg());
  f = failure_of_test(imap_no);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->text, "IMAP");
  EXPECT_EQ(f->server_words, "IMAP: no response: [UNAVAILABLE] Internal error occurred. Refer to server log.");
  // Each language is checked, since a translation that fell back to the raw detail would show the
  // server's text in that one alone.
  for (const auto lang : {texts::Lang::Fr, texts::Lang::En, texts::Lang::De}) {
    const auto shown = texts::status_message_text(lang, static_cast<int>(f->kind), f->text, f->detail);
    EXPECT_EQ(shown.find("UNAVAILABLE"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("no response"), std::string::npos) << shown;
  }
  // rfind with position 0 can match at the start only, so this tests the prefix without fixing the
  // rest of the sentence.
  EXPECT_EQ(texts::status_message_text(texts::Lang::En, static_cast<int>(f->kind), f->text, f->detail).rfind(
                "Connection refused (IMAP): ", 0),
            0u);

  // A server that talks about certificates in its own words gets no offer.
  ConnectionTest chatty;
  // The text has the same form as a real refusal, fingerprint included, but the error lacks the
  // mark. Relying on the words would let a server cause an offer for a fingerprint it chose.
  chatty.incomingError = core::CoreError::imap("NO certificate hostname mismatch (SHA-256 " + fp + ")");
  chatty.smtpError = core::CoreError::smtp("550 Zertifikat ungültig");
  f = failure_of_test(chatty);
  ASSERT_TRUE(f);
  // Failed sides are listed with the incoming one first, joined by a comma.
  EXPECT_EQ(f->text, "IMAP, SMTP");
  EXPECT_FALSE(f->certificate_offered());

  ConnectionTest bad_cert;
  bad_cert.smtpOk = true;
  bad_cert.incomingError = refused("certificate verify failed: self-signed certificate (SHA-256 " + fp + ")");
  f = failure_of_test(bad_cert);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->text, "IMAP");
  // The offer is kept per side: the fingerprint goes to the incoming server, and the SMTP side,
  // which succeeded, gets none.
  EXPECT_EQ(f->incoming_certificate, fp);
  EXPECT_FALSE(f->smtp_certificate);
  // The refused connection is told by the untrusted certificate.
  EXPECT_EQ(texts::status_message_text(texts::Lang::En, static_cast<int>(f->kind), f->text, f->detail),
            "Connection refused (IMAP): The server's certificate isn't trusted, so the connection was stopped. Check "
            "the certificate before you trust it.");

  // The SMTP session puts its prefix in front; the offer survives it.
  ConnectionTest smtp_cert;
  smtp_cert.incomingOk = true;
  // Here the error is of the smtp kind and its text starts with "TLS: ", so neither the kind nor
  // the start of the message may be a condition for the offer.
  auto wrapped = core::CoreError::smtp("TLS: certificate verify failed: unable to get local issuer certificate (SHA-256 " +
                                       fp + ")");
  // The mark is put on the wrapped error itself; with the same text and no mark this would be the
  // chatty case above.
  wrapped.classification = core::net::kCertificateRefused;
  smtp_cert.smtpError = wrapped;
  f = failure_of_test(smtp_cert);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->smtp_certificate, fp);
}

}  // namespace
}  // namespace kelv::app::accounts_setup
