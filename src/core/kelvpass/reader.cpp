/*
 * Opens received packages of versions 1, 2 and 3 and reports what they carry. Versions 2 and 3
 * read a header, then share open_hybrid, which checks the signer, picks a recipient block and
 * unwraps the content key that decrypts the payload; version 1 unmasks its body and hands it to
 * gpg. The openers fill one OpenedPayload, with fill_from_manifest supplying the part that comes
 * from the manifest. Signature and checksum results are recorded there rather than stopping the
 * opening, so callers must read them.
 */
#include "core/kelvpass/reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "core/crypto/bundle_check.h"
#include "core/crypto/hybrid.h"
#include "core/kelvpass/archive_reader.h"
#include "core/kelvpass/header.h"
#include "core/kelvpass/texts.h"
#include "core/kelvpass/zstd_frame.h"
#include "core/mail/openpgp/gpg_keyring.h"
#include "base/text/neighbour_helpers.h"
#include "base/text/base64.h"
#include "core/records/bytes.h"

namespace kelv::core::kelvpass {

namespace {

using Bytes = std::vector<std::uint8_t>;
using records::PublicBundle;
using records::RecipientBlock;

// Carried inside the refusal text itself, so changing the word changes what callers receive.
constexpr std::string_view kNeedsGnupg = "needs_gnupg";
constexpr std::string_view kNotARecipient = "not_a_recipient";

// Part of the version 1 format: existing packages can only be unmasked with these same bytes in
// this order.
constexpr std::array<std::uint8_t, 32> kV1Mask = {0x4b, 0x9e, 0x21, 0xd7, 0x63, 0xa8, 0x15, 0xf0, 0x3c, 0x82, 0x5d,
                                                  0xe9, 0x17, 0x6a, 0xb4, 0x08, 0xc1, 0x73, 0x2f, 0x9a, 0xe6, 0x54,
                                                  0x0d, 0xb8, 0x39, 0x71, 0xca, 0x26, 0x8f, 0x5e, 0xa3, 0x11};

// The values are matched by position, so their order must follow the members of
// crypto::PublicBundle.
crypto::PublicBundle check_form(const PublicBundle& b) {
  return {b.email, b.fingerprint, b.encryption.x25519, b.encryption.mlkem768, b.signing.ed25519, b.signing.mldsa65,
          b.selfSig};
}

Result<Bytes> base64_field(std::string_view text) {
  auto raw = base::text::base64_decode(text);
  if (!raw) return fail_with(base::texts::coded(CoreText::Kelvpass_invalid_base64, raw.error()));
  return std::move(*raw);
}

}  // namespace

Result<void> verify_header_signature(const PublicBundle& sender, const records::DualSig& sig,
                                     const std::function<Result<std::array<std::uint8_t, 32>>()>& digest) {
  // The whole bundle must hold (fingerprint, self-signature) before its
  // signing keys are trusted with the header.
  const auto bundle = check_form(sender);
  // Called only to see whether the bundle holds; the decoded keys are not kept, and
  // verify_with_bundle gets the bundle itself.
  if (auto keys = crypto::decode_bundle_keys(bundle); !keys) return fail_with(keys.error());
  auto ed = base64_field(sig.ed25519);
  if (!ed) return std::unexpected(ed.error());
  // The copy below writes into a fixed array and takes its length from the decoded data, so any
  // other size must stop here.
  if (ed->size() != 64) return fail_with(CoreText::Kelvpass_ed25519_signature_has_an_invalid_size);
  auto dsa = base64_field(sig.mldsa65);
  if (!dsa) return std::unexpected(dsa.error());
  // Computed last because it can be costly or fail: a refused bundle or malformed signature never
  // reaches it.
  auto d = digest();
  if (!d) return std::unexpected(d.error());
  crypto::DualSig dual;
  std::copy(ed->begin(), ed->end(), dual.ed25519.begin());
  dual.mldsa65 = std::move(*dsa);
  if (auto ok = crypto::verify_with_bundle(bundle, *d, dual); !ok) return fail_with(ok.error());
  return {};
}

namespace {

// The signer of an opened package: its refusal text is dropped, a package
// whose signature does not hold still opens, with the signer marked invalid.
SignerInfo check_signer(const PublicBundle& sender, const records::DualSig& sig,
                        const std::function<Result<std::array<std::uint8_t, 32>>()>& digest) {
  // These fields are filled from the sender's bundle before anything is checked, and "tofu" is set
  // either way. Only `valid` tells whether the signature holds.
  SignerInfo s{sender.fingerprint, "tofu", sender.email,
               std::pair{sender.signing.ed25519, sender.signing.mldsa65}, false};
  s.valid = verify_header_signature(sender, sig, digest).has_value();
  return s;
}

// Both pointers are borrowed: the block from the header's recipient list, the identity from the
// caller's list. Neither list may change or go away before unwrap_cek is done.
struct Chosen {
  const RecipientBlock* block;
  const crypto::TransferIdentity* id;
};
// The first local identity, in stored order, that has a block.
Result<Chosen> select_block(const std::vector<RecipientBlock>& blocks, const LocalIdentities& ids) {
  // The identities form the outer loop, so their order wins over that of the blocks: with
  // identities A, B and blocks B, A, the block of A is chosen. The loop variables must stay
  // references, since their addresses are returned. With no identities or no blocks, the search
  // ends in the refusal below.
  for (const auto& id : ids) {
    const auto fp = crypto::identity_fingerprint(id);
    for (const auto& b : blocks)
      if (b.fingerprint == fp) return Chosen{&b, &id};
  }
  return fail_with(base::texts::coded(CoreText::Kelvpass_not_among_the_recipients, kNotARecipient));
}

// Recovers the content key in two stages: the identity's two secrets and the block's two
// key-exchange values give a wrapping key, and that key decrypts the wrapped content key. Only the
// chosen block is tried; if it fails, there is no return to select_block for another identity.
Result<crypto::Key32> unwrap_cek(const Chosen& c) {
  auto eph = base64_field(c.block->ephX25519);
  if (!eph) return std::unexpected(eph.error());
  // A span of fixed length 32 is built over this buffer below, which is only defined when the
  // sizes agree. The nonce check for 12 bytes serves the same purpose.
  if (eph->size() != 32) return fail_with(CoreText::Kelvpass_invalid_ephemeral_key);
  auto ct = base64_field(c.block->mlkemCt);
  if (!ct) return std::unexpected(ct.error());
  crypto::EncryptionSeeds seeds;
  seeds.mlkem_seed = c.id->mlkem_seed;
  seeds.x25519_secret = c.id->x25519_secret;
  auto wrap_key = crypto::hybrid_decapsulate(seeds, std::span<const std::uint8_t, 32>(eph->data(), 32), *ct);
  if (!wrap_key) return fail_with(wrap_key.error());
  auto nonce = base64_field(c.block->wrapNonce);
  if (!nonce) return std::unexpected(nonce.error());
  if (nonce->size() != 12) return fail_with(invalid_envelope_nonce());
  auto wrapped = base64_field(c.block->wrappedCek);
  if (!wrapped) return std::unexpected(wrapped.error());
  auto cek = crypto::aes_gcm_decrypt(*wrap_key, std::span<const std::uint8_t, 12>(nonce->data(), 12), *wrapped);
  // Wiped before the result is tested, so a failed decryption clears the wrapping key too.
  std::fill(wrap_key->begin(), wrap_key->end(), 0);
  if (!cek) return fail_with(cek.error());
  // A decryption that succeeds says nothing about length, and the copy below fills a fixed 32-byte
  // key.
  if (cek->size() != 32) return fail_with(invalid_cek_size());
  crypto::Key32 out;
  std::copy(cek->begin(), cek->end(), out.begin());
  std::fill(cek->begin(), cek->end(), 0);
  return out;
}

// The manifest as the screens show it: names reduced to safe base names,
// since they come from the sender.
void fill_from_manifest(OpenedPayload& out, const records::Manifest& m) {
  // The name is kept as sent beside the reduced one, because members of a ZIP container are looked
  // up by the exact name in the manifest.
  out.sent_filename = m.payload.filename;
  auto& info = out.info;
  info.created_at = m.created_at;
  info.filename = base::text::safe_file_name(m.payload.filename);
  // A manifest without the list leaves the field unset, which differs from a list that is present
  // but empty.
  if (m.payload.original_files) {
    std::vector<std::string> names;
    names.reserve(m.payload.original_files->size());
    for (const auto& n : *m.payload.original_files) names.push_back(base::text::safe_file_name(n));
    info.original_files = std::move(names);
  }
  info.checksums = m.payload.checksums;
  // The version written in the manifest, separate from format_version, which the openers set from
  // the package version.
  info.manifest_version = m.version;
  info.is_archive = m.payload.is_archive;
}

// What versions 2 and 3 share once their header is read: the description
// started, the signer checked, the content key unwrapped.
template <class Digest>
Result<crypto::Key32> open_hybrid(OpenedPayload& out, std::uint32_t version, const PublicBundle& sender,
                                  const std::optional<records::DualSig>& sig,
                                  const std::vector<RecipientBlock>& recipients, const Digest& digest,
                                  const LocalIdentities& ids) {
  out.info.algorithm = kHybridAlgorithm;
  out.info.format_version = version;
  // Capped instead of cut to 32 bits: 4294967296 recipients would otherwise be reported as 0.
  out.info.recipient_count = static_cast<std::uint32_t>(std::min<std::size_t>(recipients.size(), UINT32_MAX));
  // Without a signature the signer stays unset, so callers can tell an unsigned package from one
  // whose signature does not hold.
  if (sig) out.info.signer = check_signer(sender, *sig, digest);
  auto chosen = select_block(recipients, ids);
  if (!chosen) return std::unexpected(chosen.error());
  return unwrap_cek(*chosen);
}

}  // namespace

// The mask repeats every 32 bytes, counted from the start of the span: byte 40 is XORed with entry
// 8. The span must therefore begin exactly where the masked body begins.
void mask_v1_body(std::span<std::uint8_t> body) {
  for (std::size_t k = 0; k < body.size(); ++k) body[k] ^= kV1Mask[k % kV1Mask.size()];
}

Result<OpenedPayload> open_v3_package(std::span<const std::uint8_t> file, const LocalIdentities& ids,
                                      const OpenOptions& opts) {
  auto area = read_v3_header(file);
  if (!area) return std::unexpected(area.error());
  const auto& h = area->header;
  OpenedPayload out;
  // Handed on as a function so that the header is serialized only if the signature check gets that
  // far. It refers to the header inside `area`, which outlives the call.
  const auto digest = [&]() -> Result<std::array<std::uint8_t, 32>> {
    auto d = v3_header_digest(h);
    if (!d) return fail_with(v3_header_serialization_failed(d.error().message));
    return *d;
  };
  auto cek = open_hybrid(out, 3, h.sender, h.sig, h.recipients, digest, ids);
  if (!cek) return std::unexpected(cek.error());
  auto compressed = crypto::aes_gcm_decrypt(*cek, h.payload_nonce, area->ciphertext);
  std::fill(cek->begin(), cek->end(), 0);
  if (!compressed) return fail_with(compressed.error());
  // The encoding adds the manifest to the data: allow it a little room.
  const std::uint64_t ceiling = opts.max_payload + 1024 * 1024;
  // Small inputs get the floor, larger ones the ratio, and neither passes the ceiling. With the
  // default options, 10000 compressed bytes allow 134217728, since 1000 times their size is less
  // than the floor; 1000000 allow 1000000000.
  const std::uint64_t allowed = expansion_ceiling(compressed->size(), ceiling);
  auto plain = zstd_decompress(*compressed, allowed);
  // Clearing alone keeps the capacity, so the shrink asks for the memory back before the container
  // is parsed.
  compressed->clear();
  compressed->shrink_to_fit();
  // The separate text is for data stopped by the floor or the ratio. When `allowed` equals the
  // ceiling, the same error means the payload is simply too large and takes the general text
  // below.
  if (!plain && allowed < ceiling && plain.error() == kOverPermittedSize)
    return fail_with(base::texts::coded(CoreText::Kelvpass_expands_too_much, std::to_string(kMaxExpansion)));
  if (!plain) return fail_with(zstd_decompression_failed(plain.error()));
  auto payload = records::decode_payload_v3(*plain);
  if (!payload) return fail_with(unreadable_v3_container(payload.error().message));
  fill_from_manifest(out, payload->manifest);
  // Must come before the move below, which overwrites the bytes that the content view refers to.
  out.info.checksums_ok = checksums_match(payload->manifest.payload.checksums, payload_checksums(payload->content));
  // The data moves to the front of its own buffer: no second copy.
  const auto offset = static_cast<std::size_t>(payload->content.data() - plain->data());
  // The content lies inside `plain`, so the source and target can overlap: 100 bytes at offset 40
  // go to 0 through 99 and share 40 through 99. That needs memmove, as memcpy does not allow
  // overlap.
  const auto size = payload->content.size();
  std::memmove(plain->data(), plain->data() + offset, size);
  plain->resize(size);
  out.data = std::move(*plain);
  return out;
}

Result<OpenedPayload> open_v2_package(std::span<const std::uint8_t> file, const LocalIdentities& ids,
                                      const OpenOptions& opts) {
  auto area = read_v2_header(file);
  if (!area) return std::unexpected(area.error());
  const auto& h = area->header;
  OpenedPayload out;
  const auto digest = [&]() -> Result<std::array<std::uint8_t, 32>> { return v2_header_digest(h); };
  auto cek = open_hybrid(out, 2, h.sender, h.sig, h.recipients, digest, ids);
  if (!cek) return std::unexpected(cek.error());
  auto nonce = base64_field(h.payloadNonce);
  if (!nonce) return std::unexpected(nonce.error());
  if (nonce->size() != 12) return fail_with(invalid_payload_nonce());
  auto zip = crypto::aes_gcm_decrypt(*cek, std::span<const std::uint8_t, 12>(nonce->data(), 12), area->ciphertext);
  std::fill(cek->begin(), cek->end(), 0);
  if (!zip) return fail_with(zip.error());
  fill_from_manifest(out, h.manifest);
  // An unreadable container is reported when its files are used.
  auto member = zip_member(*zip, h.manifest.payload.filename, opts.max_payload);
  // A member that is missing, unreadable or over the limit gives false here and the opening still
  // succeeds. The extracted copy serves only this comparison; the whole ZIP is what is returned.
  out.info.checksums_ok = member && checksums_match(h.manifest.payload.checksums, payload_checksums(*member));
  out.data = std::move(*zip);
  return out;
}

Result<OpenedPayload> open_v1_package(std::span<const std::uint8_t> file, const OpenOptions& opts) {
  // Without this check the subtraction below would wrap around to a huge length. A file of exactly
  // 8 bytes passes and gives an empty body.
  if (file.size() < 8) return fail_with(CoreText::Kelvpass_file_too_small_capitalised);
  // Copied because the input is read-only and the mask is undone in place, from the first byte
  // after the 8-byte preamble.
  std::string body(reinterpret_cast<const char*>(file.data()) + 8, file.size() - 8);
  mask_v1_body(std::span(reinterpret_cast<std::uint8_t*>(body.data()), body.size()));
  auto decrypted = mail::openpgp::transfer::gpg_decrypt(opts.gpg_home, body);
  if (!decrypted) return fail_with(decrypted.error());
  // A view into the decrypted text, so `decrypted` must live until both members have been
  // extracted.
  const auto zip = std::span(reinterpret_cast<const std::uint8_t*>(decrypted->plaintext.data()),
                             decrypted->plaintext.size());
  // The manifest gets its own limit of 1 MiB, whatever max_payload says.
  auto manifest_bytes = zip_member(zip, "manifest.json", 1024 * 1024);
  if (!manifest_bytes)
    return fail_with(member_error_text(manifest_bytes.error(),
                                       {CoreText::Kelvpass_failed_to_open_zip, CoreText::Kelvpass_manifest_json_not_found, CoreText::Kelvpass_read_manifest}));
  const std::string_view manifest_text(reinterpret_cast<const char*>(manifest_bytes->data()), manifest_bytes->size());
  auto manifest = records::parse_manifest(manifest_text);
  if (!manifest) return fail_with(base::texts::coded(CoreText::Kelvpass_parse_manifest, manifest.error().text()));
  // Unlike version 2, the data itself is returned here rather than the container, so a missing
  // payload member ends the opening.
  auto data = zip_member(zip, manifest->payload.filename, opts.max_payload);
  if (!data)
    return fail_with(
        member_error_text(data.error(), {CoreText::Kelvpass_failed_to_open_zip, CoreText::Kelvpass_payload_not_found, CoreText::Kelvpass_read_payload}));
  OpenedPayload out;
  out.info.algorithm = kGpgAlgorithm;
  out.info.format_version = 1;
  fill_from_manifest(out, *manifest);
  if (const auto& signature = decrypted->signature) {
    const auto& s = *signature;
    // gpg supplies the verdict and the trust word. No public keys come with it, so signing_keys
    // stays unset, and a missing user id leaves the address empty.
    out.info.signer = SignerInfo{s.signer_fingerprint, s.trust, s.signer_user_id.value_or(""), std::nullopt, s.good};
  }
  out.info.checksums_ok = checksums_match(manifest->payload.checksums, payload_checksums(*data));
  out.data = std::move(*data);
  return out;
}

Result<OpenedPayload> open_any_package(std::span<const std::uint8_t> file, const LocalIdentities& ids,
                                       const OpenOptions& opts) {
  // Only the version is taken from the preamble; the opener receives the whole file and skips the
  // preamble itself.
  auto version = parse_preamble(file);
  if (!version) return std::unexpected(version.error());
  switch (*version) {
    case 1: return open_v1_package(file, opts);
    case 2: return open_v2_package(file, ids, opts);
    // Takes whatever version parse_preamble accepts besides 1 and 2, so a further version needs a
    // case of its own.
    default: return open_v3_package(file, ids, opts);
  }
}

Result<PackageInfo> open_package(std::span<const std::uint8_t> file, const LocalIdentities& ids,
                                 const OpenOptions& opts) {
  auto opened = open_any_package(file, ids, opts);
  if (!opened) return std::unexpected(opened.error());
  // The package has been fully decrypted to get here; the data is dropped and only the description
  // goes back.
  return std::move(opened->info);
}

Result<PackageInfo> open_package_unless_legacy(std::span<const std::uint8_t> file, const LocalIdentities& ids,
                                               const OpenOptions& opts) {
  auto version = parse_preamble(file);
  if (!version) return std::unexpected(version.error());
  // Decided before open_package is called, because that path would lead to open_v1_package and
  // start gpg.
  if (*version == 1) return fail_with(base::texts::coded(CoreText::Kelvpass_legacy_gnupg_package, kNeedsGnupg));
  return open_package(file, ids, opts);
}

}  // namespace kelv::core::kelvpass
