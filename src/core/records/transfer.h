// Secure-transfer records: public key bundles, one-time keys and sealed
// envelopes (directory requests and answers), the version-2 package header
// with its manifest, the binary recipients list of version 3, the identity
// seeds, the key-backup envelope and payload, and the device bundle handed
// to a newly linked device.
//
// The readers check JSON form only: keys, nonces and signatures stay texts
// (standard base64) or byte lists as they came. The code that uses them
// decodes strictly and checks sizes (base64.h, check_identity_seeds).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/records/account.h"
#include "core/records/binary_reader.h"
#include "core/records/codec.h"
#include "core/records/oauth.h"

namespace kelv::core::records {

struct EncryptionKeys {
  std::string x25519;
  std::string mlkem768;
  bool operator==(const EncryptionKeys&) const = default;
};
template <>
struct RecordInfo<EncryptionKeys> {
  static constexpr std::string_view name = "EncryptionKeys";
  static constexpr auto fields = std::tuple{field("x25519", &EncryptionKeys::x25519),
                                            field("mlkem768", &EncryptionKeys::mlkem768)};
};

struct SigningKeys {
  std::string ed25519;
  std::string mldsa65;
  bool operator==(const SigningKeys&) const = default;
};
template <>
struct RecordInfo<SigningKeys> {
  static constexpr std::string_view name = "SigningKeys";
  static constexpr auto fields = std::tuple{field("ed25519", &SigningKeys::ed25519),
                                            field("mldsa65", &SigningKeys::mldsa65)};
};

struct PublicBundle {
  std::string email;
  // Display form: 8 groups of 4 upper-case hexadecimal digits.
  std::string fingerprint;
  EncryptionKeys encryption;
  SigningKeys signing;
  std::string selfSig;
  bool operator==(const PublicBundle&) const = default;
};
template <>
struct RecordInfo<PublicBundle> {
  static constexpr std::string_view name = "PublicBundle";
  static constexpr auto fields = std::tuple{
      field("email", &PublicBundle::email), field("fingerprint", &PublicBundle::fingerprint),
      field("encryption", &PublicBundle::encryption), field("signing", &PublicBundle::signing),
      field("selfSig", &PublicBundle::selfSig)};
};

struct EphPub {
  std::string x25519;
  std::string mlkem768;
  bool operator==(const EphPub&) const = default;
};
template <>
struct RecordInfo<EphPub> {
  static constexpr std::string_view name = "EphPub";
  static constexpr auto fields = std::tuple{field("x25519", &EphPub::x25519), field("mlkem768", &EphPub::mlkem768)};
};

struct Envelope {
  std::string ephX25519;
  std::string mlkemCt;
  std::string nonce;
  std::string ciphertext;
  // Empty for a device-link delivery.
  std::string fingerprint;
  bool operator==(const Envelope&) const = default;
};
template <>
struct RecordInfo<Envelope> {
  static constexpr std::string_view name = "Envelope";
  static constexpr auto fields = std::tuple{
      field("ephX25519", &Envelope::ephX25519), field("mlkemCt", &Envelope::mlkemCt),
      field("nonce", &Envelope::nonce), field("ciphertext", &Envelope::ciphertext),
      field("fingerprint", &Envelope::fingerprint)};
};

struct RecipientBlock {
  std::string fingerprint;
  std::string ephX25519;
  std::string mlkemCt;
  std::string wrapNonce;
  std::string wrappedCek;
  bool operator==(const RecipientBlock&) const = default;
};
template <>
struct RecordInfo<RecipientBlock> {
  static constexpr std::string_view name = "RecipientBlock";
  static constexpr auto fields = std::tuple{
      field("fingerprint", &RecipientBlock::fingerprint), field("ephX25519", &RecipientBlock::ephX25519),
      field("mlkemCt", &RecipientBlock::mlkemCt), field("wrapNonce", &RecipientBlock::wrapNonce),
      field("wrappedCek", &RecipientBlock::wrappedCek)};
};

struct DualSig {
  std::string ed25519;
  std::string mldsa65;
  bool operator==(const DualSig&) const = default;
};
template <>
struct RecordInfo<DualSig> {
  static constexpr std::string_view name = "DualSig";
  static constexpr auto fields = std::tuple{field("ed25519", &DualSig::ed25519), field("mldsa65", &DualSig::mldsa65)};
};

struct PayloadInfo {
  std::string filename;
  bool is_archive = false;
  // Absent or null: none; [] is present and empty.
  std::optional<std::vector<std::string>> original_files;
  std::map<std::string, std::string> checksums;
  bool operator==(const PayloadInfo&) const = default;
};
template <>
struct RecordInfo<PayloadInfo> {
  static constexpr std::string_view name = "PayloadInfo";
  static constexpr auto fields = std::tuple{
      field("filename", &PayloadInfo::filename), field("is_archive", &PayloadInfo::is_archive),
      field("original_files", &PayloadInfo::original_files, Read::Optional),
      field("checksums", &PayloadInfo::checksums)};
};

struct Manifest {
  std::uint32_t version = 0;
  std::string created_at;
  PayloadInfo payload;
  bool operator==(const Manifest&) const = default;
};
template <>
struct RecordInfo<Manifest> {
  static constexpr std::string_view name = "Manifest";
  static constexpr auto fields = std::tuple{field("version", &Manifest::version),
                                            field("created_at", &Manifest::created_at),
                                            field("payload", &Manifest::payload)};
};

struct HeaderV2 {
  std::uint32_t version = 0;
  std::string createdAt;
  PublicBundle sender;
  std::vector<RecipientBlock> recipients;
  std::string payloadNonce;
  // 64 lower-case hexadecimal digits, compared as text by the opener.
  std::string payloadSha256;
  Manifest manifest;
  std::optional<DualSig> sig;
  bool operator==(const HeaderV2&) const = default;
};
template <>
struct RecordInfo<HeaderV2> {
  static constexpr std::string_view name = "HeaderV2";
  static constexpr auto fields = std::tuple{
      field("version", &HeaderV2::version), field("createdAt", &HeaderV2::createdAt),
      field("sender", &HeaderV2::sender), field("recipients", &HeaderV2::recipients),
      field("payloadNonce", &HeaderV2::payloadNonce), field("payloadSha256", &HeaderV2::payloadSha256),
      field("manifest", &HeaderV2::manifest), field("sig", &HeaderV2::sig, Read::Optional)};
};

// The header bytes of a version-2 package (each string checked for UTF-8).
JsonResult<HeaderV2> parse_header_v2(std::span<const std::uint8_t> bytes);
// "manifest.json" of a ZIP payload.
JsonResult<Manifest> parse_manifest(std::string_view text);

// The recipients list of a version-3 header: a LEB128 count, then the
// blocks. A forged count never reserves more than the input can hold.
BinaryResult<std::vector<RecipientBlock>> read_recipient_blocks(BinaryReader& in);
// One block: five length-prefixed values, the fingerprint as text and the
// four keys as raw bytes, kept here in standard base64 like the JSON form.
BinaryResult<RecipientBlock> read_recipient_block_v3(BinaryReader& in);

// ---- version-3 binary encoding -----------------------------------------------
//
// Every key, ciphertext and signature stays in standard base64 in these
// records, like the JSON form; the encoders decode them to the raw bytes the
// file holds (a text that is not base64 makes encoding fail), the decoders
// encode them again.

struct HeaderV3 {
  // Fields 1 to 7: the sender's published bundle.
  PublicBundle sender;
  std::vector<RecipientBlock> recipients;
  std::array<std::uint8_t, 12> payload_nonce{};
  // SHA-256 of the ciphertext that follows the header.
  std::array<std::uint8_t, 32> payload_sha256{};
  std::optional<DualSig> sig;
  bool operator==(const HeaderV3&) const = default;
};

BinaryResult<std::string> encode_header_v3(const HeaderV3& h);
// Bytes left after the signature field are ignored.
BinaryResult<HeaderV3> read_header_v3(std::span<const std::uint8_t> bytes);

// The compressed plaintext of a version-3 package: the manifest flattened,
// then the carried data as one byte string.
BinaryResult<std::string> encode_payload_v3_prefix(const Manifest& m, std::uint64_t content_size);
struct PayloadV3View {
  Manifest manifest;
  // Points into the decoded bytes.
  std::span<const std::uint8_t> content;
};
BinaryResult<PayloadV3View> decode_payload_v3(std::span<const std::uint8_t> bytes);

// The text a version-2 signature covers: the header rebuilt from its parsed
// values, compact, every member but `sig`.
std::string header_v2_signing_text(const HeaderV2& h);
// The whole compact header, `sig` included (null when absent).
std::string write_header_v2(const HeaderV2& h);

struct IdentitySeeds {
  std::string email;
  // Kept unchanged, as the identity store holds it.
  std::string createdAt;
  std::vector<std::uint8_t> x25519;
  std::vector<std::uint8_t> mlkem;
  std::vector<std::uint8_t> ed25519;
  std::vector<std::uint8_t> mldsa;
  bool operator==(const IdentitySeeds&) const = default;
};
template <>
struct RecordInfo<IdentitySeeds> {
  static constexpr std::string_view name = "IdentitySeeds";
  static constexpr auto fields = std::tuple{
      field("email", &IdentitySeeds::email), field("createdAt", &IdentitySeeds::createdAt),
      field("x25519", &IdentitySeeds::x25519), field("mlkem", &IdentitySeeds::mlkem),
      field("ed25519", &IdentitySeeds::ed25519), field("mldsa", &IdentitySeeds::mldsa)};
};

// Seeds are secret keys of fixed sizes (X25519 32, ML-KEM 64, Ed25519 32,
// ML-DSA 32 bytes); any other length is refused, never padded or cut.
Result<void> check_identity_seeds(const IdentitySeeds& s);

namespace key_backup {
struct Envelope {
  std::uint8_t v = 0;
  std::string kdf;
  std::uint8_t logN = 0;
  std::uint32_t r = 0;
  std::uint32_t p = 0;
  std::string salt;
  std::string nonce;
  std::string ct;
  bool operator==(const Envelope&) const = default;
};
struct BackupPayload {
  std::vector<IdentitySeeds> identities;
  bool operator==(const BackupPayload&) const = default;
};
JsonResult<Envelope> parse_key_backup_envelope(std::string_view text);
JsonResult<BackupPayload> parse_backup_payload(std::span<const std::uint8_t> bytes);
}  // namespace key_backup

template <>
struct RecordInfo<key_backup::Envelope> {
  using E = key_backup::Envelope;
  static constexpr std::string_view name = "Envelope";
  static constexpr auto fields = std::tuple{field("v", &E::v),       field("kdf", &E::kdf),
                                            field("logN", &E::logN), field("r", &E::r),
                                            field("p", &E::p),       field("salt", &E::salt),
                                            field("nonce", &E::nonce), field("ct", &E::ct)};
};
template <>
struct RecordInfo<key_backup::BackupPayload> {
  static constexpr std::string_view name = "BackupPayload";
  static constexpr auto fields = std::tuple{field("identities", &key_backup::BackupPayload::identities)};
};

struct BundledAccount {
  Account account;
  // An empty text is an empty password, not an absent one.
  std::optional<std::string> password;
  std::optional<OAuthTokens> oauth;
  bool operator==(const BundledAccount&) const = default;
};
template <>
struct RecordInfo<BundledAccount> {
  static constexpr std::string_view name = "BundledAccount";
  static constexpr auto fields = std::tuple{field("account", &BundledAccount::account),
                                            field("password", &BundledAccount::password, Read::Optional),
                                            field("oauth", &BundledAccount::oauth, Read::Optional)};
};

// Carries passwords, tokens and private seeds: it only ever travels sealed.
struct DeviceBundle {
  std::uint8_t version = 0;
  std::string directoryBaseUrl;
  std::vector<IdentitySeeds> identities;
  std::vector<BundledAccount> accounts;
  std::vector<Signature> signatures;
  std::optional<Json> prefs;
  bool operator==(const DeviceBundle&) const = default;
};
template <>
struct RecordInfo<DeviceBundle> {
  static constexpr std::string_view name = "DeviceBundle";
  static constexpr auto fields = std::tuple{
      field("version", &DeviceBundle::version), field("directoryBaseUrl", &DeviceBundle::directoryBaseUrl),
      field("identities", &DeviceBundle::identities), field("accounts", &DeviceBundle::accounts),
      field("signatures", &DeviceBundle::signatures), field("prefs", &DeviceBundle::prefs, Read::Optional)};
};

// The joining device's reading of an opened bundle: a read failure becomes
// "link content: <message>", a version other than 1 the update message.
Result<DeviceBundle> open_device_bundle_text(std::span<const std::uint8_t> bytes);

}  // namespace kelv::core::records
