/*
 * Stateless helpers that restore the stored synchronisation state, order pulled items and look up
 * versions in push answers.
 */
#include "core/records/sync.h"

#include <algorithm>

namespace kelv::core::records::sync {

State load_state(const std::optional<std::string>& stored) {
  if (!stored) return {};
  auto s = read_json<State>(*stored);
  return s ? std::move(*s) : State{};
}

std::vector<SyncItemOut> pull_order(std::vector<SyncItemOut> items) {
  // An "accounts" item at version 9 still precedes another collection's item at version 2;
  // stability keeps ties in place.
  std::stable_sort(items.begin(), items.end(), [](const SyncItemOut& a, const SyncItemOut& b) {
    const bool aa = a.collection == "accounts", ba = b.collection == "accounts";
    if (aa != ba) return aa;
    return a.version < b.version;
  });
  return items;
}

std::int64_t pushed_version(const SyncPushed& answer, std::string_view item_id) {
  for (const auto& item : answer.items)
    if (item.itemId == item_id) return item.version;
  return 0;
}

}  // namespace kelv::core::records::sync
