/*
 * Decodes the address one code point at a time, folds its UTF-16 units into a 32-bit hash and uses
 * the remainder as a palette index.
 */
#include "app/accounts_setup/account_colour.h"

#include <array>
#include <cstdint>

#include "base/text/unicode.h"

namespace kelv::app::accounts_setup {

std::string account_colour(std::string_view address) {
  static constexpr std::array<const char*, 10> kPalette{"#e11d48", "#c2410c", "#b45309", "#047857", "#0f766e",
                                                        "#0369a1", "#1668c9", "#4f46e5", "#7c3aed", "#a21caf"};
  // Unsigned, so a long address wraps around instead of overflowing: "ab" gives 97 * 31 + 98 =
  // 3105, entry 5, "#0369a1".
  std::uint32_t h = 0;
  std::size_t pos = 0;
  while (pos < address.size()) {
    const char32_t c = base::text::next_code_point(address, pos);
    if (c >= 0x10000) {
      // A code point beyond the first plane counts as its two surrogates.
      const char32_t v = c - 0x10000;
      h = h * 31u + static_cast<std::uint32_t>(0xD800 + (v >> 10));
      h = h * 31u + static_cast<std::uint32_t>(0xDC00 + (v & 0x3FF));
    } else {
      h = h * 31u + static_cast<std::uint32_t>(c);
    }
  }
  return kPalette[h % kPalette.size()];
}

}  // namespace kelv::app::accounts_setup
