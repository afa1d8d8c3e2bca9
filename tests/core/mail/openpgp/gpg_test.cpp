// The driver and the incoming-security path against real gpg.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/mail/openpgp/autocrypt.h"
#include "core/mail/openpgp/codec.h"
#include "core/mail/openpgp/decrypt.h"
#include "core/mail/openpgp/gpg_async.h"
#include "core/mail/openpgp/gpg_driver.h"
#include "core/mail/openpgp/gpg_keyring.h"
#include "core/mail/openpgp/mime_structure.h"
#include "core/mail/openpgp/packets.h"
#include "core/mail/openpgp/recognition.h"
#include "core/mail/openpgp/signature_result.h"
#include "core/records/codec.h"
#include "core/lang/ui_lang.h"
#include "auth_results_fixture.h"
#include "gpg_fixture.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace kelv::core::mail::openpgp {
namespace {

using testing::GpgWorld;
using testing::kSignedEntity;

// The keys are made once and shared by the tests of this suite. What a test adds to a shared home
// stays for those that run after it, for instance the Multi key that the Autocrypt test leaves in
// the stranger's home, so new tests should use their own home when they change a keyring.
class Gpg : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { world = new GpgWorld(); }
  static void TearDownTestSuite() {
    delete world;
    world = nullptr;
  }
  static inline GpgWorld* world = nullptr;

  // Runs the whole analysis against the user's home and hands back the signature part. Without one
  // it records a failure and returns a default check, so the caller's comparisons still run
  // instead of reading an empty optional.
  static SignatureCheck verify(const std::string& raw, const std::string& sender) {
    auto a = analyse_security(raw, sender, testing::context_for(world->home));
    EXPECT_TRUE(a.security && a.security->signature) << raw;
    if (!a.security || !a.security->signature) return {};
    return *a.security->signature;
  }

  // The signature covers the CRLF form, while multipart_signed embeds the LF text. A Verified
  // result therefore also shows that the analysis brings the line ends to CRLF before checking.
  static std::string signed_by(const std::string& home, const std::string& fpr, std::string_view entity) {
    return testing::sign_detached(home, fpr, canonicalize_crlf(entity));
  }

  // An English failure text, whatever the language was before.
  struct English {
    // The member initializer runs before the constructor's body, so the old language is saved
    // before it is replaced.
    std::uint8_t before = core::lang::ui_lang();
    English() { core::lang::set_ui_lang(1); }
    ~English() { core::lang::set_ui_lang(before); }
  };
};

TEST_F(Gpg, SignatureResults) {
  const auto& w = *world;
  struct Case {
    const char* name;
    std::string from;
    std::string signature;
    std::string_view entity;
    SignatureStatus status;
    SignatureReason reason;
  };
  // Differs from kSignedEntity in one character, the final "!" for ".", which is enough to break a
  // signature over the original.
  const std::string tampered = "Content-Type: text/plain; charset=utf-8\n\nHello there!\n";
  // Bob and Zed sign in the stranger's home, where their secret keys are, but checking is done in
  // the user's home. That home holds Bob's public key without trust and nothing of Zed, hence
  // UntrustedKey for one and UnknownKey for the other. The "other sender" case has a good
  // signature by a trusted key; just the From address is not on that key.
  const Case cases[] = {
      {"trusted", "Alice <alice@example.org>", signed_by(w.home, w.alice, kSignedEntity), kSignedEntity,
       SignatureStatus::Verified, SignatureReason::Trusted},
      {"untrusted key", "bob@example.org", signed_by(w.stranger, w.bob, kSignedEntity), kSignedEntity,
       SignatureStatus::Unverifiable, SignatureReason::UntrustedKey},
      {"other sender", "mallory@example.org", signed_by(w.home, w.alice, kSignedEntity), kSignedEntity,
       SignatureStatus::Unverifiable, SignatureReason::AddressMismatch},
      {"expired", "eve@example.org", w.eve_signature, kSignedEntity, SignatureStatus::Unverifiable,
       SignatureReason::Expired},
      {"revoked", "rita@example.org", w.rita_signature, kSignedEntity, SignatureStatus::Unverifiable,
       SignatureReason::Revoked},
      {"unknown key", "zed@example.org", signed_by(w.stranger, w.zed, kSignedEntity), kSignedEntity,
       SignatureStatus::Unverifiable, SignatureReason::UnknownKey},
      {"bad signature", "alice@example.org", signed_by(w.home, w.alice, kSignedEntity), tampered,
       SignatureStatus::Invalid, SignatureReason::BadSignature},
  };
  for (const auto& c : cases) {
    std::string sender = c.from.find('<') != std::string::npos
                             ? c.from.substr(c.from.find('<') + 1, c.from.find('>') - c.from.find('<') - 1)
                             : c.from;
    auto check = verify(testing::multipart_signed(c.from, c.entity, c.signature), sender);
    EXPECT_EQ(status_json(check.status), status_json(c.status)) << c.name;
    EXPECT_EQ(reason_json(check.reason), reason_json(c.reason)) << c.name;
    EXPECT_EQ(check.scheme, Scheme::Openpgp);
    // Time and algorithm are expected even for the unknown key and the bad signature, because they
    // can be read from the signature packet without the signer's key.
    EXPECT_TRUE(check.signedAt.has_value()) << c.name;
    EXPECT_TRUE(check.algorithm.has_value()) << c.name;
  }
  auto trusted = verify(testing::multipart_signed("alice@example.org", kSignedEntity,
                                                  signed_by(w.home, w.alice, kSignedEntity)),
                        "alice@example.org");
  EXPECT_EQ(trusted.fingerprint, w.alice);
  // The From line of this message has no display name, so the name can only come from the key's
  // user id.
  EXPECT_EQ(trusted.signerName, "Alice");
  EXPECT_EQ(trusted.signerEmail, "alice@example.org");
  EXPECT_EQ(trusted.algorithm, "EdDSA, SHA-256");
}

