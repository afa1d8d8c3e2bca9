#include "app/helpers/orderings.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "app/helpers/list_filters.h"
#include "base/text/unicode.h"
#include "core/records/folder_order.h"

namespace kelv::app::helpers {

namespace text = base::text;
using core::records::Folder;
using core::records::FolderRole;

namespace {

std::vector<std::string> folder_pieces(std::string_view name) {
  const std::string lower = text::lower_full(name);
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= lower.size(); ++i) {
    if (i == lower.size() || lower[i] == '/' || lower[i] == '.') {
      pieces.push_back(lower.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

// Sorts by a key computed once per element.
template <class T, class KeyFn>
void stable_sort_by_key(std::vector<T>& v, KeyFn key_of) {
  using Key = decltype(key_of(v.front()));
  std::vector<std::pair<Key, std::size_t>> keys;
  keys.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) keys.emplace_back(key_of(v[i]), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<T> sorted;
  sorted.reserve(v.size());
  for (auto& k : keys) sorted.push_back(std::move(v[k.second]));
  v = std::move(sorted);
}

}  // namespace

void order_sidebar_folders(std::vector<Folder>& folders) {
  if (folders.size() < 2) return;
  stable_sort_by_key(folders, [](const Folder& f) {
    return std::pair<int, std::string>(core::records::folder_sidebar_rank(f.role), text::lower_full(f.displayName));
  });
  const auto first_other =
      std::find_if(folders.begin(), folders.end(), [](const Folder& f) { return f.role == FolderRole::Other; });
  if (folders.end() - first_other < 2) return;
  std::vector<Folder> run(std::make_move_iterator(first_other), std::make_move_iterator(folders.end()));
  folders.erase(first_other, folders.end());
  order_other_folders(run);
  for (auto& f : run) folders.push_back(std::move(f));
}

void order_other_folders(std::vector<Folder>& folders) {
  if (folders.size() < 2) return;
  // std::vector<std::string> compares piece by piece, a prefix first.
  stable_sort_by_key(folders, [](const Folder& f) { return folder_pieces(f.name); });
}

void order_move_targets(std::vector<Folder>& folders) {
  static constexpr int kRank[] = {0, 2, 2, 4, 3, 1};
  std::stable_sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
    auto rank = [](FolderRole r) {
      const auto v = static_cast<std::size_t>(r);
      return v < 6 ? kRank[v] : 2;
    };
    return rank(a.role) < rank(b.role);
  });
}

void order_unified_rows(std::vector<UnifiedRow>& rows) {
  // Rows are large records: sort small keys, then move each row once. The
  // time maps to an unsigned key that grows as the time falls (sign bit
  // flipped, then all bits inverted), so newer rows come first; a row
  // without a time comes after every dated one.
  stable_sort_by_key(rows, [](const UnifiedRow& r) {
    if (!r.item.receivedAt) return std::pair<bool, std::uint64_t>(true, 0);
    const auto t = static_cast<std::uint64_t>(*r.item.receivedAt);
    return std::pair<bool, std::uint64_t>(false, ~(t ^ (std::uint64_t{1} << 63)));
  });
}

void order_reactions_by_time(std::vector<ReactionEntry>& reactions) {
  std::stable_sort(reactions.begin(), reactions.end(),
                   [](const ReactionEntry& a, const ReactionEntry& b) { return a.at < b.at; });
}

std::vector<std::size_t> order_emoji_groups(const std::vector<std::size_t>& people) {
  std::vector<std::size_t> order(people.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return people[a] > people[b]; });
  return order;
}

void order_language_candidates(std::vector<LanguageCandidate>& candidates) {
  // "Strictly greater" with NaN tying with everything is not a strict weak
  // ordering, so std::stable_sort could misbehave: a stable insertion sort
  // places an element before another only when its score is strictly greater.
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    std::size_t j = i;
    while (j > 0 && candidates[j].score > candidates[j - 1].score) {
      std::swap(candidates[j], candidates[j - 1]);
      --j;
    }
  }
}

void order_report_sample_keys(std::vector<std::string>& keys) { std::stable_sort(keys.begin(), keys.end()); }

void order_distinct_strings(std::vector<std::string>& values) {
  std::sort(values.begin(), values.end());
  dedup_sorted_texts(values);
}

}  // namespace kelv::app::helpers
