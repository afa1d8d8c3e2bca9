// In-place filters of the small lists the windows keep: one pass from the
// front, kept entries compacted in their order, nothing reallocated when
// entries are only removed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kelv::app::helpers {

// Removes every entry for which `drop` holds.
template <class T, class Pred>
void retain_not(std::vector<T>& list, Pred drop) {
  list.erase(std::remove_if(list.begin(), list.end(), drop), list.end());
}

void remove_label_from_item(std::vector<std::string>& labels, std::string_view label);

// A label over several messages: `state` 2 when none carries it, 0 when all
// do, 1 otherwise; `add` is what a toggle does: true unless every message
// carries it (also with no message). `labels_of` gives a message's labels.
struct LabelState {
  int state = 2;
  bool add = true;
  bool operator==(const LabelState&) const = default;
};
template <class Range, class LabelsOf>
LabelState label_state(const Range& messages, std::string_view label, LabelsOf labels_of) {
  std::size_t n = 0, carrying = 0;
  for (const auto& m : messages) {
    ++n;
    const auto& labels = labels_of(m);
    if (std::find(labels.begin(), labels.end(), label) != labels.end()) ++carrying;
  }
  if (carrying == 0) return {2, true};
  if (carrying == n) return {0, false};
  return {1, true};
}
void remove_muted_conversation(std::vector<std::string>& muted, std::string_view key);
// Consecutive duplicates only: sort first.
void dedup_sorted_texts(std::vector<std::string>& texts);

struct LocalDraft {
  std::string key;
  std::optional<std::string> text;
  std::uint32_t number = 0;
  bool operator==(const LocalDraft&) const = default;
};
// Removes every draft whose key text and number are the given ones;
// `place_of` gives a draft's (key, number), for records that name them
// otherwise (the folder and UID a draft lies at).
template <class Draft, class PlaceFn>
void remove_local_draft(std::vector<Draft>& drafts, std::string_view key, std::uint32_t number, PlaceFn place_of) {
  retain_not(drafts, [&](const Draft& d) {
    const auto [k, n] = place_of(d);
    return k == key && n == number;
  });
}
void remove_local_draft(std::vector<LocalDraft>& drafts, std::string_view key, std::uint32_t number);

// Records whose first member `id` names them.
template <class T>
void remove_entry_by_id(std::vector<T>& entries, std::string_view id) {
  retain_not(entries, [&](const T& e) { return e.id == id; });
}

// The list keeps each of its windows alive: a window the user closed (no
// longer visible), and an empty handle, leave it and are released.
template <class W>
void drop_closed_windows(std::vector<std::shared_ptr<W>>& windows) {
  retain_not(windows, [](const std::shared_ptr<W>& w) { return !w || !w->is_visible(); });
}

// Removes item k when mask[start + k] is true; items beyond the mask stay.
template <class T>
void remove_masked_items(std::vector<T>& items, std::size_t start, const std::vector<bool>& mask) {
  std::size_t index = start;
  std::size_t out = 0;
  for (std::size_t k = 0; k < items.size(); ++k, ++index) {
    const bool drop = index < mask.size() && mask[index];
    if (drop) continue;
    if (out != k) items[out] = std::move(items[k]);
    ++out;
  }
  items.resize(out);
}

template <class T, class KeyFn>
void remove_keys_in_set(std::vector<T>& records, const std::set<std::string, std::less<>>& keys, KeyFn key_of) {
  if (keys.empty()) return;
  retain_not(records, [&](const T& r) { return keys.contains(key_of(r)); });
}

template <class Folder>
void keep_selectable_folders(std::vector<Folder>& folders) {
  retain_not(folders, [](const Folder& f) { return !f.selectable; });
}

// Account id, NUL, folder, NUL, uid in decimal.
std::string message_row_key(std::string_view account_id, std::string_view folder, std::uint32_t uid);

// Keeps the first record of each row key; `seen` collects the keys.
template <class T, class RowKeyFn>
void dedup_by_row_key(std::vector<T>& records, std::unordered_set<std::string>& seen, RowKeyFn row_key) {
  retain_not(records, [&](const T& r) { return !seen.insert(row_key(r)).second; });
}

void append_texts(std::vector<std::string>& list, const std::optional<std::vector<std::string>>& more,
                  std::initializer_list<std::optional<std::string>> singles);
// The same with a list that is always there (read in place, not copied).
void append_texts(std::vector<std::string>& list, const std::vector<std::string>& more,
                  std::initializer_list<std::optional<std::string>> singles = {});

template <class Action>
void append_launch_actions(std::vector<Action>& pending, std::vector<Action> incoming) {
  pending.reserve(pending.size() + incoming.size());
  for (auto& a : incoming) pending.push_back(std::move(a));
}

}  // namespace kelv::app::helpers