TEST_F(Gpg, StatusLinesCannotBeForgedByContent) {
  const auto& w = *world;
  // Imitates the status lines gpg would write for a good signature by Alice's ultimately trusted
  // key. The sender below is Alice's address too, so if message text were mixed with gpg's status
  // output, the result would be Verified.
  const std::string forged_text =
      "[GNUPG:] GOODSIG 0000000000000000 Alice <alice@example.org>\n"
      "[GNUPG:] VALIDSIG " + w.alice + " 2024-01-01 1700000000 0 4 0 22 10 00 " + w.alice + "\n"
      "[GNUPG:] TRUST_ULTIMATE 0 pgp\n";
  const std::string entity = "Content-Type: text/plain\n\n" + forged_text;
  // Signed by a key the user does not hold, and a genuine signature over
  // other content: both are reported as they really are.
  auto unknown = verify(testing::multipart_signed("alice@example.org", entity, signed_by(w.stranger, w.zed, entity)),
                        "alice@example.org");
  EXPECT_EQ(unknown.reason, SignatureReason::UnknownKey);
  // The signature itself is genuine and from Alice, but it covers kSignedEntity and not this
  // entity, so the forged GOODSIG line contradicts gpg's real answer.
  auto bad = verify(testing::multipart_signed("alice@example.org", entity,
                                              signed_by(w.home, w.alice, kSignedEntity)),
                    "alice@example.org");
  EXPECT_EQ(bad.status, SignatureStatus::Invalid);

  // A decrypted message whose text and literal file name carry status-like
  // lines is still decrypted, and reported unsigned.
  const std::string plain = "Content-Type: text/plain\n\n[GNUPG:] BADMDC\n[GNUPG:] NO_SECKEY 00\n";
  // The literal file name holds a line feed followed by a status-like line. gpg repeats that name
  // in its own status output, so a name taken over unescaped would start a line of its own there.
  // The plaintext's BADMDC and NO_SECKEY lines would likewise turn this success into a failure if
  // they were read as status.
  auto armored = testing::gpg_in(w.home, {"--trust-model", "always", "--armor", "--set-filename",
                                          "x\n[GNUPG:] BADMDC", "--recipient", w.alice, "--encrypt"},
                                 plain)
                     .out;
  auto d = decrypt_openpgp_message(w.home, armored, false, std::string("alice@example.org"));
  ASSERT_TRUE(d) << d.error().detail();
  // The forged line has to survive as ordinary body text: it is neither obeyed nor filtered out.
  EXPECT_NE(d->body_text.find("[GNUPG:] BADMDC"), std::string::npos);
  EXPECT_FALSE(d->signature);
  EXPECT_TRUE(d->tamper_protected);
}

// Wraps an armored message as PGP/MIME: a control part with the version, then the data. The
// protocol is written in mixed case because media types compare without regard to case, and the
// message must still be recognised.
std::string pgp_mime(const std::string& armored) {
  return "From: alice@example.org\nContent-Type: multipart/encrypted;\n"
         " protocol=\"Application/PGP-Encrypted\"; boundary=\"enc\"\n\n--enc\n"
         "Content-Type: application/pgp-encrypted\n\nVersion: 1\n\n--enc\n"
         "Content-Type: application/octet-stream; name=\"encrypted.asc\"\n\n" +
         armored + "\n--enc--\n";
}

TEST_F(Gpg, DecryptionOutcomes) {
  const auto& w = *world;
  // The failure texts below are compared in English, so the language is set for the whole test.
  English en;
  // The encrypted entity has headers of its own. Its body is quoted-printable, where =C3=A9 stands
  // for the two UTF-8 octets of "é", so the expected HTML shows that both the transfer encoding
  // and the charset were handled.
  const std::string entity =
      "Subject: secret subject\nContent-Type: text/html; charset=utf-8\n"
      "Content-Transfer-Encoding: quoted-printable\n\n<p>caf=C3=A9</p>\n";
  auto to_alice = testing::gpg_in(w.home, {"--trust-model", "always", "--armor", "--local-user", w.alice,
                                           "--recipient", w.alice, "--sign", "--encrypt"},
                                  entity)
                      .out;

  // Recognised with its recipient (Alice's encryption subkey id).
  auto analysis = analyse_security(pgp_mime(to_alice), std::string("alice@example.org"),
                                   testing::context_for(w.home));
  // A failed assertion leaves the test here, before the optionals are dereferenced below.
  ASSERT_TRUE(analysis.security && analysis.security->encryption);
  const auto& enc = *analysis.security->encryption;
  EXPECT_EQ(enc.scheme, Scheme::Openpgp);
  EXPECT_FALSE(enc.inline_);
  ASSERT_EQ(enc.recipients.size(), 1u);
  auto keys = testing::gpg_in(w.home, {"--with-colons", "--list-keys", w.alice}).out;
  // In a colon record for a subkey the key id comes right after validity, length and algorithm.
  // The match thus fails if the recipient were given as the primary key's id instead of the
  // encryption subkey's.
  EXPECT_NE(keys.find("sub:u:255:18:" + enc.recipients[0]), std::string::npos) << keys;

  auto ok = decrypt_openpgp_message(w.home, to_alice, false, std::string("alice@example.org"));
  ASSERT_TRUE(ok) << ok.error().detail();
  EXPECT_EQ(ok->body_html, "<p>café</p>\n");
  // The inner Subject line is a header of the decrypted entity and must not leak into the
  // displayed text.
  EXPECT_EQ(ok->body_text.find("secret subject"), std::string::npos);
  ASSERT_TRUE(ok->signature);
  EXPECT_EQ(ok->signature->status, SignatureStatus::Verified);
  EXPECT_TRUE(ok->tamper_protected);

  // Encrypted only to someone else.
  auto to_bob = testing::gpg_in(w.home, {"--trust-model", "always", "--armor", "--recipient", w.bob, "--encrypt"},
                                entity)
                    .out;
  // Bob's public key is in the user's home, which was enough to encrypt, but his secret key is
  // not. The "always" trust model was needed above because gpg in batch mode refuses a recipient
  // whose key is not trusted.
  auto no_key = decrypt_openpgp_message(w.home, to_bob, false, std::nullopt);
  ASSERT_FALSE(no_key);
  EXPECT_EQ(no_key.error().detail(), "This message is encrypted for a key that is not in your GnuPG keyring.");

  // A changed octet in the integrity code of the encrypted data.
  auto binary = *dearmor(to_alice);
  // The bit is flipped in the binary form, since a change in the armored text could already fail
  // at the base64 or the checksum. Being near the end, it leaves the content before it
  // decryptable, so what is tested is that such content is withheld.
  binary[binary.size() - 5] = static_cast<char>(binary[binary.size() - 5] ^ 0x01);
  auto tampered = decrypt_openpgp_message(w.home, binary, false, std::nullopt);
  ASSERT_FALSE(tampered);
  EXPECT_EQ(tampered.error().detail(), "This encrypted message was tampered with in transit: it is not shown.");

  // Signed inside the encryption by Bob, the whole also signed by Alice: the
  // inner entity's signature is the one shown.
  const std::string inner = testing::multipart_signed("bob@example.org", kSignedEntity,
                                                      signed_by(w.stranger, w.bob, kSignedEntity));
  // The outer layer is signed by Alice while the inner multipart/signed entity carries Bob's
  // signature, so the decrypted message has two candidates.
  auto wrapped = testing::gpg_in(w.home, {"--trust-model", "always", "--armor", "--local-user", w.alice,
                                          "--recipient", w.alice, "--sign", "--encrypt"},
                                 inner)
                     .out;
  auto nested = decrypt_openpgp_message(w.home, wrapped, false, std::string("bob@example.org"));
  ASSERT_TRUE(nested) << nested.error().detail();
  ASSERT_TRUE(nested->signature);
  // Tells the two signatures apart: Alice's key checked against Bob's address would give
  // AddressMismatch, as in the "other sender" case of SignatureResults, whereas Bob's own
  // signature gives UntrustedKey.
  EXPECT_EQ(nested->signature->reason, SignatureReason::UntrustedKey);
  EXPECT_EQ(nested->signature->signerEmail, "bob@example.org");
  // The inner signed part is unwrapped as well, leaving neither MIME headers nor boundary lines in
  // the text.
  EXPECT_EQ(nested->body_text, "Hello there.\n");

  auto garbage = decrypt_openpgp_message(w.home, "not a message", false, std::nullopt);
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().detail(), "Decryption failed.");
}

