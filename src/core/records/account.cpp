/*
 * Loads the category rules from the preferences: each array element is read into a rule, then
 * checked, and those that pass are kept in stored order.
 */
#include "core/records/account.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace kelv::core::records {

namespace {
bool one_of(std::string_view s, std::initializer_list<std::string_view> set) {
  for (auto v : set)
    if (v == s) return true;
  return false;
}

bool has_non_blank(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto n = static_cast<std::int32_t>(s.size());
  std::int32_t i = 0;
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    // U8_NEXT sets a negative c on malformed UTF-8, which therefore counts as non-blank.
    if (c < 0 || !u_isUWhiteSpace(c)) return true;
  }
  return false;
}
}  // namespace

bool rule_is_valid(const Rule& rule) {
  if (!one_of(rule.category, {"primary", "newsletters", "promotions", "notifications"})) return false;
  if (!one_of(rule.match, {"all", "any"})) return false;
  if (rule.conditions.empty() || rule.conditions.size() > 10) return false;
  for (const auto& c : rule.conditions) {
    if (!one_of(c.field, {"from", "body", "domain", "subject", "attachment"})) return false;
    // The value is not examined here, so an empty or overlong one passes.
    if (c.field == "attachment") continue;
    // The limit counts bytes: 100 two-byte letters fit, 101 do not.
    if (!has_non_blank(c.value) || c.value.size() > 200) return false;
  }
  return true;
}

std::vector<Rule> load_category_rules(const Json& prefs) {
  std::vector<Rule> out;
  if (!prefs.is_object()) return out;
  const auto it = prefs.find("categoryRules");
  if (it == prefs.end() || !it->is_array()) return out;
  for (const auto& element : *it) {
    // Counts kept rules, so rejected elements take no place; valid ones after the 200th are
    // dropped.
    if (out.size() >= 200) break;
    auto rule = read_json_value<Rule>(element);
    if (rule && rule_is_valid(*rule)) out.push_back(std::move(*rule));
  }
  return out;
}

}  // namespace kelv::core::records
