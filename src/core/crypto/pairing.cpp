/*
 * Moves an account's key seeds to another device by sealing them to that device's ephemeral public
 * keys. seal_account_key packs the identity into seven length-prefixed fields and encrypts them
 * with AES-GCM under a hybrid X25519 and ML-KEM key; open_account_key reverses each step, rebuilds
 * the identity from the seeds and accepts it when the fingerprints agree. A short check code
 * computed from the ephemeral keys can be compared by people. Failures come back as values, and
 * key material is wiped along the way.
 */
#include "core/crypto/pairing.h"

#include <fmt/format.h>

#include <cstring>

#include "core/crypto/base64.h"
#include "core/crypto/keccak.h"
#include "core/crypto/labels.h"
#include "core/crypto/random.h"
#include "core/records/binary_reader.h"

namespace kelv::core::crypto {
namespace {

// The position in this string is the five-bit value. I, L, O and U are absent, so a misread
// character can be mapped back by normalize_crockford_code.
constexpr char kCrockford[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Writes the length as LEB128, seven bits per byte with the low group first, then the data. A
// length of 300 becomes AC 02; an empty field still gets one zero byte, because the loop body runs
// before its test.
void put_field(Bytes& out, std::span<const std::uint8_t> field) {
  std::uint64_t n = field.size();
  do {
    std::uint8_t b = n & 0x7f;
    n >>= 7;
    if (n) b |= 0x80;
    out.push_back(b);
  } while (n);
  out.insert(out.end(), field.begin(), field.end());
}

// In wire order, so it must match encode_transfer_seeds and decode_transfer_seeds. Index 3 is
// reported as "field 4 (x25519)".
constexpr const char* kFieldNames[] = {"email", "created_at", "fingerprint", "x25519", "mlkem", "ed25519", "mldsa"};

// The shared binary reader takes care of the LEB128 limits (a 10th length
// byte of 0 or 1, a longer form of a small value) and of the UTF-8 of texts.
std::string field_fault(int index, const records::BinaryError& e) {
  return fmt::format("field {} ({}): {}", index + 1, kFieldNames[index], e.message);
}

}  // namespace

// Runs on early returns too, so a record that was decoded only in part still has its seeds wiped.
TransferSeeds::~TransferSeeds() {
  for (Bytes* b : {&x25519, &mlkem, &ed25519, &mldsa}) secure_wipe(b->data(), b->size());
}

nlohmann::ordered_json to_json(const EphPub& e) {
  nlohmann::ordered_json j;
  j["x25519"] = e.x25519;
  j["mlkem768"] = e.mlkem768;
  return j;
}

nlohmann::ordered_json to_json(const Envelope& e) {
  nlohmann::ordered_json j;
  j["ephX25519"] = e.ephX25519;
  j["mlkemCt"] = e.mlkemCt;
  j["nonce"] = e.nonce;
  j["ciphertext"] = e.ciphertext;
  j["fingerprint"] = e.fingerprint;
  return j;
}

namespace {
// Refuses a missing key and a value of another type alike, and leaves out untouched in both cases.
bool get_string(const nlohmann::json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}
}  // namespace

// Checks only the shape: both members must be strings, and further members are ignored. Base64 and
// key sizes are left to the code that uses the keys.
std::optional<EphPub> eph_pub_from_json(const nlohmann::json& j) {
  EphPub e;
  if (!j.is_object() || !get_string(j, "x25519", e.x25519) || !get_string(j, "mlkem768", e.mlkem768))
    return std::nullopt;
  return e;
}

std::optional<Envelope> envelope_from_json(const nlohmann::json& j) {
  Envelope e;
  if (!j.is_object() || !get_string(j, "ephX25519", e.ephX25519) || !get_string(j, "mlkemCt", e.mlkemCt) ||
      !get_string(j, "nonce", e.nonce) || !get_string(j, "ciphertext", e.ciphertext) ||
      !get_string(j, "fingerprint", e.fingerprint))
    return std::nullopt;
  return e;
}

EphPub eph_pub_of(const EncryptionPublicKeys& keys) {
  return {base64_encode(keys.x25519), base64_encode(keys.mlkem)};
}

std::string check_code_of_keys(std::span<const std::uint8_t> x25519, std::span<const std::uint8_t> mlkem) {
  // The label goes first to keep this hash apart from other uses of the same keys. The order of
  // the two keys matters, so both devices must pass them alike.
  auto d = sha256_parts({as_bytes(labels::kPairing), x25519, mlkem});
  std::string code;
  for (int i = 0; i < 10; ++i) {
    int bit = 5 * i;
    unsigned v = 0;
    // Takes the digest as a bit stream, high bit first, five bits per symbol, so ten symbols use
    // its first 50 bits. With leading bytes 0A C0, the first symbol is 00001, '1', and the second
    // is 01011, 'B', which spans both bytes.
    for (int k = 0; k < 5; ++k, ++bit) v = (v << 1) | ((d[static_cast<std::size_t>(bit / 8)] >> (7 - bit % 8)) & 1u);
    if (i == 5) code += '-';
    code += kCrockford[v];
  }
  return code;
}

// Hashes the decoded bytes, not the base64 text, so the code equals the one check_code_of_keys
// gives for the raw keys.
CryptoResult<std::string> pairing_check_code(const EphPub& eph) {
  auto x = decode_base64_field(eph.x25519);
  if (!x) return crypto_fail(x.error());
  auto m = decode_base64_field(eph.mlkem768);
  if (!m) return crypto_fail(m.error());
  return check_code_of_keys(*x, *m);
}

// Drops separators and other characters, raises letters to upper case, then maps look-alikes:
// "ol1-a b" becomes "011AB". The dash of a generated code is dropped too, so both sides of a
// comparison must be normalized.
std::string normalize_crockford_code(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) continue;
    if (c == 'I' || c == 'L') c = '1';
    if (c == 'O') c = '0';
    out += c;
  }
  return out;
}

