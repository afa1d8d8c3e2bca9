// PKCS#12 import (RFC 7292): the integrity MAC, the password-protected parts
// (PBES2 with PBKDF2 and AES-CBC or DES-EDE3-CBC, the PKCS#12 PBE forms with
// DES-EDE3 and RC2) and the choice of one RSA key with its certificate.
// Iteration counts are bounded; derived keys and password encodings are wiped.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/mail/security/crypto.h"
#include "core/mail/security/der.h"
#include "base/texts/coded_text.h"

namespace kelv::core::mail::security {

struct Pkcs12Error {
  enum Kind : std::uint8_t { WrongPassword, UnsupportedAlgorithm, UnsupportedKey, NoKeyWithCertificate, Unreadable };
  Kind kind = Unreadable;
  std::string argument;  // UnsupportedAlgorithm and UnsupportedKey

  bool operator==(const Pkcs12Error&) const = default;
};

// The text the user is shown for the refusal.
base::texts::CodedText pkcs12_error_text(const Pkcs12Error& e);

struct Pkcs12Identity {
  SecretBytes key_pkcs8;
  Bytes cert;
};

std::expected<Pkcs12Identity, Pkcs12Error> import_pkcs12(ByteView file, std::string_view password);

// Password-based parts, exposed for their own tests.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// The fuzz programs take a thousand times fewer: one derivation of the full
// count takes half a minute under the sanitizers, which the fuzzer reports
// as a hang, and the counts past this one take the same refusal.
inline constexpr std::uint64_t kMaxPkcs12Iterations = 10'000;
#else
inline constexpr std::uint64_t kMaxPkcs12Iterations = 10'000'000;
#endif
SecretBytes bmp_password(std::string_view utf8);
SecretBytes pkcs12_kdf(DigestKind hash, ByteView password, ByteView salt, std::uint8_t purpose,
                       std::uint64_t iterations, std::size_t length);
std::expected<std::uint64_t, Pkcs12Error> read_iteration_count(const DerElement& element);
std::expected<void, Pkcs12Error> verify_pkcs12_mac(ByteView mac_data_content, ByteView auth_safe,
                                                   std::string_view password);
std::expected<SecretBytes, Pkcs12Error> decrypt_pkcs12_content(ByteView algorithm_content, ByteView ciphertext,
                                                               std::string_view password);

}  // namespace kelv::core::mail::security
