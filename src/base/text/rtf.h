// Compressed RTF ([MS-OXRTFCP]: stored "MELA" or "LZFu") and a small,
// bounded RTF reader for display: text, breaks, tabs, typographic
// characters, Unicode escapes and 8-bit text in the document's code page;
// encapsulated HTML ([MS-OXRTFEX]) rebuilt when the document carries it.
// Outputs are capped at 8 MiB and group nesting is tracked by count past
// depth 512. Pure functions that never fail.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelv::base::text {

struct RtfText {
  std::string text;
  std::optional<std::string> html;
  bool operator==(const RtfText&) const = default;
};

inline constexpr std::size_t kRtfMaxSize = 8 * 1024 * 1024;

// The RTF document of a compressed-RTF blob; none for a short header or an
// unknown compression type.
std::optional<std::string> decompress_rtf(std::string_view bytes);

std::string lzfu_decompress(std::string_view payload, std::size_t raw_size);

RtfText rtf_to_text(std::string_view rtf);

}  // namespace kelv::base::text
