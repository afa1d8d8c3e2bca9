// The composer's readiness matrix and the user's own S/MIME identities,
// with certificates and PKCS#12 files made by openssl and keys made by gpg.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/commands/secure/readiness.h"
#include "core/commands/secure/smime_identities.h"
#include "base/text/base64.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/features/features_fixture.h"
#include "core/storage/features/smime_certs.h"
#include "shim/runtime.h"
#include "support/env_guard.h"
#include "core/commands/secure/secure_fixture.h"
#include "core/commands/shell_files.h"
#include "support/script_peer.h"

namespace kelv::core::commands::secure {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using test::read_file;
using test::run_ok;

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

class SecureCommands : public test::secure::SecureCommandTest {
 protected:
  // A self-signed RSA certificate for `address`: PEM files, the DER and the
  // PKCS#8 key.
  std::pair<std::string, std::string> make_cert(const std::string& name, const std::string& address) {
    // `name` is both the file stem and the certificate's common name, which is why the import test
    // later expects "alice" as the common name.
    const auto base = (dir.path() / name).string();
    EXPECT_TRUE(run_ok("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=" + name +
                       " -addext subjectAltName=email:" + address +
                       " -addext keyUsage=digitalSignature,keyEncipherment -keyout " + base + ".key -out " + base +
                       ".pem"));
    EXPECT_TRUE(run_ok("openssl x509 -in " + base + ".pem -outform DER -out " + base + ".der"));
    EXPECT_TRUE(run_ok("openssl pkcs8 -topk8 -nocrypt -in " + base + ".key -outform DER -out " + base + ".p8"));
    return {read_file(base + ".der"), read_file(base + ".p8")};
  }

