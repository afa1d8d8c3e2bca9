/*
 * Keeps reply drafts as JSON rows found by account and key, and lists, counts and updates the seen
 * flags of cached messages whose kind is set. The public functions hold the database lock for
 * their whole run, so the shared read_draft takes a connection rather than locking again. Reading,
 * getting and taking one draft all pass through it, while the list goes through the common row
 * reader. The hidden-message list and counts use the same filter (kind set, seen = 0), so they
 * must change together.
 */
#include "core/storage/features/reply_drafts.h"

#include "core/records/codec.h"
#include "core/storage/cache/row_readers.h"
#include "core/storage/db/bound_exec.h"

namespace kelv::core::storage {
namespace {

// A failed query is an error; a row whose data does not decode counts as no
// draft, so the next save replaces it.
Result<std::optional<records::ReplyDraft>> read_draft(Connection& c, std::string_view account_id,
                                                      std::string_view key) {
  KELV_TRY_ASSIGN(auto st, prepare_bound(c, "SELECT data FROM reply_drafts WHERE account_id = ?1 AND key = ?2", account_id, key));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return std::optional<records::ReplyDraft>();
  auto text = st.text(0);
  if (!text) return std::optional<records::ReplyDraft>();
  auto d = records::read_json<records::ReplyDraft>(*text);
  if (!d) return std::optional<records::ReplyDraft>();
  return std::optional<records::ReplyDraft>(std::move(*d));
}

}  // namespace

Result<std::optional<records::ReplyDraft>> reply_draft_read(CacheDb& db, std::string_view account_id,
                                                            std::string_view key) {
  auto g = db.lock();
  return read_draft(g.conn(), account_id, key);
}

std::optional<records::ReplyDraft> reply_draft_get(CacheDb& db, std::string_view account_id, std::string_view key) {
  auto d = reply_draft_read(db, account_id, key);
  // The error is dropped here; a caller that must tell a failed read from an absent draft, as a
  // merging save does, needs reply_draft_read.
  if (!d) return std::nullopt;
  return std::move(*d);
}

Result<std::vector<records::ReplyDraft>> reply_drafts_list(CacheDb& db, std::string_view account_id) {
  auto g = db.lock();
  auto st =
      prepare_bound(*g, "SELECT data FROM reply_drafts WHERE account_id = ?1 ORDER BY updated_at DESC", account_id);
  if (!st) return fail(st.error());
  return rows::reply_draft_from_row(*st);
}

Result<void> reply_draft_save(CacheDb& db, std::string_view account_id, const records::ReplyDraft& draft) {
  auto g = db.lock();
  // The key and update time are also written as columns, because the lookup and the newest-first
  // order are done in SQL and not on the JSON.
  KELV_TRY(exec_bound(g.conn(),
                      "INSERT OR REPLACE INTO reply_drafts (account_id, key, data, updated_at) VALUES (?1, ?2, ?3, ?4)",
                      account_id, draft.key, records::write_json(draft), draft.updatedAt));
  return {};
}

Result<std::optional<std::string>> reply_draft_take(CacheDb& db, std::string_view account_id, std::string_view key) {
  auto g = db.lock();
  // The read and the delete share one lock, so no other user of that lock can replace the draft in
  // between. A failed read does not stop the delete: the result is then empty, as it is for a
  // draft that is missing or does not decode.
  auto read = read_draft(g.conn(), account_id, key);
  std::optional<records::ReplyDraft> draft = read ? std::move(*read) : std::nullopt;
  KELV_TRY(exec_bound(g.conn(), "DELETE FROM reply_drafts WHERE account_id = ?1 AND key = ?2", account_id, key));
  if (!draft) return std::optional<std::string>();
  return std::optional<std::string>(draft->messageId);
}

Result<std::map<std::string, std::vector<UidSeen>>> hidden_unread_list(CacheDb& db, std::string_view account_id) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, prepare_bound(
      *g, "SELECT folder, uid, seen FROM emails_cache WHERE account_id = ?1 AND kind IS NOT NULL AND seen = 0",
      account_id));
  std::map<std::string, std::vector<UidSeen>> out;
  for (;;) {
    KELV_TRY_ASSIGN(const bool row, st.step());
    if (!row) return out;
    auto folder = st.text(0);
    auto uid = st.int64(1), seen = st.int64(2);
    // A UID has to fit the 32 bits of UidSeen: a stored 4294967296 would wrap to 0 in the cast, so
    // its row is skipped. A column that cannot be read also costs only its own row, not the list.
    if (!folder || !uid || !seen || *uid < 0 || *uid > 0xFFFFFFFFLL) continue;
    // The query admits only seen = 0, so the flag in each pair is false here.
    out[*folder].emplace_back(static_cast<std::uint32_t>(*uid), *seen != 0);
  }
}

Result<void> hidden_unread_set_seen(CacheDb& db, std::string_view account_id, std::string_view folder,
                                    const std::vector<UidSeen>& pairs) {
  auto g = db.lock();
  Connection& c = g.conn();
  KELV_TRY(c.exec("BEGIN DEFERRED"));
  // The work sits in a lambda so that an early return from KELV_TRY leaves only the lambda and
  // still reaches the rollback below.
  auto body = [&]() -> Result<void> {
    KELV_TRY_ASSIGN(auto st, c.prepare("UPDATE emails_cache SET seen = ?4 WHERE account_id = ?1 AND folder = ?2 AND uid = ?3"));
    for (const auto& [uid, seen] : pairs) {
      // One prepared statement serves all pairs. SQLite refuses new bindings on a statement that
      // has been stepped, so the reset must come before the binding.
      KELV_TRY(st.reset());
      KELV_TRY(st.bind_all(account_id, folder, static_cast<std::int64_t>(uid),
                            static_cast<std::int64_t>(seen ? 1 : 0)));
      KELV_TRY(st.run());
    }
    return {};
  };
  if (auto r = body(); !r) {
    rollback_if_open(c);
    return r;
  }
  return transaction_commit(c);
}

Result<std::map<std::string, std::int64_t>> hidden_unread_counts(CacheDb& db, std::string_view account_id) {
  auto g = db.lock();
  // Counted here: grouped in SQL, the folder order would take the planner
  // to the index of every unread message.
  KELV_TRY_ASSIGN(auto st, prepare_bound(
      *g, "SELECT folder FROM emails_cache WHERE account_id = ?1 AND kind IS NOT NULL AND seen = 0", account_id));
  std::map<std::string, std::int64_t> out;
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    // A folder's count starts at 0 on first use, so a folder with no hidden unread message is
    // absent from the map, not present with 0. Rows without a readable folder are not counted.
    if (auto folder = cur.text(0)) ++out[*folder];
    return {};
  }));
  return out;
}

}  // namespace kelv::core::storage
