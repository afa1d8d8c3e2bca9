#include "core/records/transfer.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/records/base64.h"
#include "core/records/lang.h"

namespace kelv::core::records {

JsonResult<HeaderV2> parse_header_v2(std::span<const std::uint8_t> bytes) { return read_json<HeaderV2>(bytes); }

JsonResult<Manifest> parse_manifest(std::string_view text) { return read_json<Manifest>(text); }

BinaryResult<RecipientBlock> read_recipient_block_v3(BinaryReader& in) {
  RecipientBlock b;
  auto fp = in.text();
  if (!fp) return std::unexpected(fp.error());
  b.fingerprint = std::move(*fp);
  std::string* keys[] = {&b.ephX25519, &b.mlkemCt, &b.wrapNonce, &b.wrappedCek};
  for (auto* k : keys) {
    auto raw = in.bytes();
    if (!raw) return std::unexpected(raw.error());
    *k = base64_encode(*raw);
  }
  return b;
}

BinaryResult<std::vector<RecipientBlock>> read_recipient_blocks(BinaryReader& in) {
  auto count = in.leb128_u64();
  if (!count) return std::unexpected(count.error());
  std::vector<RecipientBlock> blocks;
  // A count from the file is never trusted for memory: reserve at most 8738
  // blocks, and none when the count exceeds the bytes that are left.
  if (*count <= in.remaining()) blocks.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*count, 8738)));
  for (std::uint64_t k = 0; k < *count; ++k) {
    auto b = read_recipient_block_v3(in);
    if (!b) return std::unexpected(b.error());
    blocks.push_back(std::move(*b));
  }
  return blocks;
}

Result<void> check_identity_seeds(const IdentitySeeds& s, int lang) {
  struct Rule {
    const std::vector<std::uint8_t>* v;
    std::size_t size;
    const char *fr, *en, *de;
  };
  const Rule rules[] = {
      {&s.x25519, 32, "graine X25519 de taille invalide", "X25519 seed has an invalid size", "X25519-Seed hat eine ungültige Größe"},
      {&s.mlkem, 64, "graine ML-KEM de taille invalide", "ML-KEM seed has an invalid size", "ML-KEM-Seed hat eine ungültige Größe"},
      {&s.ed25519, 32, "graine Ed25519 de taille invalide", "Ed25519 seed has an invalid size", "Ed25519-Seed hat eine ungültige Größe"},
      {&s.mldsa, 32, "graine ML-DSA de taille invalide", "ML-DSA seed has an invalid size", "ML-DSA-Seed hat eine ungültige Größe"},
  };
  for (const auto& r : rules)
    if (r.v->size() != r.size) return fail(CoreError::message(pick(lang, r.fr, r.en, r.de)));
  return {};
}

namespace key_backup {
JsonResult<Envelope> parse_key_backup_envelope(std::string_view text) { return read_json<Envelope>(text); }
JsonResult<BackupPayload> parse_backup_payload(std::span<const std::uint8_t> bytes) {
  return read_json<BackupPayload>(bytes);
}
}  // namespace key_backup

Result<DeviceBundle> open_device_bundle_text(std::span<const std::uint8_t> bytes, int lang) {
  auto bundle = read_json<DeviceBundle>(bytes);
  if (!bundle)
    return fail(CoreError::message(pick(lang, "contenu de liaison : ", "link content: ", "Inhalt der Verknüpfung: ") +
                                   bundle.error().text()));
  if (bundle->version != 1) {
    const auto v = std::to_string(bundle->version);
    return fail(CoreError::message(
        pick(lang, "version de liaison " + v + " non prise en charge : mettez Kelvaran à jour",
             "link version " + v + " not supported: update Kelvaran",
             "Verknüpfungsversion " + v + " wird nicht unterstützt: Aktualisieren Sie Kelvaran")));
  }
  return std::move(*bundle);
}

}  // namespace kelv::core::records
