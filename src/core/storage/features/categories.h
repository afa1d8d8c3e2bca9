// Inbox categories chosen by the user (per message and per sender), the
// sender rows the settings synchronisation shares, the rule categories
// recomputed over the whole cache, and the rows the smart-category model
// learns from. Sender keys are folded with full Unicode lower-casing and
// every comparison with a message's sender folds the sender the same way,
// in C++: SQL's LOWER only knows ASCII.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

// One cached message as the category rules see it.
struct RuleCandidate {
  std::string id;
  std::optional<std::string> from_addr;
  std::optional<std::string> from_name;
  std::optional<std::string> subject;
  std::optional<std::string> snippet;
  bool has_attachments = false;
};

struct CategoryTrainingRow {
  std::string id;
  std::string vec;
  std::optional<std::string> category_auto;
  std::optional<std::string> category_user;
  std::optional<std::string> category_rule;
  std::optional<std::string> category_sender;
  std::optional<std::string> category_gmail;
};

// The rule matcher: a known category or nothing.
using RuleMatcher = std::function<std::optional<std::string>(const RuleCandidate&)>;

// Origin "gmail" with the flag, else "local"; clears the sender's
// per-message choices and their examples. An unknown category is Invalid.
Result<void> sender_category_set(CacheDb& db, std::string_view sender, const std::optional<std::string>& category,
                                 bool gmail);
Result<void> message_category_set(CacheDb& db, std::string_view account_id, std::string_view folder,
                                  std::uint32_t uid, const std::optional<std::string>& category);
// A category that is not a known one deletes the row (origin "gmail" kept).
Result<void> synced_sender_category_store(CacheDb& db, std::string_view sender,
                                          const std::optional<std::string>& category);
Result<std::vector<std::string>> category_senders_list(CacheDb& db);
Result<std::vector<std::pair<std::string, std::string>>> category_senders_shareable(CacheDb& db);
// Every cached message, in one transaction; returns how many got a category.
Result<std::int64_t> category_rules_apply(CacheDb& db, const RuleMatcher& matcher);
// Every cached message as a rule candidate, newest first (rule previews).
Result<std::vector<RuleCandidate>> rule_candidates_newest_first(CacheDb& db);
Result<std::vector<CategoryTrainingRow>> category_training_rows(CacheDb& db);

}  // namespace kelv::core::storage
