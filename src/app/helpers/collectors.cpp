/*
 * Builds new lists from stored values, keeping the source order and leaving the input untouched.
 */
#include "app/helpers/collectors.h"

#include "app/helpers/trim.h"
#include "base/text/unicode.h"

namespace kelv::app::helpers {

std::vector<std::string> json_string_items(const nlohmann::json& array) {
  std::vector<std::string> out;
  // Iterating a bare JSON string would visit the string itself as one item, and an object its
  // values, so both are turned away here.
  if (!array.is_array()) return out;
  for (const auto& item : array) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

std::vector<std::string> present_texts(const std::vector<std::optional<std::string>>& texts) {
  std::vector<std::string> out;
  for (const auto& t : texts) {
    if (t && !t->empty()) out.push_back(*t);
  }
  return out;
}

std::vector<std::string> account_ids(const std::vector<core::records::Account>& accounts) {
  std::vector<std::string> ids;
  ids.reserve(accounts.size());
  for (const auto& a : accounts) ids.push_back(a.id);
  return ids;
}

std::vector<std::string> trimmed_lowercase_texts(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  // A blank text becomes an empty entry instead of being dropped, so result i always belongs to
  // texts[i].
  for (const auto& t : texts) out.push_back(base::text::lower_full(trim_whitespace(t)));
  return out;
}

}  // namespace kelv::app::helpers
