// The password-sealed backup of the account key: a compact JSON envelope
// holding scrypt parameters, salt, nonce and the AES-256-GCM ciphertext.
// The scrypt salt is the stored salt followed by a caller-supplied context
// (the maker account's id), which is not stored. Both operations cost up to
// hundreds of MiB and seconds of CPU: call them on the runtime's blocking
// pool.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "core/crypto/classic.h"
#include "core/crypto/text.h"
#include "shim/runtime.h"

namespace kelv::core::crypto {

inline constexpr std::uint8_t kBackupSealLogN = 16;
inline constexpr std::uint32_t kBackupSealR = 8;
inline constexpr std::uint32_t kBackupSealP = 1;
inline constexpr std::uint8_t kBackupMaxLogN = 18;
inline constexpr std::uint32_t kBackupMaxR = 16;
inline constexpr std::uint32_t kBackupMaxP = 4;

// Memory ceiling handed to scrypt. OpenSSL needs 128·r·(N + 2) bytes for V
// plus 128·r·p for B; at the largest cost an envelope may ask for (logN 18,
// r 16, p 4) that is 536,875,008 + 8,192 bytes. The ceiling is exactly that,
// so every accepted envelope derives and nothing larger can.
inline constexpr std::uint64_t kBackupScryptMaxMem =
    128ull * kBackupMaxR * ((1ull << kBackupMaxLogN) + 2) + 128ull * kBackupMaxR * kBackupMaxP;

CryptoResult<std::string> seal_key_backup(std::span<const std::uint8_t> plaintext,
                                          std::span<const std::uint8_t> password,
                                          std::span<const std::uint8_t> context);

CryptoResult<Key32> derive_backup_key(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                                      std::span<const std::uint8_t> context, std::uint8_t log_n, std::uint32_t r,
                                      std::uint32_t p);

// Wrong password, wrong context or altered content: the tag did not verify.
struct BackupDecryptionFailed {
  bool operator==(const BackupDecryptionFailed&) const = default;
};
using BackupOpenError = std::variant<BackupDecryptionFailed, CryptoError>;

std::expected<Bytes, BackupOpenError> open_key_backup(std::string_view envelope,
                                                      std::span<const std::uint8_t> password,
                                                      std::span<const std::uint8_t> context);

// Sealing on the blocking pool; the arguments are copied into the job and
// the copies wiped when it ends. (The key copy's opening runs on the pool
// through api::key_copy::open_key_copy_task.)
shim::JoinHandle<CryptoResult<std::string>> seal_key_backup_task(Bytes plaintext, Bytes password, Bytes context);

}  // namespace kelv::core::crypto
