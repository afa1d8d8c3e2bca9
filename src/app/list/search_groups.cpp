/*
 * Folds search hits into groups in one pass, keeping a map from group key to group index and,
 * beside the groups, a parallel set of normalised Message-IDs.
 */
#include "app/list/search_groups.h"

#include <set>
#include <unordered_map>

#include "app/list/conversations.h"

namespace kelv::app::list {

std::string search_group_key(const ListEntry& e) {
  std::string k = e.account_id;
  k.push_back('\0');
  if (e.item.threadId) {
    k.append(*e.item.threadId);
  } else {
    k.append(e.item.folder).push_back('/');
    k.append(std::to_string(e.item.uid));
  }
  return k;
}

std::vector<SearchGroup> group_search_hits(const std::vector<FoundHit>& hits) {
  std::vector<SearchGroup> groups;
  std::vector<std::set<std::string>> ids;
  std::unordered_map<std::string, std::size_t> at;
  for (const auto& h : hits) {
    const std::string id = normalise_message_id(h.entry.item.messageId.value_or(std::string()));
    auto [it, fresh] = at.try_emplace(search_group_key(h.entry), groups.size());
    // Hits without a Message-ID normalise alike, so several in one group count as one message; the
    // first hit becomes the group's entry.
    if (fresh) {
      groups.push_back(SearchGroup{h, 1});
      ids.push_back({id});
    } else if (ids[it->second].insert(id).second) {
      ++groups[it->second].count;
    }
  }
  return groups;
}

}  // namespace kelv::app::list
