// The preference edits of the inbox and writing pages on their own: the
// list edits and the record as tables of cases, the rule draft, and the
// edit queue on a real database, where concurrent edits must all survive in
// the order they were asked for and a failed read must write nothing.
#include <gtest/gtest.h>

#include <optional>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "app/settings/inbox/muted_threads.h"
#include "app/common/prefs_edit_queue.h"
#include "app/settings/inbox/prefs_lists.h"
#include "app/settings/inbox/rule_draft.h"
#include "core/storage/db/bound_exec.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/local_prefs.h"
#include "core/storage/features/preferences.h"
#include "support/temp_dir.h"

namespace kelv::app::settings::inbox {
namespace {

using nlohmann::json;

// Each row edits its own copy of a record and checks only "quickReplies". The last argument of the
// list functions is the language: 1 gives the English defaults and 2 the German ones. It matters
// only where defaults are filled in, as in the first row, where the record has no list and the new
// text lands behind the three defaults.
TEST(InboxPrefsLists, QuickReplyEdits) {
  const json en_defaults = {"Got it, thanks.", "Got it, I'll take a look and get back to you.", "Read, thanks!"};
  struct Case {
    const char* name;
    json before;
    // Takes the record by reference and edits it in place, so a row that expects no change really
    // compares what the function left behind.
    std::function<void(json&)> edit;
    json after;
  };
  // A braced JSON list turns into an object only when each element is a pair starting with a text,
  // so {{"quickReplies", {"a", "b"}}} is an object holding an array. In the wrapping row, index 1
  // plus the largest 32-bit offset, 2147483647, does not fit in 32 bits, so the target place has
  // to be checked without a sum that wraps round to a negative index.
  const std::vector<Case> cases = {
      {"add without a list starts from the defaults", json::object(), [](json& p) { add_quick_reply(p, "Thanks!", 1); },
       {"Got it, thanks.", "Got it, I'll take a look and get back to you.", "Read, thanks!", "Thanks!"}},
      {"an exact duplicate is not added", {{"quickReplies", {"a", "b"}}}, [](json& p) { add_quick_reply(p, "a", 1); },
       {"a", "b"}},
      {"another letter case is added", {{"quickReplies", {"a"}}}, [](json& p) { add_quick_reply(p, "A", 1); },
       {"a", "A"}},
      {"an empty text is not added", {{"quickReplies", json::array()}}, [](json& p) { add_quick_reply(p, "", 1); },
       json::array()},
      {"items that are not texts go", {{"quickReplies", {1, "x", "y"}}}, [](json& p) { add_quick_reply(p, "z", 1); },
       {"x", "y", "z"}},
      {"an edit replaces", {{"quickReplies", {"a", "b"}}}, [](json& p) { edit_quick_reply(p, 1, "c", 1); }, {"a", "c"}},
      {"an empty edit removes", {{"quickReplies", {"a", "b"}}}, [](json& p) { edit_quick_reply(p, 0, "", 1); }, {"b"}},
      {"an edit out of range changes nothing", {{"quickReplies", {"a"}}}, [](json& p) { edit_quick_reply(p, 3, "c", 1); },
       {"a"}},
      {"move down swaps", {{"quickReplies", {"a", "b", "c"}}}, [](json& p) { move_quick_reply(p, 0, 1, 1); },
       {"b", "a", "c"}},
      {"the first does not move up", {{"quickReplies", {"a", "b"}}}, [](json& p) { move_quick_reply(p, 0, -1, 1); },
       {"a", "b"}},
      {"the last does not move down", {{"quickReplies", {"a", "b"}}}, [](json& p) { move_quick_reply(p, 1, 1, 1); },
       {"a", "b"}},
      {"a wrapping offset changes nothing", {{"quickReplies", {"a", "b"}}},
       [](json& p) { move_quick_reply(p, 1, std::numeric_limits<std::int32_t>::max(), 1); }, {"a", "b"}},
      {"a negative index changes nothing", {{"quickReplies", {"a", "b"}}}, [](json& p) { move_quick_reply(p, -1, 1, 1); },
       {"a", "b"}},
      {"remove", {{"quickReplies", {"a", "b"}}}, [](json& p) { remove_quick_reply(p, 0, 1); }, {"b"}},
      {"reset in German", {{"quickReplies", {"a"}}}, [](json& p) { reset_quick_replies(p, 2); },
       {"Erhalten, danke.", "Erhalten, ich sehe es mir an und melde mich bei Ihnen.", "Gelesen, danke!"}},
      {"an empty list stays empty until added to", {{"quickReplies", json::array()}},
       [](json& p) { remove_quick_reply(p, 0, 1); }, json::array()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json p = c.before;
    c.edit(p);
    // Reading a missing key with [] on a record that is not const inserts null, so an edit that
    // dropped the list altogether would show up here as null and not pass for an empty array.
    EXPECT_EQ(p["quickReplies"], c.after);
  }
  // With no list stored the edit page shows the defaults, whereas a stored empty array means the
  // user removed them all and has to stay empty.
  EXPECT_EQ(quick_replies_for_edit(json::object(), 1), en_defaults.get<std::vector<std::string>>());
}

// The expected colour follows from the length of the list at the moment of adding, taken modulo
// the eight palette colours. The first label gets colour 0, the eighth colour 7, and the ninth,
// added at length 8, starts again at colour 0.
TEST(InboxPrefsLists, LabelsTakeThePaletteInTurn) {
  json p = json::object();
  for (int i = 0; i < 9; ++i) add_label(p, "L" + std::to_string(i), "id" + std::to_string(i));
  EXPECT_EQ(p["labels"][0]["color"], "#2563eb");
  EXPECT_EQ(p["labels"][7]["color"], "#65a30d");
  EXPECT_EQ(p["labels"][8]["color"], "#2563eb");
  // After one of three is removed the next takes colour 2.
  json q = json::object();
  // All three share the name "L": names may repeat, and the id alone tells labels apart in the
  // edits below.
  for (int i = 0; i < 3; ++i) add_label(q, "L", "id" + std::to_string(i));
  remove_label(q, "id1");
  // Two labels are left, so the new one is added at length 2 and takes colour 2. The label "id2"
  // was given that same colour earlier: the rule counts entries and does not look for an unused
  // colour.
  add_label(q, "new", "id9");
  EXPECT_EQ(q["labels"].size(), 3u);
  EXPECT_EQ(q["labels"][2]["color"], "#d97706");
  // Rename and recolour touch the one id; an unknown id changes nothing.
  rename_label(q, "id0", "Work");
  recolor_label(q, "id9", "#7c3aed");
  // Taken after the edits that do change something, so the comparison below covers just the three
  // calls with an unknown id.
  const json before = q;
  rename_label(q, "nope", "x");
  recolor_label(q, "nope", "#000000");
  remove_label(q, "nope");
  EXPECT_EQ(q, before);
  EXPECT_EQ(q["labels"][0]["name"], "Work");
  EXPECT_EQ(q["labels"][2]["color"], "#7c3aed");
  // Items of any shape stay in the list and count for the colour.
  json r = {{"labels", {42, {{"name", "no id"}}}}};
  // The number 42 and the object without an id make the length 2, hence colour 2 for the label
  // added here.
  add_label(r, "third", "id");
  EXPECT_EQ(r["labels"].size(), 3u);
  EXPECT_EQ(r["labels"][2]["color"], "#d97706");
}

// How one stored label entry is listed: the colour text falls back to the
// default blue when it is not a text, an unreadable colour draws the second
// palette colour, and an entry without a text id or name is skipped.
TEST(InboxPrefsLists, LabelRowsFromStoredEntries) {
  struct Case {
    // Kept as JSON text so that rows can hold entries of any shape, including an array in place of
    // an object.
    const char* entry;
    std::optional<std::string> color_hex;  // none: no row
    helpers::Rgba color;
  };
  // The colour #c2410c, fully opaque. Only the drawn colour falls back to it; the colour text of
  // the row stays as stored, so "blue" is still listed as "blue".
  const helpers::Rgba fallback{0xc2, 0x41, 0x0c, 255};
  const Case cases[] = {
      {R"({"id":"a","name":"A","color":"#16a34a"})", "#16a34a", {0x16, 0xa3, 0x4a, 255}},
      {R"({"id":"a","name":"A","color":"#ABCDEF"})", "#ABCDEF", {0xab, 0xcd, 0xef, 255}},
      {R"({"id":"a","name":"A"})", "#2563eb", {0x25, 0x63, 0xeb, 255}},
      {R"({"id":"a","name":"A","color":12})", "#2563eb", {0x25, 0x63, 0xeb, 255}},
      {R"({"id":"a","name":"A","color":"blue"})", "blue", fallback},
      {R"({"id":"a","name":"A","color":"#ABCDEF1"})", "#ABCDEF1", fallback},
      {R"({"id":"a","name":"A","color":"#12345g"})", "#12345g", fallback},
      {R"({"id":5,"name":"A","color":"#16a34a"})", std::nullopt, {}},
      {R"({"id":"a","color":"#16a34a"})", std::nullopt, {}},
      {R"({"id":"a","name":null})", std::nullopt, {}},
      {R"(["a","A"])", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const auto row = label_row_from_json(json::parse(c.entry));
    // Stops the test on a mismatch, because the lines below dereference both the row and the
    // expected text.
    ASSERT_EQ(row.has_value(), c.color_hex.has_value()) << c.entry;
    if (!row) continue;
    EXPECT_EQ(row->id, "a") << c.entry;
    EXPECT_EQ(row->name, "A") << c.entry;
    EXPECT_EQ(row->color_hex, *c.color_hex) << c.entry;
    EXPECT_EQ(row->color, c.color) << c.entry;
  }
}

// The mute times of conversations: one looked up by key, several taken out
// in key order with their values, the others left as they were.
TEST(InboxPrefsLists, MutedSinceLookupAndRemoval) {
  // The JSON object keeps its keys sorted, which is why the removal below can return a, c, d
  // although it was asked for d, zz, a, c.
  json since = json::parse(R"({"b":[1,{"x":2}],"a":10,"c":"t","d":30})");
  const auto found = muted_since_entry(since, "b");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, "b");
  EXPECT_EQ(found->second, json::parse(R"([1,{"x":2}])"));
  EXPECT_FALSE(muted_since_entry(since, "zz"));
  // An array has no keys, so the lookup finds nothing instead of throwing.
  EXPECT_FALSE(muted_since_entry(json::array(), "a"));

  // Takes the entries out of the object itself and hands back their values untouched, whatever
  // their type. The key "zz" is not there and adds nothing to the result, so four keys give three
  // pairs.
  const auto removed = muted_since_remove(since, {"d", "zz", "a", "c"});
  ASSERT_EQ(removed.size(), 3u);
  EXPECT_EQ(removed[0], (std::pair<std::string, json>("a", 10)));
  EXPECT_EQ(removed[1], (std::pair<std::string, json>("c", "t")));
  EXPECT_EQ(removed[2], (std::pair<std::string, json>("d", 30)));
  EXPECT_EQ(since, json::parse(R"({"b":[1,{"x":2}]})"));
  // A value that is no object is left as it is and not turned into an empty object.
  json not_object = 5;
  EXPECT_TRUE(muted_since_remove(not_object, {"a"}).empty());
  EXPECT_EQ(not_object, 5);
}

TEST(InboxPrefsLists, LabelNamesAndIds) {
  EXPECT_EQ(label_name_input("  Travaux \t"), "Travaux");
  EXPECT_EQ(label_name_input("   "), "");
  // Forty scalar values, not bytes: each "é" is two bytes.
  std::string long_name;
  // 45 letters make 90 bytes; cutting at 40 letters leaves 80. A cut at 40 bytes would give half
  // the letters, and at an odd byte count it would split one in two.
  for (int i = 0; i < 45; ++i) long_name += "\u00e9";
  const std::string cut = label_name_input(long_name);
  EXPECT_EQ(cut.size(), 80u);
  EXPECT_EQ(label_name_input(std::string(50, 'a')), std::string(40, 'a'));
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = new_label_id();
    // The length has to hold before the single characters up to index 23 are read.
    ASSERT_EQ(id.size(), 36u);
    // These places follow the text form of a random (version 4) UUID: the version digit stands at
    // index 14 and the variant digit, one of 8, 9, a or b, at index 19.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    for (int dash : {8, 13, 18, 23}) EXPECT_EQ(id[dash], '-');
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

// set_choice_pref turns the index of a choice into the stored value and returns whether it stored
// anything. A bad index or an unknown key is refused and leaves the record empty. "sendDelay"
// differs: it stores a number, and for the indexes -1 and 9 it stores 5 and still returns true.
TEST(InboxPrefsLists, ChoicesAndSwitches) {
  struct Case {
    const char* key;
    int index;
    bool stored;
    json value;
  };
  for (const Case& c : {Case{"darkMail", 1, true, "asis"}, Case{"unreadCount", 1, true, "messages"},
                        Case{"afterRemove", 2, true, "list"}, Case{"markAsRead", 1, true, "delay"},
                        Case{"replyPosition", 1, true, "bottom"}, Case{"replyPosition", 2, false, nullptr},
                        Case{"markAsRead", -1, false, nullptr}, Case{"unknownKey", 0, false, nullptr},
                        Case{"sendDelay", 0, true, 0}, Case{"sendDelay", 3, true, 10}, Case{"sendDelay", 9, true, 5},
                        Case{"sendDelay", -1, true, 5}}) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.index));
    json p = json::object();
    EXPECT_EQ(set_choice_pref(p, c.key, c.index), c.stored);
    if (c.stored) {
      EXPECT_EQ(p[c.key], c.value);
    } else {
      EXPECT_TRUE(p.empty());
    }
  }
  // One record is carried through all three switches, so the whole-object comparison has to come
  // first, while it holds nothing else.
  json p = json::object();
  set_switch_pref(p, "conversations", false);
  // Turning this switch also records that the user chose it. RecordFromStoredValues shows why the
  // flag counts: a stored "off" is read together with it.
  EXPECT_EQ(p, (json{{"conversations", false}, {"conversationsChosen", true}}));
  set_switch_pref(p, "inboxCategories", true);
  EXPECT_EQ(p["inboxCategoriesChosen"], true);
  set_switch_pref(p, "showReceipts", true);
  // Checked with contains, since reading the key with [] would create it.
  EXPECT_FALSE(p.contains("showReceiptsChosen"));
}

// This is the reading side of the choices: stored texts become indexes, and whatever is missing,
// unknown or of the wrong type becomes the default. For "sendDelay" the default is index 2, for
// the other choices index 0.
TEST(InboxPrefsLists, RecordFromStoredValues) {
  const json empty = prefs_record_values(json::object());
  for (const char* k : {"afterRemove", "darkMail", "linkResolve", "markAsRead", "remoteImagesMode", "replyPosition",
                        "unreadCount"})
    EXPECT_EQ(empty[k], 0) << k;
  EXPECT_EQ(empty["sendDelay"], 2);
  for (const char* k : {"conversationBubbles", "conversations", "inboxCategories", "linkCleaning", "linkConfirm",
                        "readReceiptPrompt"})
    EXPECT_EQ(empty[k], true) << k;
  for (const char* k : {"alwaysShowRemoteImages", "forwardAsAttachment", "mutedArchive", "showReceipts"})
    EXPECT_EQ(empty[k], false) << k;
  struct Case {
    const char* name;
    json prefs;
    const char* field;
    json value;
  };
  // The two chosen flags work in opposite ways when absent. "conversations" stored as false is
  // believed unless its flag is explicitly false, while "inboxCategories" stored as false counts
  // only when its flag is true. For the delay, 3.0 and "3" both fall back to index 2: neither a
  // decimal nor a text is accepted as a whole number.
  for (const Case& c : {
           Case{"a capital letter is another text", {{"replyPosition", "Bottom"}}, "replyPosition", 0},
           Case{"bottom", {{"replyPosition", "bottom"}}, "replyPosition", 1},
           Case{"delay 7", {{"sendDelay", 7}}, "sendDelay", 2},
           Case{"delay 3.0", {{"sendDelay", 3.0}}, "sendDelay", 2},
           Case{"delay 0", {{"sendDelay", 0}}, "sendDelay", 0},
           Case{"delay 10", {{"sendDelay", 10}}, "sendDelay", 3},
           Case{"delay as text", {{"sendDelay", "3"}}, "sendDelay", 2},
           Case{"conversations off, not chosen flag absent", {{"conversations", false}}, "conversations", false},
           Case{"conversations off but explicitly not chosen",
                {{"conversations", false}, {"conversationsChosen", false}}, "conversations", true},
           Case{"categories off without the chosen flag", {{"inboxCategories", false}}, "inboxCategories", true},
           Case{"categories off and chosen", {{"inboxCategories", false}, {"inboxCategoriesChosen", true}},
                "inboxCategories", false},
           Case{"a switch of the wrong type", {{"showReceipts", "yes"}}, "showReceipts", false},
           Case{"darkMail asis", {{"darkMail", "asis"}}, "darkMail", 1},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(prefs_record_values(c.prefs)[c.field], c.value);
  }
}

TEST(InboxRuleDraft, CompletenessAndStoredForm) {
  RuleDraft d = new_rule_draft("r1");
  EXPECT_EQ(d.category, "newsletters");
  // A new draft already holds one "from" condition, but its value is blank, so it cannot be saved
  // yet.
  EXPECT_FALSE(draft_complete(d));
  // Each condition is a pair of field and value.
  d.conditions = {{"attachment", ""}};
  EXPECT_TRUE(draft_complete(d)) << "a lone attachment condition needs no value";
  d.conditions = {{"subject", "   "}};
  EXPECT_FALSE(draft_complete(d)) << "spaces only count as blank";
  d.conditions = {{"from", "news@"}, {"attachment", "kept"}};
  EXPECT_TRUE(draft_complete(d));
  d.conditions.clear();
  EXPECT_FALSE(draft_complete(d));
  // Starts again from a fresh draft, because the list was just emptied and setting a value at
  // index 0 needs a condition there.
  d = new_rule_draft("r1");
  d.any = true;
  set_rule_condition_value(d, 0, "shop");
  // Comparing the text works because the JSON object writes its keys in sorted order, whatever
  // order they were set in.
  EXPECT_EQ(rule_from_draft(d).dump(),
            R"({"category":"newsletters","conditions":[{"field":"from","value":"shop"}],"id":"r1","match":"any"})");
  // Ten conditions at most, never fewer than one.
  for (int i = 0; i < 15; ++i) add_rule_condition(d);
  // One condition was there, so nine of the fifteen calls add one and the last six do nothing.
  EXPECT_EQ(d.conditions.size(), kMaxRuleConditions);
  EXPECT_EQ(d.conditions[1].first, "subject");
  // Nine calls bring the ten conditions down to one; the other six find a single condition and
  // keep it.
  for (int i = 0; i < 15; ++i) remove_rule_condition(d, 0);
  EXPECT_EQ(d.conditions.size(), 1u);
  set_rule_condition_field(d, 0, 4);
  EXPECT_EQ(d.conditions[0].first, "attachment");
  // Index 9 is past the last field and selects "from" instead of leaving the field as it was.
  set_rule_condition_field(d, 0, 9);
  EXPECT_EQ(d.conditions[0].first, "from");
  // A value survives a switch to "attachment" and back.
  set_rule_condition_value(d, 0, "typed");
  // "attachment" does not use the value, but the draft keeps it, so trying that field out does not
  // lose what was typed.
  set_rule_condition_field(d, 0, 4);
  set_rule_condition_field(d, 0, 2);
  EXPECT_EQ(d.conditions[0].second, "typed");
}

TEST(InboxRuleDraft, OpeningAndStoringRules) {
  const json stored = json::parse(
      R"([{"id":"a","match":"any","category":"promotions","conditions":[{"field":"weird","value":"x"}]},
          {"id":"b","match":"ANY","category":"other","conditions":[]}])");
  RuleDraft a = load_rule_draft(stored[0]);
  EXPECT_TRUE(a.any);
  EXPECT_EQ(category_index(a.category), 2);
  EXPECT_EQ(a.conditions[0].first, "weird") << "an unknown field opens as stored";
  // Keeping the unknown field matters here: had it been opened as "from", saving without any
  // change would have rewritten the rule.
  EXPECT_EQ(rule_from_draft(a)["conditions"], stored[0]["conditions"]) << "opened and saved: unchanged";
  RuleDraft b = load_rule_draft(stored[1]);
  EXPECT_FALSE(b.any) << "only the exact lower-case text means any";
  EXPECT_EQ(category_index(b.category), 1) << "an unknown category opens as Newsletters";
  // The fallbacks differ by direction. An index out of range names "primary", while an unknown
  // category text such as "other" is shown at index 1, Newsletters. A category that is no text at
  // all is loaded as "primary".
  EXPECT_EQ(category_name(9), "primary");
  EXPECT_EQ(category_name(-1), "primary");
  EXPECT_EQ(load_rule_draft(json{{"id", "n"}, {"category", 3}}).category, "primary") << "not a text";
  EXPECT_EQ(load_rule_draft(json{{"id", "e"}, {"category", ""}}).category, "") << "an empty text stays";
  json many = json::array();
  for (int i = 0; i < 12; ++i) many.push_back({{"field", "subject"}, {"value", std::to_string(i)}});
  // The limit of ten applies to adding, not to opening. Cutting the twelve down here would drop
  // two stored conditions on the next save.
  RuleDraft kept = load_rule_draft(json{{"id", "m"}, {"conditions", many}});
  ASSERT_EQ(kept.conditions.size(), 12u) << "every stored condition opens, in its order";
  EXPECT_EQ(kept.conditions.back().second, "11");
  add_rule_condition(kept);
  EXPECT_EQ(kept.conditions.size(), 12u) << "but no more can be added";
  // Same id replaces in place; a new id appends.
  json replaced = rules_with(stored, json{{"id", "a"}, {"category", "primary"}});
  ASSERT_EQ(replaced.size(), 2u);
  EXPECT_EQ(replaced[0]["category"], "primary");
  json appended = rules_with(stored, json{{"id", "c"}});
  ASSERT_EQ(appended.size(), 3u);
  EXPECT_EQ(appended[2]["id"], "c");
  EXPECT_EQ(items_without_id(stored, "a").size(), 1u);
  EXPECT_EQ(items_without_id(stored, "zzz").size(), 2u);
  // Only a text id equal to the one given drops an item; a numeric id,
  // no id or another shape stays, even when the given id is empty.
  const json mixed = json::parse(R"([{"id":"x"},{"id":5},{"name":"n"},7,"x",{"id":""},{"id":"x","k":1}])");
  // Both objects with the id "x" go, but the bare text "x" stays, since it is an element and not
  // an id.
  EXPECT_EQ(items_without_id(mixed, "x"), json::parse(R"([{"id":5},{"name":"n"},7,"x",{"id":""}])"));
  EXPECT_EQ(items_without_id(mixed, ""), json::parse(R"([{"id":"x"},{"id":5},{"name":"n"},7,"x",{"id":"x","k":1}])"));
}

// Each row of the rules list names one rule, whatever ids the stored rules
// have: a rule of its own id by that id, any other by its position.
TEST(InboxRuleDraft, EveryRowNamesOneRule) {
  // The two "b" entries cannot be told apart by id, so they are keyed by position. The rule with
  // the id "#3" stands at position 4 and is keyed "#4", because its own id would be mistaken for
  // the key of position 3. A numeric id, an empty one and a missing one also give way to the
  // position.
  const json stored = json::parse(
      R"([{"match":"all"}, {"id":"a"}, {"id":"b"}, {"id":"b"}, {"id":"#3"}, {"id":7}, {"id":""}, "not a rule"])");
  EXPECT_EQ(rule_row_keys(stored),
            (std::vector<std::string>{"#0", "a", "#2", "#3", "#4", "#5", "#6", "#7"}));
  struct Case {
    const char* key;
    std::optional<std::size_t> index;
  } cases[] = {{"#0", 0}, {"a", 1}, {"#3", 3}, {"#4", 4}, {"b", std::nullopt}, {"#8", std::nullopt}, {"", std::nullopt}};
  // "b" finds nothing because it would fit two rules, and "#8" lies one past the last of the
  // eight.
  for (const Case& c : cases) EXPECT_EQ(rule_index_of_key(stored, c.key), c.index) << c.key;
  // Removing by position takes one of the two "b" rules and lets the other move up to index 2;
  // removing by id would have taken both.
  const json left = rules_without_index(stored, 2);
  ASSERT_EQ(left.size(), stored.size() - 1);
  EXPECT_EQ(left[2], (json{{"id", "b"}})) << "only the one at that place goes";
  EXPECT_TRUE(rule_row_keys(json::object()).empty());
  // The list shows a row for each element, the one that is no rule too.
  const auto rows = rule_rows(stored, 1);
  ASSERT_EQ(rows.size(), stored.size());
  // This rule has neither conditions nor a category, so its text is just the arrow and the default
  // category.
  EXPECT_EQ(rows[1], (RuleRow{"a", " \u2192 Primary"}));
  EXPECT_EQ(rows[7].key, "#7");
  EXPECT_TRUE(rule_rows(json::object(), 1).empty());
}

TEST(InboxMutedThreads, MuteTimesStayAndGroupAsNumbers) {
  json p = {{"mutedThreads", {"a", 5, "b"}}, {"mutedSince", {{"a", 99}}}};
  // "a" is already muted and keeps its place and time; "c" is asked for twice but added once, with
  // the time passed in. "b" was muted without a time and is not given one now, as it was not among
  // the ids.
  change_threads_muted(p, {"a", "c", "c"}, true, 1700000000);
  EXPECT_EQ(p["mutedThreads"], (json{"a", "b", "c"})) << "once each, in place, non-texts gone";
  EXPECT_EQ(p["mutedSince"]["a"], 99) << "an earlier mute time stays";
  EXPECT_EQ(p["mutedSince"]["c"], 1700000000);
  EXPECT_FALSE(p["mutedSince"].contains("b"));
  const auto groups = muted_groups(p);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0], (MutedGroup{std::nullopt, {"b"}})) << "ids without a time first";
  // Compared as texts, "1700000000" would come before "99", because "1" sorts before "9".
  EXPECT_EQ(groups[1], (MutedGroup{99, {"a"}})) << "99 before 1700000000: numbers, not texts";
  EXPECT_EQ(groups[2], (MutedGroup{1700000000, {"c"}}));
  // Unmuting takes out both the id and its time. "never-muted" is not in the list and is passed
  // over.
  change_threads_muted(p, {"a", "never-muted"}, false, 1800000000);
  EXPECT_EQ(p["mutedThreads"], (json{"b", "c"}));
  EXPECT_FALSE(p["mutedSince"].contains("a"));
  // Spaces and angle brackets around an id are stripped, and what is empty after that is dropped.
  EXPECT_EQ(normalized_thread_ids({" <m1> ", "<>", ""}), std::vector<std::string>{"m1"});
  // A time kept for a conversation no longer muted is not reused.
  json stale = {{"mutedThreads", {"b"}}, {"mutedSince", {{"<d>", 42}, {"b", 7}}}};
  // "d" has a leftover time of 42 under "<d>" but is not in the muted list, so it counts as newly
  // muted: the old entry goes and the new time is written under the bare id. "b" is still muted
  // and keeps its 7.
  change_threads_muted(stale, {"d", "b"}, true, 1900000000);
  EXPECT_EQ(stale["mutedSince"], (json{{"b", 7}, {"d", 1900000000}}));
  json broken = "not an object";
  // A record that is no object is replaced by a new one, so the mute still takes effect.
  change_threads_muted(broken, {"x"}, true, 1);
  EXPECT_EQ(broken, (json{{"mutedThreads", {"x"}}, {"mutedSince", {{"x", 1}}}}));
}

// Entries written by another view or device keep their brackets: the
// list's mute and unmute pass the bare id and must still find them.
TEST(InboxMutedThreads, StoredIdsWithBracketsAreTheSameConversation) {
  // Ids are compared with spaces and brackets stripped from both sides, but entries that stay keep
  // their stored spelling. So " m2@x " is still written with its spaces after "m1@x" is unmuted.
  const json stored = {{"mutedThreads", {"<m1@x>", " m2@x ", "m3@x"}}, {"mutedSince", {{"<m1@x>", 7}, {" m2@x ", 8}}}};
  struct Case {
    const char* what;
    std::vector<std::string> ids;
    bool muted;
    json threads;
    json since;
  } cases[] = {
      {"unmute finds the bracketed entry and its time", {"m1@x"}, false, {" m2@x ", "m3@x"}, {{" m2@x ", 8}}},
      {"unmute finds the spaced entry", {"m2@x"}, false, {"<m1@x>", "m3@x"}, {{"<m1@x>", 7}}},
      {"mute adds nothing twice and keeps the old time", {"m1@x"}, true, stored["mutedThreads"], stored["mutedSince"]},
  };
  for (const Case& c : cases) {
    json p = stored;
    change_threads_muted(p, c.ids, c.muted, 1700000000);
    EXPECT_EQ(p["mutedThreads"], c.threads) << c.what;
    EXPECT_EQ(p["mutedSince"], c.since) << c.what;
  }
}

TEST(InboxRuleDraft, SummariesInEachLanguage) {
  const json rule = json::parse(R"({"id":"r","match":"any","category":"promotions",
      "conditions":[{"field":"from","value":"atelier"},{"field":"attachment","value":"x"}]})");
  // The language numbers are 0 for French, 1 for English and 2 for German. "any" joins the
  // conditions with "or".
  EXPECT_EQ(rule_description(rule, 1), "Sender contains \u201catelier\u201d or Has an attachment \u2192 Promotions");
  EXPECT_EQ(rule_description(rule, 2), "Absender enth\u00e4lt \u201eatelier\u201c oder Hat einen Anhang \u2192 Werbung");
  const json other = json::parse(R"({"match":"all","category":"elsewhere","conditions":[]})");
  EXPECT_EQ(rule_description(other, 1), " \u2192 Primary") << "no conditions: the arrow and the category";
  const json domain = json::parse(R"({"category":"newsletters","conditions":[{"field":"domain","value":"a.fr"},
      {"field":"odd","value":"b"}]})");
  // Without a "match" the conditions are joined with "et", as for "all", and the unknown field
  // "odd" is described as the sender.
  EXPECT_EQ(rule_description(domain, 0),
            "Domaine de l'exp\u00e9diteur \u00ab a.fr \u00bb et Exp\u00e9diteur contient \u00ab b \u00bb \u2192 Newsletters");
  // Every stored condition is described, also past the editor's ten, and
  // an entry that is no object reads as an empty sender condition.
  json many = json::array();
  for (int i = 0; i < 11; ++i) many.push_back({{"field", "subject"}, {"value", std::to_string(i)}});
  many.push_back("junk");
  const auto texts = condition_descriptions(many, 1);
  ASSERT_EQ(texts.size(), 12u);
  EXPECT_EQ(texts[10], "Subject contains \u201c10\u201d");
  EXPECT_EQ(texts[11], "Sender contains \u201c\u201d");
  EXPECT_TRUE(condition_descriptions(json::object(), 1).empty());
}

// One condition's line in the window's words: an attachment shows its
// label alone whatever its value; a missing or unknown field reads as the
// sender; every language has its own quotes.
TEST(InboxRuleDraft, ConditionTextsInTheWindowsWords) {
  const struct {
    const char* condition;
    int lang;
    const char* text;
  } cases[] = {
      {R"({"field":"attachment","value":"ignored"})", 1, "Has an attachment"},
      {R"({"field":"subject","value":"Facture"})", 1, "Subject contains \u201cFacture\u201d"},
      {R"({})", 1, "Sender contains \u201c\u201d"},
      {R"({"field":3,"value":"x"})", 0, "Exp\u00e9diteur contient \u00ab x \u00bb"},
      {R"("junk")", 2, "Absender enth\u00e4lt \u201e\u201c"},
  };
  for (const auto& c : cases) EXPECT_EQ(condition_text(json::parse(c.condition), c.lang), c.text) << c.condition;
}

// A database of the test's own for the edit queue.
class InboxPrefsQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = core::storage::db_open(dir_.path() / "prefs.sqlite", std::string(64, 'b'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    db_ = *db;
    // The queue asks this source for its database. The lambda holds its own shared pointer, so the
    // database stays open for as long as the source is set.
    common::set_prefs_database_source([db = db_]() -> core::Result<std::shared_ptr<core::storage::CacheDb>> { return db; });
  }
  // Takes the source away and with it the extra reference to this test's database. Nothing here
  // waits for pending edits, so a test has to drain the queue before it ends.
  void TearDown() override { common::set_prefs_database_source({}); }

  // Waits for every edit queued so far.
  void drain() {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    common::queue_prefs_work([&] {
      // Notifies while holding the lock, so the waiting side cannot return and destroy the
      // condition variable in the middle of the call.
      std::lock_guard lock(m);
      done = true;
      cv.notify_one();
    });
    std::unique_lock lock(m);
    // The condition is checked before waiting, so work that finished early is not missed.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; }));
  }
  json stored() {
    auto p = core::storage::prefs_load(*db_);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. After a failed load the caller gets a JSON null.
    EXPECT_TRUE(p);
    return p ? *p : json();
  }

  // Declared before db_ so that it is destroyed after it: the database handle goes before the
  // directory its file lies in.
  test::TempDir dir_;
  std::shared_ptr<core::storage::CacheDb> db_;
};

TEST_F(InboxPrefsQueue, ConcurrentEditsAllSurviveInOrder) {
  constexpr int kThreads = 32;
  constexpr int kEdits = 200;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // 200 edits spread over the 32 threads: 6 or 7 each.
      for (int i = t; i < kEdits; i += kThreads) {
        // The text is unique, as an exact duplicate would not be added, and it carries the thread
        // and the number for the order check below.
        const std::string text = std::to_string(t) + ":" + std::to_string(i);
        // The edit runs later on, when this loop step is over, so it holds a copy of the text. The
        // callback may refer to the counter, which outlives the drain.
        common::queue_prefs_edit(
            [text](json& p) -> core::Result<void> {
              add_quick_reply(p, text, 1);
              return {};
            },
            [&](core::Result<json> r) {
              if (!r) ++failures;
            });
      }
    });
  }
  // Joining comes first: only when all threads have queued their edits does the marker of drain
  // stand behind all of them.
  for (auto& th : threads) th.join();
  drain();
  EXPECT_EQ(failures.load(), 0);
  const auto list = stored()["quickReplies"].get<std::vector<std::string>>();
  ASSERT_EQ(list.size(), 3u + kEdits) << "the three defaults and every edit";
  // Each thread's edits appear in the order it asked for them.
  std::map<int, int> last;
  // Starts behind the three defaults. A text such as "5:37" is thread 5 and number 37, and the
  // numbers of one thread must rise; how the threads mix with each other is left open.
  for (std::size_t k = 3; k < list.size(); ++k) {
    const auto colon = list[k].find(':');
    const int t = std::stoi(list[k].substr(0, colon));
    const int i = std::stoi(list[k].substr(colon + 1));
    if (last.count(t)) {
      EXPECT_LT(last[t], i) << list[k];
    }
    last[t] = i;
  }
  EXPECT_EQ(last.size(), static_cast<std::size_t>(kThreads));
}