  // Writes the row directly, so the expiry in the table is whatever the test passes, whatever the
  // certificate says. That is how Carol's, made for 30 days, can count as expired.
  void remember_peer(const std::string& address, const std::string& der, std::int64_t not_after) {
    // The lock is held until this helper returns, so it is released before a command needs the
    // database.
    auto g = db->lock();
    auto st = g->prepare(
        "INSERT INTO smime_peer_certs (email, fingerprint, cert, not_before, not_after, seen_at) "
        "VALUES (?1, ?2, ?3, 0, ?4, 0)");
    ASSERT_TRUE(st);
    // bind_all fills the first two placeholders; the blob and the expiry are then bound by number,
    // 3 and 4.
    ASSERT_TRUE(st->bind_all(address, "fp-" + address));
    ASSERT_TRUE(st->bind_blob(3, bytes_of(der)));
    ASSERT_TRUE(st->bind(4, not_after));
    ASSERT_TRUE(st->step());
  }


};

TEST_F(SecureCommands, ReadinessMatrixWithAndWithoutGpg) {
  // me@example.org: an S/MIME identity and an OpenPGP secret key; bob: a
  // certificate and a public key; carol: an expired certificate, no key.
  const auto [me_der, me_key] = make_cert("me", "me@example.org");
  ASSERT_TRUE(storage::smime_identity_add(*db, "fp-me", bytes_of(me_der), bytes_of(me_key), 1));
  const auto [bob_der, bob_key] = make_cert("bob", "bob@example.org");
  // The expiry is in Unix seconds: this one lies many decades ahead, while Carol's 1000 below is
  // long past.
  remember_peer("bob@example.org", bob_der, 4102444800);
  const auto [carol_der, carol_key] = make_cert("carol", "carol@example.org");
  remember_peer("carol@example.org", carol_der, 1000);

  const auto home = dir.path() / "gnupg";
  fs::create_directories(home);
  fs::permissions(home, fs::perms::owner_all);
  const auto gpg = "gpg --homedir " + home.string() + " --batch --pinentry-mode loopback --passphrase '' ";
  ASSERT_TRUE(run_ok(gpg + "--quick-gen-key 'Me <me@example.org>' future-default default never"));
  ASSERT_TRUE(run_ok(gpg + "--quick-gen-key 'Bob <bob@example.org>' future-default default never"));
  // The fingerprint is read first because gpg in batch mode deletes a secret key only when given
  // its fingerprint. Bob then keeps just a public key, like a real correspondent.
  auto bob_fp = test::run_capture(gpg + "--with-colons --list-secret-keys bob@example.org 2>/dev/null | "
                                        "awk -F: '/^fpr/{print $10; exit}'");
  while (!bob_fp.empty() && bob_fp.back() == '\n') bob_fp.pop_back();
  ASSERT_FALSE(bob_fp.empty());
  ASSERT_TRUE(run_ok(gpg + "--yes --delete-secret-keys " + bob_fp));

  // Bob appears twice, with a display name and in capitals. The missing list checked without gpg
  // has him once, in lower case, so names are stripped, case is ignored and repeats are merged.
  const std::vector<std::string> recipients{"Bob <bob@example.org>", "BOB@example.org", "carol@example.org",
                                            "me@example.org"};
  auto ready = run(security_readiness(*app_, "a1", recipients, home));
  ASSERT_TRUE(ready) << ready.error().text();
  // The list holds the recipients who cannot be encrypted to. Carol is there for both schemes: her
  // certificate has expired and she has no OpenPGP key.
  EXPECT_EQ(ready->smime, (SchemeReadiness{{"carol@example.org"}, true, true}));
  EXPECT_EQ(ready->openpgp, (SchemeReadiness{{"carol@example.org"}, true, true}));

  auto none = run(security_readiness(*app_, "a1", {}, home));
  ASSERT_TRUE(none);
  // With no recipients nobody can be missing, and the two flags stay true, so they do not depend
  // on the recipients.
  EXPECT_EQ(none->smime, (SchemeReadiness{{}, true, true}));
  EXPECT_EQ(none->openpgp, (SchemeReadiness{{}, true, true}));

  test::EnvGuard env;
  // All gpg calls of the test itself come before this, because the directory does not exist and
  // gpg can no longer be found.
  env.set("PATH", (dir.path() / "nothing").string());
  auto without_gpg = run(security_readiness(*app_, "a1", recipients, home));
  ASSERT_TRUE(without_gpg);
  EXPECT_EQ(without_gpg->smime, (SchemeReadiness{{"carol@example.org"}, true, true}));
  // S/MIME is answered as before, while OpenPGP loses every recipient, the user's own address
  // included. The call still succeeds: a missing gpg means "not ready", not an error.
  EXPECT_EQ(without_gpg->openpgp,
            (SchemeReadiness{{"bob@example.org", "carol@example.org", "me@example.org"}, false, false}));

  auto unknown = run(security_readiness(*app_, "nope", recipients, home));
  // An unknown account fails the whole call, so the caller cannot mistake it for an account that
  // is merely not ready.
  EXPECT_FALSE(unknown);
}

TEST_F(SecureCommands, Pkcs12ImportListRemove) {
  make_cert("alice", "Alice@Example.org");
  const auto base = (dir.path() / "alice").string();
  ASSERT_TRUE(run_ok("openssl pkcs12 -export -in " + base + ".pem -inkey " + base +
                     ".key -passout pass:s3cret -out " + base + ".p12"));
  const auto p12 = base::text::base64_encode(bytes_of(read_file(base + ".p12")));

  auto wrong = run(smime_identity_import(*app_, p12, "nope"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().text(), "Wrong password for this .p12 file.");
  // A wrong password must leave nothing behind in the store.
  EXPECT_TRUE(run(smime_identity_list(*app_)).empty());

  auto garbled = run(smime_identity_import(*app_, "not base64!", "s3cret"));
  ASSERT_FALSE(garbled);
  EXPECT_EQ(garbled.error().kind, ErrorKind::Invalid);

  // Spaces and line ends around the Base64 are tolerated, though text that is not Base64 is
  // refused above.
  auto imported = run(smime_identity_import(*app_, "  " + p12 + "\n", "s3cret"));
  ASSERT_TRUE(imported) << imported.error().text();
  EXPECT_EQ(imported->common_name, "alice");
  EXPECT_EQ(imported->emails, (std::vector<std::string>{"Alice@Example.org"}));
  // 32 bytes as two hex digits each, with a separator between neighbours: 64 digits and 31
  // separators make 95 characters.
  EXPECT_EQ(imported->fingerprint.size(), 32u * 3 - 1);
  // Imported twice: one row.
  ASSERT_TRUE(run(smime_identity_import(*app_, p12, "s3cret")));
  auto listed = run(smime_identity_list(*app_));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], *imported);
  EXPECT_EQ(summaries_for_address(listed, "alice@example.ORG").size(), 1u);
  EXPECT_TRUE(summaries_for_address(listed, "bob@example.org").empty());
  // Importing one's own identity must not also file its certificate among those of correspondents.
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM smime_peer_certs"), "0");

  ASSERT_TRUE(run(smime_identity_remove(*app_, imported->fingerprint)));
  EXPECT_TRUE(run(smime_identity_list(*app_)).empty());
  EXPECT_TRUE(run(smime_identity_remove(*app_, imported->fingerprint))) << "removing an absent identity succeeds";
}

}  // namespace
}  // namespace kelv::core::commands::secure
