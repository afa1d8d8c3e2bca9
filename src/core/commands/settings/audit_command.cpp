/*
 * Audits how each account's cached mail falls into conversations and returns one labelled JSON row
 * per account. The audit gets its grouping as a callable that converts its candidates to the
 * storage layer's type, runs the cache's grouping and turns the resulting keys into numbers.
 * Accounts run one at a time on the blocking pool, and the first failure ends the run but keeps
 * the rows already made.
 */
#include "core/commands/settings/audit_command.h"

#include <unordered_map>

#include "core/commands/shared/blocking_job.h"
#include "core/mail/imap/protocol/token.h"
#include "core/storage/cache/conversations.h"

namespace kelv::core::commands::settings {

namespace asio = boost::asio;

namespace {

bool holds_any(std::string_view text, std::initializer_list<std::string_view> needles) {
  for (auto n : needles)
    if (text.find(n) != std::string_view::npos) return true;
  return false;
}

// An absent text becomes JSON null, so it stays distinct from an empty one and the key is there
// either way.
nlohmann::json optional_text(const std::optional<std::string>& t) { return t ? nlohmann::json(*t) : nlohmann::json(); }

nlohmann::json audit_json(const analysis::ConversationAuditReport& report,
                          const std::vector<analysis::ForwardSample>& samples) {
  try {
    auto bodies = nlohmann::json::array();
    for (const auto& s : samples)
      bodies.push_back({{"id", s.id}, {"text", optional_text(s.text)}, {"html", optional_text(s.html)}});
    // Two pairs that each begin with a string make nlohmann build an object here, not an array.
    return {{"report", analysis::audit_report_to_json(report)}, {"forwardBodies", std::move(bodies)}};
  } catch (const nlohmann::json::exception&) {
    // Text that is not UTF-8 cannot become JSON.
    return nullptr;
  }
}

}  // namespace

std::string_view provider_label(std::string_view address) {
  const auto lower = core::mail::imap::ascii_lower(address);
  if (holds_any(lower, {"gmail", "googlemail"})) return "Gmail";
  if (holds_any(lower, {"outlook", "office365", "hotmail", "@live.", "@msn.com"})) return "Outlook";
  // The @ matters: a bare "me.com" would also match an address at acme.com.
  if (holds_any(lower, {"icloud", "@me.com", "@mac.com"})) return "iCloud";
  if (holds_any(lower, {"yahoo"})) return "Yahoo";
  return "IMAP";
}

analysis::ConversationGrouper cache_grouping() {
  // Captures nothing, so it can be handed to a job on another thread.
  return [](const std::vector<analysis::ThreadCandidate>& in) {
    std::vector<storage::ThreadCandidate> candidates;
    candidates.reserve(in.size());
    for (const auto& c : in) {
      storage::ThreadCandidate s;
      s.cache_id = c.id;
      s.message_id = c.message_id;
      s.in_reply_to = c.in_reply_to;
      s.references = c.references;
      s.gm_thrid = c.gm_thrid;
      s.subject = c.subject;
      s.received_at = c.received_at;
      candidates.push_back(std::move(s));
    }
    const auto groups = storage::group_conversations(candidates);
    std::unordered_map<std::string, std::size_t> numbers;
    std::vector<std::size_t> out;
    out.reserve(in.size());
    // Walks the input again, not the groups, so that out[i] belongs to in[i].
    for (const auto& c : in) {
      const auto it = groups.find(c.id);
      // A candidate the grouping does not name stays alone.
      const std::string conversation = it == groups.end() ? "\x01" + c.id : it->second;
      // The size is read before the insertion, so a new key gets the next free number and a known
      // key keeps its own: keys A, B, A give 0, 1, 0.
      out.push_back(numbers.try_emplace(conversation, numbers.size()).first->second);
    }
    return out;
  };
}

asio::awaitable<AuditOutcome> audit_conversations(state::AppState& state,
                                                  std::vector<std::pair<std::string, std::string>> accounts) {
  AuditOutcome outcome;
  auto db = state::database_handle(state);
  if (!db) {
    outcome.stopped = true;
    co_return outcome;
  }
  // A copy of the handle for the jobs to capture, so that each holds the database while it runs.
  auto cache = *db;
  using Audit = std::pair<analysis::ConversationAuditReport, std::vector<analysis::ForwardSample>>;
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    // Named job: g++ 12 destroys temporaries of a co_await expression twice.
    const std::string account_id = accounts[i].first;
    auto job = [cache, account_id] { return analysis::conversation_audit_run(*cache, account_id, cache_grouping()); };
    auto audited = co_await on_blocking_pool<Audit>(std::move(job));
    if (!audited) {
      // With three accounts and the second failing, rows holds one entry and the third is never
      // tried.
      outcome.stopped = true;
      break;
    }
    // A row carries no account id; its position matches that of the account in the list.
    outcome.rows.push_back({std::string(provider_label(accounts[i].second)), audit_json(audited->first, audited->second)});
  }
  co_return outcome;
}

}  // namespace kelv::core::commands::settings
