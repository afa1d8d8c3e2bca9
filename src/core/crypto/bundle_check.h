// Checks of a published key bundle before it is used, first failure wins:
// the X25519 and Ed25519 keys decode to 32 bytes, the two post-quantum keys
// decode, the fingerprint is the one its own keys and address give, and the
// self-signature (Ed25519 + ML-DSA-65) holds over the bundle's keys. The
// ML-DSA sizes are the verification's own checks, reported inside the
// self-signature text; the ML-KEM key is checked by the encapsulation that
// uses it.
#pragma once

#include <string>

#include "core/crypto/hybrid.h"

namespace kelv::core::crypto {

// The fields of a published bundle that the checks read, as received.
struct PublicBundle {
  std::string email;
  std::string fingerprint;
  std::string enc_x25519;
  std::string enc_mlkem768;
  std::string sign_ed25519;
  std::string sign_mldsa65;
  std::string self_sig;
};

struct BundleKeys {
  Key32 x25519{};
  Bytes mlkem;
  Key32 ed25519{};
  Bytes mldsa;
};

struct BundleSigningKeys {
  Key32 ed25519{};
  Bytes mldsa;
};

CryptoResult<Key32> decode_x25519_key(std::string_view b64);
CryptoResult<Key32> decode_ed25519_key(std::string_view b64);
CryptoResult<BundleSigningKeys> bundle_signing_keys(const PublicBundle& bundle);
CryptoResult<void> verify_with_bundle(const PublicBundle& bundle, std::span<const std::uint8_t> message,
                                      const DualSig& sig);
CryptoResult<BundleKeys> decode_bundle_keys(const PublicBundle& bundle);

// A self-signature that does not verify, with the verifier's reason after
// it: every check of a received bundle reports it in these words.
CryptoError self_signature_refused(const CryptoError& cause);

}  // namespace kelv::core::crypto
