/*
 * Upper-cases UTF-8 through ICU's UTF-16 strings and back, and reads a text's first character.
 */
#include "app/helpers/case_map.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/text/unicode.h"

namespace kelv::app::helpers {

std::string upper_full(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the user's language: "i" gives "I", where
  // Turkish rules would give a dotted capital.
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string upper_char(char32_t cp) {
  if (cp == 0) return {};
  icu::UnicodeString u(static_cast<UChar32>(cp));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::optional<char32_t> first_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t pos = 0;
  return base::text::next_code_point(text, pos);
}

}  // namespace kelv::app::helpers