CryptoResult<Envelope> seal_for_ephemeral(std::span<const std::uint8_t> plaintext, const EphPub& recipient) {
  auto x = decode_base64_field(recipient.x25519);
  if (!x) return crypto_fail(x.error());
  // The fixed-size span below requires exactly 32 bytes, so the size has to be checked before it
  // is built.
  if (x->size() != 32)
    return crypto_fail(base::texts::CoreText::Crypto_invalid_ephemeral_x25519_key);
  auto m = decode_base64_field(recipient.mlkem768);
  if (!m) return crypto_fail(m.error());
  auto enc = hybrid_encapsulate(std::span<const std::uint8_t, 32>(x->data(), 32), *m);
  if (!enc) return crypto_fail(enc.error());
  auto nonce = random_nonce_12();
  auto ct = aes_gcm_encrypt(enc->key, nonce, plaintext);
  // Wiped before the result is tested, so the key is cleared on failure as well.
  secure_wipe(enc->key.data(), enc->key.size());
  if (!ct) return crypto_fail(ct.error());
  return Envelope{base64_encode(enc->ephemeral_x25519), base64_encode(enc->mlkem_ct), base64_encode(nonce),
                  base64_encode(*ct), ""};
}

// Once the key has been derived, every way out must wipe it, including the failures while decoding
// the nonce and the ciphertext. env.fingerprint is not read here; open_account_key compares it.
CryptoResult<Bytes> open_sealed_envelope(const Envelope& env, const EncryptionSeeds& own) {
  auto eph = decode_base64_field(env.ephX25519);
  if (!eph) return crypto_fail(eph.error());
  if (eph->size() != 32)
    return crypto_fail(base::texts::CoreText::Crypto_invalid_envelope_ephemeral_key);
  auto ct = decode_base64_field(env.mlkemCt);
  if (!ct) return crypto_fail(ct.error());
  auto key = hybrid_decapsulate(own, std::span<const std::uint8_t, 32>(eph->data(), 32), *ct);
  if (!key) return crypto_fail(key.error());
  auto nonce = decode_base64_field(env.nonce);
  if (!nonce) {
    secure_wipe(key->data(), key->size());
    return crypto_fail(nonce.error());
  }
  if (nonce->size() != 12) {
    secure_wipe(key->data(), key->size());
    return crypto_fail(base::texts::CoreText::Crypto_invalid_nonce);
  }
  auto sealed = decode_base64_field(env.ciphertext);
  if (!sealed) {
    secure_wipe(key->data(), key->size());
    return crypto_fail(sealed.error());
  }
  auto plain = aes_gcm_decrypt(*key, std::span<const std::uint8_t, 12>(nonce->data(), 12), *sealed);
  secure_wipe(key->data(), key->size());
  return plain;
}

Bytes encode_transfer_seeds(const TransferSeeds& rec) {
  Bytes out;
  put_field(out, as_bytes(rec.email));
  put_field(out, as_bytes(rec.created_at));
  put_field(out, as_bytes(rec.fingerprint));
  put_field(out, rec.x25519);
  put_field(out, rec.mlkem);
  put_field(out, rec.ed25519);
  put_field(out, rec.mldsa);
  return out;
}

