// The user's inbox category rules ("categoryRules" of the preferences):
// loading with validation, and the first matching rule's category for a
// message. Texts are compared after full Unicode lower-casing (root
// locale) of both sides; each message text is folded once per message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "core/records/account.h"
#include "core/records/outcomes.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/cache/cache_hooks.h"
#include "core/storage/features/categories.h"
#include "shim/lifetimebound.h"

namespace kelv::core::commands::rules {

using records::Condition;
using records::Rule;

inline constexpr std::size_t kMaxRules = 200;

// The columns of a stored message that the rules read, from what the cache
// hands its rule hooks.
storage::RuleCandidate rule_candidate_of(const storage::RuleSubject& s);

// A message as the rules see it, with its texts folded once.
class RuleMessage {
 public:
  explicit RuleMessage(const storage::RuleCandidate& c);
  const std::optional<std::string>& from_addr() const KELV_LIFETIMEBOUND { return from_addr_; }
  const std::optional<std::string>& from_name() const KELV_LIFETIMEBOUND { return from_name_; }
  const std::optional<std::string>& subject() const KELV_LIFETIMEBOUND { return subject_; }
  const std::optional<std::string>& snippet() const KELV_LIFETIMEBOUND { return snippet_; }
  bool has_attachments() const { return has_attachments_; }

 private:
  std::optional<std::string> from_addr_, from_name_, subject_, snippet_;
  bool has_attachments_ = false;
};

std::string_view default_rule_match();
// The validity check is records::rule_is_valid, beside the record.
// The valid rules of the preferences, at most 200, in order.
std::vector<Rule> category_rules_from_prefs(const nlohmann::json& prefs);
// From the setting "prefs"; empty on any failure.
std::vector<Rule> load_category_rules(storage::CacheDb& db);

bool condition_matches(const Condition& c, const RuleMessage& m);
bool rule_matches(const Rule& r, const RuleMessage& m);
// The first matching rule decides: its category when it is a known one.
std::optional<std::string> match_category(const std::vector<Rule>& rules, const RuleMessage& m);
std::optional<std::string> match_category(const std::vector<Rule>& rules, const storage::RuleCandidate& c);

// Rewrites category_rule over the whole cache; returns the messages given a category.
Result<std::int64_t> category_rules_apply(storage::CacheDb& db, const std::vector<Rule>& rules);
// How many cached messages the rule would catch, with the 5 newest as
// samples (sender name, else address, else ""; subject or "").
Result<records::RulePreview> category_rule_preview(storage::CacheDb& db, const Rule& rule);

}  // namespace kelv::core::commands::rules
