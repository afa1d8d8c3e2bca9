// The changes the inbox and writing pages make to the preference object,
// one key at a time, as plain functions on the JSON: quick replies, labels,
// the choice and switch preferences, and the record the pages show. Texts
// are compared byte for byte; nothing here trims or folds a value unless
// it says so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/helpers/names.h"

namespace kelv::app::settings::inbox {

using nlohmann::json;

// The eight colours new labels take in turn, and the swatches of the editor.
inline constexpr std::string_view label_palette[8] = {"#2563eb", "#16a34a", "#d97706", "#db2777",
                                                      "#7c3aed", "#0891b2", "#dc2626", "#65a30d"};
inline constexpr std::size_t kLabelNameLimit = 40;

// The text items of the array member `key`, in order; an absent member or
// one that is not an array gives none, and items that are not texts are
// skipped.
std::vector<std::string> string_items(const json& prefs, const char* key);

// Trimmed of Unicode white space and cut to its first 40 scalar values.
std::string label_name_input(std::string_view typed);
// A random version-4 UUID in its 36-character text form.
std::string new_label_id();

// The quick replies an edit starts from: the string items of
// "quickReplies", or the defaults of `lang` (0 French, 1 English, 2 German)
// when the key is absent or not an array.
std::vector<std::string> quick_replies_for_edit(const json& prefs, int lang);
void add_quick_reply(json& prefs, const std::string& text, int lang);
// An empty text removes the reply.
void edit_quick_reply(json& prefs, std::int32_t index, const std::string& text, int lang);
void move_quick_reply(json& prefs, std::int32_t index, std::int32_t offset, int lang);
void remove_quick_reply(json& prefs, std::int32_t index, int lang);
void reset_quick_replies(json& prefs, int lang);

// `name` as label_name_input made it, `id` fresh.
void add_label(json& prefs, const std::string& name, const std::string& id);
void rename_label(json& prefs, const std::string& id, const std::string& name);
void recolor_label(json& prefs, const std::string& id, const std::string& color);
void remove_label(json& prefs, const std::string& id);

// The stored text of option `index` of a choice preference, or none for an
// unknown key or an index out of range ("sendDelay" is not one of them).
std::optional<std::string> choice_option(std::string_view key, std::int32_t index);
// Seconds of send-delay index 0 to 3; 5 for any other index.
std::int64_t send_delay_of_index(std::int32_t index);
// "sendDelay" as a JSON number of seconds.
void set_send_delay(json& prefs, std::int64_t seconds);
// The change a choice makes ("sendDelay" through set_send_delay); false
// when the key is unknown or the index out of range (nothing to store).
bool set_choice_pref(json& prefs, std::string_view key, std::int32_t index);
// The switch and, for "conversations" and "inboxCategories", its chosen flag.
void set_switch_pref(json& prefs, const std::string& key, bool on);

// One entry of "labels" as the settings window lists it. The colour text is
// the entry's "color" when that is a text, else the default blue "#2563eb";
// `color` is that text read as a colour when it is "#" and six hexadecimal
// digits, else the second colour of the avatars' fallback palette (#c2410c).
// An entry whose "id" or "name" is not a text gives none.
struct LabelRow {
  std::string color_hex;
  std::string id;
  std::string name;
  helpers::Rgba color;
};
std::optional<LabelRow> label_row_from_json(const json& item);

// The member `key` of a "mutedSince" object with a copy of its value, or
// none when the object has no such member.
std::optional<std::pair<std::string, json>> muted_since_entry(const json& since, const std::string& key);
// Takes every member whose key is one of `keys` out of the object, in key
// order, and gives the removed pairs in that order.
std::vector<std::pair<std::string, json>> muted_since_remove(json& since, const std::vector<std::string>& keys);

// The record the pages show: eight option indexes and ten switches, by
// their preference names.
json prefs_record_values(const json& prefs);

}  // namespace kelv::app::settings::inbox
