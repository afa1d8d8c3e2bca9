// What the picture program answers on its standard output: the PNG (exit
// code 0), or an error (exit code 3) as one letter for the table text and
// the detail that fills it.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/texts/coded_text.h"

namespace kelv::core::raster {

inline constexpr int kSvgAnswerPicture = 0;
inline constexpr int kSvgAnswerError = 3;

inline std::string write_svg_error(const CoreError& e) {
  const auto* coded = std::get_if<texts::CodedText>(&e.what);
  if (!coded) return "E" + e.text();
  const std::string detail = coded->args.empty() ? std::string() : coded->args.front().data;
  switch (coded->key) {
    case texts::CoreText::Raster_svg_image_too_large: return "L";
    case texts::CoreText::Raster_unreadable_svg: return "P" + detail;
    case texts::CoreText::Raster_invalid_svg_dimensions: return "D";
    default: return "E" + detail;
  }
}

inline CoreError read_svg_error(std::string_view answer) {
  const std::string detail(answer.substr(1));
  switch (answer.front()) {
    case 'L': return CoreError::invalid(texts::CoreText::Raster_svg_image_too_large);
    case 'P': return CoreError::parse(texts::coded(texts::CoreText::Raster_unreadable_svg, detail));
    case 'D': return CoreError::invalid(texts::CoreText::Raster_invalid_svg_dimensions);
    default: return CoreError::message(texts::coded(texts::CoreText::Raster_png_encoding, detail));
  }
}

}  // namespace kelv::core::raster
