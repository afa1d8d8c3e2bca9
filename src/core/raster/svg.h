// SVG images the program shows (attachments, remote images) become PNG
// bitmaps of bounded size; any other image passes unchanged.
//
// Limits hold before any decoding: at most 2 MiB of SVG, counted after gzip
// inflation for .svgz (inflation stops one byte past the limit), and a
// bitmap whose longer side is at most 2048 pixels (documents are shrunk to
// fit, never enlarged). The renderer gets no base location, so it loads no
// external reference (file:, http:, other documents through xlink:href or
// CSS); only images inlined as data: URLs are drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.h"

namespace kelv::core::raster {

inline constexpr std::size_t kSvgMaxBytes = 2097152;
inline constexpr std::uint32_t kSvgMaxSide = 2048;
inline constexpr std::size_t kSvgSniffBytes = 1024;

// By the content type ("svg" anywhere; gzip bytes with an "xml" type) or by
// the first 1024 bytes (an svg start tag, or an XML prologue, doctype or
// comment followed by one within those bytes).
bool looks_like_svg(std::string_view content_type, std::string_view bytes);

// The PNG bytes of the SVG document, or: Invalid "SVG image too large"
// (input or inflated input past 2 MiB), Parse "unreadable SVG: ...",
// Invalid "invalid SVG dimensions", Message "PNG encoding: ...", as table
// texts rendered where they are shown.
Result<std::string> svg_to_png(std::string_view bytes);

// (content type, bytes) unchanged when not SVG; ("image/png", PNG) when
// converted; nothing when an SVG could not be converted (logged at debug).
std::optional<std::pair<std::string, std::string>> svg_rasterize_if_svg(std::string_view content_type,
                                                                        std::string_view bytes);

// The bitmap size for a document of w x h units: shrunk to fit 2048 pixels,
// each side rounded up and at least 1.
std::pair<std::uint32_t, std::uint32_t> svg_bitmap_size(double w, double h);

}  // namespace kelv::core::raster
