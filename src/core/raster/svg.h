// SVG images the program shows (attachments, remote images) become PNG
// bitmaps of bounded size; any other image passes unchanged.
//
// Limits hold before any decoding: at most 2 MiB of SVG, counted after gzip
// inflation for .svgz (inflation stops one byte past the limit), and a
// bitmap whose longer side is at most 2048 pixels (documents are shrunk to
// fit, never enlarged). The renderer gets no base location, so it loads no
// external reference (file:, http:, other documents through xlink:href or
// CSS); only images inlined as data: URLs are drawn.
//
// The renderer cannot be interrupted while it draws (40,000 full-size
// shapes fit in the byte limit and take seconds), so pictures are drawn by
// a program of their own (kelvaran-svg-picture), a few kept running between
// pictures; one that has used its budget of processor time on a picture is
// killed: the picture is then not drawn, with its error, and the thread
// that asked spends nothing more.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace kelv::core::raster {

inline constexpr std::size_t kSvgMaxBytes = 2097152;
inline constexpr std::uint32_t kSvgMaxSide = 2048;
inline constexpr std::size_t kSvgSniffBytes = 1024;
// Processor time one picture may take; five times as much wall time, on a
// machine too busy to give the drawing program any. Builds with the
// sanitizers run the renderer several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::chrono::milliseconds kSvgDrawBudget{8000};
#else
inline constexpr std::chrono::milliseconds kSvgDrawBudget{2000};
#endif

// By the content type ("svg" anywhere; gzip bytes with an "xml" type) or by
// the first 1024 bytes (an svg start tag, or an XML prologue, doctype or
// comment followed by one within those bytes).
bool looks_like_svg(std::string_view content_type, std::string_view bytes);

// The PNG bytes of the SVG document, drawn by the picture program under
// `budget`, or: Invalid "SVG image too large" (input or inflated input past
// 2 MiB), Parse "unreadable SVG: ...", Invalid "invalid SVG dimensions",
// Message "PNG encoding: ...", Invalid "SVG image too long to draw (over N s
// of processing)" once the budget is spent, Message "SVG drawing stopped:
// ..." when the program ends without a picture or when `give_up` (asked
// every 10 ms while it draws) says the picture is no longer wanted, as
// table texts rendered where they are shown.
Result<std::string> svg_to_png(std::string_view bytes, std::chrono::milliseconds budget = kSvgDrawBudget,
                               const std::function<bool()>& give_up = {});

// The same drawing in this process, with no time limit: what the picture
// program runs.
Result<std::string> draw_svg_to_png(std::string_view bytes);

// Where the picture program is: beside the program in the build tree, under
// libexec once installed. Empty when neither is known.
std::string svg_picture_program();

// The failure of a picture stopped at `budget`: "SVG image too long to
// draw (over N s of processing)".
CoreError svg_took_too_long(std::chrono::milliseconds budget);

// What a picture stopped at its time budget is kept as where a message
// holds its pictures (inline and remote images): an empty picture that the
// page knows, and shows as the failure's notice in the reader's language.
inline constexpr std::string_view kSvgTooLongStandIn =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"kelvaran-svg-too-long\" width=\"1\" height=\"1\"/>";

// (content type, bytes) unchanged when not SVG; ("image/png", PNG) when
// converted; ("image/svg+xml", the stand-in above) when the picture ran out
// of time; nothing when an SVG could not be converted otherwise (logged at
// debug).
std::optional<std::pair<std::string, std::string>> svg_rasterize_if_svg(std::string_view content_type,
                                                                        std::string_view bytes);

// The bitmap size for a document of w x h units: shrunk to fit 2048 pixels,
// each side rounded up and at least 1.
std::pair<std::uint32_t, std::uint32_t> svg_bitmap_size(double w, double h);

}  // namespace kelv::core::raster
