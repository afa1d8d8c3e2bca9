/*
 * Looks texts up by using the key and language values directly as array indexes, so both enums
 * must keep the table's order.
 */
#include "app/texts/catalogue.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace kelv::app::texts {

std::string_view text(TextKey key, Lang lang) {
  return detail::kCatalogue[static_cast<std::size_t>(key)].texts[static_cast<std::size_t>(lang)];
}

std::string_view text_key_name(TextKey key) { return detail::kCatalogue[static_cast<std::size_t>(key)].key; }

std::optional<TextKey> text_key(std::string_view name) {
  // Built once, on the first call, and never freed, so lookups stay valid during program exit.
  static const auto* const index = [] {
    auto* map = new std::unordered_map<std::string_view, TextKey>();
    for (std::size_t i = 0; i < kTextCount; ++i) map->emplace(detail::kCatalogue[i].key, static_cast<TextKey>(i));
    return map;
  }();
  auto it = index->find(name);
  if (it == index->end()) return std::nullopt;
  return it->second;
}

}  // namespace kelv::app::texts