std::expected<TransferSeeds, std::string> decode_transfer_seeds(std::span<const std::uint8_t> in) {
  TransferSeeds rec;
  records::BinaryReader reader(in);
  // These pointers lead into rec and follow the wire order. The binary fields come after three
  // texts, hence the i + 3 when a fault is named.
  std::string* texts[] = {&rec.email, &rec.created_at, &rec.fingerprint};
  Bytes* bins[] = {&rec.x25519, &rec.mlkem, &rec.ed25519, &rec.mldsa};
  for (int i = 0; i < 3; ++i) {
    auto t = reader.text();
    if (!t) return std::unexpected(field_fault(i, t.error()));
    *texts[i] = std::move(*t);
  }
  for (int i = 0; i < 4; ++i) {
    auto b = reader.bytes();
    if (!b) return std::unexpected(field_fault(i + 3, b.error()));
    bins[i]->assign(b->begin(), b->end());
  }
  // Bytes after the seventh field are ignored, as after a package header's
  // last field: a later writer may add fields that this reader does not know.
  return rec;
}

CryptoResult<Envelope> seal_account_key(const TransferIdentity& id, const EphPub& recipient) {
  TransferSeeds rec;
  rec.email = id.email;
  rec.created_at = id.created_at;
  // The fingerprint travels twice, inside the encrypted record and on the envelope, and
  // open_account_key requires both to match.
  rec.fingerprint = identity_fingerprint(id);
  rec.x25519.assign(id.x25519_secret.begin(), id.x25519_secret.end());
  rec.mlkem.assign(id.mlkem_seed.begin(), id.mlkem_seed.end());
  rec.ed25519.assign(id.ed25519_seed.begin(), id.ed25519_seed.end());
  rec.mldsa.assign(id.mldsa_seed.begin(), id.mldsa_seed.end());
  Bytes plain = encode_transfer_seeds(rec);
  auto env = seal_for_ephemeral(plain, recipient);
  // The encoded copy holds all four seeds and is not covered by the destructor of TransferSeeds,
  // so it is wiped here, before the error return.
  secure_wipe(plain.data(), plain.size());
  if (!env) return env;
  env->fingerprint = identity_fingerprint(id);
  return env;
}

CryptoResult<TransferIdentity> open_account_key(const Envelope& env, const EncryptionSeeds& own) {
  auto plain = open_sealed_envelope(env, own);
  if (!plain) return crypto_fail(plain.error());
  auto rec = decode_transfer_seeds(*plain);
  // rec has its own copies by now, so the plaintext can go before the outcome of decoding is
  // examined.
  secure_wipe(plain->data(), plain->size());
  if (!rec) {
    const auto& d = rec.error();
    return crypto_fail(base::texts::CoreText::Crypto_unreadable_seeds, d);
  }
  // The decoder accepts any field length, so sizes are enforced here, before the fixed-size spans
  // are built. The ML-KEM seed is 64 bytes because it holds two 32-byte halves, d and z.
  if (rec->x25519.size() != 32)
    return crypto_fail(base::texts::CoreText::Crypto_x25519_seed_has_an_invalid_size);
  if (rec->mlkem.size() != 64)
    return crypto_fail(base::texts::CoreText::Crypto_ml_kem_seed_has_an_invalid_size);
  if (rec->ed25519.size() != 32)
    return crypto_fail(base::texts::CoreText::Crypto_ed25519_seed_has_an_invalid_size);
  if (rec->mldsa.size() != 32)
    return crypto_fail(base::texts::CoreText::Crypto_ml_dsa_seed_has_an_invalid_size);
  TransferIdentity id = identity_from_seeds(rec->email, rec->created_at,
                                            std::span<const std::uint8_t, 32>(rec->x25519.data(), 32),
                                            std::span<const std::uint8_t, 64>(rec->mlkem.data(), 64),
                                            std::span<const std::uint8_t, 32>(rec->ed25519.data(), 32),
                                            std::span<const std::uint8_t, 32>(rec->mldsa.data(), 32));
  // Recomputed from the rebuilt identity, so it shows whether the seeds belong to the fingerprint
  // they came with. A mismatch with either copy rejects the whole transfer.
  std::string fp = identity_fingerprint(id);
  if (fp != rec->fingerprint || fp != env.fingerprint)
    return crypto_fail(base::texts::CoreText::Crypto_inconsistent_fingerprint_transfer_corrupted);
  return id;
}

}  // namespace kelv::core::crypto
