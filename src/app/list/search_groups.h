// Search hits folded into one entry per conversation: a conversation found
// through several of its messages, or a message found in several folders,
// shows once with the number of distinct messages found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/list/list_state.h"

namespace kelv::app::list {

struct FoundHit {
  ListEntry entry;
  // How the hit matched: 0 by keyword only, 1 approximately only, 2 both.
  int match_kind = 0;
};

struct SearchGroup {
  FoundHit first;
  std::uint32_t count = 0;  // distinct Message-IDs found in the group
};

// The account, NUL, then the conversation id, else folder "/" UID.
std::string search_group_key(const ListEntry& e);

// Groups in the order of their first hits.
std::vector<SearchGroup> group_search_hits(const std::vector<FoundHit>& hits);

}  // namespace kelv::app::list
