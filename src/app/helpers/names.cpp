/*
 * Derives initials, colours and list rows from names and keys, holding no state between calls.
 * Initials come from a filtered copy of the name cut into words, with the fallback used only when
 * no word is left. Colours come from a parsed hex text or, failing that, from a hash of the key,
 * so the same key gets the same colour each time.
 */
#include "app/helpers/names.h"

#include <algorithm>
#include <array>

#include "app/helpers/case_map.h"
#include "base/text/unicode.h"
#include "base/text/hex_digit.h"

namespace kelv::app::helpers {

using kelv::base::text::hex_digit_value;

namespace text = base::text;

namespace {

// The order matters: moving an entry changes the colour of the keys that hash to it. The size is
// repeated as the modulus in palette_color.
constexpr std::array<Rgba, 10> kPalette{{
    {0xe1, 0x1d, 0x48, 255},
    {0xc2, 0x41, 0x0c, 255},
    {0xb4, 0x53, 0x09, 255},
    {0x04, 0x78, 0x57, 255},
    {0x0f, 0x76, 0x6e, 255},
    {0x03, 0x69, 0xa1, 255},
    {0x16, 0x68, 0xc9, 255},
    {0x4f, 0x46, 0xe5, 255},
    {0x7c, 0x3a, 0xed, 255},
    {0xa2, 0x1c, 0xaf, 255},
}};

// The views point into s, which must outlive them. In a run of white space at equals start, so no
// empty words are stored.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t pos = 0, start = 0;
  while (pos < s.size()) {
    const std::size_t at = pos;
    if (text::is_white_space(text::next_code_point(s, pos))) {
      if (at > start) out.push_back(s.substr(start, at - start));
      start = pos;
    }
  }
  if (s.size() > start) out.push_back(s.substr(start));
  return out;
}

std::string upper_first(std::string_view word) { return upper_initial(first_char(word)); }

}  // namespace

std::string clean_header_name_chars(std::string_view name) {
  // The callback returns '\0' to keep a character and a blank to replace it. A line break would
  // otherwise end the header line, and the other characters delimit or quote addresses there.
  return text::replace_code_points(name, [](char32_t c) {
    constexpr std::u32string_view set = U"\n\r\",;<>";
    return set.find(c) != std::u32string_view::npos ? ' ' : '\0';
  });
}

std::string clean_initials_chars(std::string_view name) {
  return text::replace_code_points(name, [](char32_t c) {
    const bool keep = text::is_alphabetic(c) || text::is_numeric(c) || text::is_white_space(c) || c == '-';
    return keep ? '\0' : ' ';
  });
}

std::string upper_initial(std::optional<char32_t> c) { return c ? upper_char(*c) : std::string(); }

std::string avatar_initials(const std::optional<std::string_view>& name,
                            const std::optional<std::string_view>& fallback) {
  // Must stay alive while w is used. "O'Neil" becomes "O Neil" and gives "ON", whereas
  // "Anne-Marie" stays one word and gives "A".
  const std::string cleaned = clean_initials_chars(name.value_or(std::string_view()));
  const auto w = words(cleaned);
  if (w.size() == 1) return upper_first(w.front());
  if (w.size() >= 2) return upper_first(w.front()) + upper_first(w.back());
  if (fallback && !fallback->empty()) return upper_first(*fallback);
  return "?";
}

std::uint32_t palette_hash(std::string_view key) {
  std::uint32_t h = 0;
  std::size_t pos = 0;
  while (pos < key.size()) {
    const char32_t c = text::next_code_point(key, pos);
    // Code points above U+FFFF are hashed as their surrogate pair: U+1F600 adds 0xD83D, then
    // 0xDE00.
    if (c >= 0x10000) {
      const char32_t v = c - 0x10000;
      h = h * 31 + static_cast<std::uint32_t>(0xD800 + (v >> 10));
      h = h * 31 + static_cast<std::uint32_t>(0xDC00 + (v & 0x3FF));
    } else {
      h = h * 31 + static_cast<std::uint32_t>(c);
    }
  }
  return h;
}

// "ab" hashes to 97 * 31 + 98 = 3105, which picks entry 5; an empty key picks entry 0.
Rgba palette_color(std::string_view key) { return kPalette[palette_hash(key) % 10]; }

Rgba label_color(const std::optional<std::string_view>& color, std::string_view key) {
  // The length is tested before the '#' is removed, so the short form "#fff" gets the palette
  // colour.
  if (color && color->size() == 7) {
    std::string_view hex = *color;
    while (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    if (!hex.empty() && hex.front() == '+') hex.remove_prefix(1);
    // At most seven bytes remain, so the value always fits 32 bits.
    std::uint32_t v = 0;
    // Seven '#' leave no digits and must not pass as black.
    bool ok = !hex.empty();
    for (char c : hex) {
      const int d = hex_digit_value(c);
      if (d < 0) {
        ok = false;
        break;
      }
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
    if (ok) {
      // Each cast keeps the low eight bits: 0x1668c9 gives 0x16, 0x68 and 0xc9.
      return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v),
              255};
    }
  }
  return palette_color(key);
}

std::vector<DeviceRow> device_rows(const std::vector<DeviceEntry>& entries, std::string_view phone_text) {
  std::vector<DeviceRow> rows;
  rows.reserve(entries.size());
  for (const auto& e : entries) {
    DeviceRow r;
    r.name = e.name ? *e.name : e.fallback;
    r.initial = upper_first(r.name);
    if (std::find(e.kinds.begin(), e.kinds.end(), "phone") != e.kinds.end()) r.phone_mark = phone_text;
    // Set only beside a real name; otherwise the fallback is already the row's name and would
    // appear twice.
    if (e.name) r.secondary = e.fallback;
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace kelv::app::helpers
