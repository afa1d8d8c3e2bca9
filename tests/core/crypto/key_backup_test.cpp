// The password-sealed key backup envelope.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/crypto/base64.h"
#include "core/crypto/key_backup.h"
#include "shim/runtime.h"

namespace crypto = kelv::core::crypto;
using crypto::Bytes;

namespace {

// Seals a small secret under a password and a context, then opens, edits or damages the resulting
// JSON and checks which outcome comes back. The tests of format, refusals and tampering share one
// envelope and derive their variants through with(), which edits a parsed copy, so the shared
// string never changes. Opening can fail in two ways held in one variant: a CryptoError with a
// text per language, which error_of() extracts, and BackupDecryptionFailed, which is recognised by
// its type alone.
Bytes bytes(std::string_view s) { return {s.begin(), s.end()}; }

// One sealed envelope shared by the tests: each seal costs a 64 MiB scrypt.
const std::string& sealed_envelope() {
  // Built on the first call and kept for the rest of the run. A test that expects it to open must
  // pass the same password and context, "mot de passe" and "account-42".
  static const std::string env = *crypto::seal_key_backup(bytes("{\"seeds\":\"secret\"}"), bytes("mot de passe"),
                                                          bytes("account-42"));
  return env;
}

// ordered_json keeps the members in their sealed order, so the named value is all that changes; a
// plain json would sort the keys. Calls can be nested to plant two faults at once.
std::string with(const std::string& env, const char* key, nlohmann::json value) {
  auto j = nlohmann::ordered_json::parse(env);
  j[key] = std::move(value);
  return j.dump();
}

// Null means either success or a decryption failure, so a non-null result proves a CryptoError.
// The pointer leads into r, which the caller must keep alive while reading it.
const crypto::CryptoError* error_of(const std::expected<Bytes, crypto::BackupOpenError>& r) {
  if (r) return nullptr;
  return std::get_if<crypto::CryptoError>(&r.error());
}

}  // namespace

TEST(KeyBackup, SealFormatAndRoundTrip) {
  const auto& env = sealed_envelope();
  EXPECT_EQ(env.find(' '), std::string::npos);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // fixes the field order and the default cost: 128 · r · 2^logN = 128 · 8 · 65536 bytes, or 64
  // MiB.
  EXPECT_EQ(env.rfind("{\"v\":1,\"kdf\":\"scrypt\",\"logN\":16,\"r\":8,\"p\":1,\"salt\":\"", 0), 0u) << env;
  auto j = nlohmann::json::parse(env);
  EXPECT_EQ(crypto::base64_decode(j["salt"].get<std::string>())->size(), 16u);
  EXPECT_EQ(crypto::base64_decode(j["nonce"].get<std::string>())->size(), 12u);
  auto r = crypto::open_key_backup(env, bytes("mot de passe"), bytes("account-42"));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, bytes("{\"seeds\":\"secret\"}"));
}

// The envelope is read by its record's reader, the one the other devices
// write with: its fields in order as a sequence read the same as the object.
TEST(KeyBackup, EnvelopeReadByItsRecordReader) {
  const auto j = nlohmann::json::parse(sealed_envelope());
  // The parsed object sorts its keys and would yield ct first, so the sequence is spelled out in
  // the record's own order; a positional reader has nothing else to go by.
  const nlohmann::json seq = {j["v"], j["kdf"], j["logN"], j["r"], j["p"], j["salt"], j["nonce"], j["ct"]};
  auto r = crypto::open_key_backup(seq.dump(), bytes("mot de passe"), bytes("account-42"));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, bytes("{\"seeds\":\"secret\"}"));
}

TEST(KeyBackup, EmptyPlaintextGivesTheTagAlone) {
  auto env = crypto::seal_key_backup({}, bytes("pw"), bytes("ctx"));
  ASSERT_TRUE(env);
  auto ct = nlohmann::json::parse(*env)["ct"].get<std::string>();
  // Padded base64 turns each started group of 3 bytes into 4 characters: 16 bytes make 6 groups,
  // so 24 characters.
  EXPECT_EQ(ct.size(), 24u);
  EXPECT_EQ(crypto::base64_decode(ct)->size(), 16u);
}

TEST(KeyBackup, WrongPasswordContextOrContentIsTheDecryptionResult) {
  const auto& env = sealed_envelope();
  auto is_decrypt_failure = [](const auto& r) {
    return !r && std::holds_alternative<crypto::BackupDecryptionFailed>(r.error());
  };
  EXPECT_TRUE(is_decrypt_failure(crypto::open_key_backup(env, bytes("mot de passE"), bytes("account-42"))));
  EXPECT_TRUE(is_decrypt_failure(crypto::open_key_backup(env, bytes("mot de passe"), bytes("account-43"))));
  auto j = nlohmann::json::parse(env);
  auto ct = *crypto::base64_decode(j["ct"].get<std::string>());
  // Each opening derives the key again at 64 MiB, so bytes are sampled. The 18-byte plaintext
  // gives 34 bytes with its tag, probed at 0, 5, … 30: seven openings.
  for (std::size_t i = 0; i < ct.size(); i += 5) {
    auto bad = ct;
    bad[i] ^= 1;
    EXPECT_TRUE(is_decrypt_failure(
        crypto::open_key_backup(with(env, "ct", crypto::base64_encode(bad)), bytes("mot de passe"), bytes("account-42"))))
        << i;
  }
  auto salt = *crypto::base64_decode(j["salt"].get<std::string>());
  // The altered salt is still 16 bytes of valid base64, so it passes the field checks and derives
  // another key; the failure then appears only at the tag.
  salt[0] ^= 1;
  EXPECT_TRUE(is_decrypt_failure(crypto::open_key_backup(with(env, "salt", crypto::base64_encode(salt)),
                                                         bytes("mot de passe"), bytes("account-42"))));
}

