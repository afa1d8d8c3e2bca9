// The core's texts: three literals a key (French, English, German),
// generated from the tables src/base/texts/*.tsv by gen_texts.py, the same
// generator and table format as the user interface's catalogue. The core
// names a text by its key and fills its placeholders with its data; it
// writes no language's words itself.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/texts/core_text_keys.h"

namespace kelv::base::texts {

// The text of `key` in a language number: 1 English, 2 German, any other
// value French.
std::string_view text(CoreText key, int lang);

// The same as a C string, for the callers that hand a text on as one: every
// text of the tables is a literal, so it ends with a null character.
const char* c_text(CoreText key, int lang);

// The text with its {} placeholders filled in order. The arguments are
// data, never read as a format.
template <class... Args>
std::string format(CoreText key, int lang, const Args&... args) {
  return fmt::format(fmt::runtime(text(key, lang)), args...);
}

// Whether `s` is the text of `key` in any of the three languages: for a
// text a caller receives back, whatever language it was made in.
bool is_text(std::string_view s, CoreText key);

// "Table.key", for logs and the generator's checks.
std::string_view text_key_name(CoreText key);

namespace detail {
struct CoreTextRow {
  std::string_view key;
  std::array<std::string_view, 3> texts;  // French, English, German
};
extern const CoreTextRow kCoreTexts[kCoreTextCount];
}  // namespace detail

}  // namespace kelv::base::texts
