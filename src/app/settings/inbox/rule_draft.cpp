/*
 * Turns stored rule JSON into an editable draft and back, and builds the keys and texts by which
 * the rules list shows its rows. A draft comes from load_rule_draft or new_rule_draft, passes
 * through the edit functions, is checked by draft_complete, and returns to the list through
 * rule_from_draft and rules_with. No state is kept between calls: the list functions return a
 * changed copy, and only the condition edits change their argument. Stored members of an
 * unexpected shape are read as empty or as a default.
 */
#include "app/settings/inbox/rule_draft.h"

#include <map>

#include "app/texts/language.h"
#include "app/texts/settings_texts.h"
#include "base/text/unicode.h"

namespace kelv::app::settings::inbox {

namespace {

// The position in each table is the index the editor uses, so reordering changes what an index
// means. The bounds 5 and 4 are written out again in the functions below and must follow the table
// sizes.
constexpr std::string_view kFields[] = {"from", "domain", "subject", "body", "attachment"};
constexpr std::string_view kCategories[] = {"primary", "newsletters", "promotions", "notifications"};

// Absent, not a text and empty all come back as "", so a caller that must tell them apart has to
// look at the JSON itself.
std::string text_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool in_range(const RuleDraft& d, std::int32_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < d.conditions.size();
}

}  // namespace

std::string_view condition_field_name(std::int32_t index) {
  return index >= 0 && index < 5 ? kFields[index] : kFields[0];
}

std::string_view category_name(std::int32_t index) {
  return index >= 0 && index < 4 ? kCategories[index] : kCategories[0];
}

std::int32_t category_index(std::string_view category) {
  for (std::int32_t i = 0; i < 4; ++i)
    if (kCategories[i] == category) return i;
  // Affects only the index shown: the draft keeps its unknown category text, and saving writes
  // that text back unless a category is picked.
  return 1;
}

bool draft_complete(const RuleDraft& draft) {
  if (draft.conditions.empty()) return false;
  for (const auto& [field, value] : draft.conditions) {
    if (field == "attachment") continue;
    // Trimming serves the test only; the value is stored with its blanks. A field with an unknown
    // name needs a value too.
    if (base::text::trim_unicode_space(value).empty()) return false;
  }
  return true;
}

nlohmann::json rule_from_draft(const RuleDraft& draft) {
  nlohmann::json rule = nlohmann::json::object();
  rule["category"] = draft.category;
  rule["conditions"] = helpers::conditions_to_json(draft.conditions);
  rule["id"] = draft.id;
  rule["match"] = draft.any ? "any" : "all";
  return rule;
}

RuleDraft load_rule_draft(const nlohmann::json& rule) {
  RuleDraft d;
  d.id = text_member(rule, "id");
  d.any = text_member(rule, "match") == "any";
  // A category that is not a text reads as Primary; an empty text stays.
  const bool text_category = rule.is_object() && rule.contains("category") && rule["category"].is_string();
  // text_member would not do here, since it gives "" for a missing category as well as for an
  // empty one.
  d.category = text_category ? rule["category"].get<std::string>() : "primary";
  if (rule.is_object())
    if (auto it = rule.find("conditions"); it != rule.end() && it->is_array())
      d.conditions = helpers::conditions_from_json(*it);
  // The conditions open as stored, whatever their field and however many:
  // saving a rule the user only opened must not change what it says. The
  // field picker shows an unknown field as its first choice until picked.
  return d;
}

RuleDraft new_rule_draft(std::string id) {
  RuleDraft d;
  d.id = std::move(id);
  // The empty value keeps a new draft incomplete until something is typed.
  d.conditions.emplace_back("from", "");
  return d;
}

nlohmann::json rules_with(const nlohmann::json& rules, const nlohmann::json& rule) {
  nlohmann::json out = rules.is_array() ? rules : nlohmann::json::array();
  const auto id_of = [](const nlohmann::json& r) -> std::optional<std::string> {
    if (!r.is_object()) return std::nullopt;
    auto it = r.find("id");
    if (it == r.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  // Compared as optionals, so a rule without a text id differs from one whose id is "".
  const auto wanted = id_of(rule);
  for (auto& r : out) {
    if (id_of(r) == wanted) {
      r = rule;
      return out;
    }
  }
  out.push_back(rule);
  return out;
}

nlohmann::json items_without_id(const nlohmann::json& items, const std::string& id) {
  nlohmann::json out = nlohmann::json::array();
  if (!items.is_array()) return out;
  for (const auto& item : items) {
    const auto it = item.is_object() ? item.find("id") : item.end();
    // The object test is repeated first so that the end iterator of a non-object is never compared
    // or read as a member.
    const bool same = item.is_object() && it != item.end() && it->is_string() && it->get_ref<const std::string&>() == id;
    if (!same) out.push_back(item);
  }
  return out;
}

std::vector<std::string> rule_row_keys(const nlohmann::json& rules) {
  std::vector<std::string> keys;
  if (!rules.is_array()) return keys;
  // Counted in a pass of its own, because the first holder of a shared id must already know of the
  // later ones. Ids "a", "b", "a", "" give the keys "#0", "b", "#2", "#3".
  std::map<std::string, int> held;
  for (const auto& r : rules)
    if (r.is_object() && r.contains("id") && r["id"].is_string()) ++held[r["id"].get<std::string>()];
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const auto& r = rules[i];
    // Ids starting with "#" are refused because a rule with the id "#0" could otherwise share its
    // key with the rule at position 0. The empty test must precede the look at the first
    // character.
    const bool own = r.is_object() && r.contains("id") && r["id"].is_string() &&
                     !r["id"].get_ref<const std::string&>().empty() && r["id"].get_ref<const std::string&>()[0] != '#' &&
                     held[r["id"].get<std::string>()] == 1;
    keys.push_back(own ? r["id"].get<std::string>() : "#" + std::to_string(i));
  }
  return keys;
}

// A "#" key names a position, so it holds only for the list it was made from; after a deletion the
// later positions move down.
std::optional<std::size_t> rule_index_of_key(const nlohmann::json& rules, std::string_view key) {
  const auto keys = rule_row_keys(rules);
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return i;
  return std::nullopt;
}

// An index past the end removes nothing and gives a full copy.
nlohmann::json rules_without_index(const nlohmann::json& rules, std::size_t index) {
  nlohmann::json out = nlohmann::json::array();
  if (!rules.is_array()) return out;
  for (std::size_t i = 0; i < rules.size(); ++i)
    if (i != index) out.push_back(rules[i]);
  return out;
}

std::string condition_text(const nlohmann::json& condition, int lang) {
  namespace st = texts::settings;
  const auto l = texts::language_of(lang);
  const int code = helpers::condition_field_code(text_member(condition, "field"));
  std::string text = st::notice_text(l, 0, "", "", code, 0);
  // Code 4 is the attachment condition, which ends after its label.
  if (code != 4) text += " " + st::notice_text(l, 4, text_member(condition, "value"), "", 0, 0);
  return text;
}

std::vector<std::string> condition_descriptions(const nlohmann::json& conditions, int lang) {
  std::vector<std::string> out;
  if (!conditions.is_array()) return out;
  for (const auto& c : conditions) {
    out.push_back(condition_text(c, lang));
  }
  return out;
}

std::vector<RuleRow> rule_rows(const nlohmann::json& rules, int lang) {
  std::vector<RuleRow> rows;
  const std::vector<std::string> keys = rule_row_keys(rules);
  rows.reserve(keys.size());
  // Indexing `rules` is sound because rule_row_keys gives one key per element, and none when it is
  // not an array.
  for (std::size_t i = 0; i < keys.size(); ++i) rows.push_back({keys[i], rule_description(rules[i], lang)});
  return rows;
}

std::string rule_description(const nlohmann::json& rule, int lang) {
  namespace st = texts::settings;
  const auto l = texts::language_of(lang);
  const std::string joiner = st::notice_text(l, text_member(rule, "match") == "any" ? 3 : 2, "", "", 0, 0);
  std::string conditions;
  if (rule.is_object())
    if (auto it = rule.find("conditions"); it != rule.end())
      for (const auto& text : condition_descriptions(*it, lang)) {
        // The joiner goes before every text but the first, so a single condition shows no match
        // word.
        if (!conditions.empty()) conditions += joiner;
        conditions += text;
      }
  const std::string category = text_member(rule, "category");
  // Stays 0, primary, when no table entry matches.
  std::int32_t index = 0;
  for (std::int32_t i = 0; i < 4; ++i)
    if (kCategories[i] == category) index = i;
  return st::notice_text(l, 5, conditions, st::notice_text(l, 1, "", "", index, 0), 0, 0);
}

void add_rule_condition(RuleDraft& draft) {
  // The limit stops additions only; a stored rule with more conditions opens whole and keeps them.
  if (draft.conditions.size() < kMaxRuleConditions) draft.conditions.emplace_back("subject", "");
}

void remove_rule_condition(RuleDraft& draft, std::int32_t index) {
  // The last condition cannot be removed. After a removal, the conditions behind it move down by
  // one index.
  if (draft.conditions.size() > 1 && in_range(draft, index)) draft.conditions.erase(draft.conditions.begin() + index);
}

void set_rule_condition_field(RuleDraft& draft, std::int32_t index, std::int32_t field) {
  // The value typed so far stays when the field changes.
  if (in_range(draft, index)) draft.conditions[static_cast<std::size_t>(index)].first = condition_field_name(field);
}

void set_rule_condition_value(RuleDraft& draft, std::int32_t index, const std::string& value) {
  if (in_range(draft, index)) draft.conditions[static_cast<std::size_t>(index)].second = value;
}

}  // namespace kelv::app::settings::inbox
