/*
 * Stores raw message bytes by account, folder and number, and hands out those numbers. The
 * functions taking a Connection expect the caller to hold the lock already; the ones taking a
 * CacheDb lock it and then run the same steps. Storing a whole message chains them in one
 * transaction: allocate a number, write the bytes, write the cache row, and wake the indexer once
 * the lock is gone.
 */
#include "core/storage/cache/local_store.h"

#include "core/storage/cache/messages.h"

namespace kelv::core::storage {

CoreError local_numbering_exhausted() {
  return CoreError::message(base::texts::CoreText::StorageCache_local_numbering_exhausted);
}

Result<std::optional<std::string>> local_message_raw_get(CacheDb& db, std::string_view account_id,
                                                         std::string_view folder, std::uint32_t uid) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare_cached("SELECT raw FROM local_messages WHERE account_id = ?1 AND folder = ?2 AND uid = ?3"));
  KELV_TRY(st.bind_all(account_id, folder, static_cast<std::int64_t>(uid)));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return std::optional<std::string>{};
  KELV_TRY_ASSIGN(auto raw, st.blob(0));
  return std::optional<std::string>(std::move(raw));
}

Result<void> local_message_put(Connection& c, std::string_view account_id, std::string_view folder,
                               std::uint32_t uid, std::span<const std::uint8_t> raw) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached(
      "INSERT OR REPLACE INTO local_messages (account_id, folder, uid, raw) VALUES (?1, ?2, ?3, ?4)"));
  KELV_TRY(st.bind_all(account_id, folder, static_cast<std::int64_t>(uid)));
  KELV_TRY(st.bind_blob(4, raw));
  return st.run();
}

Result<void> local_message_put(CacheDb& db, std::string_view account_id, std::string_view folder, std::uint32_t uid,
                               std::span<const std::uint8_t> raw) {
  auto g = db.lock();
  return local_message_put(g.conn(), account_id, folder, uid, raw);
}

// Returns one more than the highest number found in any of the four sources and records it as the
// new last_uid. The read and the write belong in one transaction, or two callers could read the
// same maximum. The result stays 64-bit so that the callers can see it pass the 32-bit range.
Result<std::int64_t> local_uid_allocate(Connection& c, std::string_view account_id, std::string_view folder) {
  std::int64_t next = 0;
  {
    // With maxima of 7, 5, 9 and 8 the next number is 10; with all four empty, COALESCE gives 0
    // and the first number is 1. The pop3_uidl query has no folder condition, so its numbers count
    // only when the folder is exactly 'INBOX'.
    KELV_TRY_ASSIGN(auto st, c.prepare_cached(
        "SELECT MAX(m) FROM ("
        "SELECT COALESCE(MAX(uid), 0) AS m FROM emails_cache WHERE account_id = ?1 AND folder = ?2 "
        "UNION ALL SELECT COALESCE(MAX(uid), 0) FROM local_messages WHERE account_id = ?1 AND folder = ?2 "
        "UNION ALL SELECT COALESCE(MAX(uid), 0) FROM pop3_uidl WHERE account_id = ?1 AND ?2 = 'INBOX' "
        "UNION ALL SELECT COALESCE(MAX(last_uid), 0) FROM local_uid_seq WHERE account_id = ?1 AND folder = ?2)"));
    KELV_TRY(st.bind_all(account_id, folder));
    KELV_TRY_ASSIGN(const bool row, st.step());
    if (!row) return fail(no_rows_error());
    KELV_TRY_ASSIGN(auto m, st.int64(0));
    next = m + 1;
  }
  KELV_TRY_ASSIGN(auto up, c.prepare_cached(
      "INSERT INTO local_uid_seq (account_id, folder, last_uid) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(account_id, folder) DO UPDATE SET last_uid = excluded.last_uid"));
  KELV_TRY(up.bind_all(account_id, folder, next));
  KELV_TRY(up.run());
  return next;
}

Result<std::uint32_t> next_local_uid(CacheDb& db, std::string_view account_id, std::string_view folder) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto n, with_immediate_transaction(
                              g.conn(), [&](Connection& c) { return local_uid_allocate(c, account_id, folder); }));
  if (n > 4294967295LL) return fail(local_numbering_exhausted());
  return static_cast<std::uint32_t>(n);
}

Result<std::uint32_t> local_message_store(CacheDb& db, std::string_view account_id, std::string_view folder,
                                          std::span<const std::uint8_t> raw, const records::MailDetail& parsed) {
  const std::int64_t now = unix_now();
  std::uint32_t uid = 0;
  {
    auto g = db.lock();
    KELV_TRY(with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
      KELV_TRY_ASSIGN(auto n, local_uid_allocate(c, account_id, folder));
      // Tested inside the transaction body, before the cast could wrap the number and before any
      // message row is written under it.
      if (n > 4294967295LL) return fail(local_numbering_exhausted());
      uid = static_cast<std::uint32_t>(n);
      KELV_TRY(local_message_put(c, account_id, folder, uid, raw));
      // The copy lets the new number replace the parsed uid while the caller's record stays
      // unchanged.
      records::MailDetail m = parsed;
      m.uid = uid;
      return message_row_store_full(c, account_id, folder, m, now);
    }));
  }
  // Reached only when the transaction succeeded, and after the inner block has released the lock.
  db.notify_indexer();
  return uid;
}

}  // namespace kelv::core::storage
