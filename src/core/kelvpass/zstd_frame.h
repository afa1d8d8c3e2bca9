// One zstd frame in and out of memory. Compression takes its input in
// pieces so that a large payload is never copied whole just to be
// compressed; decompression streams with a hard ceiling on its output, so a
// small hostile frame cannot inflate past it.
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::core::kelvpass {

inline constexpr int kZstdLevel = 19;

// The parts concatenated, compressed as one frame at `level` with the
// level's own parameters (no dictionary, no worker threads).
std::expected<std::vector<std::uint8_t>, std::string> zstd_compress(
    std::initializer_list<std::span<const std::uint8_t>> parts, int level = kZstdLevel);

// Exactly one frame, nothing after it, at most `max_output` bytes out.
// The failure of a frame that holds more than `max_output` bytes.
inline constexpr std::string_view kOverPermittedSize = "the content is larger than the permitted size";
std::expected<std::vector<std::uint8_t>, std::string> zstd_decompress(std::span<const std::uint8_t> frame,
                                                                       std::uint64_t max_output);

}  // namespace kelv::core::kelvpass
