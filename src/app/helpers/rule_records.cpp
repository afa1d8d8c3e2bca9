#include "app/helpers/rule_records.h"

#include <array>
#include <limits>

#include <fmt/format.h>

#include "core/records/lang.h"

namespace kelv::app::helpers {

using core::records::pick;

namespace {

constexpr std::array<std::string_view, 5> kFields{"from", "domain", "subject", "body", "attachment"};

std::string text_member(const nlohmann::json& obj, const char* name, std::string fallback = {}) {
  if (obj.is_object()) {
    const auto it = obj.find(name);
    if (it != obj.end() && it->is_string()) return it->get<std::string>();
  }
  return fallback;
}

std::string field_label(std::int32_t code, std::uint8_t lang) {
  switch (code) {
    case 1: return pick(lang, "Domaine", "Domain", "Domain");
    case 2: return pick(lang, "Objet", "Subject", "Betreff");
    case 3: return pick(lang, "Corps", "Body", "Inhalt");
    case 4: return pick(lang, "Avec pièce jointe", "Has an attachment", "Mit Anhang");
    default: return pick(lang, "De", "From", "Von");
  }
}

}  // namespace

std::vector<ConditionPair> conditions_from_json(const nlohmann::json& array) {
  std::vector<ConditionPair> out;
  if (!array.is_array()) return out;
  for (const auto& c : array) out.emplace_back(text_member(c, "field", "from"), text_member(c, "value"));
  return out;
}

nlohmann::json conditions_to_json(const std::vector<ConditionPair>& conditions) {
  auto out = nlohmann::json::array();
  for (const auto& [field, value] : conditions) out.push_back({{"field", field}, {"value", value}});
  return out;
}

std::int32_t condition_field_code(std::string_view field) {
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (kFields[i] == field) return static_cast<std::int32_t>(i);
  }
  return 0;
}

std::vector<ConditionRow> condition_rows(const std::vector<ConditionPair>& conditions) {
  std::vector<ConditionRow> rows;
  rows.reserve(conditions.size());
  for (const auto& [field, value] : conditions) rows.push_back({value, condition_field_code(field)});
  return rows;
}

std::string condition_text(const nlohmann::json& condition, std::uint8_t lang) {
  const std::int32_t code = condition_field_code(text_member(condition, "field", "from"));
  if (code == 4) return field_label(4, lang);
  const std::string value = text_member(condition, "value");
  return fmt::format("{} {}", field_label(code, lang),
                     pick(lang, fmt::format("contient « {} »", value), fmt::format("contains “{}”", value),
                          fmt::format("enthält „{}“", value)));
}

std::string rule_description(const nlohmann::json& rule, std::uint8_t lang) {
  const bool any = text_member(rule, "match") == "any";
  const std::string joiner = any ? pick(lang, " ou ", " or ", " oder ") : pick(lang, " et ", " and ", " und ");
  std::string out;
  if (rule.is_object()) {
    const auto it = rule.find("conditions");
    if (it != rule.end() && it->is_array()) {
      for (const auto& c : *it) {
        if (!out.empty()) out += joiner;
        out += condition_text(c, lang);
      }
    }
  }
  const std::string category = text_member(rule, "category");
  if (!category.empty()) out += " → " + category;
  return out;
}

std::vector<RuleRow> rule_rows(const nlohmann::json& rules, std::uint8_t lang) {
  std::vector<RuleRow> rows;
  if (!rules.is_array()) return rows;
  for (const auto& r : rules) rows.push_back({text_member(r, "id"), rule_description(r, lang)});
  return rows;
}

nlohmann::json group_to_json(const AccountGroup& group) {
  return {{"id", group.id}, {"name", group.name}, {"accountIds", group.accountIds}};
}

std::vector<CheckRow> domain_check_rows(const nlohmann::json& checks) {
  std::vector<CheckRow> rows;
  if (!checks.is_array()) return rows;
  for (const auto& c : checks) {
    if (!c.is_object()) continue;
    const std::string level = text_member(c, "level", "\x01");
    rows.push_back({level == "ok" ? 0 : level == "warn" ? 1 : 2, text_member(c, "title"), text_member(c, "detail")});
  }
  return rows;
}

bool is_domain_check_report(const nlohmann::json& report) {
  if (!report.is_object()) return false;
  const auto d = report.find("domain");
  const auto ok = report.find("ok");
  return d != report.end() && d->is_string() && ok != report.end() && ok->is_boolean();
}

std::int64_t json_int64_or_zero(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? static_cast<std::int64_t>(u)
                                                                                     : 0;
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return 0;
}

std::string size_distribution_line(const nlohmann::json& report) {
  static constexpr std::array<std::string_view, 6> kBuckets{"1", "2", "3-5", "6-10", "11-50", "51+"};
  const nlohmann::json* sizes = nullptr;
  if (report.is_object()) {
    const auto it = report.find("sizes");
    if (it != report.end() && it->is_array()) sizes = &*it;
  }
  std::string out;
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    const std::int64_t n = sizes && i < sizes->size() ? json_int64_or_zero((*sizes)[i]) : 0;
    if (i) out += ", ";
    out += fmt::format("{}: {}", kBuckets[i], n);
  }
  return out;
}

}  // namespace kelv::app::helpers
