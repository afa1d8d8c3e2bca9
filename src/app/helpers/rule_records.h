// Conversions between the JSON records kept in the preferences and reports
// (category rules and their conditions, account groups, domain check
// reports, the enumerations of the mailbox consistency report) and the rows
// the windows show.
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
// One row per object of the array; other elements give none.
std::vector<CheckRow> check_rows(const nlohmann::json& checks);
// Whether a domain check report can be shown: "domain" a text, "ok" a boolean.
bool is_domain_check_report(const nlohmann::json& report);
// The enumerations of the mailbox consistency report. Members of a JSON
// object come in ascending byte order of their keys; counts are read with
// `json_int64_or_zero`.
// "1: n", "2: n", "3-5: n", "6-10: n", "11-50: n", "51+: n": element i of the
// report's "sizes" for bucket i (0 when missing, not an array or shorter).
std::vector<std::string> size_bucket_items(const nlohmann::json& report);
// "kind n" for each member of the "kinds" object, in key order; none for
// anything but an object.
std::vector<std::string> kind_count_items(const nlohmann::json& kinds);
// The member names of the "samples" object, in key order.
std::vector<std::string> sample_group_names(const nlohmann::json& samples);
// The string items of one sample group, in order; other items skipped.
std::vector<std::string> sample_texts(const nlohmann::json& group);
// The bucket items joined with ", ".
std::string size_distribution_line(const nlohmann::json& report);

// A JSON integer within the signed 64-bit range; anything else 0.
std::int64_t json_int64_or_zero(const nlohmann::json& value);

}  // namespace kelv::app::helpers