TEST_F(InboxPrefsQueue, MutingRunsInTheQueue) {
  ASSERT_TRUE(core::storage::kv_setting_set(*db_, "prefs", R"({"labels":[],"mutedThreads":["old"]})"));
  std::optional<core::Result<json>> result;
  set_threads_muted({"new"}, true, [&](core::Result<json> r) { result = std::move(r); });
  drain();
  // The first part says that the callback ran, the second that the edit succeeded.
  ASSERT_TRUE(result && *result);
  const json p = stored();
  EXPECT_EQ(p["mutedThreads"], (json{"old", "new"}));
  // The mute time is not passed in here, so only its type can be checked.
  EXPECT_TRUE(p["mutedSince"]["new"].is_number_integer());
  EXPECT_EQ(p["labels"], json::array()) << "the other keys stay";
}

// The list's mute works on the muted conversations as every reader sees
// them: one muted on this device only is unmuted from this device's part
// too, and a new mute goes with the synchronised part.
TEST_F(InboxPrefsQueue, MutingReachesTheConversationsKeptOnThisDeviceOnly) {
  // The first object is the merged view and the second the part kept on this device only: "here"
  // is local, "shared" belongs to the synchronised part.
  ASSERT_TRUE(core::storage::save_local_prefs(*db_, json{{"mutedThreads", {"shared", "here"}}},
                                              json{{"mutedThreads", {"here"}}}));
  const auto merged_mutes = [&] {
    auto p = core::storage::load_local_prefs(*db_);
    EXPECT_TRUE(p && *p);
    // Two levels are checked before the list is read: that the load succeeded and that it found
    // preferences at all.
    return p && *p ? string_items(**p, "mutedThreads") : std::vector<std::string>{};
  };
  ASSERT_EQ(merged_mutes(), (std::vector<std::string>{"shared", "here"}));
  std::optional<core::Result<json>> result;
  set_threads_muted({"here"}, false, [&](core::Result<json> r) { result = std::move(r); });
  drain();
  ASSERT_TRUE(result && *result);
  EXPECT_EQ(string_items(**result, "mutedThreads"), (std::vector<std::string>{"shared"}));
  EXPECT_EQ(merged_mutes(), (std::vector<std::string>{"shared"}));
  set_threads_muted({"later"}, true, [&](core::Result<json> r) { result = std::move(r); });
  drain();
  // Reads the synchronised part and not the merged view, since the merged view would show "later"
  // whichever part it had gone to.
  EXPECT_EQ(string_items(stored(), "mutedThreads"), (std::vector<std::string>{"shared", "later"}));
}