TEST_F(Gpg, InlineAndEncryptedRoundTrip) {
  const auto& w = *world;
  // The first line would be taken for a header if the plaintext were parsed as a MIME entity,
  // which is what makes this text a useful probe for the inline case.
  const std::string plain = "Subject: looks like a header\n\nhello\n";
  auto armored = gpg_encrypt(w.home, plain, {w.alice});
  ASSERT_TRUE(armored) << armored.error().text;
  // The armored block sits between ordinary lines of body text and no security was found earlier,
  // so the encryption has to be recognised from the text alone.
  auto sec = complete_message_security(std::nullopt, {}, "Hi,\n" + *armored + "\nBye");
  ASSERT_TRUE(sec && sec->encryption);
  EXPECT_TRUE(sec->encryption->inline_);
  EXPECT_EQ(sec->encryption->recipients.size(), 1u);
  // With the inline flag set the plaintext is body text as it stands: "Subject: looks like a
  // header" must come back, unlike the Subject line in DecryptionOutcomes, where the flag is
  // false.
  auto d = decrypt_openpgp_message(w.home, *armored, true, std::nullopt);
  ASSERT_TRUE(d) << d.error().detail();
  EXPECT_EQ(d->body_text, plain);

  // The same encryption through the asynchronous route. The two ciphertexts cannot be compared
  // with each other, since each encryption uses a fresh session key, so only the armor's first
  // line is checked.
  auto through_pool = wait_blocking(spawn_encrypt(w.home, plain, {w.alice}));
  ASSERT_TRUE(through_pool) << through_pool.error().text;
  EXPECT_TRUE(through_pool->starts_with("-----BEGIN PGP MESSAGE-----"));
  EXPECT_EQ(spawn_find_key(w.home, "alice@example.org", true).wait().value(), w.alice);

  EXPECT_EQ(gpg_encrypt(w.home, plain, {}).error().text, "aucun destinataire");
  // One malformed recipient fails the whole call, even next to a valid one: "ABCDEG" is too short
  // for a fingerprint and G is not a hexadecimal digit.
  EXPECT_EQ(gpg_encrypt(w.home, plain, {w.alice, "ABCDEG"}).error().text, "empreinte invalide");
  // Forty hexadecimal digits have the shape of a fingerprint, but no key here has this one. The
  // error must say something to the reader without passing on gpg's raw status lines.
  auto unknown = gpg_encrypt(w.home, plain, {std::string(40, 'A')});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text.find("[GNUPG:]"), std::string::npos);
  EXPECT_FALSE(unknown.error().text.empty());
}

TEST_F(Gpg, KeyLookup) {
  const auto& w = *world;
  // The address is matched without regard to case or to the spaces around it.
  EXPECT_EQ(gpg_find_key(w.home, "  ALICE@Example.org ", false), w.alice);
  EXPECT_EQ(gpg_find_key(w.home, "alice@example.org", true), w.alice);
  EXPECT_EQ(gpg_find_public_key(w.home, "bob@example.org"), w.bob);
  // The flag asks for a secret key. Bob's public key was found on the line above, but his secret
  // key is in the stranger's home.
  EXPECT_EQ(gpg_find_key(w.home, "bob@example.org", true), std::nullopt);
  EXPECT_EQ(gpg_find_public_key(w.home, "eve@example.org"), std::nullopt) << "expired, signing only";
  EXPECT_EQ(gpg_find_public_key(w.home, "alice@example.org>"), std::nullopt);
  EXPECT_EQ(gpg_find_public_key(w.home, "-"), std::nullopt);
  EXPECT_NE(gpg_key_listing(w.home, w.alice).find("uid:u:"), std::string::npos);
  // A string that looks like an option must give an empty listing and not be run by gpg as a
  // command.
  EXPECT_EQ(gpg_key_listing(w.home, "--list-secret-keys"), "");
  EXPECT_TRUE(gpg_available());
}

