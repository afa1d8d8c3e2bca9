/*
 * Takes apart and builds the outer layer of a package file: four magic bytes, a little-endian
 * version, a little-endian header length, the header, then the ciphertext. parse_preamble() gives
 * the version, by which a caller picks the matching header reader. Both readers split the file
 * through split_areas(), decode the header and compare the ciphertext's SHA-256 with the one the
 * header names. The remaining functions compute the header digests and the payload checksums, and
 * write the version 3 layout.
 */
#include "core/kelvpass/header.h"

#include <cstring>

#include <openssl/evp.h>

#include "core/crypto/classic.h"
#include "core/kelvpass/texts.h"

namespace kelv::core::kelvpass {

namespace {

// Reads four bytes from `at` without a bounds check; callers compare the file size first.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
void put_le32(std::uint8_t* out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// The header area of versions 2 and 3, after the length checks.
Result<std::pair<std::span<const std::uint8_t>, std::span<const std::uint8_t>>> split_areas(
    std::span<const std::uint8_t> file, CoreText truncated, CoreText truncated_header) {
  // The length field occupies bytes 8 to 11, so twelve bytes must exist before it is read.
  if (file.size() < 12) return fail_with(truncated);
  // Held in 64 bits so that 12 + h cannot wrap for a length near the 32-bit maximum. In a file of
  // 100 bytes, h = 80 gives the header bytes 12 to 91 and leaves 8 bytes of ciphertext; h = 89
  // would need 101 bytes and is refused.
  const std::uint64_t h = le32(file, 8);
  if (12 + h > file.size()) return fail_with(truncated_header);
  return std::pair{file.subspan(12, h), file.subspan(12 + h)};
}

std::string sha512_hex(std::span<const std::uint8_t> data) {
  unsigned char md[64];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), md, &n, EVP_sha512(), nullptr);
  return lower_hex(std::span<const std::uint8_t>(md, n));
}

}  // namespace

// Checks size, magic and version in that order, so a short file is reported as too small even when
// its first bytes are wrong too. Versions 0 and 4 are refused with their number in the text.
Result<std::uint32_t> parse_preamble(std::span<const std::uint8_t> file) {
  if (file.size() < 8) return fail_with(CoreText::Kelvpass_file_too_small);
  if (std::memcmp(file.data(), "KVPF", 4) != 0) return fail_with(CoreText::Kelvpass_not_a_kelvpass_package);
  const auto version = le32(file, 4);
  if (version < 1 || version > 3) return fail_with(base::texts::coded(CoreText::Kelvpass_unsupported_package_version, std::to_string(version)));
  return version;
}

Result<HeaderArea<records::HeaderV3>> read_v3_header(std::span<const std::uint8_t> file) {
  auto areas = split_areas(file, CoreText::Kelvpass_truncated_v3_package, CoreText::Kelvpass_truncated_v3_package_header);
  if (!areas) return std::unexpected(areas.error());
  auto header = records::read_header_v3(areas->first);
  if (!header) return fail_with(base::texts::coded(CoreText::Kelvpass_v3_header_unreadable, header.error().message));
  if (crypto::sha256(areas->second) != header->payload_sha256) return fail_with(CoreText::Kelvpass_ciphertext_does_not_match_the_header);
  // The ciphertext is a view into `file`, not a copy, so the file's bytes must outlive the
  // returned area.
  return HeaderArea<records::HeaderV3>{std::move(*header), areas->second};
}

Result<HeaderArea<records::HeaderV2>> read_v2_header(std::span<const std::uint8_t> file) {
  auto areas = split_areas(file, CoreText::Kelvpass_truncated_v2_package, CoreText::Kelvpass_truncated_v2_package_header);
  if (!areas) return std::unexpected(areas.error());
  auto header = records::parse_header_v2(areas->first);
  if (!header) return fail_with(base::texts::coded(CoreText::Kelvpass_v2_header_unreadable, header.error().text()));
  // Compared as text: upper-case digits do not match.
  if (lower_hex(crypto::sha256(areas->second)) != header->payloadSha256)
    return fail_with(CoreText::Kelvpass_ciphertext_does_not_match_the_header);
  return HeaderArea<records::HeaderV2>{std::move(*header), areas->second};
}

// Works on a copy with the signature removed, so the digest is the same before signing and after
// the signature has been stored in the header.
records::BinaryResult<std::array<std::uint8_t, 32>> v3_header_digest(const records::HeaderV3& h) {
  records::HeaderV3 unsigned_copy = h;
  unsigned_copy.sig.reset();
  auto bytes = records::encode_header_v3(unsigned_copy);
  if (!bytes) return std::unexpected(bytes.error());
  return crypto::sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
}

// Hashes the signing text rebuilt from the decoded header, not the header bytes as they stood in
// the file.
std::array<std::uint8_t, 32> v2_header_digest(const records::HeaderV2& h) {
  const auto text = records::header_v2_signing_text(h);
  return crypto::sha256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The offsets must agree with split_areas(): a header of 300 bytes fills 12 to 311 and the
// ciphertext starts at 312.
std::vector<std::uint8_t> assemble_v3_file(std::string_view header, std::span<const std::uint8_t> ciphertext) {
  std::vector<std::uint8_t> out(12 + header.size() + ciphertext.size());
  std::memcpy(out.data(), "KVPF", 4);
  put_le32(out.data() + 4, kFormatVersion);
  put_le32(out.data() + 8, static_cast<std::uint32_t>(header.size()));
  // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (!header.empty()) std::memcpy(out.data() + 12, header.data(), header.size());
  if (!ciphertext.empty()) std::memcpy(out.data() + 12 + header.size(), ciphertext.data(), ciphertext.size());
  return out;
}

// Writes the high half of each byte first, so 0x4f becomes "4f". The version 2 digest check
// compares this text directly, so changing the letter case here would make matching packages fail.
std::string lower_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

std::map<std::string, std::string> payload_checksums(std::span<const std::uint8_t> data) {
  return {{"sha256", lower_hex(crypto::sha256(data))}, {"sha512", sha512_hex(data)}};
}

// Driven by the declared entries: a digest name that was not computed fails the match, while a
// computed digest that was not declared is ignored. Declaring only sha256 therefore passes when
// that one value agrees.
bool checksums_match(const std::map<std::string, std::string>& declared,
                     const std::map<std::string, std::string>& computed) {
  for (const auto& [k, v] : declared) {
    auto it = computed.find(k);
    if (it == computed.end() || it->second != v) return false;
  }
  return true;
}

}  // namespace kelv::core::kelvpass
