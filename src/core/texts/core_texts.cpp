/*
 * Picks a fixed text by using the key as an index into one table, so enum and table must keep the
 * same order; languages 1 and 2 have their own column, and any other number reads column 0.
 */
#include "core/texts/core_texts.h"

#include <cstddef>

namespace kelv::core::texts {

namespace {

const detail::CoreTextRow& row(CoreText key) { return detail::kCoreTexts[static_cast<std::size_t>(key)]; }

}  // namespace

std::string_view text(CoreText key, int lang) {
  const auto& t = row(key).texts;
  return lang == 1 ? t[1] : lang == 2 ? t[2] : t[0];
}

const char* c_text(CoreText key, int lang) { return text(key, lang).data(); }

bool is_text(std::string_view s, CoreText key) {
  for (std::string_view t : row(key).texts)
    if (s == t) return true;
  return false;
}

std::string_view text_key_name(CoreText key) { return row(key).key; }

}  // namespace kelv::core::texts
