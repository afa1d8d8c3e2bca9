// Reads of single cached messages and UID sets, deletion of one message
// with its index rows and raw copy, flag columns, the rule preview and the
// per-account counts.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/records/account.h"
#include "core/records/message.h"
#include "core/storage/cache/cache_hooks.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

// Absent when the message is not cached or only its summary is.
Result<std::optional<records::MailDetail>> message_get(CacheDb& db, std::string_view account_id,
                                                       std::string_view folder, std::uint32_t uid);

Result<std::set<std::uint32_t>> cached_uids(CacheDb& db, std::string_view account_id, std::string_view folder);
// UIDs whose body is cached and complete (a calendar part without extras
// is fetched again).
Result<std::set<std::uint32_t>> cached_body_uids(CacheDb& db, std::string_view account_id, std::string_view folder);
// The two indexes the whole-folder look above reads instead of the message
// rows: the UIDs of the cached bodies by folder, and those of the cached
// bodies that may hold an invitation. A row keeps `body_cached_at` and its
// attachments after both bodies, so without them the look decrypts every
// body of the folder (about 0.27 s for a download's two looks at 20,000
// messages).
// The download creates them as it starts, not the cache's open: on a cache
// that lacks them the build reads every row once, which the first painted
// list must not wait for. Without them the look gives the same answer.
Result<void> body_uid_indexes_create(CacheDb& db);
// The same among `uids` only (any length), read by UID on the folder's
// unique key rather than over the whole folder.
Result<std::set<std::uint32_t>> cached_body_uids(CacheDb& db, std::string_view account_id, std::string_view folder,
                                                 std::span<const std::uint32_t> uids);
// The cached ones among `uids` with their kind; any length (chunks of 400).
Result<std::map<std::uint32_t, std::optional<std::string>>> cached_uids_with_kind(
    CacheDb& db, std::string_view account_id, std::string_view folder, const std::vector<std::uint32_t>& uids);

// Search rows, cache row and raw copy together, or nothing. A message that
// is not cached is no error.
Result<void> messages_delete(CacheDb& db, std::string_view account_id, std::string_view folder, std::uint32_t uid);
// The same for every message of `uids` in one transaction: all of them, or
// none when any fails (then the first failure is returned). The rows that
// go are those messages_delete removes for each.
Result<void> messages_delete_uids(CacheDb& db, std::string_view account_id, std::string_view folder,
                                  std::span<const std::uint32_t> uids);

// A message the server moved, whose new UID in `target` it told: the
// cached row, with its search, label and conversation rows, becomes that
// message's, in one transaction (a row the target held under that UID goes
// first). A message that is not cached is no error.
Result<void> message_row_move(CacheDb& db, std::string_view account_id, std::string_view folder, std::uint32_t uid,
                              std::string_view target, std::uint32_t target_uid);

// "seen", "flagged", "answered" or "forwarded"; any other name is a silent
// success that touches nothing.
Result<void> message_flag_set(CacheDb& db, std::string_view account_id, std::string_view folder, std::uint32_t uid,
                              std::string_view flag, bool value);

struct RulePreview {
  std::uint64_t count = 0;
  // (sender, subject) of the newest catches, at most 5.
  std::vector<std::pair<std::string, std::string>> samples;
  bool operator==(const RulePreview&) const = default;
};
// Condition tests come from the installed hook (none installed: nothing
// matches a condition).
Result<RulePreview> rule_preview(CacheDb& db, const records::Rule& rule);
// The same count with the condition test given by the caller.
using RuleConditionTest = std::function<bool(const records::Condition&, const RuleSubject&)>;
Result<RulePreview> rule_preview(CacheDb& db, const records::Rule& rule, const RuleConditionTest& matches);

// The stored messages of an account from `address` (compared without
// regard to ASCII case) whose security verdict names a signature, as
// (folder, uid), newest first, at most `limit`: the verdicts a change of
// trust in that sender's key makes stale.
Result<std::vector<std::pair<std::string, std::uint32_t>>> signed_messages_from(CacheDb& db, std::string_view account_id,
                                                                                std::string_view address,
                                                                                std::size_t limit);

// (cached messages, cached bodies) of an account.
Result<std::pair<std::int64_t, std::int64_t>> account_cache_counts(CacheDb& db, std::string_view account_id);

// The HTML the MIME parser makes of a text-only body; such a stored HTML
// body is dropped on reading.
std::string synthesized_html(std::string_view text);
void drop_synthesized_html(records::MailDetail& d);

}  // namespace kelv::core::storage
