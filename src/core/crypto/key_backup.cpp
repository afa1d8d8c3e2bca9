/*
 * Seals bytes under a password into a JSON envelope and opens it again. Both directions go through
 * derive_backup_key(), which checks the scrypt parameters, appends the context to the salt and
 * derives behind a process-wide lock. Sealing uses fixed costs with a fresh salt and nonce;
 * opening takes the costs from the envelope, so it bounds them before deriving. A failed
 * decryption is reported apart from an unreadable or unsupported envelope.
 */
#include "core/crypto/key_backup.h"

#include <fmt/format.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/crypto/base64.h"
#include "core/crypto/hybrid.h"
#include "core/crypto/keccak.h"
#include "core/crypto/random.h"
#include "core/records/transfer.h"

namespace kelv::core::crypto {
namespace {

// One derivation at a time in the process: with the ceiling above, key
// backup work never holds more than about 512 MiB, however many openings
// are queued on the blocking pool.
std::mutex& scrypt_gate() {
  // Built on first use; the language makes that initialisation thread-safe.
  static std::mutex m;
  return m;
}

std::expected<void, std::string> validate(std::uint8_t log_n, std::uint32_t r, std::uint32_t p) {
  if (log_n == 0) return std::unexpected("logN must be at least 1");
  if (log_n >= 64) return std::unexpected(fmt::format("logN {} is too large", log_n));
  if (r == 0) return std::unexpected("r must be at least 1");
  if (p == 0) return std::unexpected("p must be at least 1");
  // Widened before multiplying: r = p = 65536 gives 2^32 and is refused, where 32 bits would wrap
  // to 0.
  if (std::uint64_t{r} * p >= (1ull << 30)) return std::unexpected("r·p must be below 2^30");
  // With r = 1 the largest logN that passes is 15.
  if (std::uint64_t{log_n} >= 16ull * r) return std::unexpected("N must be below 2^(16·r)");
  return {};
}

// Holds a reference, so it must be declared after the buffer it wipes; it then runs on every way
// out of the scope.
struct WipeOnExit {
  Bytes& b;
  ~WipeOnExit() { secure_wipe(b.data(), b.size()); }
};

}  // namespace

CryptoResult<Key32> derive_backup_key(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                                      std::span<const std::uint8_t> context, std::uint8_t log_n, std::uint32_t r,
                                      std::uint32_t p) {
  // Bad parameters fail before the lock, so they don't wait behind a running derivation.
  if (auto v = validate(log_n, r, p); !v) {
    const auto& d = v.error();
    return crypto_fail(base::texts::CoreText::Crypto_scrypt_parameters, d);
  }
  Bytes full_salt(salt.begin(), salt.end());
  full_salt.insert(full_salt.end(), context.begin(), context.end());
  // Held until the function returns, so scrypt32() runs inside it.
  std::lock_guard lock(scrypt_gate());
  auto key = scrypt32(password, full_salt, log_n, r, p, kBackupScryptMaxMem);
  if (!key) {
    const auto& d = key.error();
    return crypto_fail(base::texts::CoreText::Crypto_scrypt, d);
  }
  return *key;
}

CryptoResult<std::string> seal_key_backup(std::span<const std::uint8_t> plaintext,
                                          std::span<const std::uint8_t> password,
                                          std::span<const std::uint8_t> context) {
  auto salt = random_array<16>();
  auto nonce = random_array<12>();
  auto key = derive_backup_key(password, salt, context, kBackupSealLogN, kBackupSealR, kBackupSealP);
  if (!key) return crypto_fail(key.error());
  auto ct = aes_gcm_encrypt(*key, nonce, plaintext);
  // Wiped before ct is checked, so a failed encryption passes through here too.
  secure_wipe(key->data(), key->size());
  if (!ct) return crypto_fail(ct.error());
  // The ordered type writes the fields in the order they are set here.
  nlohmann::ordered_json j;
  j["v"] = 1;
  j["kdf"] = "scrypt";
  j["logN"] = kBackupSealLogN;
  j["r"] = kBackupSealR;
  j["p"] = kBackupSealP;
  j["salt"] = base64_encode(salt);
  j["nonce"] = base64_encode(nonce);
  j["ct"] = base64_encode(*ct);
  return j.dump();
}

namespace {

std::unexpected<BackupOpenError> open_fail(CryptoError e) { return std::unexpected(BackupOpenError(std::move(e))); }

}  // namespace

std::expected<Bytes, BackupOpenError> open_key_backup(std::string_view envelope,
                                                      std::span<const std::uint8_t> password,
                                                      std::span<const std::uint8_t> context) {
  // The envelope's own record reader: every field present with its type and range.
  auto e = records::key_backup::parse_key_backup_envelope(envelope);
  if (!e) return open_fail(crypto_error(base::texts::CoreText::Crypto_unreadable_backup));
  if (e->v != 1 || e->kdf != "scrypt")
    return open_fail(crypto_error(base::texts::CoreText::Crypto_unsupported_backup_version));
  // These are the limits kBackupScryptMaxMem is computed from, tested before any costly work: logN
  // 19 stops here. A zero would pass this line, but validate() turns it down.
  if (e->r > kBackupMaxR || e->logN > kBackupMaxLogN || e->p > kBackupMaxP)
    return open_fail(crypto_error(base::texts::CoreText::Crypto_backup_parameters_rejected));
  auto salt = base64_decode(e->salt);
  if (!salt) return open_fail(crypto_error(base::texts::CoreText::Crypto_unreadable_salt));
  auto nonce = base64_decode(e->nonce);
  // The fixed-size span below needs 12 bytes; a shorter vector would be read past its end.
  if (!nonce || nonce->size() != 12) return open_fail(crypto_error(base::texts::CoreText::Crypto_unreadable_nonce));
  auto ct = base64_decode(e->ct);
  if (!ct) return open_fail(crypto_error(base::texts::CoreText::Crypto_unreadable_content));
  auto key = derive_backup_key(password, *salt, context, e->logN, e->r, e->p);
  if (!key) return open_fail(key.error());
  auto plain = aes256gcm_open(*key, std::span<const std::uint8_t, 12>(nonce->data(), 12), *ct);
  secure_wipe(key->data(), key->size());
  // Password and context both feed the key, so a mismatch in either shows up only as a failed
  // open.
  if (!plain) return std::unexpected(BackupOpenError(BackupDecryptionFailed{}));
  return std::move(*plain);
}

shim::JoinHandle<CryptoResult<std::string>> seal_key_backup_task(Bytes plaintext, Bytes password, Bytes context) {
  // The lambda is mutable because WipeOnExit binds to non-const Bytes.
  return shim::spawn_blocking([plaintext = std::move(plaintext), password = std::move(password),
                               context = std::move(context)]() mutable {
    // The destructors run after the return value is built, so sealing still reads intact buffers.
    WipeOnExit w1{plaintext}, w2{password};
    return seal_key_backup(plaintext, password, context);
  });
}

}  // namespace kelv::core::crypto
