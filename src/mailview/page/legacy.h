// Old presentational attributes (font colours and sizes, table spacing and
// borders, cell alignment, body colours, background images) turned into
// inline styles, so the style engine applies them like any other style.
// Only `style` attributes change. Alignments and sizes (align, width,
// height) and the bgcolor of anything but the body are left as they are;
// what a browser does with them around tables is in table_rules.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "mailview/dom/document.h"

namespace kelv::mailview::page {

// True unless the text, after white space and byte-order marks, starts with
// "<!doctype" in any case.
bool lacks_doctype(std::string_view html);
// `html` from its first character that is neither white space nor a byte
// order mark.
std::string_view after_leading_space(std::string_view html);

std::string normalize_legacy_color(std::string_view value);
std::string normalize_legacy_length(std::string_view value);
std::optional<std::string> legacy_font_size(std::string_view value);

// Rewrites the style attributes; returns how many elements were changed.
std::size_t convert_legacy_attributes(dom::Document& doc, bool no_doctype);

// Whether the environment turns the conversion off (KELV_SANS_LEGACY set,
// even to the empty text). Read at every call.
bool legacy_conversion_disabled();

}  // namespace kelv::mailview::page
