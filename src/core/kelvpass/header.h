// The outer layer of a package file: the 12-byte preamble, the header area
// of versions 2 and 3 with the digest check of the ciphertext behind it,
// and the digests a sender signs.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "base/error.h"
#include "core/records/transfer.h"

namespace kelv::core::kelvpass {

inline constexpr std::uint32_t kFormatVersion = 3;

// The format version of a package file (1, 2 or 3).
Result<std::uint32_t> parse_preamble(std::span<const std::uint8_t> file);

template <class H>
struct HeaderArea {
  H header;
  // Every byte after the header.
  std::span<const std::uint8_t> ciphertext;
};
// Length checks, the header decoded, the ciphertext's SHA-256 compared with
// the one the header names.
Result<HeaderArea<records::HeaderV3>> read_v3_header(std::span<const std::uint8_t> file);
Result<HeaderArea<records::HeaderV2>> read_v2_header(std::span<const std::uint8_t> file);

// SHA-256 of the header encoded with its signature absent.
records::BinaryResult<std::array<std::uint8_t, 32>> v3_header_digest(const records::HeaderV3& h);
std::array<std::uint8_t, 32> v2_header_digest(const records::HeaderV2& h);

// The whole file: preamble, header length, header, ciphertext.
std::vector<std::uint8_t> assemble_v3_file(std::string_view header, std::span<const std::uint8_t> ciphertext);

std::string lower_hex(std::span<const std::uint8_t> bytes);
// {"sha256": hex, "sha512": hex} of the carried data.
std::map<std::string, std::string> payload_checksums(std::span<const std::uint8_t> data);
// Every entry of `declared` is in `computed` with the same value.
bool checksums_match(const std::map<std::string, std::string>& declared,
                     const std::map<std::string, std::string>& computed);

}  // namespace kelv::core::kelvpass