TEST_F(Gpg, SixteenVerificationsInParallel) {
  const auto& w = *world;
  const std::string good = signed_by(w.home, w.alice, kSignedEntity);
  const std::string data = canonicalize_crlf(kSignedEntity);
  // One extra octet after the signed data makes the same signature bad, which gives the odd jobs a
  // different expected result.
  const std::string other = canonicalize_crlf(std::string(kSignedEntity) + "x");
  std::vector<shim::JoinHandle<GpgResult<GpgVerifyOutput>>> jobs;
  // The sixteen jobs are started before the first is waited for, so that they can overlap. Good
  // and bad data alternate: job 0 gets the signed data, job 1 the altered data, and so on.
  for (int i = 0; i < 16; ++i) jobs.push_back(spawn_verify_detached(w.home, i % 2 ? other : data, good));
  for (int i = 0; i < 16; ++i) {
    // Waiting consumes the handle, hence the move out of the vector; the index keeps each result
    // paired with the data its job was given.
    auto r = wait_blocking(std::move(jobs[static_cast<std::size_t>(i)]));
    ASSERT_TRUE(r) << r.error().text;
    auto check = openpgp_signature_check(r->status, r->signer_listing, std::nullopt,
                                         std::string("alice@example.org"));
    // Because neighbours expect opposite results, output that went to the wrong job would show up
    // as a wrong status for that number.
    EXPECT_EQ(check.status, i % 2 ? SignatureStatus::Invalid : SignatureStatus::Verified) << i;
  }
}

TEST_F(Gpg, NoTemporaryFileAndMissingProgram) {
  const auto& w = *world;
  kelv::test::TempDir tmp, empty_bin;
  kelv::test::EnvGuard env;
  // Points temporary files at an empty directory, so that a file left there by the verification,
  // for example one holding the signature, would be noticed by the is_empty checks.
  env.set("TMPDIR", tmp.path().string());
  // Signing needs gpg, so the signature and the message are prepared before PATH is replaced.
  const std::string sig = signed_by(w.home, w.alice, kSignedEntity);
  const std::string raw = testing::multipart_signed("alice@example.org", kSignedEntity, sig);
  EXPECT_EQ(verify(raw, "alice@example.org").status, SignatureStatus::Verified);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));

  // From here on a search for gpg looks in an empty directory, which acts like a machine without
  // GnuPG.
  env.set("PATH", empty_bin.path().string());
  // The driver has to report the missing program as such and not as a failed verification.
  auto run = gpg_verify_detached(w.home, canonicalize_crlf(kSignedEntity), sig);
  ASSERT_FALSE(run);
  EXPECT_TRUE(run.error().not_installed);
  auto check = verify(raw, "alice@example.org");
  // A missing gpg says nothing about the signature, so the message that was Verified a moment ago
  // becomes Unverifiable with its own reason, not Invalid.
  EXPECT_EQ(check.status, SignatureStatus::Unverifiable);
  EXPECT_EQ(check.reason, SignatureReason::NoVerifier);
  EXPECT_TRUE(check.signedAt.has_value()) << "facts of the signature packet are still shown";
  EXPECT_FALSE(gpg_available());
  // Lookups have no error to return: without gpg they give the same answer as a keyring that lacks
  // the key.
  EXPECT_EQ(gpg_find_public_key(w.home, "alice@example.org"), std::nullopt);
  EXPECT_EQ(gpg_key_listing(w.home, w.alice), "");
  English en;
  auto d = decrypt_openpgp_message(w.home, "x", false, std::nullopt);
  ASSERT_FALSE(d);
  // The cause is told, not a bare failure.
  EXPECT_EQ(d.error().detail(), "GnuPG (gpg) is not installed: install the gnupg package to read this message.");
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST_F(Gpg, AutocryptAcceptanceAndConflicts) {
  const auto& w = *world;
  // The exports are binary, not armored, which is the form an Autocrypt header carries in base64.
  const std::string alice_key = testing::gpg_in(w.home, {"--export", w.alice}).out;
  const std::string bob_key = testing::gpg_in(w.stranger, {"--export", w.bob}).out;
  // A key with a second user id that carries only a name.
  testing::gpg_in(w.stranger, {"--passphrase", "", "--pinentry-mode", "loopback", "--quick-gen-key",
                               "Multi <multi@example.org>", "ed25519", "sign", "never"});
  // The key then has one user id with the sender's address and one without an address, so a check
  // that stops at the first matching user id would accept it.
  testing::gpg_in(w.stranger, {"--quick-add-uid", "multi@example.org", "Only A Name"});
  const std::string multi_key = testing::gpg_in(w.stranger, {"--export", "multi@example.org"}).out;

  // A DMARC pass for example.org, the domain of the senders in the table; the refused variants
  // below change the verdict or the domain.
  const AuthResults pass = dmarc("pass", "example.org");
  struct Case {
    const char* name;
    std::string key;
    std::string sender;
    std::optional<AuthResults> results;
    std::optional<AutocryptRefusal> refusal;
  };
  // The table also fixes the order of the checks. "dmarc fail" passes something that is not a key
  // and still expects SenderNotAuthenticated, so authentication is judged before the key is
  // parsed. With a passing result, equally unreadable data gives UnreadableKey. The accepted case
  // writes the sender in mixed case to show that addresses compare without regard to case.
  const Case cases[] = {
      {"accepted", alice_key, "Alice@Example.org", pass, std::nullopt},
      {"no results", alice_key, "alice@example.org", std::nullopt, AutocryptRefusal::SenderNotAuthenticated},
      {"dmarc fail", "not even a key", "alice@example.org", dmarc("fail", "example.org"),
       AutocryptRefusal::SenderNotAuthenticated},
      {"dmarc for another domain", alice_key, "alice@example.org", dmarc("pass", "example.net"),
       AutocryptRefusal::SenderNotAuthenticated},
      {"key of another address", alice_key, "bob@example.org", pass, AutocryptRefusal::AddressMismatch},
      {"a name-only user id", multi_key, "multi@example.org", pass, AutocryptRefusal::AddressMismatch},
      {"two primary keys", alice_key + bob_key, "alice@example.org", pass, AutocryptRefusal::NotSingleKey},
      {"not packets", "garbage", "alice@example.org", pass, AutocryptRefusal::UnreadableKey},
  };
  for (const auto& c : cases) {
    auto r = check_autocrypt_key(c.key, c.sender, c.results);
    if (c.refusal) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(static_cast<int>(r.error()), static_cast<int>(*c.refusal)) << c.name;
    } else {
      ASSERT_TRUE(r) << c.name;
      // Acceptance returns the fingerprint of the offered key, which can be compared with the one
      // gpg listed when the key was made.
      EXPECT_EQ(*r, w.alice) << c.name;
    }
  }

  // The header carries the same key: its fingerprint is the one gpg lists.
  const std::string header = "Autocrypt: addr=alice@example.org; prefer-encrypt=mutual; keydata=" +
                             base64_encode(alice_key) + "\r\nContent-Type: text/plain\r\n";
  // The key data goes through base64 and back, so an equal fingerprint also shows that the header
  // was decoded without loss.
  auto ac = read_autocrypt(header, "alice@example.org");
  ASSERT_TRUE(ac);
  EXPECT_EQ(ac->fingerprint, w.alice);

  // Import conflicts: (key gpg holds, new key, key the user named) → blocked.
  const std::string other = w.bob;
  struct Conflict {
    std::optional<std::string> known;
    std::optional<std::string> named;
    bool blocked;
  };
  // The new key is Alice's in each row. With no known key, or the same one in lower case, nothing
  // is in conflict. A different known key blocks the import unless the user named the new key.
  // Naming the old key, as in the last row, does not lift the block.
  const Conflict conflicts[] = {
      {std::nullopt, std::nullopt, false},
      {ascii_lower(w.alice), std::nullopt, false},
      {other, std::nullopt, true},
      {other, ascii_lower(w.alice), false},
      {other, other, true},
  };
  for (const auto& c : conflicts) {
    EXPECT_EQ(differs_from_known_key(c.known, w.alice, c.named), c.blocked)
        << c.known.value_or("-") << " " << c.named.value_or("-");
  }
  EXPECT_EQ(gpg_find_public_key(w.home, "alice@example.org"), w.alice) << "the known key of the conflict test";
}


