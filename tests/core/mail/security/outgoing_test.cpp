// The pure parts of outgoing securing: which header lines travel inside the
// encrypted entity, and which recipients a plan is made for.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/mail/security/outgoing/outgoing.h"
#include "core/lang/ui_lang.h"

namespace kelv::core::mail::security::outgoing {
namespace {

// Each row splits one raw message in two. The outer part is header lines without a closing empty
// line, so more headers can follow it; the inner part is a complete entity with headers, an empty
// line and the body.
TEST(SplitForWrapping, ContentHeadersGoInsideEverythingElseStaysOutside) {
  struct Case {
    const char* name;
    std::string raw, outer, inner;
  };
  // The match is on the prefix "Content-" with its hyphen: "Content" has seven characters and
  // stays outside, "Content-ID" goes inside. In the last row the final line has no line end, so
  // both its CR LF and the empty line are added.
  const Case cases[] = {
      {"ordinary message",
       "From: a@x.org\r\nContent-Type: text/plain\r\nSubject: s\r\n\r\nbody\r\n",
       "From: a@x.org\r\nSubject: s\r\n", "Content-Type: text/plain\r\n\r\nbody\r\n"},
      {"continuations follow their header",
       "Subject: a\r\n b\r\nContent-Type: multipart/mixed;\r\n\tboundary=x\r\n\r\n--x--\r\n",
       "Subject: a\r\n b\r\n", "Content-Type: multipart/mixed;\r\n\tboundary=x\r\n\r\n--x--\r\n"},
      {"bare line feeds become CR LF in the headers only",
       "To: b@x.org\nContent-Transfer-Encoding: 7bit\n\nline\nline\n",
       "To: b@x.org\r\n", "Content-Transfer-Encoding: 7bit\r\n\r\nline\nline\n"},
      {"no content header: a plain-text one is supplied",
       "From: a@x.org\r\n\r\nhi", "From: a@x.org\r\n", "Content-Type: text/plain; charset=us-ascii\r\n\r\nhi"},
      {"a name shorter than eight characters is not a content header",
       "Content: x\r\nContent-ID: <i>\r\n\r\n", "Content: x\r\n", "Content-ID: <i>\r\n\r\n"},
      {"leading empty line: no headers at all", "\r\nbody",
       "", "Content-Type: text/plain; charset=us-ascii\r\n\r\nbody"},
      {"no empty line: all header", "From: a@x.org\r\nContent-Type: text/html",
       "From: a@x.org\r\n", "Content-Type: text/html\r\n\r\n"},
  };
  for (const auto& c : cases) {
    auto [outer, inner] = split_for_wrapping(c.raw);
    EXPECT_EQ(outer, c.outer) << c.name;
    EXPECT_EQ(inner, c.inner) << c.name;
  }
}

TEST(NormalizeRecipients, BareLowerCaseFirstAppearanceOnly) {
  EXPECT_EQ(normalize_recipients({"Bob <Bob@Example.ORG>", " bob@example.org ", "no-at-sign", "carol@example.org",
                                  "\"Bob\" <bob@example.org>"}),
            (std::vector<std::string>{"bob@example.org", "carol@example.org"}));
}

TEST(NoEncryptionKey, NamesTheAddressInEachLanguage) {
  const std::pair<std::uint8_t, std::string> cases[] = {
      {0, "pas de clé de chiffrement pour x@y.org : message non envoyé"},
      {1, "no encryption key for x@y.org: message not sent"},
      {2, "kein Verschlüsselungsschlüssel für x@y.org: Nachricht nicht gesendet"},
  };
  for (const auto& [lang, text] : cases) {
    lang::set_ui_lang(lang);
    EXPECT_EQ(no_encryption_key("x@y.org").text(), text);
  }
  // The language is process-wide state, so it is put back to 0 for the tests that run later.
  lang::set_ui_lang(0);
}

TEST(PlanOutgoingEncryption, SmimeRefusesTheFirstRecipientWithoutCertificateAndTheStoreErrorPasses) {
  SmimeKeySource keys;
  keys.identities = [] { return Result<std::vector<SmimeIdentity>>{}; };
  // Three answers are told apart: a store failure, a certificate, and a successful lookup that
  // found none. The three-byte certificate is no valid DER, so planning has to pass it on without
  // parsing it.
  keys.peer_certificate = [](std::string_view a, std::int64_t) -> Result<std::optional<Bytes>> {
    if (a == "broken@x.org") return fail(CoreError::database(DatabaseFailure(SQLITE_IOERR, "disk I/O error")));
    if (a == "bob@x.org") return std::optional<Bytes>{Bytes{1, 2, 3}};
    return std::optional<Bytes>{};
  };
  lang::set_ui_lang(1);
  // Both eve and zed lack a certificate; the error names only eve, who comes first, and by her
  // bare address.
  auto refused = plan_outgoing_encryption(keys, "me@x.org", {"bob@x.org", "Eve <eve@x.org>", "zed@x.org"}, false,
                                          std::nullopt, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "no encryption key for eve@x.org: message not sent");
  auto broken = plan_outgoing_encryption(keys, "me@x.org", {"broken@x.org"}, false, std::nullopt, 0);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().text(), "database: disk I/O error");
  // No recipient is left after normalizing, so the plan is refused instead of being made for
  // nobody. The text then shows the sender exactly as passed, display name included.
  auto nobody = plan_outgoing_encryption(keys, "Me <me@x.org>", {"no address"}, false, std::nullopt, 0);
  ASSERT_FALSE(nobody);
  EXPECT_EQ(nobody.error().text(), "no encryption key for Me <me@x.org>: message not sent");
  // Two spellings of one address yield a single certificate.
  auto ok = plan_outgoing_encryption(keys, "me@x.org", {"bob@x.org", "BOB@x.org"}, false, std::nullopt, 0);
  ASSERT_TRUE(ok);
  EXPECT_EQ(std::get<Smime>(*ok).certificates, (std::vector<Bytes>{Bytes{1, 2, 3}}));
  EXPECT_FALSE(std::get<Smime>(*ok).signer);
  lang::set_ui_lang(0);
}

}  // namespace
}  // namespace kelv::core::mail::security::outgoing
