// Names as the windows show them: avatar initials and colours, the
// character filters applied to display names before they reach a header
// or an avatar, and the rows of the linked-devices list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::app::helpers {

// Line feed, carriage return, '"', ',', ';', '<' and '>' become a blank.
std::string clean_header_name_chars(std::string_view name);
// Every character that is not alphabetic, numeric, white space or '-'
// becomes a blank.
std::string clean_initials_chars(std::string_view name);
// The full upper-case form of the character; "" without one.
std::string upper_initial(std::optional<char32_t> c);
// One or two upper-case initials of the name (first and last word), else
// the fallback's first character, else "?".
std::string avatar_initials(const std::optional<std::string_view>& name,
                            const std::optional<std::string_view>& fallback);

struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  bool operator==(const Rgba&) const = default;
};
// h = h * 31 + u over the UTF-16 code units of the key, 32-bit wrap-around.
std::uint32_t palette_hash(std::string_view key);
// One of the ten palette colours, chosen by palette_hash modulo 10.
Rgba palette_color(std::string_view key);
// "#rrggbb" (any number of leading '#', seven bytes in all) as a colour,
// else the palette colour of the key.
Rgba label_color(const std::optional<std::string_view>& color, std::string_view key);

struct DeviceEntry {
  std::optional<std::string> name;
  std::string fallback;
  std::vector<std::string> kinds;
};
struct DeviceRow {
  std::string initial;
  std::string phone_mark;
  std::string secondary;
  std::string name;
  bool selected = false;
  bool operator==(const DeviceRow&) const = default;
};
std::vector<DeviceRow> device_rows(const std::vector<DeviceEntry>& entries, std::string_view phone_text);

}  // namespace kelv::app::helpers