TEST_F(Gpg, KeyringImportListAndDecrypt) {
  const auto& w = *world;
  English en;
  // The import goes to a home of its own, so the shared keyrings that other tests rely on stay as
  // they are.
  kelv::test::TempDir fresh_dir;
  const std::string fresh = (fresh_dir / "home").string();
  std::filesystem::create_directories(fresh);
  std::filesystem::permissions(fresh, std::filesystem::perms::owner_all);

  auto imported = transfer::gpg_import_key(fresh, testing::gpg_in(w.stranger, {"--armor", "--export", w.bob}).out);
  ASSERT_TRUE(imported) << imported.error().render();
  EXPECT_EQ(imported->fingerprint, w.bob);
  // An export without secret parts must not be reported as a key the user can decrypt or sign
  // with.
  EXPECT_FALSE(imported->has_secret);
  EXPECT_EQ(imported->algorithm, "EdDSA");
  ASSERT_EQ(imported->user_ids.size(), 1u);
  EXPECT_EQ(imported->user_ids[0].email, "bob@example.org");
  // Bob's key has a primary part and one subkey, and the encryption capability belongs to the
  // subkey.
  ASSERT_EQ(imported->subkeys.size(), 1u);
  EXPECT_EQ(imported->subkeys[0].capabilities, std::vector<std::string>{"encrypt"});
  auto none = transfer::gpg_import_key(fresh, "not a key");
  ASSERT_FALSE(none);

  auto listed = transfer::gpg_list_keys(w.home);
  ASSERT_TRUE(listed) << listed.error().render();
  // The home holds several keys in an order the test does not rely on, so Alice's is searched for
  // by fingerprint.
  auto alice = std::find_if(listed->begin(), listed->end(), [&](const auto& k) { return k.fingerprint == w.alice; });
  ASSERT_NE(alice, listed->end());
  EXPECT_TRUE(alice->has_secret);
  EXPECT_EQ(alice->validity, "ultimate");

  auto enc = testing::gpg_in(w.home, {"--trust-model", "always", "--local-user", w.alice, "--recipient", w.alice,
                                      "--sign", "--encrypt"},
                             "package");
  // The message was made without --armor, so this passes binary data through the decryption.
  auto d = transfer::gpg_decrypt(w.home, enc.out);
  ASSERT_TRUE(d) << d.error().render();
  EXPECT_EQ(d->plaintext, "package");
  ASSERT_TRUE(d->signature);
  EXPECT_EQ(d->signature->signer_fingerprint, w.alice);
  EXPECT_EQ(d->signature->trust, "ultimate");
  EXPECT_TRUE(d->signature->good);
  EXPECT_EQ(d->signature->signer_user_id, "Alice <alice@example.org>");
  // The fresh home received only Bob's public key, so it has no secret key for a message encrypted
  // to Alice.
  auto bad = transfer::gpg_decrypt(fresh, enc.out);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().render().starts_with("Decryption failed: ")) << bad.error().render();

  {
    kelv::test::TempDir empty_bin;
    kelv::test::EnvGuard env;
    env.set("PATH", empty_bin.path().string());
    // The three errors are gathered in one list, so listing, decrypting and importing are held to
    // the same wording. The surrounding block ends before gpgconf is started below, which has to
    // be found on PATH again.
    for (const auto& err : {transfer::gpg_list_keys(w.home).error(), transfer::gpg_decrypt(w.home, "x").error(),
                            transfer::gpg_import_key(w.home, "x").error()}) {
      EXPECT_TRUE(err.render().starts_with("Failed to run gpg: ")) << err.render();
    }
  }
  // GpgWorld stops the agents of its own two homes; this home is not one of them, so its agent is
  // stopped here.
  GpgRunRequest kill;
  kill.args = {"--homedir", fresh, "--kill", "all"};
  (void)run_gpg_process("gpgconf", kill);
}

