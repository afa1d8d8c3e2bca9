// The receipts, delivery reports and reactions of the account the reader
// shows, as the user-interface thread keeps them between loads, so that
// building a row needs no database. Keys are normalised Message-IDs.
#pragma once

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/storage/features/reaction_views.h"
#include "core/storage/features/receipts.h"
#include "shim/lifetimebound.h"

namespace kelv::app::receipts {

class ReceiptCacheState {
 public:
  // Replaces what is held. Another account folds the details and forgets
  // which delivery statuses the user acknowledged.
  void store_account_receipts(std::string account_id, const std::vector<core::storage::ReceiptSummary>& summaries,
                              const std::vector<core::storage::ReactionEntry>& reactions);
  void store_sent_reactions(const std::string& message_id, const std::vector<core::storage::ReactionEntry>& reactions);

  const core::storage::ReceiptSummary* record(const std::string& message_id) const KELV_LIFETIMEBOUND;
  std::vector<core::storage::ReactionEntry> reactions(const std::string& message_id) const;

  bool acknowledged(const std::string& message_id) const { return acknowledged_.contains(message_id); }
  void acknowledge(const std::string& message_id) { acknowledged_.insert(message_id); }
  bool unfolded(const std::string& message_id) const { return unfolded_.contains(message_id); }
  void toggle_receipt_details(const std::string& message_id);
  const std::string& account_id() const { return account_id_; }

 private:
  std::string account_id_;
  // By the Message-ID of the message, as receipts_by_message_id keys them.
  std::unordered_map<std::string, core::storage::ReceiptSummary> records_;
  std::unordered_map<std::string, std::vector<core::storage::ReactionEntry>> reactions_;
  std::set<std::string> acknowledged_;
  std::set<std::string> unfolded_;
};

}  // namespace kelv::app::receipts
