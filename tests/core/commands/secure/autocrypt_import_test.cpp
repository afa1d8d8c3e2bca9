// Adding a sender's Autocrypt key to a private gpg keyring: the DMARC gate,
// a conflict with a key already held and its resolution by naming the new
// fingerprint, and key data carrying secret material.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/commands/secure/autocrypt_import.h"
#include "core/mail/openpgp/gpg_driver.h"
#include "core/lang/ui_lang.h"
#include "core/commands/shell_files.h"
#include "support/env_guard.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"

namespace kelv::core::commands::secure {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_ok;
using mail::openpgp::AutocryptRefusal;

class AutocryptImport : public ::testing::Test {
 protected:
  // A key for `uid` made in its own keyring: its public part, its secret
  // part, and its fingerprint.
  struct Made {
    std::string pub, secret, fingerprint;
  };
  // `name` is the key's home directory, so two keys in one test need different names; the same
  // `uid` may be used twice and still gives two fingerprints. The checks are EXPECT_ because
  // ASSERT_ cannot be used in a function that returns a value.
  Made make_key(const std::string& name, const std::string& uid) {
    const auto home = dir.path() / name;
    fs::create_directories(home);
    // gpg warns about a home directory that other users can reach.
    fs::permissions(home, fs::perms::owner_all);
    const auto gpg = "gpg --homedir " + home.string() + " --batch --pinentry-mode loopback --passphrase '' ";
    EXPECT_TRUE(run_ok(gpg + "--quick-gen-key '" + uid + "' future-default default never"));
    EXPECT_TRUE(run_ok(gpg + "--export --output " + (home / "pub").string()));
    EXPECT_TRUE(run_ok(gpg + "--export-secret-subkeys --output " + (home / "sec").string()));
    // In gpg's colon listing, field 10 of an "fpr" record is the fingerprint. awk stops at the
    // first one, which is the primary key's; those of subkeys follow it. The trailing newline is
    // then removed because the tests compare the text exactly.
    auto fp = test::run_capture(gpg + "--with-colons --list-keys 2>/dev/null | awk -F: '/^fpr/{print $10; exit}'");
    while (!fp.empty() && fp.back() == '\n') fp.pop_back();
    return {read_file(home / "pub"), read_file(home / "sec"), fp};
  }

  void SetUp() override {
    keyring_ = dir.path() / "keyring";
    fs::create_directories(keyring_);
    fs::permissions(keyring_, fs::perms::owner_all);
  }

  // Leaving out `named` stands for a first attempt, where the user has not yet chosen between two
  // keys.
  AutocryptImportOutcome import(const std::string& key, const std::optional<records::AuthResults>& results,
                                std::optional<std::string> named = std::nullopt) {
    return autocrypt_import_job(keyring_, key, "bob@example.org", named, results);
  }

  static records::AuthResults dmarc(std::optional<std::string> result, std::optional<std::string> from) {
    records::AuthResults r;
    r.dmarc = std::move(result);
    r.dmarcFrom = std::move(from);
    return r;
  }