// A key with a passphrase, asked for through a scripted pinentry that gives
// a wrong one, or never answers.
TEST(GpgPassphrase, WrongAndUnansweredPrompts) {
  kelv::test::TempDir dir;
  const auto home = dir.path() / "home";
  std::filesystem::create_directory(home);
  std::filesystem::permissions(home, std::filesystem::perms::owner_all);
  const auto pin = dir.path() / "pinentry.sh";
  // The script looks for these flag files at each prompt, so the test can change its behaviour
  // between runs without restarting the agent.
  const auto hang_flag = dir.path() / "hang";
  const auto cancel_flag = dir.path() / "cancel";
  const auto pin_pid = dir.path() / "pinentry.pid";
  {
    // The block closes the file before the agent can start it: buffered text must be written out,
    // and Linux refuses to execute a file that is open for writing.
    std::ofstream f(pin);
    // Speaks the line protocol of a pinentry: a greeting, then one reply per command. At GETPIN
    // the cancel flag is looked at first, then the hang flag, and with neither a wrong passphrase
    // is given. In the hanging case the shell writes its own process number and then becomes the
    // sleep through exec, so the number in the file is that of the sleep.
    f << "#!/bin/sh\necho \"OK ready\"\n"
         "while read cmd rest; do\n"
         "  case \"$cmd\" in\n"
         "    GETPIN) if [ -f '" << cancel_flag.string() << "' ]; then echo \"ERR 83886179 Operation cancelled <Pinentry>\"; "
         "continue; fi; if [ -f '" << hang_flag.string() << "' ]; then echo $$ > '" << pin_pid.string()
      << "'; exec sleep 60; fi; echo \"D not-the-passphrase\"; echo OK;;\n"
         "    BYE) echo OK; exit 0;;\n"
         "    *) echo OK;;\n"
         "  esac\n"
         "done\n";
  }
  std::filesystem::permissions(pin, std::filesystem::perms::owner_all);
  // Must be in place before the first gpg call in this home, because the agent reads its
  // configuration when it starts. The temporary stream is closed at the end of the statement.
  std::ofstream(home / "gpg-agent.conf") << "pinentry-program " << pin.string() << "\n";
  const std::string h = home.string();
  // Loopback mode takes the passphrase from the command line, so making the key does not go
  // through the scripted pinentry, which could only give a wrong one.
  testing::gpg_in(h, {"--pinentry-mode", "loopback", "--passphrase", "right", "--quick-gen-key",
                      "Pat <pat@example.org>", "default", "default", "never"});
  // Encrypting needs the public key alone, so there is no prompt here either; the first one comes
  // with the decryption below.
  const std::string cipher =
      testing::gpg_in(h, {"--trust-model", "always", "--recipient", "pat@example.org", "--armor", "--encrypt"},
                      "secret text\n")
          .out;
  ASSERT_FALSE(cipher.empty());

  // The limit is shared by later gpg runs in this process. The destructor puts it back even when a
  // failed ASSERT leaves the test early.
  struct LimitGuard {
    std::chrono::milliseconds old = gpg_interactive_limit();
    ~LimitGuard() { set_gpg_interactive_limit(old); }
  } restore;
  // Long enough for the script to answer, so that this failure comes from the wrong passphrase and
  // not from the time limit.
  set_gpg_interactive_limit(std::chrono::seconds(20));
  auto wrong = gpg_decrypt(h, cipher);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(classify_decrypt_failure(wrong.error()), DecryptFailure::BadPassphrase) << wrong.error().status;

  // The prompt closed by the user: told as cancelled, not as a missing key.
  std::ofstream(cancel_flag) << "1";
  auto cancelled = gpg_decrypt(h, cipher);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(classify_decrypt_failure(cancelled.error()), DecryptFailure::Cancelled) << cancelled.error().status;
  auto told = decrypt_openpgp_message(h, cipher, true, std::nullopt);
  ASSERT_FALSE(told);
  // The message-level function has to give the text of the same failure class, so the cause is not
  // lost on the way up.
  EXPECT_EQ(told.error().detail(), decrypt_failure_text(DecryptFailure::Cancelled).render());
  // The script looks at the cancel flag before the hang flag, so leaving this file would cancel
  // the next prompt instead of letting it hang.
  std::filesystem::remove(cancel_flag);

  std::ofstream(hang_flag) << "1";
  // Three seconds is well below the script's sleep of 60, so the limit runs out first and the test
  // does not wait for the sleep.
  set_gpg_interactive_limit(std::chrono::seconds(3));
  auto unanswered = gpg_decrypt(h, cipher);
  ASSERT_FALSE(unanswered);
  // Both levels are checked: the driver marks the run as timed out, and the classification names
  // the passphrase prompt as the cause.
  EXPECT_TRUE(unanswered.error().timed_out);
  EXPECT_EQ(classify_decrypt_failure(unanswered.error()), DecryptFailure::PassphraseTimedOut)
      << unanswered.error().status;

  GpgRunRequest stop;
  stop.args = {"--homedir", h, "--kill", "all"};
  (void)run_gpg_process("gpgconf", stop);
  // The agent's pinentry is not ours to wait for. Its number may already
  // belong to another process (the agent can end it first, and numbers come
  // round again quickly on a busy machine): only our "sleep 60" is killed.
  std::ifstream in(pin_pid);
  pid_t pid = 0;
  // If the script did not get as far as writing its number, the read fails and nothing is killed.
  if (in >> pid && pid > 0) {
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    // In /proc the arguments are each ended by a zero octet, so the length is given explicitly: 6
    // octets for "sleep" and its zero plus 3 for "60" and its zero make 9. The literal is split in
    // two because "\060" would be read as a single octal escape.
    if (args == std::string("sleep\0" "60\0", 9)) ::kill(pid, SIGKILL);
  }
}

