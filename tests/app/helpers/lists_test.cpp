/*
 * Checks list helpers by running them on small vectors and comparing the exact contents and order
 * that result. The filters and appenders change the caller's vector, so some blocks call them
 * repeatedly and each call starts from what the previous one left. The collectors and the label
 * check return a new value instead. Row types are declared inside the tests, which works because
 * the helpers taking them are templates that reach the data through a named member or a passed-in
 * lambda. No state is shared between tests.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/helpers/collectors.h"
#include "app/helpers/list_filters.h"

namespace kelv::app::helpers {
namespace {

TEST(ListFilters, Removals) {
  std::vector<std::string> labels{"work", "home", "work"};
  const auto* data = labels.data();
  remove_label_from_item(labels, "work");
  EXPECT_EQ(labels, (std::vector<std::string>{"home"}));
  EXPECT_EQ(labels.data(), data);  // compacted in place

  std::vector<std::string> muted{"a", "b"};
  remove_muted_conversation(muted, "c");
  EXPECT_EQ(muted.size(), 2u);
  remove_muted_conversation(muted, "a");
  EXPECT_EQ(muted, (std::vector<std::string>{"b"}));

  // Only neighbours are compared: the second "x" goes, but the last one stays because "y"
  // separates it from the first. Unsorted input therefore keeps repeats.
  std::vector<std::string> texts{"x", "x", "y", "x"};
  dedup_sorted_texts(texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"x", "y", "x"}));

  std::vector<LocalDraft> drafts{{"k", "t", 1}, {"k", std::nullopt, 2}, {"j", "t", 1}};
  // Key and number must both match. The second draft shares "k" but has 2, the third shares 1 but
  // has "j", so both stay.
  remove_local_draft(drafts, "k", 1);
  EXPECT_EQ(drafts, (std::vector<LocalDraft>{{"k", std::nullopt, 2}, {"j", "t", 1}}));

  struct Entry {
    std::string id;
    int n;
  };
  std::vector<Entry> entries{{"a", 1}, {"b", 2}, {"a", 3}};
  remove_entry_by_id(entries, "a");
  // ASSERT rather than EXPECT, because a wrong size has to end the test before the element is
  // indexed.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].n, 2);
}

TEST(ListFilters, MaskedItemsUseTheRunningIndex) {
  // The mask is read at start plus the item's original position. In the first row, 10, 11 and 12
  // look at slots 3, 4 and 5, and only slot 4 is true, so 11 goes. The index must advance past
  // removed items too, or 12 would also read slot 4. Slots beyond the mask's end count as false,
  // as in the row starting at 5.
  const std::tuple<std::vector<int>, std::size_t, std::vector<bool>, std::vector<int>> cases[] = {
      {{10, 11, 12}, 3, {true, true, true, false, true, false}, {10, 12}},
      {{10, 11, 12}, 0, {true}, {11, 12}},
      {{10, 11}, 5, {true}, {10, 11}},
      {{}, 0, {true}, {}},
  };
  // Binding by value copies each const tuple, which gives the helper an items vector it may
  // modify.
  for (auto [items, start, mask, out] : cases) {
    remove_masked_items(items, start, mask);
    EXPECT_EQ(items, out);
  }
}

TEST(ListFilters, KeysSetsWindowsAndAppends) {
  struct Row {
    std::string key;
  };
  std::vector<Row> rows{{"a"}, {"b"}, {"c"}};
  remove_keys_in_set(rows, {}, [](const Row& r) { return r.key; });
  EXPECT_EQ(rows.size(), 3u);
  remove_keys_in_set(rows, {"a", "c"}, [](const Row& r) { return r.key; });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].key, "b");

  struct F {
    bool selectable;
  };
  std::vector<F> folders{{true}, {false}, {true}};
  keep_selectable_folders(folders);
  EXPECT_EQ(folders.size(), 2u);

  // Closed windows (hidden) and empty handles go, in place; the open ones
  // stay in their order and the dropped ones are released.
  struct Window {
    bool visible;
    bool is_visible() const { return visible; }
  };
  auto first = std::make_shared<Window>(Window{true});
  auto closed = std::make_shared<Window>(Window{false});
  auto last = std::make_shared<Window>(Window{true});
  // Taken before the move below empties closed. Afterwards the vector holds the only owning
  // reference, so expiry shows that the helper really let the window go.
  std::weak_ptr<Window> released = closed;
  std::vector<std::shared_ptr<Window>> windows{first, std::move(closed), nullptr, last};
  const auto* held = windows.data();
  drop_closed_windows(windows);
  EXPECT_EQ(windows, (std::vector<std::shared_ptr<Window>>{first, last}));
  EXPECT_EQ(windows.data(), held);
  EXPECT_TRUE(released.expired());

  struct Msg {
    std::string account, folder;
    std::uint32_t uid;
    int version;
  };
  std::vector<Msg> msgs{{"a", "INBOX", 1, 1}, {"a", "INBOX", 1, 2}, {"a", "INBOX\0" "1", 0, 3}, {"b", "INBOX", 1, 4}};
  std::unordered_set<std::string> seen;
  // The first row with a given key wins: version 2 repeats the account, folder and uid of version
  // 1 and is dropped, while another uid or account makes a separate row.
  dedup_by_row_key(msgs, seen, [](const Msg& m) { return message_row_key(m.account, m.folder, m.uid); });
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[0].version, 1);
  // The explicit length 6 keeps the embedded NULs, which would otherwise end the string after "a".
  // The literal is split because "\042" would be read as a single octal escape.
  EXPECT_EQ(message_row_key("a", "F", 42), std::string("a\0F\0" "42", 6));

  std::vector<std::string> keys{"x"};
  append_texts(keys, std::vector<std::string>{"r1", "r2"}, {std::nullopt, std::string("irt")});
  EXPECT_EQ(keys, (std::vector<std::string>{"x", "r1", "r2", "irt"}));
  // An absent list adds nothing, yet the single optional texts after it are still appended.
  append_texts(keys, std::optional<std::vector<std::string>>{}, {std::string("z"), std::nullopt});
  append_texts(keys, std::optional<std::vector<std::string>>{{"r3"}}, {});
  EXPECT_EQ(keys, (std::vector<std::string>{"x", "r1", "r2", "irt", "z", "r3"}));
  std::vector<int> pending{1};
  append_launch_actions(pending, {2, 3});
  EXPECT_EQ(pending, (std::vector<int>{1, 2, 3}));
}

TEST(Collectors, JsonStringsPresentTextsSingleGroups) {
  // Only direct string elements are collected, with empty strings and duplicates kept. The "y"
  // inside the nested object is not reached, and a top-level object yields nothing at all.
  const auto arr = nlohmann::json::parse(R"(["a", 3, null, "b", {"x": "y"}, "", "a", [1]])");
  EXPECT_EQ(json_string_items(arr), (std::vector<std::string>{"a", "b", "", "a"}));
  EXPECT_EQ(json_string_items(nlohmann::json::array()), (std::vector<std::string>{}));
  EXPECT_EQ(json_string_items(nlohmann::json::parse(R"([1, true])")), (std::vector<std::string>{}));
  EXPECT_EQ(json_string_items(nlohmann::json::parse(R"({"a": "b"})")), (std::vector<std::string>{}));

  EXPECT_EQ(present_texts({std::nullopt, std::string("Re")}), (std::vector<std::string>{"Re"}));
  // An empty string is dropped just like an absent one.
  EXPECT_EQ(present_texts({std::string(""), std::string("x"), std::string("y")}),
            (std::vector<std::string>{"x", "y"}));

  // Blank entries become empty strings instead of disappearing, so results still line up with
  // inputs by position. Lowercasing also covers the non-ASCII É.
  EXPECT_EQ(trimmed_lowercase_texts({" Ana@Example.ORG\t", "\u00c9LISE@x.fr", "", "  "}),
            (std::vector<std::string>{"ana@example.org", "\u00e9lise@x.fr", "", ""}));

  struct Key {
    bool seen;
    std::uint32_t threadSize;
  };
  EXPECT_TRUE(single_row_groups(std::vector<Key>{}).empty());
  // Every row becomes its own group, unread exactly when its key is not seen. The key's threadSize
  // is not carried over: 4 in the first row still gives 0.
  const auto groups = single_row_groups(std::vector<Key>{{true, 4}, {false, 2}, {true, 0}});
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[1], (ConversationGroup{{1}, 1, 0, true}));
  EXPECT_FALSE(groups[0].hasUnread);
  EXPECT_EQ(groups[0].threadSize, 0u);
  EXPECT_FALSE(groups[2].hasUnread);
}

}  // namespace
// A label's check over the messages a menu acts on, and what a toggle does.
TEST(LabelState, NoneSomeAll) {
  using L = std::vector<std::string>;
  // The number is 2 when no message has the label, 1 when some do and 0 when all do; the flag is
  // false only in the last case. An empty selection counts as none, not as all.
  const struct {
    const char* what;
    std::vector<L> messages;
    LabelState want;
  } cases[] = {
      {"no message", {}, {2, true}},
      {"none carries it", {{"x"}, {}}, {2, true}},
      {"one of three", {{"work"}, {"x"}, {}}, {1, true}},
      {"all three", {{"work"}, {"x", "work"}, {"work"}}, {0, false}},
      // Exact: another letter case is another label.
      {"other case", {{"Work"}}, {2, true}},
  };
  // The lambda spells out a reference return type, since a plain one would copy each label list.
  // The streamed text names the failing row.
  for (const auto& c : cases)
    EXPECT_EQ(label_state(c.messages, "work", [](const L& l) -> const L& { return l; }), c.want) << c.what;
}

}  // namespace kelv::app::helpers
