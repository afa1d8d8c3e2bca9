#include "core/crypto/bundle_check.h"

#include <cstring>

#include "core/crypto/base64.h"
#include "core/crypto/identity_keys.h"
#include "core/crypto/mlkem.h"

namespace kelv::core::crypto {
namespace {

// Plain standard base64, as the bundle carries it (no trimming).
CryptoResult<Bytes> decode(std::string_view b64) {
  auto r = base64_decode(b64);
  if (!r) return crypto_fail(base64_error(r.error()));
  return std::move(*r);
}

CryptoResult<Key32> decode32(std::string_view b64, CryptoError size_error) {
  auto r = decode(b64);
  if (!r) return crypto_fail(r.error());
  if (r->size() != 32) return crypto_fail(std::move(size_error));
  Key32 k{};
  std::memcpy(k.data(), r->data(), 32);
  return k;
}

// Keys of another size cannot be used by anyone; refusing them here keeps a
// malformed bundle from being accepted and then failing at first use.
CryptoResult<Bytes> decode_mlkem(std::string_view b64) {
  auto r = decode(b64);
  if (!r) return r;
  if (r->size() != kMlKemPublicSize)
    return crypto_fail("clé ML-KEM de taille invalide", "ML-KEM key has an invalid size",
                       "ML-KEM-Schlüssel hat eine ungültige Größe");
  if (!mlkem768::check_encaps_key(*r))
    return crypto_fail("clé ML-KEM invalide", "invalid ML-KEM key", "ungültiger ML-KEM-Schlüssel");
  return r;
}

CryptoResult<Bytes> decode_mldsa(std::string_view b64) {
  auto r = decode(b64);
  if (!r) return r;
  if (r->size() != kMlDsaPublicSize)
    return crypto_fail("clé ML-DSA de taille invalide", "ML-DSA key has an invalid size",
                       "ML-DSA-Schlüssel hat eine ungültige Größe");
  return r;
}

}  // namespace

CryptoResult<Key32> decode_x25519_key(std::string_view b64) {
  return decode32(b64, {"clé X25519 de taille invalide", "X25519 key has an invalid size",
                        "X25519-Schlüssel hat eine ungültige Größe"});
}

CryptoResult<Key32> decode_ed25519_key(std::string_view b64) {
  return decode32(b64, {"clé Ed25519 de taille invalide", "Ed25519 key has an invalid size",
                        "Ed25519-Schlüssel hat eine ungültige Größe"});
}

CryptoResult<BundleSigningKeys> bundle_signing_keys(const PublicBundle& bundle) {
  BundleSigningKeys k;
  auto ed = decode_ed25519_key(bundle.sign_ed25519);
  if (!ed) return crypto_fail(ed.error());
  k.ed25519 = *ed;
  auto ml = decode_mldsa(bundle.sign_mldsa65);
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
  auto kem = decode_mlkem(bundle.enc_mlkem768);
  if (!kem) return crypto_fail(kem.error());
  k.mlkem = std::move(*kem);
  auto ed = decode_ed25519_key(bundle.sign_ed25519);
  if (!ed) return crypto_fail(ed.error());
  k.ed25519 = *ed;
  auto dsa = decode_mldsa(bundle.sign_mldsa65);
  if (!dsa) return crypto_fail(dsa.error());
  k.mldsa = std::move(*dsa);

  if (compute_kvpf_fingerprint(bundle.email, k.x25519, k.mlkem, k.ed25519, k.mldsa) != bundle.fingerprint)
    return crypto_fail("empreinte du bundle incohérente", "inconsistent bundle fingerprint",
                       "inkonsistenter Fingerabdruck des Bundles");

  auto sig_bytes = decode(bundle.self_sig);
  if (!sig_bytes) return crypto_fail(sig_bytes.error());
  if (sig_bytes->size() < 64)
    return crypto_fail("auto-signature tronquée", "truncated self-signature", "abgeschnittene Eigensignatur");
  // A dual signature has one size; anything else is not one.
  if (sig_bytes->size() != 64 + kMlDsaSignatureSize)
    return crypto_fail("auto-signature de taille invalide", "self-signature has an invalid size",
                       "Eigensignatur hat eine ungültige Größe");
  DualSig sig;
  std::memcpy(sig.ed25519.data(), sig_bytes->data(), 64);
  sig.mldsa65.assign(sig_bytes->begin() + 64, sig_bytes->end());
  auto msg = self_signature_message(bundle.email, k.x25519, k.mlkem, k.ed25519, k.mldsa);
  if (auto v = dual_verify(k.ed25519, k.mldsa, msg, sig); !v) return std::unexpected(self_signature_refused(v.error()));
  return k;
}

CryptoError self_signature_refused(const CryptoError& cause) {
  return {"auto-signature invalide: " + cause.fr, "invalid self-signature: " + cause.en,
          "ungültige Eigensignatur: " + cause.de};
}

}  // namespace kelv::core::crypto