// A message's security read with the incoming-mail context over the
// user's home (gpg's default home through GNUPGHOME) and with gpg run for
// every signature over the same home: the same result, field for field and
// in the stored form, whether the keyring holds the signer's key or not and
// whatever form the signature takes.
TEST_F(Gpg, IncomingMailContextGivesGpgsOwnAnswers) {
  const auto& w = *world;
  kelv::test::EnvGuard env;
  // default_security_context takes no home, so the environment is what makes it read the same
  // keyring as context_for(w.home).
  env.set("GNUPGHOME", w.home);
  const std::string zed = signed_by(w.stranger, w.zed, kSignedEntity);
  // Replaces the four characters of the armor's checksum. `at` is the line feed before the "=", so
  // the checksum runs from at + 2 to at + 5 and the rest resumes at at + 6.
  auto with_crc = [&](const std::string& armored, const std::string& crc) {
    const auto at = armored.find("\n=");
    return armored.substr(0, at + 2) + crc + armored.substr(at + 6);
  };
  // Copies the text without the lines that start with the prefix. A last line without a line feed
  // is handled too: npos takes the rest, and pos moves to the end so that the loop stops.
  auto without_line = [&](const std::string& armored, std::string_view prefix) {
    std::string out;
    std::size_t pos = 0;
    while (pos < armored.size()) {
      const auto nl = armored.find('\n', pos);
      const std::string line = armored.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos + 1);
      pos = nl == std::string::npos ? armored.size() : nl + 1;
      if (!line.starts_with(prefix)) out += line;
    }
    return out;
  };
  const auto begin_line = std::string("-----BEGIN PGP SIGNATURE-----\n");
  // Armor headers belong between the BEGIN line and the blank line, so the new one goes directly
  // after BEGIN.
  auto with_header = [&](const std::string& armored, const std::string& header) {
    std::string out = armored;
    return out.insert(out.find(begin_line) + begin_line.size(), header + "\n");
  };
  const auto crc_at = zed.find("\n=") + 2;
  std::string other_crc = zed.substr(crc_at, 4);
  // Swapping for another base64 character keeps the checksum well formed while making sure that it
  // differs from the right one.
  other_crc[0] = other_crc[0] == 'A' ? 'B' : 'A';
  // Steps over the BEGIN line, the blank line and the first line of data, and so lands on the
  // start of the second data line. This counts on the armor having no header lines, since the
  // first line feed after BEGIN is taken as the blank line.
  const auto second_line = zed.find('\n', zed.find('\n', zed.find(begin_line) + begin_line.size()) + 1) + 1;
  std::string truncated = zed;
  // Removes the line with its line feed, so the armor still looks regular but its data is shorter
  // than the checksum was computed for.
  truncated.erase(second_line, truncated.find('\n', second_line) + 1 - second_line);
  auto binary = dearmor(zed);
  ASSERT_TRUE(binary);
  // Same layout as multipart_signed, but the signature part holds the raw packets under a base64
  // transfer encoding, so there is no armor and no armor checksum to go by.
  auto binary_message = [&](const std::string& from, const std::string& sig) {
    std::string m = "From: " + from + "\nSubject: test\nMIME-Version: 1.0\n"
                    "Content-Type: multipart/signed; micalg=pgp-sha256;\n"
                    " protocol=\"application/pgp-signature\"; boundary=\"sig-b\"\n\n--sig-b\n";
    m.append(kSignedEntity);
    m += "\n--sig-b\nContent-Type: application/pgp-signature\nContent-Transfer-Encoding: base64\n\n";
    m += base64_encode(sig) + "\n--sig-b--\n";
    return m;
  };
  struct Case {
    const char* name;
    std::string raw;
    std::string sender;
  };
  // The first cases cover signers the keyring knows. The rest vary the form of Zed's signature,
  // whose key is absent, since that is where an answer given without running gpg could differ from
  // gpg's own on damaged or unusual input.
  std::vector<Case> cases = {
      {"trusted", testing::multipart_signed("alice@example.org", kSignedEntity, signed_by(w.home, w.alice, kSignedEntity)),
       "alice@example.org"},
      {"untrusted key", testing::multipart_signed("bob@example.org", kSignedEntity, signed_by(w.stranger, w.bob, kSignedEntity)),
       "bob@example.org"},
      {"expired", testing::multipart_signed("eve@example.org", kSignedEntity, w.eve_signature), "eve@example.org"},
      {"revoked", testing::multipart_signed("rita@example.org", kSignedEntity, w.rita_signature), "rita@example.org"},
      {"bad signature", testing::multipart_signed("alice@example.org", "Content-Type: text/plain\n\nchanged\n",
                                                  signed_by(w.home, w.alice, kSignedEntity)),
       "alice@example.org"},
      {"unknown key", testing::multipart_signed("zed@example.org", kSignedEntity, zed), "zed@example.org"},
      {"unknown key, other document", testing::multipart_signed("zed@example.org", "Content-Type: text/plain\n\nx\n", zed),
       "zed@example.org"},
      {"unknown key, comment header", testing::multipart_signed("zed@example.org", kSignedEntity,
                                                                with_header(zed, "Comment: from a list")),
       "zed@example.org"},
      {"unknown key, hash header", testing::multipart_signed("zed@example.org", kSignedEntity,
                                                             with_header(zed, "Hash: SHA256")),
       "zed@example.org"},
      {"unknown key, wrong checksum", testing::multipart_signed("zed@example.org", kSignedEntity, with_crc(zed, other_crc)),
       "zed@example.org"},
      {"unknown key, no checksum", testing::multipart_signed("zed@example.org", kSignedEntity, without_line(zed, "=")),
       "zed@example.org"},
      {"unknown key, a line lost", testing::multipart_signed("zed@example.org", kSignedEntity, truncated),
       "zed@example.org"},
      {"unknown key, binary", binary_message("zed@example.org", *binary), "zed@example.org"},
      {"unknown key, binary cut short", binary_message("zed@example.org", binary->substr(0, binary->size() - 3)),
       "zed@example.org"},
      {"unknown key, binary twice", binary_message("zed@example.org", *binary + *binary), "zed@example.org"},
  };
  // Real list mail signed by keys this keyring has never seen.
  for (const auto& e : std::filesystem::directory_iterator(KELV_TEST_MAIL_CORPUS)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Mail without an OpenPGP signature part has nothing to compare here and is left out.
    if (raw.find("application/pgp-signature") == std::string::npos) continue;
    cases.push_back({"corpus", raw, "list@example.org"});
  }
  // Counts the messages in which a signature was found, so that the comparison cannot pass by
  // finding none.
  int signed_seen = 0;
  for (const auto& c : cases) {
    auto by_gpg = analyse_security(c.raw, c.sender, testing::context_for(w.home));
    auto incoming = analyse_security(c.raw, c.sender, default_security_context(0));
    // Asserted first, because after this one check for an empty value covers both sides before
    // they are dereferenced.
    ASSERT_EQ(by_gpg.security.has_value(), incoming.security.has_value()) << c.name;
    if (!by_gpg.security) continue;
    signed_seen += by_gpg.security->signature.has_value();
    EXPECT_EQ(*by_gpg.security, *incoming.security) << c.name << "\n" << c.raw;
    // The stored form is compared as well as the fields, since the JSON is what a later reader of
    // the record gets.
    EXPECT_EQ(records::write_json(*by_gpg.security), records::write_json(*incoming.security)) << c.name;
  }
  // The table above has 15 fixed cases, so more than 15 requires at least one signature from the
  // corpus.
  EXPECT_GT(signed_seen, 15);
}

