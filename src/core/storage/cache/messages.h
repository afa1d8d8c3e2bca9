// Writes of the message cache (`emails_cache`): summaries as listed from a
// server, whole messages with their full-text row, the index catch-up, the
// read-receipt mark and the model's categories.
//
// A summary never removes what a full store wrote (bodies, JSON columns,
// `body_cached_at`, `mdn_sent`), and a full store never touches what only
// summaries carry (snippet, categories, kind, threading headers, priority,
// expiry). A summary that changes a message's threading facts hands it
// back to conversation assignment (`thread_id` NULL).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/records/message.h"
#include "core/storage/db/bound_exec.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/cache/search_backfill.h"

namespace kelv::core::storage {

// The kinds a summary guesses from headers that the body may overrule.
inline constexpr std::string_view kGuessedKinds = "('reaction', 'calendar-reply')";

// One statement, no transaction of its own. The rule category comes from
// the installed rule hook (cache_hooks), evaluated before the lock.
Result<void> envelopes_upsert(CacheDb& db, std::string_view account_id, std::string_view folder,
                              const records::MailListItem& item);
// The same with the rule category already computed by the caller.
Result<void> envelopes_upsert_with_rule(CacheDb& db, std::string_view account_id, std::string_view folder,
                                        const records::MailListItem& item,
                                        const std::optional<std::string>& category_rule);

// The cache copy of an attachment: content kept only for an inline image
// (Content-ID and an image/ type); an attached message's own attachments
// likewise, at any depth.
records::Attachment attachment_for_cache(const records::Attachment& attachment);
std::vector<records::Attachment> attachment_cache_copy(const std::vector<records::Attachment>& attachments);

// How a summary meets a row its whole message already wrote: a later
// reading from the server keeps the whole message's subject, snippet and
// attachment flag; a summary written with its message (the POP3 store's,
// from the same download) completes the row.
enum class OverWholeMessage { Keep, Complete };
// The summary columns on a connection the caller holds inside its own
// transaction (the POP3 store writes them with the message).
Result<void> envelope_row_upsert(Connection& c, std::string_view account_id, std::string_view folder,
                                 const records::MailListItem& item, const std::optional<std::string>& category_rule,
                                 OverWholeMessage over = OverWholeMessage::Keep);
// The rule category the installed hook gives a summary (none without hook).
std::optional<std::string> envelope_rule_category(CacheDb& db, const records::MailListItem& item);

// The row and its full-text row in one IMMEDIATE transaction (all or
// nothing), then the extras (their failure is returned, the message stays),
// then the indexer is woken.
Result<void> messages_store_full(CacheDb& db, std::string_view account_id, std::string_view folder,
                                 const records::MailDetail& m);
// Hands a signed message's certificate to the installed hook (takes the
// lock itself: call it outside any held transaction).
void message_peer_cert_remember(CacheDb& db, const records::MailDetail& m);
// The same on a connection the caller holds inside its own transaction
// (the local stores write the raw copy in the same transaction). No
// extras, no wake-up: the caller does both after its commit.
Result<void> message_row_store_full(Connection& c, std::string_view account_id, std::string_view folder,
                                    const records::MailDetail& m, std::int64_t now);
// Its two halves: the message row alone, and the message's full-text row.
// A batch writes every message row first and the full-text rows after them:
// the full-text table keeps what a transaction writes in memory until the
// next statement of the transaction that opens a statement savepoint (the
// message row's upsert, with its trigger and conflict clause, does), which
// forces it to disk as a small segment of its own. Written last, a batch's
// full-text rows reach the disk once, at the commit, as one segment.
Result<void> message_cache_row_store(Connection& c, std::string_view account_id, std::string_view folder,
                                     const records::MailDetail& m, std::int64_t now);
// What the message row holds that needs no database: its cache id, the
// JSON texts of the cache copy of the attachments, of the recipients and
// of the references, and the sender's address and name (both absent
// without a sender).
struct FullRowValues {
  std::string id;
  std::string attachments_json;
  std::string to_json;
  std::string cc_json;
  std::string references_json;
  std::optional<std::string> from_addr;
  std::optional<std::string> from_name;
};
FullRowValues full_row_values(std::string_view account_id, std::string_view folder, const records::MailDetail& m);
Result<void> message_cache_row_store(Connection& c, std::string_view account_id, std::string_view folder,
                                     const records::MailDetail& m, const FullRowValues& values, std::int64_t now);
// message_row_store_full with the row's values built beforehand.
Result<void> message_row_store_full(Connection& c, std::string_view account_id, std::string_view folder,
                                    const records::MailDetail& m, const FullRowValues& values, std::int64_t now);
Result<void> message_search_row_store(Connection& c, std::string_view account_id, std::string_view folder,
                                      const records::MailDetail& m, std::int64_t now);
// A message read whole with its summary (`item`, of the same UID), on a
// key that has no row yet: the row and its conversation row that
// envelope_row_upsert followed by message_cache_row_store leave, written
// by one insert. False, with nothing written, when the key has a row; the
// caller then runs those two. The full-text row and the extras are the
// caller's, as after message_cache_row_store.
Result<bool> message_whole_row_insert(Connection& c, std::string_view account_id, std::string_view folder,
                                      const records::MailListItem& item,
                                      const std::optional<std::string>& category_rule, const records::MailDetail& m,
                                      const FullRowValues& values, std::int64_t now);

Result<void> message_mdn_mark(CacheDb& db, std::string_view account_id, std::string_view folder, std::uint32_t uid);

// All pairs or none.
Result<void> category_model_set_many(CacheDb& db,
                                     const std::vector<std::pair<std::string, std::optional<std::string>>>& pairs);

}  // namespace kelv::core::storage
