// How the picture program and `svg_to_png` speak over the program's socket
// (its standard input and output): a request is the document's length (8
// bytes, little-endian) then the document; an answer is one status byte (0
// a picture, 3 an error), the payload's length (8 bytes) and the payload:
// the PNG, or one letter for the error's table text and the detail that
// fills it. The program answers requests one after the other until its
// input ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/texts/coded_text.h"

namespace kelv::core::raster {

inline constexpr unsigned char kSvgAnswerPicture = 0;
inline constexpr unsigned char kSvgAnswerError = 3;
inline constexpr std::size_t kSvgLengthBytes = 8;
// The longest answer read: a PNG of 2048 x 2048 pixels with room to spare.
inline constexpr std::uint64_t kSvgMaxAnswerBytes = 64ull << 20;

inline std::string svg_length_bytes(std::uint64_t n) {
  std::string out(kSvgLengthBytes, '\0');
  for (std::size_t i = 0; i < kSvgLengthBytes; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return out;
}

inline std::uint64_t svg_length_of(std::string_view bytes) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < kSvgLengthBytes && i < bytes.size(); ++i)
    n |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return n;
}

inline std::string write_svg_error(const CoreError& e) {
  const auto* coded = std::get_if<base::texts::CodedText>(&e.what);
  if (!coded) return "E" + e.text();
  const std::string detail = coded->args.empty() ? std::string() : coded->args.front().data;
  switch (coded->key) {
    case base::texts::CoreText::Raster_svg_image_too_large: return "L";
    case base::texts::CoreText::Raster_unreadable_svg: return "P" + detail;
    case base::texts::CoreText::Raster_invalid_svg_dimensions: return "D";
    default: return "E" + detail;
  }
}

inline CoreError read_svg_error(std::string_view answer) {
  const std::string detail(answer.empty() ? std::string_view() : answer.substr(1));
  switch (answer.empty() ? 'E' : answer.front()) {
    case 'L': return CoreError::invalid(base::texts::CoreText::Raster_svg_image_too_large);
    case 'P': return CoreError::parse(base::texts::coded(base::texts::CoreText::Raster_unreadable_svg, detail));
    case 'D': return CoreError::invalid(base::texts::CoreText::Raster_invalid_svg_dimensions);
    default: return CoreError::message(base::texts::coded(base::texts::CoreText::Raster_png_encoding, detail));
  }
}

}  // namespace kelv::core::raster
