// The colour notations the views' colours were written in, each with its own parser:
// "#rrggbb", "#rrggbbaa", "#aarrggbb", "0xAARRGGBB", an opacity in percent
// and an alpha byte. QML itself reads "#AARRGGBB", so a literal copied from
// a text that writes alpha last would show the wrong colour: every colour
// goes through one of these parsers into a QColor instead.
#pragma once

#include <QColor>

#include <optional>
#include <string_view>

namespace kelv::app::ui {

std::optional<QColor> parse_rrggbb(std::string_view text);      // "#1668c9"
std::optional<QColor> parse_rrggbbaa(std::string_view text);    // "#e8e2d312", alpha last
std::optional<QColor> parse_aarrggbb(std::string_view text);    // "#80ffffff", alpha first
std::optional<QColor> parse_0xaarrggbb(std::string_view text);  // "0x801668C9"
// "#rrggbb", "#rrggbbaa", "#rrggbb alpha N" (N an alpha byte in decimal)
// or "transparent", as the palette table writes them.
std::optional<QColor> parse_palette_value(std::string_view text);
// An opacity in percent, "0" to "100" with an optional "%" and decimals.
std::optional<double> parse_percent_opacity(std::string_view text);
// An alpha byte written in decimal, "0" to "255".
std::optional<int> parse_alpha_byte(std::string_view text);
// A colour text as labels store it: "#" and six hex digits (either case);
// any other text gives the fallback.
QColor parse_hex_color(std::string_view text, const QColor& fallback);

}  // namespace kelv::app::ui
