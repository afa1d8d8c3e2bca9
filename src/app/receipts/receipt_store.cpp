/*
 * Holds the records of one account at a time: a load replaces them all, and a sent reaction then
 * refreshes the list of a single message. Lookups compare keys exactly, so callers pass
 * Message-IDs that are already normalised. What the user acknowledged or unfolded survives a
 * reload of the same account.
 */
#include "app/receipts/receipt_store.h"

#include "app/receipts/receipt_view.h"
#include "core/collections/receipt_index.h"

namespace kelv::app::receipts {

void ReceiptCacheState::store_account_receipts(std::string account_id,
                                          const std::vector<core::storage::ReceiptSummary>& summaries,
                                          const std::vector<core::storage::ReactionEntry>& reactions) {
  // Compared before the move below empties the argument.
  if (account_id != account_id_) {
    acknowledged_.clear();
    unfolded_.clear();
  }
  account_id_ = std::move(account_id);
  records_ = core::collections::receipts_by_message_id(summaries);
  reactions_ = core::collections::group_by_message_id(
      reactions, [](const core::storage::ReactionEntry& r) -> const std::string& { return r.target; });
}

void ReceiptCacheState::store_sent_reactions(const std::string& message_id,
                                 const std::vector<core::storage::ReactionEntry>& reactions) {
  // Creates the entry when there is none; a message left without reactions keeps an empty list,
  // which reactions() answers just like a missing one.
  auto& list = reactions_[message_id];
  list.clear();
  for (const auto& r : reactions)
    if (normalised_message_id(r.target) == message_id) list.push_back(r);
}

// The pointer reaches into the map, so it must not be kept across the next store_account_receipts.
const core::storage::ReceiptSummary* ReceiptCacheState::record(const std::string& message_id) const {
  const auto found = records_.find(message_id);
  return found == records_.end() ? nullptr : &found->second;
}

std::vector<core::storage::ReactionEntry> ReceiptCacheState::reactions(const std::string& message_id) const {
  const auto found = reactions_.find(message_id);
  return found == reactions_.end() ? std::vector<core::storage::ReactionEntry>{} : found->second;
}

void ReceiptCacheState::toggle_receipt_details(const std::string& message_id) {
  if (!unfolded_.erase(message_id)) unfolded_.insert(message_id);
}

}  // namespace kelv::app::receipts
