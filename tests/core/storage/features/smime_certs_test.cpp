/*
 * Checks how correspondents' S/MIME certificates are remembered and looked up, and how the user's
 * own identities are listed and deleted. The first test passes real certificates to
 * smime_peer_remember, since the outcome depends on the addresses inside them; the signature check
 * around them is filled in by hand, so no message is verified. The lookup test writes its rows by
 * SQL instead, which lets it choose exact validity times. An openssl command must be available to
 * the shell.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/storage/features/smime_certs.h"
#include "core/storage/features/features_fixture.h"

namespace kelv::test::features {
namespace {

using namespace core::storage;
namespace sec = core::mail::security;

class PeerCertsTest : public FeaturesTest {
 protected:
  // A self-signed RSA certificate for the addresses, made by the openssl tool.
  CertBytes make_cert(const std::string& name, const std::string& sans) {
    // The files are named after the certificate, so two certificates in one test need different
    // names or the second overwrites the first.
    const auto der = dir.path() / (name + ".der");
    // name and sans go into a shell command unquoted and must hold no spaces or shell characters.
    // -nodes leaves the key unencrypted, so the tool does not stop to ask for a passphrase.
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + (dir.path() / (name + ".key")).string() +
                            " -outform DER -out " + der.string() + " -days 30 -subj /CN=" + name +
                            " -addext subjectAltName=" + sans +
                            " -addext keyUsage=digitalSignature,keyEncipherment 2>/dev/null";
    // The tool's error output is discarded, so its exit status is the only sign of a failure.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(der, std::ios::binary);
    return CertBytes(std::istreambuf_iterator<char>(in), {});
  }
  // The result a validated signature would give; a test changes the status on its own copy to get
  // the other cases.
  sec::SmimeSignatureCheck verified(const CertBytes& der) {
    sec::SmimeSignatureCheck c;
    c.status = sec::SignatureStatus::Verified;
    c.reason = sec::SignatureReason::None;
    c.certificate = der;
    return c;
  }
  std::int64_t now = unix_now();
};

TEST_F(PeerCertsTest, KeptOnlyFromAValidatedChainNamingTheSender) {
  const auto ann = make_cert("ann", "email:ann@x.org,email:shared@x.org");
  const auto other = make_cert("ann2", "email:ann@x.org");
  // After both validity periods began (the tool starts them at its own now).
  now = unix_now() + 2;
  // The cases share one database and their order matters: "seen again" needs the row stored by
  // "verified", and the two refused cases come first, while nothing is stored yet.
  struct Case {
    const char* name;
    sec::SignatureStatus status;
    const char* from;
    PeerCertOutcome outcome;
  } cases[] = {
      {"untrusted chain", sec::SignatureStatus::Unverifiable, "ann@x.org", PeerCertOutcome::NotKept},
      {"not the sender's", sec::SignatureStatus::Verified, "bob@x.org", PeerCertOutcome::NotKept},
      {"verified", sec::SignatureStatus::Verified, " ANN@x.org", PeerCertOutcome::Stored},
      {"seen again", sec::SignatureStatus::Verified, "ann@x.org", PeerCertOutcome::Seen},
  };
  for (const auto& c : cases) {
    auto check = verified(ann);
    check.status = c.status;
    auto r = smime_peer_remember(*db, check, c.from, now);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(*r, c.outcome) << c.name;
  }
  // Filed under every address of the certificate, not only the From address.
  EXPECT_EQ(text_of("SELECT group_concat(email, ',') FROM (SELECT email FROM smime_peer_certs ORDER BY email)"),
            "ann@x.org,shared@x.org");
  // An earlier message processed later does not move seen_at back.
  ASSERT_TRUE(smime_peer_remember(*db, verified(ann), "ann@x.org", now - 100));
  // The minimum covers the rows of both addresses, so it would reveal either one moved back to now
  // - 100.
  EXPECT_EQ(scalar("SELECT MIN(seen_at) FROM smime_peer_certs"), now);

  // Another certificate while the first is valid: stored, but reported.
  EXPECT_EQ(*smime_peer_remember(*db, verified(other), "ann@x.org", now + 1), PeerCertOutcome::Changed);
}

TEST_F(PeerCertsTest, LookupByAddressAndTime) {
  // The fingerprint also serves as the certificate's bytes, so the bytes a lookup returns tell
  // which row was chosen.
  auto row = [&](const std::string& fp, std::int64_t from, std::int64_t until, std::int64_t seen) {
    sql("INSERT INTO smime_peer_certs (email, fingerprint, cert, not_before, not_after, seen_at) VALUES "
        "('ann@x.org', ?1, CAST(?1 AS BLOB), ?2, ?3, ?4)",
        fp, from, until, seen);
  };
  // Has the latest seen_at of the three, 500, yet loses at time 500 to the rows that begin at 400:
  // the start of validity is compared first. Of those two, the twin wins with 460 against 450. At
  // 300 only this row has begun.
  row("old", 100, 1000, 500);
  row("renewed", 400, 2000, 450);
  row("renewed-twin", 400, 2000, 460);
  struct Case {
    const char* address;
    std::int64_t at;
    const char* expected;  // "" for none
  } cases[] = {
      {"ann@x.org", 500, "renewed-twin"},  // latest not_before, then latest seen_at
      {"  ANN@X.ORG ", 300, "old"},         // before the renewal
      {"ann@x.org", 1500, "renewed-twin"},
      {"ann@x.org", 2001, ""},              // after every not_after
      {"bob@x.org", 500, ""},
  };
  for (const auto& c : cases) {
    auto r = smime_peer_cert_for(*db, c.address, c.at);
    ASSERT_TRUE(r) << c.address;
    // No certificate found becomes "", the value the table uses for none.
    const std::string got = *r ? std::string((*r)->begin(), (*r)->end()) : "";
    EXPECT_EQ(got, c.expected) << c.address << " at " << c.at;
  }
}

TEST_F(PeerCertsTest, OwnIdentities) {
  // BB is added before AA at the same time 10, so the expected order cannot be that of insertion:
  // newest first, then by fingerprint, which gives CC, AA, BB.
  ASSERT_TRUE(smime_identity_add(*db, "BB", {2}, {20}, 10));
  ASSERT_TRUE(smime_identity_add(*db, "AA", {1}, {10}, 10));
  ASSERT_TRUE(smime_identity_add(*db, "CC", {3}, {30}, 20));
  auto certs = smime_identity_certs(*db);
  ASSERT_TRUE(certs);
  EXPECT_EQ(*certs, (std::vector<CertBytes>{{3}, {1}, {2}}));
  EXPECT_EQ((*smime_identities_with_keys(*db))[0].second, CertBytes{30});
  EXPECT_TRUE(*smime_identity_delete(*db, "AA"));
  // Deleting an identity that is no longer there succeeds and returns false; it is not an error.
  EXPECT_FALSE(*smime_identity_delete(*db, "AA"));
}

}  // namespace
}  // namespace kelv::test::features