// Two cases carry a second fault to fix the order of the checks: version 2 wins over logN 30, and
// p 5 wins over an unreadable salt. The values 19, 17 and 5 are each one above the accepted
// maximum, while zeros pass that ceiling and are refused with an untranslated scrypt detail.
TEST(KeyBackup, RefusalsInOrderWithTexts) {
  const auto& env = sealed_envelope();
  auto b64 = [](std::size_t n) { return crypto::base64_encode(Bytes(n, 3)); };
  struct Case {
    std::string name;
    std::string env;
    const char* fr;
    const char* en;
    const char* de;
  } cases[] = {
      {"not json", "{", "copie illisible", "unreadable backup", "unlesbare Sicherung"},
      {"array", "[]", "copie illisible", "unreadable backup", "unlesbare Sicherung"},
      {"logN not a u8", with(env, "logN", 300), "copie illisible", "unreadable backup", "unlesbare Sicherung"},
      {"negative r", with(env, "r", -1), "copie illisible", "unreadable backup", "unlesbare Sicherung"},
      {"missing ct", [&] { auto j = nlohmann::json::parse(env); j.erase("ct"); return j.dump(); }(),
       "copie illisible", "unreadable backup", "unlesbare Sicherung"},
      {"v 2", with(with(env, "v", 2), "logN", 30), "version de copie non prise en charge : mettez Kelvaran à jour",
       "unsupported backup version: please update Kelvaran",
       "nicht unterstützte Sicherungsversion: Bitte aktualisieren Sie Kelvaran"},
      {"argon2", with(env, "kdf", "argon2id"), "version de copie non prise en charge : mettez Kelvaran à jour",
       "unsupported backup version: please update Kelvaran",
       "nicht unterstützte Sicherungsversion: Bitte aktualisieren Sie Kelvaran"},
      {"logN 19", with(env, "logN", 19), "paramètres de copie refusés", "backup parameters rejected",
       "Sicherungsparameter abgelehnt"},
      {"r 17", with(env, "r", 17), "paramètres de copie refusés", "backup parameters rejected",
       "Sicherungsparameter abgelehnt"},
      {"p 5", with(with(env, "p", 5), "salt", "!"), "paramètres de copie refusés", "backup parameters rejected",
       "Sicherungsparameter abgelehnt"},
      {"salt", with(env, "salt", "abc"), "sel illisible", "unreadable salt", "unlesbares Salt"},
      {"nonce 11", with(env, "nonce", b64(11)), "nonce illisible", "unreadable nonce", "unlesbare Nonce"},
      {"nonce b64", with(env, "nonce", "?"), "nonce illisible", "unreadable nonce", "unlesbare Nonce"},
      {"ct", with(env, "ct", "a"), "contenu illisible", "unreadable content", "unlesbarer Inhalt"},
      {"r 0", with(env, "r", 0), "paramètres scrypt : r must be at least 1", "scrypt parameters: r must be at least 1",
       "scrypt-Parameter: r must be at least 1"},
      {"logN 0", with(env, "logN", 0), "paramètres scrypt : logN must be at least 1",
       "scrypt parameters: logN must be at least 1", "scrypt-Parameter: logN must be at least 1"},
  };
  for (const auto& c : cases) {
    // The password and context are the right ones, so the refusal can come only from the altered
    // envelope.
    auto r = crypto::open_key_backup(c.env, bytes("mot de passe"), bytes("account-42"));
    auto* e = error_of(r);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->text(0), c.fr) << c.name;
    EXPECT_EQ(e->text(1), c.en) << c.name;
    EXPECT_EQ(e->text(2), c.de) << c.name;
  }
}

// The largest accepted cost (512 MiB) derives within the memory ceiling and
// reaches the tag check.
TEST(KeyBackup, LargestAcceptedCostDerives) {
  // 128 · 16 · 2^18 bytes is 512 MiB. The new parameters derive a different key from the one used
  // to seal, so a decryption failure is the expected sign that derivation finished; refused
  // parameters would give a CryptoError instead.
  auto env = with(with(with(sealed_envelope(), "logN", 18), "r", 16), "p", 4);
  auto r = crypto::open_key_backup(env, bytes("mot de passe"), bytes("account-42"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(std::holds_alternative<crypto::BackupDecryptionFailed>(r.error()));
}

TEST(KeyBackup, RunsOnTheBlockingPool) {
  auto sealed = crypto::seal_key_backup_task(bytes("x"), bytes("pw"), bytes("ctx")).wait();
  ASSERT_TRUE(sealed);
  // There are two results to unwrap: the outer one from waiting on the task, the inner one from
  // the sealing itself.
  ASSERT_TRUE(*sealed);
  auto opened = crypto::open_key_backup(**sealed, bytes("pw"), bytes("ctx"));
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, bytes("x"));
}
