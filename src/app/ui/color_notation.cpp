/*
 * Turns colour, opacity and alpha texts into values and gives nothing when a text does not fit its
 * notation exactly. The "#" and "0x" parsers strip their prefix, have the rest read as an exact
 * number of hex digits into one 32-bit number, then hand its bytes on as red, green, blue and
 * alpha in the order their notation lists them. The palette and label parsers build on these
 * instead of reading digits themselves. No state is kept between calls.
 */
#include "app/ui/color_notation.h"

#include <charconv>
#include <cstdint>

namespace kelv::app::ui {

namespace {

std::optional<std::uint32_t> hex_digits(std::string_view text, std::size_t count) {
  // The exact length also rules out overflow: callers ask for 6 or 8 digits, and 8 fill the 32
  // bits.
  if (text.size() != count) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

QColor rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return QColor(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b), static_cast<int>(a));
}

}  // namespace

std::optional<QColor> parse_rrggbb(std::string_view text) {
  if (!text.starts_with('#')) return std::nullopt;
  auto v = hex_digits(text.substr(1), 6);
  if (!v) return std::nullopt;
  // "#1668c9" gives 22, 104, 201 and the opaque alpha 255.
  return rgba(*v >> 16 & 0xff, *v >> 8 & 0xff, *v & 0xff, 0xff);
}

std::optional<QColor> parse_rrggbbaa(std::string_view text) {
  if (!text.starts_with('#')) return std::nullopt;
  auto v = hex_digits(text.substr(1), 8);
  if (!v) return std::nullopt;
  return rgba(*v >> 24 & 0xff, *v >> 16 & 0xff, *v >> 8 & 0xff, *v & 0xff);
}

std::optional<QColor> parse_aarrggbb(std::string_view text) {
  if (!text.starts_with('#')) return std::nullopt;
  auto v = hex_digits(text.substr(1), 8);
  if (!v) return std::nullopt;
  // "#80ffffff" is white at alpha 128 here; read with alpha last it would be an opaque colour with
  // red 128.
  return rgba(*v >> 16 & 0xff, *v >> 8 & 0xff, *v & 0xff, *v >> 24 & 0xff);
}

std::optional<QColor> parse_0xaarrggbb(std::string_view text) {
  if (!text.starts_with("0x") && !text.starts_with("0X")) return std::nullopt;
  auto v = hex_digits(text.substr(2), 8);
  if (!v) return std::nullopt;
  return rgba(*v >> 16 & 0xff, *v >> 8 & 0xff, *v & 0xff, *v >> 24 & 0xff);
}

std::optional<QColor> parse_palette_value(std::string_view text) {
  if (text == "transparent") return QColor(0, 0, 0, 0);
  constexpr std::string_view kAlpha = " alpha ";
  // In "#1668c9 alpha 128" the separator is found at 7 and the number starts at 14; its value
  // replaces the 255 set by parse_rrggbb.
  if (const auto at = text.find(kAlpha); at != std::string_view::npos) {
    auto color = parse_rrggbb(text.substr(0, at));
    const auto alpha = parse_alpha_byte(text.substr(at + kAlpha.size()));
    if (!color || !alpha) return std::nullopt;
    color->setAlpha(*alpha);
    return color;
  }
  if (auto c = parse_rrggbb(text)) return c;
  return parse_rrggbbaa(text);
}

std::optional<double> parse_percent_opacity(std::string_view text) {
  if (text.ends_with('%')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "50x" is refused only by comparing
  // the end.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Written as a negated range so that NaN, which from_chars accepts as "nan", fails too.
  if (!(value >= 0.0 && value <= 100.0)) return std::nullopt;
  return value / 100.0;
}

std::optional<int> parse_alpha_byte(std::string_view text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A minus sign is parsed, so "-1" gets this far and is refused by the range.
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 255) return std::nullopt;
  return value;
}

QColor parse_hex_color(std::string_view text, const QColor& fallback) {
  const auto colour = parse_rrggbb(text);
  return colour ? *colour : fallback;
}

}  // namespace kelv::app::ui
