// The conversation audit: how well one account's cached messages are
// grouped into conversations, as counts and hashed identifiers that let
// this device find a reported case again without showing addresses or
// subjects. Read-only. The analysis is pure and deterministic: the same
// rows give the same report.
//
// The grouping itself belongs to the conversation threading code; the
// analysis takes it as an argument (`ConversationGrouper`) so that it runs
// the very grouping the program uses.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "core/mail/mime/kinds.h"
#include "core/storage/cache/cache_keys.h"
#include "core/storage/cache/row_readers.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::analysis {

struct ThreadCandidate {
  std::string id;
  std::optional<std::string> message_id;
  std::optional<std::string> in_reply_to;
  std::vector<std::string> references;
  std::optional<std::string> gm_thrid;
  std::optional<std::string> subject;
  std::optional<std::int64_t> received_at;
};

// One conversation number per candidate, in candidate order.
using ConversationGrouper = std::function<std::vector<std::size_t>(const std::vector<ThreadCandidate>&)>;

// A cached message as the audit reads it: the store's own row, its key the
// one under which copies of a message are recognised.
using AuditMessage = storage::rows::ThreadAuditRow;

// The conversation size classes, smallest first: the report's JSON form
// writes "sizes" as one count per class in this order.
inline constexpr std::array<std::string_view, 6> kSizeBuckets{"1", "2", "3-5", "6-10", "11-50", "51+"};

struct ConversationAuditReport {
  std::uint64_t copies = 0, messages = 0, conversations = 0, largest = 0, unthreaded = 0, stale = 0, notResplit = 0;
  std::map<std::string, std::uint64_t> kinds;
  std::map<std::string, std::uint64_t> sizes;  // by the names of kSizeBuckets
  std::uint64_t mergesTotal = 0, byGmail = 0, bySubject = 0, byHeaders = 0;
  std::uint64_t parentMissing = 0, headerless = 0;
  std::uint64_t receiptLike = 0, daemonUnrecognized = 0;
  std::uint64_t forwardSubjects = 0, forwardAttached = 0, forwardToCheck = 0, forwardNoBody = 0;
  std::map<std::string, std::vector<std::string>> samples;
  bool operator==(const ConversationAuditReport&) const = default;
};

struct ForwardSample {
  std::string id;
  std::optional<std::string> text;
  std::optional<std::string> html;
};

// The report's JSON form, as the settings handlers read it.
nlohmann::json audit_report_to_json(const ConversationAuditReport& r);

// 10 lowercase hex digits of a tagged SHA-256 of account and message key.
std::string tagged_sha256_pair(std::string_view account_id, std::string_view message_key);
// Adds the identifier `tagged_sha256_pair` gives for the account and message
// key to the samples of `kind`: each kind keeps at most 10 distinct
// identifiers, the first ones met.
void add_audit_sample(std::map<std::string, std::vector<std::string>>& samples, std::string_view kind,
                      std::string_view account_id, std::string_view message_key);
// The audit names messages and reads stored References as the cache does.
using storage::message_key;
using storage::parse_thread_refs;
// Whether the subject starts (after leading white space, lower-cased, no-break
// spaces as spaces) like a read receipt's: "lu:", "read receipt"...
bool receipt_like_subject(const std::optional<std::string>& subject);
// A usable In-Reply-To or References entry (not only brackets and spaces).
bool has_thread_headers(const AuditMessage& r);
// Rows whose id `lookup` knows and that have a stored conversation id: the
// looked-up key to the stored ids its rows carry, or with `by_stored_id`
// each stored id to the looked-up keys of its rows. The grouping copies no
// text: its keys and members point into `rows` and `lookup`, which must
// outlive it.
using Grouping = std::unordered_map<std::string_view, std::unordered_set<std::string_view>>;
Grouping group_by_lookup(const std::vector<AuditMessage>& rows, const std::unordered_map<std::string, std::string>& lookup,
                         bool by_stored_id);
// Mail-server senders are those the message-kind classifier recognises.
using mail::mime::is_mailer_daemon;

ConversationAuditReport audit_conversations(std::string_view account_id, const std::vector<AuditMessage>& rows,
                                            const ConversationGrouper& group);

Result<std::pair<ConversationAuditReport, std::vector<ForwardSample>>> conversation_audit_run(
    storage::CacheDb& db, std::string_view account_id, const ConversationGrouper& group);

}  // namespace kelv::core::commands::analysis
