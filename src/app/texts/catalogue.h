// The translated texts of the user interface, generated from ui/texts/*.tsv:
// three literals a key, French, English and German.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/texts/catalogue_keys.h"
#include "app/texts/language.h"

namespace kelv::app::texts {

std::string_view text(TextKey key, Lang lang);
inline std::string_view text(TextKey key, double language) { return text(key, language_of(language)); }

// The text with its {} placeholders filled in order, for the texts of the
// C++ builders. The arguments are data, never read as a format.
template <class... Args>
std::string format(TextKey key, Lang lang, const Args&... args) {
  return fmt::format(fmt::runtime(text(key, lang)), args...);
}

std::string_view text_key_name(TextKey key);
// The key of a name, or nothing for an unknown name.
std::optional<TextKey> text_key(std::string_view name);

namespace detail {
struct CatalogueRow {
  std::string_view key;
  std::array<std::string_view, 3> texts;  // French, English, German
};
extern const CatalogueRow kCatalogue[kTextCount];
}  // namespace detail

}  // namespace kelv::app::texts
