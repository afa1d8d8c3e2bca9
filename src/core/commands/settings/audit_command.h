// The conversation audit of the settings window, account by account, over
// the very grouping the cache uses.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/commands/analysis/conversation_audit.h"
#include "core/state/app_state.h"

namespace kelv::core::commands::settings {

// "Gmail", "Outlook", "iCloud", "Yahoo" or "IMAP", from the lower-cased
// address, first match winning.
std::string_view provider_label(std::string_view address);

// The cache's own conversation grouping, as the audit takes it.
analysis::ConversationGrouper cache_grouping();

struct AccountAudit {
  std::string provider;
  // {"report": ..., "forwardBodies": [...]}; null when it cannot be made.
  nlohmann::json audit;
};

struct AuditOutcome {
  std::vector<AccountAudit> rows;
  // An account failed: it and those after it are missing.
  bool stopped = false;
};

// One account after the other, each on the blocking pool.
boost::asio::awaitable<AuditOutcome> audit_conversations(state::AppState& state,
                                                         std::vector<std::pair<std::string, std::string>> accounts);

}  // namespace kelv::core::commands::settings
