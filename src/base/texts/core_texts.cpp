/*
 * Looks up table texts by key and language and renders coded texts. CodedText::render and
 * TextArg::render call each other, so nested texts come out in the outer text's language.
 */
#include "base/texts/core_texts.h"

#include <atomic>
#include <cstddef>

#include <fmt/args.h>

#include "base/texts/coded_text.h"

namespace kelv::base::texts {

namespace {

// The key is the row index, unchecked, so the table must follow the enum's order.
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

namespace {
// Relaxed order is enough: no other data is published through this byte.
std::atomic<std::uint8_t> g_interface_lang{0};
}  // namespace

std::uint8_t interface_lang() {
  auto v = g_interface_lang.load(std::memory_order_relaxed);
  return v == 1 || v == 2 ? v : 0;
}
void set_interface_lang(std::uint8_t lang) { g_interface_lang.store(lang, std::memory_order_relaxed); }

std::string CodedText::render(int lang) const {
  std::string_view row_text = text(key, lang);
  // Without arguments the row skips fmt, so any braces in it stay as written.
  if (args.empty()) return std::string(row_text);
  fmt::dynamic_format_arg_store<fmt::format_context> store;
  // Rendered arguments are plain data; braces inside them are not read as fields.
  for (const TextArg& a : args) store.push_back(a.render(lang));
  return fmt::vformat(row_text, store);
}

std::string TextArg::render(int lang) const {
  if (text.empty()) return data;
  return data + text.front().render(lang);
}

std::string CodedText::render() const { return render(interface_lang()); }

}  // namespace kelv::base::texts
