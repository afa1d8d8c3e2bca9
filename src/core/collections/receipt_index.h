// The read-receipt states of an account keyed by the Message-ID of each
// sent message, so that the reader finds a message's state by its own id.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/storage/features/receipts.h"
#include "shim/lifetimebound.h"

namespace kelv::core::collections {

// White space trimmed, every leading "<" and trailing ">" removed, white
// space trimmed again: the form in which Message-IDs are compared.
std::string_view message_id_key(std::string_view message_id KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(message_id_key)

// The items (reactions and the like) grouped by the normalised Message-ID of
// the message they belong to, each group in list order.
template <class T, class TargetFn>
std::unordered_map<std::string, std::vector<T>> group_by_message_id(std::vector<T> items, TargetFn target) {
  std::unordered_map<std::string, std::vector<T>> groups;
  for (auto& item : items) groups[std::string(message_id_key(target(item)))].push_back(std::move(item));
  return groups;
}

// The last record of a Message-ID wins.
std::unordered_map<std::string, storage::ReceiptSummary> receipts_by_message_id(
    std::vector<storage::ReceiptSummary> records);

}  // namespace kelv::core::collections
