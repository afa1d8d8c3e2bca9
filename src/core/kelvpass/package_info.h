// What the transfer screens are told about a package: the record that
// writing and opening both return.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelv::core::kelvpass {

inline constexpr std::string_view kHybridAlgorithm = "hybrid-pqc (X25519+ML-KEM-768 / Ed25519+ML-DSA-65)";
inline constexpr std::string_view kGpgAlgorithm = "gpg (legacy)";

// No package is written with, or opened to, more carried data than this.
inline constexpr std::uint64_t kMaxPayloadBytes = std::uint64_t{4} << 30;

// Under that ceiling, decompressed data may be at most this many times the
// compressed data it comes from once past a floor that real packages stay
// under: a frame of zeros grows tens of thousands of times, so a package of
// a few kilobytes would fill memory up to the ceiling.
inline constexpr std::uint64_t kMaxExpansion = 1000;
inline constexpr std::uint64_t kExpansionFloorBytes = std::uint64_t{128} << 20;
inline constexpr std::uint64_t expansion_ceiling(std::uint64_t compressed, std::uint64_t ceiling) {
  const std::uint64_t by_ratio =
      compressed > (kMaxPayloadBytes / kMaxExpansion) ? kMaxPayloadBytes : compressed * kMaxExpansion;
  return std::min(ceiling, std::max(kExpansionFloorBytes, by_ratio));
}

// Entries of one archive, listed or unpacked: each is a file of the
// received view's list, with its row and preview, or a file written.
inline constexpr std::uint64_t kMaxArchiveEntries = 10000;

struct SignerInfo {
  std::string fingerprint;
  // "tofu" for a received package, "self" for one just written, the gpg
  // trust word for a legacy package.
  std::string trust;
  std::string address;
  // Ed25519 then ML-DSA-65 public key, standard base64.
  std::optional<std::pair<std::string, std::string>> signing_keys;
  bool valid = false;
  bool operator==(const SignerInfo&) const = default;
};

struct PackageInfo {
  std::string algorithm;
  std::string created_at;
  std::string filename;
  std::optional<std::vector<std::string>> original_files;
  std::optional<SignerInfo> signer;
  std::map<std::string, std::string> checksums;
  std::uint32_t manifest_version = 0;
  std::uint32_t format_version = 0;
  std::uint32_t recipient_count = 0;
  bool is_archive = false;
  bool checksums_ok = false;
  bool operator==(const PackageInfo&) const = default;
};

}  // namespace kelv::core::kelvpass
