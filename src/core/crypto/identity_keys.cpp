/*
 * Builds an identity from an address and four secret seeds, and hashes its public keys into
 * fingerprints. identity_from_seeds() normalises the address, copies the seeds in and derives the
 * public keys from those copies, so both halves of a record match. The fingerprint functions hash
 * a label and the public keys, with or without the address, and show the digest through
 * fingerprint_display(). self_signature_message() joins such fields under its own label and
 * returns the raw bytes.
 */
#include "core/crypto/identity_keys.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstring>

#include "core/crypto/keccak.h"
#include "core/crypto/labels.h"

namespace kelv::core::crypto {
namespace {

// The span borrows the string's bytes, so the string must outlive it; hence the named local for
// the lowered address below.
std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Returns a view into the input. Only these six ASCII characters are stripped, and input made up
// of them alone gives an empty view.
std::string_view trim_ascii_space(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// The type has no move of its own, so std::move on a record copies the seeds, and each copy wipes
// its own.
TransferIdentity::~TransferIdentity() {
  secure_wipe(mlkem_seed.data(), mlkem_seed.size());
  secure_wipe(x25519_secret.data(), x25519_secret.size());
  secure_wipe(ed25519_seed.data(), ed25519_seed.size());
  secure_wipe(mldsa_seed.data(), mldsa_seed.size());
}

std::string lower_address(std::string_view email) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(email.data(), static_cast<std::int32_t>(email.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string fingerprint_display(std::span<const std::uint8_t, 32> digest) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // 32 hex digits and 7 spaces.
  out.reserve(39);
  for (std::size_t i = 0; i < 16; ++i) {
    // A space goes in front of bytes 2, 4 and so on up to 14, so AB CD 01 23 comes out as ABCD
    // 0123.
    if (i > 0 && i % 2 == 0) out += ' ';
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string compute_kvpf_fingerprint(std::string_view email, std::span<const std::uint8_t> x25519,
                                     std::span<const std::uint8_t> mlkem, std::span<const std::uint8_t> ed25519,
                                     std::span<const std::uint8_t> mldsa) {
  std::string lowered = lower_address(email);
  auto d = sha256_parts({as_bytes(labels::kIdentityFingerprint), as_bytes(lowered), x25519, mlkem, ed25519, mldsa});
  return fingerprint_display(d);
}

std::string identity_fingerprint(const TransferIdentity& id) {
  return compute_kvpf_fingerprint(id.email, id.x25519_public, id.mlkem_public, id.ed25519_public, id.mldsa_public);
}

// Leaves the address out, so the same keys give the same value under another address.
std::string account_key_fingerprint(const TransferIdentity& id) {
  auto d = sha256_parts({as_bytes(labels::kAccountKeyFingerprint), id.x25519_public, id.mlkem_public,
                         id.ed25519_public, id.mldsa_public});
  return fingerprint_display(d);
}

Bytes self_signature_message(std::string_view email, std::span<const std::uint8_t> x25519,
                             std::span<const std::uint8_t> mlkem, std::span<const std::uint8_t> ed25519,
                             std::span<const std::uint8_t> mldsa) {
  std::string lowered = lower_address(email);
  Bytes m;
  m.reserve(labels::kSelfSignature.size() + lowered.size() + x25519.size() + mlkem.size() + ed25519.size() +
            mldsa.size());
  // The order is part of what is signed: swapping two parts would make existing signatures fail.
  for (auto part : {as_bytes(labels::kSelfSignature), as_bytes(lowered), x25519, mlkem, ed25519, mldsa})
    m.insert(m.end(), part.begin(), part.end());
  return m;
}

TransferIdentity identity_from_seeds(std::string_view email, std::string created_at,
                                     std::span<const std::uint8_t, 32> x25519_secret,
                                     std::span<const std::uint8_t, 64> mlkem_seed,
                                     std::span<const std::uint8_t, 32> ed25519_seed,
                                     std::span<const std::uint8_t, 32> mldsa_seed) {
  TransferIdentity id;
  id.email = lower_address(trim_ascii_space(email));
  id.created_at = std::move(created_at);
  std::memcpy(id.x25519_secret.data(), x25519_secret.data(), 32);
  std::memcpy(id.mlkem_seed.data(), mlkem_seed.data(), 64);
  std::memcpy(id.ed25519_seed.data(), ed25519_seed.data(), 32);
  std::memcpy(id.mldsa_seed.data(), mldsa_seed.data(), 32);
  EncryptionSeeds es;
  es.mlkem_seed = id.mlkem_seed;
  es.x25519_secret = id.x25519_secret;
  auto ep = encryption_public_keys(es);
  id.x25519_public = ep.x25519;
  id.mlkem_public = std::move(ep.mlkem);
  SigningSeeds ss;
  ss.ed25519_seed = id.ed25519_seed;
  ss.mldsa_seed = id.mldsa_seed;
  auto sp = signing_public_keys(ss);
  id.ed25519_public = sp.ed25519;
  id.mldsa_public = std::move(sp.mldsa);
  return id;
}

}  // namespace kelv::core::crypto