  test::TempDir dir;
  fs::path keyring_;
};

TEST_F(AutocryptImport, OnlyASenderAuthenticatedByDmarcGetsItsKeyAdded) {
  const auto bob = make_key("bob", "Bob <bob@example.org>");
  struct Case {
    const char* name;
    std::optional<records::AuthResults> results;
  };
  const Case refused[] = {
      {"no trusted results", std::nullopt},
      {"dmarc failed", dmarc("fail", "example.org")},
      {"dmarc for another domain", dmarc("pass", "example.net")},
      {"no dmarc at all", dmarc(std::nullopt, std::nullopt)},
  };
  for (const auto& c : refused)
    EXPECT_EQ(import(bob.pub, c.results), AutocryptImportOutcome(Refused{AutocryptRefusal::SenderNotAuthenticated}))
        << c.name;
  // One lookup after the loop covers all the refused cases, since they share a keyring. It has to
  // come before the accepted import, which adds the key.
  EXPECT_FALSE(mail::openpgp::gpg_find_public_key(keyring_, "bob@example.org"));
  EXPECT_EQ(import(bob.pub, dmarc("pass", "example.org")), AutocryptImportOutcome(Imported{bob.fingerprint}));
  EXPECT_EQ(mail::openpgp::gpg_find_public_key(keyring_, "bob@example.org"), bob.fingerprint);
  // The same key again: imported again.
  EXPECT_EQ(import(bob.pub, dmarc("pass", "example.org")), AutocryptImportOutcome(Imported{bob.fingerprint}));
}

TEST_F(AutocryptImport, AConflictIsResolvedOnlyByNamingTheNewFingerprint) {
  const auto first = make_key("first", "Bob <bob@example.org>");
  const auto second = make_key("second", "Bob <bob@example.org>");
  const auto ok = dmarc("pass", "example.org");
  ASSERT_EQ(import(first.pub, ok), AutocryptImportOutcome(Imported{first.fingerprint}));
  // The conflict gives the held fingerprint first and the offered one second; the caller has to
  // send back the second to go ahead.
  EXPECT_EQ(import(second.pub, ok), AutocryptImportOutcome(Conflict{first.fingerprint, second.fingerprint}));
  EXPECT_EQ(import(second.pub, ok, first.fingerprint),
            AutocryptImportOutcome(Conflict{first.fingerprint, second.fingerprint}))
      << "naming the key already held changes nothing";
  EXPECT_EQ(import(second.pub, ok, second.fingerprint), AutocryptImportOutcome(Imported{second.fingerprint}));
}

TEST_F(AutocryptImport, KeyDataWithSecretPacketsIsNeverImported) {
  const auto bob = make_key("bob", "Bob <bob@example.org>");
  const auto ok = dmarc("pass", "example.org");
  // The public key followed by secret subkey packets: one primary public
  // key, user ids at the sender's address, and secret material besides.
  EXPECT_FALSE(only_public_key_packets(bob.pub + bob.secret));
  EXPECT_TRUE(only_public_key_packets(bob.pub));
  // The results pass DMARC here, so the refusal comes from the key data and not from the sender
  // check.
  EXPECT_TRUE(std::holds_alternative<Refused>(import(bob.pub + bob.secret, ok)));
  EXPECT_FALSE(mail::openpgp::gpg_find_public_key(keyring_, "bob@example.org"));
  // The public lookup above would not reveal a secret key, so gpg is asked for its secret keys
  // directly and must print none.
  EXPECT_TRUE(run_ok("test -z \"$(gpg --homedir " + keyring_.string() + " --batch --list-secret-keys 2>/dev/null)\""));
}

TEST_F(AutocryptImport, WithoutGpgTheFailureSaysSo) {
  const auto bob = make_key("bob", "Bob <bob@example.org>");
  test::TempDir empty_bin;
  test::EnvGuard env;
  // PATH changes only after make_key, which needs gpg itself. The DMARC result is a pass so that
  // the job gets beyond the sender check and tries to run gpg.
  env.set("PATH", empty_bin.path().string());
  const auto outcome = import(bob.pub, dmarc("pass", "example.org"));
  const auto* failed = std::get_if<AutocryptFailed>(&outcome);
  ASSERT_NE(failed, nullptr);
  EXPECT_TRUE(failed->not_installed);
}

TEST(AutocryptRefusalText, EachCodeInEnglish) {
  // Language 1 gives the English texts and 0 the French one. It is set apart from the render calls
  // and so outlasts them; the test ends with 0 set.
  lang::set_ui_lang(1);
  EXPECT_EQ(autocrypt_refusal_text(AutocryptRefusal::SenderNotAuthenticated).render(),
            "Key not added: your server couldn't authenticate the sender (DMARC).");
  EXPECT_EQ(autocrypt_refusal_text(AutocryptRefusal::UnreadableKey).render(), "Key not added: unreadable key.");
  lang::set_ui_lang(0);
  EXPECT_EQ(autocrypt_refusal_text(AutocryptRefusal::NotSingleKey).render(),
            "Clé non ajoutée : l'en-tête Autocrypt doit porter une seule clé.");
}

}  // namespace
}  // namespace kelv::core::commands::secure
