/*
 * Converts secure-transfer records between memory and two outer forms: JSON, which goes through
 * read_json and write_json, and the version-3 binary form, built field by field. The binary form
 * carries no field names, so a decoder must read in exactly the order its encoder writes. Encoders
 * append to one string and turn base64 fields into raw bytes; decoders move one BinaryReader
 * forward and turn them back. In both, the first failure ends the call with its error and no
 * partial result. The remaining functions check seed sizes, rebuild the signed version-2 text and
 * open device bundles.
 */
#include "core/records/transfer.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text/base64.h"

namespace kelv::core::records {

JsonResult<HeaderV2> parse_header_v2(std::span<const std::uint8_t> bytes) { return read_json<HeaderV2>(bytes); }

JsonResult<Manifest> parse_manifest(std::string_view text) { return read_json<Manifest>(text); }

BinaryResult<RecipientBlock> read_recipient_block_v3(BinaryReader& in) {
  RecipientBlock b;
  auto fp = in.text();
  if (!fp) return std::unexpected(fp.error());
  b.fingerprint = std::move(*fp);
  // This is the order on the wire. It must match the inner key list of encode_header_v3, or values
  // land in the wrong members without a read error.
  std::string* keys[] = {&b.ephX25519, &b.mlkemCt, &b.wrapNonce, &b.wrappedCek};
  for (auto* k : keys) {
    auto raw = in.bytes();
    if (!raw) return std::unexpected(raw.error());
    *k = base::text::base64_encode(*raw);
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
  // Nothing is allocated for blocks that were only announced: a count above the real number of
  // blocks runs until a read fails, and that error discards the blocks gathered so far.
  for (std::uint64_t k = 0; k < *count; ++k) {
    auto b = read_recipient_block_v3(in);
    if (!b) return std::unexpected(b.error());
    blocks.push_back(std::move(*b));
  }
  return blocks;
}

namespace {

BinaryError binary_error(std::string m) { return BinaryError{std::move(m)}; }

// Writes the length as LEB128, then the bytes: 12 bytes get the prefix 0x0C, 300 bytes the prefix
// 0xAC 0x02.
void append_bytes(std::string& out, std::span<const std::uint8_t> b) {
  append_leb128(out, b.size());
  out.append(reinterpret_cast<const char*>(b.data()), b.size());
}
void append_text(std::string& out, std::string_view t) {
  append_leb128(out, t.size());
  out.append(t);
}
// A base64 field written as its raw bytes.
BinaryResult<void> append_b64(std::string& out, std::string_view name, std::string_view b64) {
  // The prefix counts the decoded bytes, not the base64 characters, so decoding comes first. A
  // failure carries the field name in front of the decoder's reason, as in "mlkemCt: <reason>".
  auto raw = base::text::base64_decode(b64);
  if (!raw) return std::unexpected(binary_error(fmt::format("{}: {}", name, raw.error())));
  append_bytes(out, *raw);
  return {};
}
BinaryResult<void> read_b64(BinaryReader& in, std::string& out) {
  auto raw = in.bytes();
  if (!raw) return std::unexpected(raw.error());
  out = base::text::base64_encode(*raw);
  return {};
}
// Reads a value that has no length prefix; the array's own size, 12 for the nonce and 32 for the
// hash, says how many bytes to take.
template <std::size_t N>
BinaryResult<void> read_fixed(BinaryReader& in, std::array<std::uint8_t, N>& out) {
  auto raw = in.fixed(N);
  if (!raw) return std::unexpected(raw.error());
  std::copy(raw->begin(), raw->end(), out.begin());
  return {};
}
BinaryResult<bool> read_option_tag(BinaryReader& in) {
  // With at least one byte left the one-byte read below fits, which is why its result is used
  // without a test.
  if (in.remaining() == 0) return std::unexpected(binary_error(std::string(kUnexpectedEnd)));
  auto tag = in.fixed(1);
  // Only 0 (absent) and 1 (present) are accepted; a 2 is an error rather than another way to say
  // present.
  if ((*tag)[0] > 1) return std::unexpected(binary_error("invalid optional-value byte"));
  return (*tag)[0] == 1;
}

}  // namespace

BinaryResult<std::string> encode_header_v3(const HeaderV3& h) {
  std::string out;
  append_text(out, h.sender.email);
  append_text(out, h.sender.fingerprint);
  // The names serve error messages only and are not written. The order is the one read_header_v3
  // expects in its own sender_keys.
  const std::pair<std::string_view, const std::string*> sender_keys[] = {
      {"x25519", &h.sender.encryption.x25519}, {"mlkem768", &h.sender.encryption.mlkem768},
      {"ed25519", &h.sender.signing.ed25519},  {"mldsa65", &h.sender.signing.mldsa65},
      {"selfSig", &h.sender.selfSig}};
  for (const auto& [name, v] : sender_keys)
    if (auto r = append_b64(out, name, *v); !r) return std::unexpected(r.error());
  append_leb128(out, h.recipients.size());
  for (const auto& b : h.recipients) {
    append_text(out, b.fingerprint);
    const std::pair<std::string_view, const std::string*> keys[] = {
        {"ephX25519", &b.ephX25519}, {"mlkemCt", &b.mlkemCt}, {"wrapNonce", &b.wrapNonce},
        {"wrappedCek", &b.wrappedCek}};
    for (const auto& [name, v] : keys)
      if (auto r = append_b64(out, name, *v); !r) return std::unexpected(r.error());
  }
  // The nonce and hash go out without a length, since both sides know their sizes from the array
  // types. Changing either array size changes the file format.
  out.append(reinterpret_cast<const char*>(h.payload_nonce.data()), h.payload_nonce.size());
  out.append(reinterpret_cast<const char*>(h.payload_sha256.data()), h.payload_sha256.size());
  // An unsigned header ends with a single zero byte; a signed one has a 1 followed by both
  // signatures, each with its length.
  if (!h.sig) {
    out.push_back('\0');
  } else {
    out.push_back('\1');
    if (auto r = append_b64(out, "ed25519", h.sig->ed25519); !r) return std::unexpected(r.error());
    if (auto r = append_b64(out, "mldsa65", h.sig->mldsa65); !r) return std::unexpected(r.error());
  }
  return out;
}

BinaryResult<HeaderV3> read_header_v3(std::span<const std::uint8_t> bytes) {
  BinaryReader in(bytes);
  HeaderV3 h;
  auto email = in.text();
  if (!email) return std::unexpected(email.error());
  h.sender.email = std::move(*email);
  auto fp = in.text();
  if (!fp) return std::unexpected(fp.error());
  h.sender.fingerprint = std::move(*fp);
  std::string* sender_keys[] = {&h.sender.encryption.x25519, &h.sender.encryption.mlkem768,
                                &h.sender.signing.ed25519, &h.sender.signing.mldsa65, &h.sender.selfSig};
  for (auto* k : sender_keys)
    if (auto r = read_b64(in, *k); !r) return std::unexpected(r.error());
  auto blocks = read_recipient_blocks(in);
  if (!blocks) return std::unexpected(blocks.error());
  h.recipients = std::move(*blocks);
  if (auto r = read_fixed(in, h.payload_nonce); !r) return std::unexpected(r.error());
  if (auto r = read_fixed(in, h.payload_sha256); !r) return std::unexpected(r.error());
  auto has_sig = read_option_tag(in);
  if (!has_sig) return std::unexpected(has_sig.error());
  if (*has_sig) {
    // Filled apart from the header, so h.sig is set only once both signatures have been read.
    DualSig sig;
    if (auto r = read_b64(in, sig.ed25519); !r) return std::unexpected(r.error());
    if (auto r = read_b64(in, sig.mldsa65); !r) return std::unexpected(r.error());
    h.sig = std::move(sig);
  }
  return h;
}

// Writes everything up to and including the length of the content, but not the content itself. The
// caller must append exactly content_size bytes after it, because decode_payload_v3 reads that
// length and the data as one byte string.
BinaryResult<std::string> encode_payload_v3_prefix(const Manifest& m, std::uint64_t content_size) {
  std::string out;
  append_leb128(out, m.version);
  append_text(out, m.created_at);
  append_text(out, m.payload.filename);
  out.push_back(m.payload.is_archive ? '\1' : '\0');
  // The tag keeps an absent list apart from an empty one: absent is the byte 0, empty is 1
  // followed by a count of 0.
  if (!m.payload.original_files) {
    out.push_back('\0');
  } else {
    out.push_back('\1');
    append_leb128(out, m.payload.original_files->size());
    for (const auto& f : *m.payload.original_files) append_text(out, f);
  }
  // std::map keeps its keys in ascending byte order.
  append_leb128(out, m.payload.checksums.size());
  for (const auto& [k, v] : m.payload.checksums) {
    append_text(out, k);
    append_text(out, v);
  }
  append_leb128(out, content_size);
  return out;
}

BinaryResult<PayloadV3View> decode_payload_v3(std::span<const std::uint8_t> bytes) {
  BinaryReader in(bytes);
  PayloadV3View p;
  auto version = in.leb128_u32();
  if (!version) return std::unexpected(version.error());
  p.manifest.version = *version;
  auto created = in.text();
  if (!created) return std::unexpected(created.error());
  p.manifest.created_at = std::move(*created);
  auto name = in.text();
  if (!name) return std::unexpected(name.error());
  p.manifest.payload.filename = std::move(*name);
  auto archive = in.boolean();
  if (!archive) return std::unexpected(archive.error());
  p.manifest.payload.is_archive = *archive;
  auto has_files = read_option_tag(in);
  if (!has_files) return std::unexpected(has_files.error());
  if (*has_files) {
    auto count = in.leb128_u64();
    if (!count) return std::unexpected(count.error());
    // Each name takes at least its one-byte length: a larger count is forged.
    if (*count > in.remaining()) return std::unexpected(binary_error(std::string(kUnexpectedEnd)));
    std::vector<std::string> files;
    files.reserve(static_cast<std::size_t>(*count));
    for (std::uint64_t k = 0; k < *count; ++k) {
      auto f = in.text();
      if (!f) return std::unexpected(f.error());
      files.push_back(std::move(*f));
    }
    p.manifest.payload.original_files = std::move(files);
  }
  auto entries = in.leb128_u64();
  if (!entries) return std::unexpected(entries.error());
  // No memory is reserved from this count, so it needs no check up front; a count that is too
  // large ends in a failed read.
  for (std::uint64_t k = 0; k < *entries; ++k) {
    auto key = in.text();
    if (!key) return std::unexpected(key.error());
    auto value = in.text();
    if (!value) return std::unexpected(value.error());
    // Keys may come in any order here, and for a repeated key the last value stays.
    p.manifest.payload.checksums.insert_or_assign(std::move(*key), std::move(*value));
  }
  auto content = in.bytes();
  if (!content) return std::unexpected(content.error());
  // No copy is made: the input bytes must outlive the returned view.
  p.content = *content;
  return p;
}

// Written member by member because write_json would include sig. Signer and verifier must get
// identical bytes, so names and order are fixed, and a member added to HeaderV2 is covered by the
// signature only once it is written here too.
std::string header_v2_signing_text(const HeaderV2& h) {
  std::string out = "{";
  bool first = true;
  json_write_member_name(out, first, "version");
  Codec<std::uint32_t>::write(out, h.version);
  json_write_member_name(out, first, "createdAt");
  Codec<std::string>::write(out, h.createdAt);
  json_write_member_name(out, first, "sender");
  Codec<PublicBundle>::write(out, h.sender);
  json_write_member_name(out, first, "recipients");
  Codec<std::vector<RecipientBlock>>::write(out, h.recipients);
  json_write_member_name(out, first, "payloadNonce");
  Codec<std::string>::write(out, h.payloadNonce);
  json_write_member_name(out, first, "payloadSha256");
  Codec<std::string>::write(out, h.payloadSha256);
  json_write_member_name(out, first, "manifest");
  Codec<Manifest>::write(out, h.manifest);
  out.push_back('}');
  return out;
}

std::string write_header_v2(const HeaderV2& h) { return write_json(h); }

Result<void> check_identity_seeds(const IdentitySeeds& s) {
  struct Rule {
    const std::vector<std::uint8_t>* v;
    std::size_t size;
    base::texts::CoreText text;
  };
  const Rule rules[] = {
      {&s.x25519, 32, base::texts::CoreText::Records_x25519_seed_has_an_invalid_size},
      {&s.mlkem, 64, base::texts::CoreText::Records_ml_kem_seed_has_an_invalid},
      {&s.ed25519, 32, base::texts::CoreText::Records_ed25519_seed_has_an_invalid_size},
      {&s.mldsa, 32, base::texts::CoreText::Records_ml_dsa_seed_has_an_invalid},
  };
  // Stops at the first seed of the wrong size: with a 31-byte x25519 and a 10-byte mldsa, only the
  // x25519 message is returned.
  for (const auto& r : rules)
    if (r.v->size() != r.size) return fail(CoreError::message(r.text));
  return {};
}

namespace key_backup {
// Inside key_backup the name Envelope means the backup envelope, which hides the directory
// Envelope of the enclosing namespace.
JsonResult<Envelope> parse_key_backup_envelope(std::string_view text) { return read_json<Envelope>(text); }
JsonResult<BackupPayload> parse_backup_payload(std::span<const std::uint8_t> bytes) {
  return read_json<BackupPayload>(bytes);
}
}  // namespace key_backup

Result<DeviceBundle> open_device_bundle_text(std::span<const std::uint8_t> bytes) {
  auto bundle = read_json<DeviceBundle>(bytes);
  // The whole bundle is read before its version is looked at, so a bundle of another version whose
  // fields do not fit is reported as a content error, not as an unsupported version.
  if (!bundle)
    return fail(CoreError::message(base::texts::coded(base::texts::CoreText::Records_link_content, bundle.error().text())));
  if (bundle->version != 1) {
    // version is an 8-bit integer; to_string promotes it to int, so 2 becomes the text "2" and not
    // a control character.
    const auto v = std::to_string(bundle->version);
    return fail(CoreError::message(base::texts::coded(base::texts::CoreText::Records_link_version_not_supported_update_kelvaran, v)));
  }
  return std::move(*bundle);
}

}  // namespace kelv::core::records
