/*
 * Translates between the stored preference object and what the settings pages show or send. The
 * functions work on JSON in memory; reading and saving it is the caller's part. Readers replace
 * missing or wrongly typed values with defaults, and an edit whose index or id matches nothing
 * leaves the existing entries as they are. Choices are stored as texts but shown as indexes, and
 * one table serves both directions; the send delay is stored in seconds and has its own pair of
 * mappings.
 */
#include "app/settings/inbox/prefs_lists.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <random>
#include <utility>

#include "app/helpers/collectors.h"
#include "app/common/quick_replies.h"
#include "app/settings/inbox/rule_draft.h"
#include "base/text/unicode.h"

namespace kelv::app::settings::inbox {

namespace {

// An option's position in `options` is the index the page uses. The views point at string
// literals, so they stay valid.
struct ChoiceKey {
  std::string_view key;
  std::vector<std::string_view> options;
};

// The order of the options is part of the contract with the pages: index 1 of "linkResolve" is
// "always". The first option is also what a missing or unknown text is shown as, so reordering
// changes defaults as well as meanings.
const std::vector<ChoiceKey>& choice_keys() {
  static const std::vector<ChoiceKey> keys = {
      {"afterRemove", {"next", "previous", "list"}},  {"darkMail", {"auto", "asis"}},
      {"linkResolve", {"ask", "always", "never"}},    {"markAsRead", {"open", "delay", "never"}},
      {"remoteImagesMode", {"proxy", "direct", "never"}}, {"replyPosition", {"top", "bottom"}},
      {"unreadCount", {"conversations", "messages"}},
  };
  return keys;
}

const ChoiceKey* find_choice(std::string_view key) {
  for (const auto& c : choice_keys())
    if (c.key == key) return &c;
  return nullptr;
}

// Writes the whole list. After any reply edit, even one that changed nothing, the object holds a
// list of its own instead of relying on the defaults.
void put_quick_replies(json& prefs, const std::vector<std::string>& list) {
  prefs["quickReplies"] = list;
}

// Gives a reference into `prefs`, so changes through it are changes of the object. A missing or
// wrongly typed value is first replaced by an empty array.
json& labels_of(json& prefs) {
  auto it = prefs.find("labels");
  if (it == prefs.end() || !it->is_array()) prefs["labels"] = json::array();
  return prefs["labels"];
}

bool id_is(const json& item, const std::string& id) {
  if (!item.is_object()) return false;
  // The type is tested before get_ref, which throws for a value that is not a text. An entry
  // without a text id matches nothing.
  auto it = item.find("id");
  return it != item.end() && it->is_string() && it->get_ref<const std::string&>() == id;
}

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray
// byte, which counts as one value).
std::size_t sequence_length(unsigned char lead) {
  // For example 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4. Bytes from 0xF8 up fail this test and
  // get 1 from the next one, as continuation bytes do from the last.
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::vector<std::string> string_items(const json& prefs, const char* key) {
  if (!prefs.is_object()) return {};
  auto it = prefs.find(key);
  return it == prefs.end() ? std::vector<std::string>{} : helpers::json_string_items(*it);
}

// Trims first, so outer spaces do not use up the limit, then counts UTF-8 sequences instead of
// bytes, so the cut does not fall inside a character. For "éa" the position goes 0, 2, 3.
std::string label_name_input(std::string_view typed) {
  const std::string_view t = base::text::trim_unicode_space(typed);
  std::size_t at = 0;
  for (std::size_t n = 0; n < kLabelNameLimit && at < t.size(); ++n) {
    // A sequence broken off at the end may announce more bytes than are left; min keeps the
    // position inside the text.
    at = std::min(t.size(), at + sequence_length(static_cast<unsigned char>(t[at])));
  }
  return std::string(t.substr(0, at));
}

// Makes a random id in the form of a version 4 UUID: 16 bytes from two 64-bit draws, written as 36
// characters.
std::string new_label_id() {
  static std::mutex mutex;
  static std::mt19937_64 random{std::random_device{}()};
  std::array<std::uint8_t, 16> b{};
  {
    // The generator is shared by all callers and changes with each draw.
    std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < b.size(); i += 8) {
      const std::uint64_t v = random();
      for (std::size_t k = 0; k < 8; ++k) b[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
  }
  // Sets the version digit to 4 and, in the next line, the two variant bits: 0xAB becomes 0x4B in
  // byte 6, and 0xFF becomes 0xBF in byte 8.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Dashes before these bytes give groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 0x0F];
  }
  return out;
}

// Every reply edit starts from this list, so the first edit of an object without one stores the
// defaults of `lang` with the change applied.
std::vector<std::string> quick_replies_for_edit(const json& prefs, int lang) {
  if (auto stored = common::quick_replies_in(prefs)) return std::move(*stored);
  return common::default_quick_replies(lang);
}

void add_quick_reply(json& prefs, const std::string& text, int lang) {
  auto list = quick_replies_for_edit(prefs, lang);
  // An empty text or an exact duplicate is not added.
  if (!text.empty() && std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
  put_quick_replies(prefs, list);
}

void edit_quick_reply(json& prefs, std::int32_t index, const std::string& text, int lang) {
  auto list = quick_replies_for_edit(prefs, lang);
  if (index >= 0 && static_cast<std::size_t>(index) < list.size()) {
    // Emptying a reply removes it, and the later ones move up by one.
    if (text.empty()) {
      list.erase(list.begin() + index);
    } else {
      list[static_cast<std::size_t>(index)] = text;
    }
  }
  put_quick_replies(prefs, list);
}

void move_quick_reply(json& prefs, std::int32_t index, std::int32_t offset, int lang) {
  auto list = quick_replies_for_edit(prefs, lang);
  // 32-bit wrapping, as the offset arrives from the view.
  const auto target = static_cast<std::int32_t>(static_cast<std::uint32_t>(index) + static_cast<std::uint32_t>(offset));
  const auto count = static_cast<std::int64_t>(list.size());
  if (index >= 0 && target >= 0 && index < count && target < count) {
    // The two replies change places and those between stay: in A, B, C, D, index 0 with offset 2
    // gives C, B, A, D.
    std::swap(list[static_cast<std::size_t>(index)], list[static_cast<std::size_t>(target)]);
  }
  put_quick_replies(prefs, list);
}

void remove_quick_reply(json& prefs, std::int32_t index, int lang) {
  auto list = quick_replies_for_edit(prefs, lang);
  if (index >= 0 && static_cast<std::size_t>(index) < list.size()) list.erase(list.begin() + index);
  put_quick_replies(prefs, list);
}

void reset_quick_replies(json& prefs, int lang) { put_quick_replies(prefs, common::default_quick_replies(lang)); }

void add_label(json& prefs, const std::string& name, const std::string& id) {
  json& labels = labels_of(prefs);
  json label = json::object();
  label["id"] = id;
  label["name"] = name;
  // The colour follows the number of labels already there: with 9 stored, 9 % 8 picks the entry at
  // index 1.
  label["color"] = std::string(label_palette[labels.size() % 8]);
  labels.push_back(std::move(label));
}

void rename_label(json& prefs, const std::string& id, const std::string& name) {
  // Each entry with this id is renamed, duplicates included; an unknown id changes no name.
  for (auto& item : labels_of(prefs))
    if (id_is(item, id)) item["name"] = name;
}

void recolor_label(json& prefs, const std::string& id, const std::string& color) {
  for (auto& item : labels_of(prefs))
    if (id_is(item, id)) item["color"] = color;
}

void remove_label(json& prefs, const std::string& id) {
  json& labels = labels_of(prefs);
  labels = items_without_id(labels, id);
}

std::optional<std::string> choice_option(std::string_view key, std::int32_t index) {
  const ChoiceKey* c = find_choice(key);
  // The negative test comes before the cast, which would turn -1 into a huge position.
  if (!c || index < 0 || static_cast<std::size_t>(index) >= c->options.size()) return std::nullopt;
  return std::string(c->options[static_cast<std::size_t>(index)]);
}

// The inverse of the mapping in prefs_record_values; the two must change together. Index 3 gives
// 10 seconds, and an index outside the range gives 5, the delay at index 2.
std::int64_t send_delay_of_index(std::int32_t index) {
  static constexpr std::int64_t kSeconds[] = {0, 3, 5, 10};
  return index >= 0 && index < 4 ? kSeconds[index] : 5;
}

void set_send_delay(json& prefs, std::int64_t seconds) { prefs["sendDelay"] = seconds; }

// Returns false and leaves `prefs` alone for an unknown key or index. The send delay is handled
// first because the table does not contain it.
bool set_choice_pref(json& prefs, std::string_view key, std::int32_t index) {
  if (key == "sendDelay") {
    set_send_delay(prefs, send_delay_of_index(index));
    return true;
  }
  auto text = choice_option(key, index);
  if (!text) return false;
  prefs[std::string(key)] = *text;
  return true;
}

void set_switch_pref(json& prefs, const std::string& key, bool on) {
  prefs[key] = on;
  // The two groupings also store that the user chose. Without the mark, prefs_record_values would
  // show "inboxCategories" as on even after it was switched off.
  if (key == "inboxCategories") prefs["inboxCategoriesChosen"] = true;
  if (key == "conversations") prefs["conversationsChosen"] = true;
}

json prefs_record_values(const json& prefs) {
  const json empty = json::object();
  const json& p = prefs.is_object() ? prefs : empty;
  // Keeps "missing or not a boolean" apart from a stored false, so that a fallback of true does
  // not override the user's off.
  auto boolean = [&](const char* key) -> std::optional<bool> {
    auto it = p.find(key);
    if (it == p.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
  };
  json out = json::object();
  for (const auto& c : choice_keys()) {
    // Stays 0, the first option, when the text is missing or not in the table.
    int index = 0;
    if (auto it = p.find(std::string(c.key)); it != p.end() && it->is_string()) {
      for (std::size_t i = 0; i < c.options.size(); ++i)
        if (it->get_ref<const std::string&>() == c.options[i]) index = static_cast<int>(i);
    }
    out[std::string(c.key)] = index;
  }
  int delay = 2;
  if (auto it = p.find("sendDelay"); it != p.end() && (it->is_number_integer())) {
    // A large unsigned value could turn negative in the conversion, so it is capped first. The cap
    // of 1000 is none of the offered delays and ends at index 2 like any other odd value.
    const auto v = it->is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), 1000))
                                            : it->get<std::int64_t>();
    // 10 seconds gives index 3; 7 is not offered and gives index 2, the five-second entry.
    delay = v == 0 ? 0 : v == 3 ? 1 : v == 5 ? 2 : v == 10 ? 3 : 2;
  }
  out["sendDelay"] = delay;
  struct Switch {
    const char* key;
    bool fallback;
  };
  for (const Switch s : {Switch{"alwaysShowRemoteImages", false}, Switch{"conversationBubbles", true},
                         Switch{"forwardAsAttachment", false}, Switch{"linkCleaning", true},
                         Switch{"linkConfirm", true}, Switch{"mutedArchive", false},
                         Switch{"readReceiptPrompt", true}, Switch{"showReceipts", false}}) {
    out[s.key] = boolean(s.key).value_or(s.fallback);
  }
  // The user's own choice of the two groupings counts only once made: an
  // explicit "not chosen" gives the default back.
  out["conversations"] = boolean("conversationsChosen") == std::optional<bool>(false)
                             ? true
                             : boolean("conversations").value_or(true);
  // This grouping needs the mark to be true before its stored value counts, while the one above
  // follows its value unless the mark is false. With no marks, a stored false shows
  // "conversations" off and "inboxCategories" on.
  out["inboxCategories"] = boolean("inboxCategoriesChosen") == std::optional<bool>(true)
                               ? boolean("inboxCategories").value_or(true)
                               : true;
  return out;
}

std::optional<LabelRow> label_row_from_json(const json& item) {
  if (!item.is_object()) return std::nullopt;
  const auto text = [&](const char* key) -> const std::string* {
    auto it = item.find(key);
    return it != item.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  const std::string* colour = text("color");
  const std::string* id = text("id");
  const std::string* name = text("name");
  if (id == nullptr || name == nullptr) return std::nullopt;
  // A missing colour takes this default, while a text that is present but malformed gets the
  // fallback below. `color_hex` keeps the text as stored in both cases.
  LabelRow row{colour != nullptr ? *colour : std::string("#2563eb"), *id, *name, {}};
  // "#" and six hexadecimal digits, else the second colour of the avatars'
  // fallback palette (#c2410c), so that a broken label stands out.
  const std::string& t = row.color_hex;
  bool hex = t.size() == 7 && t[0] == '#';
  for (std::size_t i = 1; hex && i < t.size(); ++i) hex = std::isxdigit(static_cast<unsigned char>(t[i])) != 0;
  // The digits were checked first because stoi throws when it finds none. "#2563eb" gives 37, 99,
  // 235.
  row.color = hex ? helpers::Rgba{static_cast<std::uint8_t>(std::stoi(t.substr(1, 2), nullptr, 16)),
                                  static_cast<std::uint8_t>(std::stoi(t.substr(3, 2), nullptr, 16)),
                                  static_cast<std::uint8_t>(std::stoi(t.substr(5, 2), nullptr, 16)), 255}
                  : helpers::Rgba{0xc2, 0x41, 0x0c, 255};
  return row;
}

std::optional<std::pair<std::string, json>> muted_since_entry(const json& since, const std::string& key) {
  if (!since.is_object()) return std::nullopt;
  auto it = since.find(key);
  if (it == since.end()) return std::nullopt;
  // Returns copies, so the result stays valid when `since` changes later.
  return std::pair<std::string, json>(key, *it);
}

std::vector<std::pair<std::string, json>> muted_since_remove(json& since, const std::vector<std::string>& keys) {
  std::vector<std::pair<std::string, json>> removed;
  if (!since.is_object()) return removed;
  for (auto it = since.begin(); it != since.end();) {
    if (std::ranges::find(keys, it.key()) != keys.end()) {
      // The value is moved out before the erase destroys it, and erase gives the next position, so
      // no entry is skipped.
      removed.emplace_back(it.key(), std::move(it.value()));
      it = since.erase(it);
    } else {
      ++it;
    }
  }
  return removed;
}

}  // namespace kelv::app::settings::inbox