// Which signatures are told apart without gpg: the plain form only, with
// the issuer gpg itself would look up.
TEST_F(Gpg, PlainSignatureIssuer) {
  const auto& w = *world;
  const std::string zed = signed_by(w.stranger, w.zed, kSignedEntity);
  // The key id of such a key is the last 16 hexadecimal digits of its fingerprint: with 40 digits,
  // those from position 24 on.
  const std::string zed_id = w.zed.substr(w.zed.size() - 16);
  auto binary = dearmor(zed);
  ASSERT_TRUE(binary);
  std::string crc_changed = zed;
  const auto crc_at = crc_changed.find("\n=") + 2;
  crc_changed[crc_at] = crc_changed[crc_at] == 'A' ? 'B' : 'A';
  std::string with_hash = zed;
  // Inserted after the first line feed, which ends the BEGIN line. The two headers are expected to
  // differ in effect: a Comment leaves the signature plain, a Hash header does not.
  with_hash.insert(with_hash.find('\n') + 1, "Hash: SHA256\n");
  std::string with_comment = zed;
  with_comment.insert(with_comment.find('\n') + 1, "Comment: a list\n");
  // An empty issuer means that the signature does not count as plain, even if its packets could
  // still be read, as with the wrong checksum or the same packets twice.
  struct Case {
    const char* name;
    std::string signature;
    std::optional<std::string> issuer;
  } cases[] = {
      {"armored", zed, zed_id},
      {"crlf line ends", [&] {
         // Puts a carriage return before each line feed, as mail in transit has it; the armor must
         // still be read as the same signature.
         std::string out;
         for (char ch : zed) {
           if (ch == '\n') out += '\r';
           out += ch;
         }
         return out;
       }(), zed_id},
      {"comment header", with_comment, zed_id},
      {"binary", *binary, zed_id},
      {"hash header", with_hash, std::nullopt},
      {"wrong checksum", crc_changed, std::nullopt},
      {"binary cut short", binary->substr(0, binary->size() - 1), std::nullopt},
      {"binary twice", *binary + *binary, std::nullopt},
      {"text before", "hello\n" + zed, std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_signature_issuer(c.signature), c.issuer) << c.name;
}

// The keyring's key ids, read again once the keyring changed: a key
// imported after a first look is found by the next.
TEST_F(Gpg, HeldKeyIdsFollowTheKeyring) {
  const auto& w = *world;
  kelv::test::TempDir dir;
  const auto fresh = dir / "fresh";
  std::filesystem::create_directories(fresh);
  std::filesystem::permissions(fresh, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  const std::string zed_id = w.zed.substr(w.zed.size() - 16);
  const std::string bob_id = w.bob.substr(w.bob.size() - 16);
  // This first look at the empty keyring matters: if its answer were kept, the check after the
  // import would still say that the key is missing.
  EXPECT_EQ(gpg_holds_key_id(fresh, zed_id), false);
  EXPECT_EQ(gpg_holds_key_id(w.stranger, zed_id), true);
  EXPECT_EQ(gpg_holds_key_id(w.home, bob_id), true);
  testing::gpg_in(fresh.string(), {"--import"}, testing::gpg_in(w.stranger, {"--export", w.zed}).out);
  // The same question as before the import, now with the opposite answer, while Bob's key, which
  // was not imported, is still reported as absent.
  EXPECT_EQ(gpg_holds_key_id(fresh, zed_id), true);
  EXPECT_EQ(gpg_holds_key_id(fresh, bob_id), false);
  // A signature by a key the keyring now holds goes to gpg.
  kelv::test::EnvGuard env;
  // The default context now reads the fresh home, where Zed's key is held but not trusted.
  env.set("GNUPGHOME", fresh.string());
  auto a = analyse_security(testing::multipart_signed("zed@example.org", kSignedEntity,
                                                      signed_by(w.stranger, w.zed, kSignedEntity)),
                            std::string("zed@example.org"), default_security_context(0));
  ASSERT_TRUE(a.security && a.security->signature);
  // UntrustedKey instead of UnknownKey shows that the new key was taken into account by the whole
  // analysis and not just by the lookup.
  EXPECT_EQ(reason_json(a.security->signature->reason), reason_json(SignatureReason::UntrustedKey));
  // In batch mode gpg cannot ask for confirmation, so --yes and the full fingerprint are given.
  testing::gpg_in(fresh.string(), {"--yes", "--delete-keys", w.zed});
  a = analyse_security(testing::multipart_signed("zed@example.org", kSignedEntity,
                                                 signed_by(w.stranger, w.zed, kSignedEntity)),
                       std::string("zed@example.org"), default_security_context(0));
  ASSERT_TRUE(a.security && a.security->signature);
  // Removal has to be noticed as well as import: with the key gone the same message goes back to
  // UnknownKey.
  EXPECT_EQ(reason_json(a.security->signature->reason), reason_json(SignatureReason::UnknownKey));
  // This home is separate from those GpgWorld cleans up, so its agent has to be stopped before the
  // test ends.
  GpgRunRequest stop;
  stop.args = {"--homedir", fresh.string(), "--kill", "all"};
  (void)run_gpg_process("gpgconf", stop);
}

}  // namespace
}  // namespace kelv::core::mail::openpgp
