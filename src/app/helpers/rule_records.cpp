/*
 * Reads loosely typed JSON without letting a wrong shape throw: a value of another type gives a
 * fallback text, an empty list, no row or a zero. The readers of conditions and checks take their
 * texts through text_member, and counts go through json_int64_or_zero. Conditions pass from JSON
 * to pairs, and the pairs go either back to JSON or on to rows with a numeric field code. The
 * distribution line is joined from the bucket items, so both show the same counts.
 */
#include "app/helpers/rule_records.h"

#include <array>
#include <limits>

#include <fmt/format.h>


namespace kelv::app::helpers {

namespace {

// The position in this table is the code that condition_field_code returns, so reordering the
// entries changes what a code means.
constexpr std::array<std::string_view, 5> kFields{"from", "domain", "subject", "body", "attachment"};

std::string text_member(const nlohmann::json& obj, const char* name, std::string fallback = {}) {
  if (obj.is_object()) {
    const auto it = obj.find(name);
    // The type test has to come before get, which throws when a number or null is read as a
    // string.
    if (it != obj.end() && it->is_string()) return it->get<std::string>();
  }
  return fallback;
}

}  // namespace

std::vector<ConditionPair> conditions_from_json(const nlohmann::json& array) {
  std::vector<ConditionPair> out;
  if (!array.is_array()) return out;
  // An element that is not an object still gives a pair, ("from", ""), so the result has as many
  // entries as the array.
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
  // An unknown text shares code 0 with "from", so the code alone cannot restore the original text.
  return 0;
}

std::vector<ConditionRow> condition_rows(const std::vector<ConditionPair>& conditions) {
  std::vector<ConditionRow> rows;
  rows.reserve(conditions.size());
  for (const auto& [field, value] : conditions) rows.push_back({value, condition_field_code(field)});
  return rows;
}

nlohmann::json group_to_json(const AccountGroup& group) {
  return {{"id", group.id}, {"name", group.name}, {"accountIds", group.accountIds}};
}

std::vector<CheckRow> check_rows(const nlohmann::json& checks) {
  std::vector<CheckRow> rows;
  if (!checks.is_array()) return rows;
  for (const auto& c : checks) {
    // Something that is not an object names no check: no row, rather than
    // an empty failed one.
    if (!c.is_object()) continue;
    // The fallback equals neither "ok" nor "warn", so a level that is missing or not a text ends
    // up as 2, like an unknown one.
    const std::string level = text_member(c, "level", "\x01");
    rows.push_back({level == "ok" ? 0 : level == "warn" ? 1 : 2, text_member(c, "title"), text_member(c, "detail")});
  }
  return rows;
}

bool is_domain_check_report(const nlohmann::json& report) {
  if (!report.is_object()) return false;
  const auto d = report.find("domain");
  const auto ok = report.find("ok");
  // Only the type of "ok" counts here: a report whose "ok" is false passes as well.
  return d != report.end() && d->is_string() && ok != report.end() && ok->is_boolean();
}

std::int64_t json_int64_or_zero(const nlohmann::json& value) {
  // Unsigned values are taken first because is_number_integer is true for them too, and a plain
  // get would wrap large ones. 9223372036854775808, one above the signed maximum, gives 0 here and
  // not a negative count.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? static_cast<std::int64_t>(u)
                                                                                     : 0;
  }
  // A number stored as floating point is not an integer to the library, so 3.0 gives 0.
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return 0;
}

std::vector<std::string> size_bucket_items(const nlohmann::json& report) {
  static constexpr std::array<std::string_view, 6> kBuckets{"1", "2", "3-5", "6-10", "11-50", "51+"};
  const nlohmann::json* sizes = nullptr;
  if (report.is_object()) {
    const auto it = report.find("sizes");
    if (it != report.end() && it->is_array()) sizes = &*it;
  }
  std::vector<std::string> out;
  out.reserve(kBuckets.size());
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    // With "sizes" as [4, 1] the items are "1: 4" and "2: 1", then a zero for each of the other
    // four buckets. Elements after the sixth are not read.
    const std::int64_t n = sizes && i < sizes->size() ? json_int64_or_zero((*sizes)[i]) : 0;
    out.push_back(fmt::format("{}: {}", kBuckets[i], n));
  }
  return out;
}

std::vector<std::string> kind_count_items(const nlohmann::json& kinds) {
  std::vector<std::string> out;
  if (!kinds.is_object()) return out;
  for (auto it = kinds.begin(); it != kinds.end(); ++it)
    out.push_back(it.key() + " " + std::to_string(json_int64_or_zero(*it)));
  return out;
}

std::vector<std::string> sample_group_names(const nlohmann::json& samples) {
  std::vector<std::string> out;
  if (!samples.is_object()) return out;
  for (auto it = samples.begin(); it != samples.end(); ++it) out.push_back(it.key());
  return out;
}

std::vector<std::string> sample_texts(const nlohmann::json& group) {
  std::vector<std::string> out;
  if (!group.is_array()) return out;
  for (const auto& item : group)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

std::string size_distribution_line(const nlohmann::json& report) {
  std::string out;
  for (const auto& item : size_bucket_items(report)) {
    // No bucket item is ever empty, so an empty result marks exactly the first one.
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

}  // namespace kelv::app::helpers
