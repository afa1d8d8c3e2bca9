// Conversions between the JSON records kept in the preferences and reports
// (category rules and their conditions, account groups, domain check
// reports, the size line of the mailbox consistency report) and the rows
// the windows show. Texts in the interface language `lang` (1 English,
// 2 German, any other value French).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelv::app::helpers {

using ConditionPair = std::pair<std::string, std::string>;  // (field, value)

// "field" when a text (else "from"), "value" when a text (else "").
std::vector<ConditionPair> conditions_from_json(const nlohmann::json& array);
nlohmann::json conditions_to_json(const std::vector<ConditionPair>& conditions);

// 0 from, 1 domain, 2 subject, 3 body, 4 attachment; any other text 0.
std::int32_t condition_field_code(std::string_view field);
struct ConditionRow {
  std::string value;
  std::int32_t field = 0;
  bool operator==(const ConditionRow&) const = default;
};
std::vector<ConditionRow> condition_rows(const std::vector<ConditionPair>& conditions);
// The field's label, a blank and the value part; the attachment label alone.
std::string condition_text(const nlohmann::json& condition, std::uint8_t lang);
// The conditions' texts joined by the rule's match word, then the category.
std::string rule_description(const nlohmann::json& rule, std::uint8_t lang);

struct RuleRow {
  std::string id;
  std::string description;
  bool operator==(const RuleRow&) const = default;
};
std::vector<RuleRow> rule_rows(const nlohmann::json& rules, std::uint8_t lang);

struct AccountGroup {
  std::string id;
  std::string name;
  std::vector<std::string> accountIds;
};
nlohmann::json group_to_json(const AccountGroup& group);

struct CheckRow {
  std::int32_t level = 2;  // 0 ok, 1 warn, 2 anything else
  std::string title;
  std::string detail;
  bool operator==(const CheckRow&) const = default;
};
// One row per object of a sending-domain check's "checks" array; other
// items are passed over.
std::vector<CheckRow> domain_check_rows(const nlohmann::json& checks);
// Whether a domain check report can be shown: "domain" a text, "ok" a boolean.
bool is_domain_check_report(const nlohmann::json& report);
// "1: n, 2: n, 3-5: n, 6-10: n, 11-50: n, 51+: n" from the report's "sizes".
std::string size_distribution_line(const nlohmann::json& report);

// A JSON integer within the signed 64-bit range; anything else 0.
std::int64_t json_int64_or_zero(const nlohmann::json& value);

}  // namespace kelv::app::helpers
