#include "core/crypto/bundle_check.h"

#include <cstring>

#include "core/crypto/base64.h"
#include "core/crypto/identity_keys.h"

namespace kelv::core::crypto {
namespace {

// A key field as the bundle carries it: standard base64, white space
// around it ignored.
CryptoResult<Bytes> decode(std::string_view b64) { return decode_base64_field(b64); }

CryptoResult<Key32> decode32(std::string_view b64, CryptoError size_error) {
  auto r = decode(b64);
  if (!r) return crypto_fail(r.error());
  if (r->size() != 32) return crypto_fail(std::move(size_error));
  Key32 k{};
  std::memcpy(k.data(), r->data(), 32);
  return k;
}

}  // namespace

CryptoResult<Key32> decode_x25519_key(std::string_view b64) {
  return decode32(b64, crypto_error(base::texts::CoreText::Crypto_x25519_key_has_an_invalid_size));
}

CryptoResult<Key32> decode_ed25519_key(std::string_view b64) {
  return decode32(b64, crypto_error(base::texts::CoreText::Crypto_ed25519_key_has_an_invalid_size));
}

CryptoResult<BundleSigningKeys> bundle_signing_keys(const PublicBundle& bundle) {
  BundleSigningKeys k;
  auto ed = decode_ed25519_key(bundle.sign_ed25519);
  if (!ed) return crypto_fail(ed.error());
  k.ed25519 = *ed;
  auto ml = decode(bundle.sign_mldsa65);
  if (!ml) return crypto_fail(ml.error());
  k.mldsa = std::move(*ml);
  return k;
}

CryptoResult<void> verify_with_bundle(const PublicBundle& bundle, std::span<const std::uint8_t> message,
                                      const DualSig& sig) {
  auto keys = bundle_signing_keys(bundle);
  if (!keys) return crypto_fail(keys.error());
  return dual_verify(keys->ed25519, keys->mldsa, message, sig);
}

CryptoResult<BundleKeys> decode_bundle_keys(const PublicBundle& bundle) {
  BundleKeys k;
  auto x = decode_x25519_key(bundle.enc_x25519);
  if (!x) return crypto_fail(x.error());
  k.x25519 = *x;
  // The ML-KEM key's size and form are checked where it is used, by the
  // encapsulation; a bundle used only to check a signature needs neither.
  auto kem = decode(bundle.enc_mlkem768);
  if (!kem) return crypto_fail(kem.error());
  k.mlkem = std::move(*kem);
  auto ed = decode_ed25519_key(bundle.sign_ed25519);
  if (!ed) return crypto_fail(ed.error());
  k.ed25519 = *ed;
  auto dsa = decode(bundle.sign_mldsa65);
  if (!dsa) return crypto_fail(dsa.error());
  k.mldsa = std::move(*dsa);

  if (compute_kvpf_fingerprint(bundle.email, k.x25519, k.mlkem, k.ed25519, k.mldsa) != bundle.fingerprint)
    return crypto_fail(base::texts::CoreText::Crypto_inconsistent_bundle_fingerprint);

  auto sig_bytes = decode(bundle.self_sig);
  if (!sig_bytes) return crypto_fail(sig_bytes.error());
  if (sig_bytes->size() < 64)
    return crypto_fail(base::texts::CoreText::Crypto_truncated_self_signature);
  // The ML-DSA key's and signature's sizes are the dual verification's
  // first checks: a refusal names them inside the self-signature text.
  DualSig sig;
  std::memcpy(sig.ed25519.data(), sig_bytes->data(), 64);
  sig.mldsa65.assign(sig_bytes->begin() + 64, sig_bytes->end());
  auto msg = self_signature_message(bundle.email, k.x25519, k.mlkem, k.ed25519, k.mldsa);
  if (auto v = dual_verify(k.ed25519, k.mldsa, msg, sig); !v) return std::unexpected(self_signature_refused(v.error()));
  return k;
}

CryptoError self_signature_refused(const CryptoError& cause) {
  return crypto_error(base::texts::CoreText::Crypto_invalid_self_signature, cause);
}

}  // namespace kelv::core::crypto
