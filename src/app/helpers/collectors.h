// Small collectors several features share: the texts of a stored JSON
// list, the present parts of a subject put back together, and one
// conversation per message when the list is not grouped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/account.h"

namespace kelv::app::helpers {

// The string items of a JSON array, in order (empty strings and duplicates
// kept); any other item, or a value that is not an array, gives nothing.
std::vector<std::string> json_string_items(const nlohmann::json& array);
// The present, non-empty texts in order.
std::vector<std::string> present_texts(const std::vector<std::optional<std::string>>& texts);
// The id of each account, in order: what the handlers that act on every
// account (the combined views, the groups, the remembered view) go by.
std::vector<std::string> account_ids(const std::vector<core::records::Account>& accounts);
// Each text trimmed of white space and lower-cased (full Unicode
// mapping), in order: the form addresses are compared in.
std::vector<std::string> trimmed_lowercase_texts(const std::vector<std::string>& texts);

// One conversation of the message list.
struct ConversationGroup {
  std::vector<std::size_t> memberIndices;
  std::size_t headIndex = 0;
  std::uint32_t threadSize = 0;
  bool hasUnread = false;
  bool operator==(const ConversationGroup&) const = default;
};

// One group per key (any record with a `seen` flag), in order.
template <class Key>
std::vector<ConversationGroup> single_row_groups(const std::vector<Key>& keys) {
  std::vector<ConversationGroup> groups;
  groups.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) groups.push_back({{i}, i, 0, !keys[i].seen});
  return groups;
}

}  // namespace kelv::app::helpers
