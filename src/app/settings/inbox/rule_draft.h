// The rule being edited in the settings window: its conditions, its match
// mode and the category it gives, with the conversions between the editor's
// indexes and the stored texts, and the rule record it becomes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/helpers/rule_records.h"

namespace kelv::app::settings::inbox {

inline constexpr std::size_t kMaxRuleConditions = 10;

struct RuleDraft {
  std::string id;
  bool any = false;
  std::vector<helpers::ConditionPair> conditions;  // (field, value)
  std::string category = "newsletters";
};

// 0 from, 1 domain, 2 subject, 3 body, 4 attachment; any other index "from".
std::string_view condition_field_name(std::int32_t index);
// 0 primary, 1 newsletters, 2 promotions, 3 notifications; any other "primary".
std::string_view category_name(std::int32_t index);
// The editor's index of a stored category: any unknown text opens as 1.
std::int32_t category_index(std::string_view category);

// At least one condition, and every condition but "attachment" has a value
// that is not blank.
bool draft_complete(const RuleDraft& draft);
// The stored form: keys "category", "conditions", "id", "match".
nlohmann::json rule_from_draft(const RuleDraft& draft);
// A stored rule opened for editing.
RuleDraft load_rule_draft(const nlohmann::json& rule);
// The one-line text of a stored condition in the window's words: the
// field's label, a blank and the quoted value; the attachment label alone
// (its value is not shown). A missing or unknown field counts as "from".
std::string condition_text(const nlohmann::json& condition, int lang);
// A new rule: a fresh id, newsletters, all conditions, one empty sender
// condition.
RuleDraft new_rule_draft(std::string id);

// `rules` (the stored array) with `rule` in place of the first rule of the
// same id (two rules without an id count as the same), or appended.
nlohmann::json rules_with(const nlohmann::json& rules, const nlohmann::json& rule);
// The items of a stored list without those whose "id" is the text `id`;
// items without a text "id" (other shapes included) all stay, in order.
nlohmann::json items_without_id(const nlohmann::json& items, const std::string& id);

// The keys the rows of the rules list name their rules by, one per rule in
// order: the rule's id when it is a text of its own (not empty, not
// starting with "#", held by no other rule), else "#" and the rule's
// position, so that a rule stored without an id, or sharing one, can still
// be opened and deleted alone.
std::vector<std::string> rule_row_keys(const nlohmann::json& rules);
// The position of the rule that `key` names; none when no row has it.
std::optional<std::size_t> rule_index_of_key(const nlohmann::json& rules, std::string_view key);
// `rules` without the rule at `index`.
nlohmann::json rules_without_index(const nlohmann::json& rules, std::size_t index);

// One text per element of a rule's "conditions" array, in `lang` (0 French,
// 1 English, 2 German): the field's name and the quoted "value" (empty when
// not a text); an attachment condition is its name alone, any field but
// the five offered reads as the sender. None when `conditions` is not an
// array.
std::vector<std::string> condition_descriptions(const nlohmann::json& conditions, int lang);
// The line the rules list shows for a stored rule: every condition
// description joined by the match word ("any": or, else and), an arrow and
// the category; an unknown category reads as Primary.
std::string rule_description(const nlohmann::json& rule, int lang);
// The rows of the rules list, one per element of the stored array in
// order: the key it is named by (rule_row_keys) and its description.
struct RuleRow {
  std::string key;
  std::string description;
  bool operator==(const RuleRow&) const = default;
};
std::vector<RuleRow> rule_rows(const nlohmann::json& rules, int lang);

// The edits of the editor; each ignores what it cannot apply.
void add_rule_condition(RuleDraft& draft);
void remove_rule_condition(RuleDraft& draft, std::int32_t index);
void set_rule_condition_field(RuleDraft& draft, std::int32_t index, std::int32_t field);
void set_rule_condition_value(RuleDraft& draft, std::int32_t index, const std::string& value);

}  // namespace kelv::app::settings::inbox
