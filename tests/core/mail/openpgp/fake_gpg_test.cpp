// The driver against a stand-in `gpg` script on PATH, for the outcomes real
// gpg does not produce on demand: exact argument vectors, failure texts,
// decryption without integrity protection.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/mail/openpgp/decrypt.h"
#include "core/mail/openpgp/gpg_driver.h"
#include "core/mail/openpgp/gpg_keyring.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace kelv::core::mail::openpgp {
namespace {

// Both members are rebuilt for every test, so a script, its log and the changed PATH belong to a
// single test. bin_ is declared before env_, so env_ is destroyed first and the directory outlives
// the guard of the PATH that points to it.
class FakeGpg : public ::testing::Test {
 protected:
  // Installs `body` as the gpg script; it gets its arguments logged one per
  // line to the log file first.
  void install(const std::string& body) {
    // A second install() in the same test replaces the script, since the stream truncates the
    // file. The log survives, because the script appends to it; a test that compares arguments
    // again has to remove the log first. The stream is a temporary, closed at the end of its
    // statement, so the script is complete before chmod and the first run.
    const auto path = bin_.path() / "gpg";
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log().string()
                        << "'; done\n"
                        << body << "\n";
    ::chmod(path.c_str(), 0755);
    // The script's directory comes first, so it wins over an installed gpg. The system directories
    // stay behind it because the scripts call cat and sleep.
    env_.set("PATH", bin_.path().string() + ":/usr/bin:/bin");
  }
  std::filesystem::path log() const { return bin_.path() / "args.log"; }
  // Reads one argument per line, so an argument with a line feed in it would come back as two.
  // With no log the result is an empty vector.
  std::vector<std::string> args() const {
    std::ifstream in(log());
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  kelv::test::TempDir bin_;
  kelv::test::EnvGuard env_;
};

TEST_F(FakeGpg, KeyLookupArgumentsAndRefusedAddresses) {
  // The smallest listing that yields a key: a pub line able to encrypt, its fpr line, and a uid
  // line with the address looked up.
  install(
      "echo 'pub:u:255:22:ID:5:::u:::scESC:::'\n"
      "echo 'fpr:::::::::FPR1:'\n"
      "echo 'uid:u::::1::H::Alice <alice@example.org>::::'");
  // The address reaches gpg trimmed, in lower case and in angle brackets, which asks for an exact
  // address match. The "--" before it keeps it from being read as an option.
  EXPECT_EQ(gpg_find_key(std::string("/h"), "  ALICE@Example.ORG ", false), "FPR1");
  EXPECT_EQ(args(), (std::vector<std::string>{"--homedir", "/h", "--batch", "--no-tty", "--no-auto-key-retrieve",
                                              "--with-colons", "--list-keys", "--", "<alice@example.org>"}));
  // Once the log is gone, its mere existence tells whether a later call started a process.
  std::filesystem::remove(log());
  // A bracket would break out of the <...> form and a line break has no place in an address;
  // blanks trim to nothing. These are refused before gpg is started.
  for (const char* bad : {"a@b.c>", "<a@b.c", "a@b.c\n--import", "a@b.c\rx", "   "}) {
    EXPECT_EQ(gpg_find_key(std::nullopt, bad, true), std::nullopt) << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(log())) << "no process for a refused address";
  // The hyphen is no hexadecimal digit, so this is not taken for a fingerprint and the listing is
  // empty without a run.
  EXPECT_EQ(gpg_key_listing(std::nullopt, "ABC-DEF"), "");
  EXPECT_FALSE(std::filesystem::exists(log()));
}

TEST_F(FakeGpg, EncryptionFailureText) {
  // The script drains its input first, so the driver can write the whole plaintext without meeting
  // a closed pipe. The diagnostic goes to stderr and the status line to descriptor 3, the one
  // named by --status-fd.
  install("cat >/dev/null; printf 'gpg: key not usable\\n' >&2; printf '[GNUPG:] INV_RECP 0 X\\n' >&3; exit 2");
  auto r = gpg_encrypt(std::nullopt, "plain", {"ABCDEF"});
  ASSERT_FALSE(r);
  // The text is stderr without its final line feed; the INV_RECP status line does not leak into
  // it.
  EXPECT_EQ(r.error().text, "gpg: key not usable");
  EXPECT_EQ(args(), (std::vector<std::string>{"--batch", "--no-tty", "--no-auto-key-retrieve", "--status-fd", "3",
                                              "--trust-model", "always", "--armor", "--encrypt", "--recipient",
                                              "ABCDEF"}));

  std::filesystem::remove(log());
  // Here the exit code is zero and the status reports success, so the output's missing armor is
  // the sole reason to fail.
  install("cat >/dev/null; printf '[GNUPG:] END_ENCRYPTION\\n' >&3; printf 'not armored'");
  EXPECT_FALSE(gpg_encrypt(std::nullopt, "plain", {"ABCDEF"})) << "output must be an armored message";
}

TEST_F(FakeGpg, DecryptionNeedsIntegrity) {
  struct Case {
    const char* name;
    std::string status;
    bool ok;
  };
  // In DECRYPTION_INFO the first number is the MDC method, the second the cipher and the optional
  // third the AEAD algorithm. "0 9" therefore has neither protection, "0 9 2" has AEAD and "2 9"
  // has MDC.
  const Case cases[] = {
      {"no integrity, no AEAD", "[GNUPG:] DECRYPTION_INFO 0 9\n[GNUPG:] DECRYPTION_OKAY\n", false},
      {"AEAD", "[GNUPG:] DECRYPTION_INFO 0 9 2\n[GNUPG:] DECRYPTION_OKAY\n", true},
      {"MDC", "[GNUPG:] DECRYPTION_INFO 2 9\n[GNUPG:] DECRYPTION_OKAY\n", true},
      {"status on stderr only", "", false},
  };
  const auto status_file = bin_.path() / "status.txt";
  // The script is installed once and copies the status file to descriptor 3, so a case changes
  // just that file. DECRYPTION_OKAY also goes to stderr in every run, which proves that stderr is
  // not read as status: the last case still fails.
  install("cat >/dev/null; printf 'plain text'; printf '[GNUPG:] DECRYPTION_OKAY\\n' >&2; cat '" +
          status_file.string() + "' >&3");
  for (const auto& c : cases) {
    std::ofstream(status_file, std::ios::trunc) << c.status;
    auto r = gpg_decrypt(std::nullopt, "cipher");
    EXPECT_EQ(r.has_value(), c.ok) << c.name;
    if (!r) {
      // A refused decryption still hands back its status lines unchanged, which later
      // classification depends on.
      EXPECT_EQ(r.error().status, c.status) << c.name;
      continue;
    }
    EXPECT_EQ(r->plaintext, "plain text") << c.name;
    EXPECT_EQ(r->signer_listing, "") << "unsigned: no listing run";
  }
}

// A transfer package's decryption: its exact command line, and the
// plaintext only from a run that says it decrypted content with integrity
// protection; a zero exit over anything else is a failed decryption.
TEST_F(FakeGpg, TransferDecryptionCommandLineAndIntegrity) {
  struct Case {
    const char* name;
    std::string status;
    bool ok;
  };
  const Case cases[] = {
      {"MDC", "[GNUPG:] DECRYPTION_INFO 2 9\n[GNUPG:] DECRYPTION_OKAY\n", true},
      {"no integrity", "[GNUPG:] DECRYPTION_INFO 0 9\n[GNUPG:] DECRYPTION_OKAY\n", false},
      {"not encrypted at all", "[GNUPG:] PLAINTEXT 62 0\n", false},
  };
  const auto status_file = bin_.path() / "status.txt";
  // The note on stderr is harmless when decryption succeeds, but becomes the detail of the error
  // text when it is refused.
  install("cat >/dev/null; printf 'plain text'; printf 'gpg: note\\n' >&2; cat '" + status_file.string() + "' >&3");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The script appends to its log, so without this the second case would see the arguments of
    // two runs.
    std::filesystem::remove(log());
    std::ofstream(status_file, std::ios::trunc) << c.status;
    auto r = transfer::gpg_decrypt(std::nullopt, "cipher");
    EXPECT_EQ(args(), (std::vector<std::string>{"--batch", "--yes", "--no-auto-key-retrieve", "--decrypt", "--status-fd",
                                                "3"}));
    ASSERT_EQ(r.has_value(), c.ok);
    // The rendered error keeps the line feed of stderr, unlike the trimmed text of gpg_encrypt.
    if (r) EXPECT_EQ(r->plaintext, "plain text");
    else EXPECT_EQ(r.error().render(), "Échec du déchiffrement : gpg: note\n");
  }
  // With a home directory, --homedir and its value go in front and the rest of the vector is
  // unchanged.
  std::filesystem::remove(log());
  (void)transfer::gpg_decrypt(std::string("/h"), "cipher");
  EXPECT_EQ(args(), (std::vector<std::string>{"--homedir", "/h", "--batch", "--yes", "--no-auto-key-retrieve",
                                              "--decrypt", "--status-fd", "3"}));
}

// What the reader says when decryption ends without plaintext, judged from
// the status lines and the way the run ended.
TEST_F(FakeGpg, DecryptionFailureMessages) {
  // The limit outlives the test, so the destructor puts it back even when an ASSERT returns early.
  // The old value is read when the guard is declared, which must happen before the new limit is
  // set.
  struct LimitGuard {
    std::chrono::milliseconds old = gpg_interactive_limit();
    ~LimitGuard() { set_gpg_interactive_limit(old); }
  } restore;
  set_gpg_interactive_limit(std::chrono::milliseconds(400));
  const auto pid_file = bin_.path() / "pinentry.pid";
  // A helper that never answers stands for the pinentry.
  const std::string hang = "sleep 60 & echo $! > '" + pid_file.string() + "'; wait";
  struct Case {
    const char* name;
    std::string script;
    DecryptFailure want;
  };
  // A bad passphrase outranks a missing key: a message to several recipients may report both, and
  // the passphrase is what the user can correct. The two hanging scripts differ only in their
  // status lines, so PINENTRY_LAUNCHED decides between a passphrase timeout and a plain one.
  const Case cases[] = {
      {"bad passphrase among missing keys",
       "cat >/dev/null; printf '[GNUPG:] NO_SECKEY AAAA\\n[GNUPG:] BAD_PASSPHRASE BBBB\\n"
       "[GNUPG:] DECRYPTION_FAILED\\n' >&3; exit 2",
       DecryptFailure::BadPassphrase},
      {"only missing keys", "cat >/dev/null; printf '[GNUPG:] NO_SECKEY AAAA\\n[GNUPG:] DECRYPTION_FAILED\\n' >&3; exit 2",
       DecryptFailure::NoSecretKey},
      {"pinentry never answers",
       "cat >/dev/null; printf '[GNUPG:] NEED_PASSPHRASE A B 1 0\\n[GNUPG:] PINENTRY_LAUNCHED 1 curses\\n' >&3; " + hang,
       DecryptFailure::PassphraseTimedOut},
      {"hangs before asking", "cat >/dev/null; " + hang, DecryptFailure::TimedOut},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(pid_file);
    install(c.script);
    // The script runs twice per case: first through the driver, whose error is classified, then
    // through the reader, whose detail must be the text of that same class.
    auto run = gpg_decrypt(std::nullopt, "cipher");
    ASSERT_FALSE(run) << c.name;
    EXPECT_EQ(classify_decrypt_failure(run.error()), c.want) << c.name;
    auto shown = decrypt_openpgp_message(std::nullopt, "cipher", false, std::nullopt);
    ASSERT_FALSE(shown) << c.name;
    EXPECT_EQ(shown.error().detail(), decrypt_failure_text(c.want).render()) << c.name;
    // Lines received before the limit ran out must survive the timeout, or this case would look
    // like the one that hangs before asking.
    if (c.want == DecryptFailure::PassphraseTimedOut) {
      EXPECT_TRUE(run.error().timed_out);
      EXPECT_NE(run.error().status.find("PINENTRY_LAUNCHED"), std::string::npos) << "status kept";
    }
  }
  // A set drops duplicates, so seven entries mean that no two failures share a text.
  const std::set<std::string> texts = {decrypt_failure_text(DecryptFailure::BadPassphrase).render(),
                                       decrypt_failure_text(DecryptFailure::PassphraseTimedOut).render(),
                                       decrypt_failure_text(DecryptFailure::TimedOut).render(),
                                       decrypt_failure_text(DecryptFailure::NoSecretKey).render(),
                                       decrypt_failure_text(DecryptFailure::Cancelled).render(),
                                       decrypt_failure_text(DecryptFailure::NotInstalled).render(),
                                       decrypt_failure_text(DecryptFailure::Other).render()};
  EXPECT_EQ(texts.size(), 7u) << "each failure has its own message";

  // No gpg at all: the reader says so rather than a bare failure.
  kelv::test::TempDir empty_bin;
  kelv::test::EnvGuard env;
  // PATH holds nothing but an empty directory, without the system ones, so a gpg installed on the
  // machine cannot be found either.
  env.set("PATH", empty_bin.path().string());
  auto missing = gpg_decrypt(std::nullopt, "cipher");
  ASSERT_FALSE(missing);
  EXPECT_EQ(classify_decrypt_failure(missing.error()), DecryptFailure::NotInstalled);
  auto shown = decrypt_openpgp_message(std::nullopt, "cipher", false, std::nullopt);
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error().detail(), gpg_not_installed_text().render());

  // The failure is kept as its table text: read after a change of the
  // interface language, it reads in the new one.
  const std::uint8_t before = base::texts::interface_lang();
  const std::pair<std::uint8_t, std::string> readings[] = {
      {2, "GnuPG (gpg) ist nicht installiert: Installieren Sie das Paket gnupg, um diese Nachricht zu lesen."},
      {0, "GnuPG (gpg) n'est pas installé : installez le paquet gnupg pour lire ce message."},
      {1, "GnuPG (gpg) is not installed: install the gnupg package to read this message."},
  };
  // The same error object is rendered three times with no new decryption, so a text fixed at the
  // time of failure would fail two of the readings.
  for (const auto& [lang, text] : readings) {
    base::texts::set_interface_lang(lang);
    EXPECT_EQ(shown.error().detail(), text) << int(lang);
  }
  // The language is shared state and later tests may compare texts in it. EXPECT does not leave
  // the test, so this line is reached even after a mismatch above.
  base::texts::set_interface_lang(before);
}

}  // namespace
}  // namespace kelv::core::mail::openpgp