TEST_F(InboxPrefsQueue, FailedReadWritesNothing) {
  ASSERT_TRUE(core::storage::kv_setting_set(*db_, "prefs", R"({"labels":[{"id":"x","name":"Keep","color":"#2563eb"}]})"));
  {
    // Hiding the table makes the next read fail while the data stays intact. The block ends the
    // lock before the edit is queued, so it is not held while drain waits for work on the same
    // database.
    auto g = db_->lock();
    ASSERT_TRUE(core::storage::exec_bound(g.conn(), "ALTER TABLE kvpf_settings RENAME TO kvpf_hidden"));
  }
  std::optional<core::Result<json>> result;
  bool changed = false;
  common::queue_prefs_edit(
      [&](json& p) -> core::Result<void> {
        changed = true;
        // Would wipe the labels if it ever ran and was saved, which the last check of the test
        // would then show.
        p = json::object();
        return {};
      },
      [&](core::Result<json> r) { result = std::move(r); });
  drain();
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(*result) << "the read failed, so the edit must fail";
  EXPECT_FALSE(changed) << "no change runs on an object that was not read";
  {
    auto g = db_->lock();
    // The table gets its name back so that the stored record can be read and compared.
    ASSERT_TRUE(core::storage::exec_bound(g.conn(), "ALTER TABLE kvpf_hidden RENAME TO kvpf_settings"));
  }
  EXPECT_EQ(stored()["labels"][0]["name"], "Keep");
}

}  // namespace
}  // namespace kelv::app::settings::inbox
