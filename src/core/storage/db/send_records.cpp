/*
 * Stores one row per outgoing message in send_records and moves it through its states with single
 * UPDATE statements. A row is inserted as 'sending', may go to 'told' or 'accepted', and is
 * deleted by id once it is done with. The id returned by the insert is the handle the later calls
 * take, while account and attempt together find the row when the same message is sent again.
 * Functions that take a CacheDb hold its lock until they return, so a caller must not already hold
 * it in a way that would block.
 */
#include "core/storage/db/send_records.h"

#include <nlohmann/json.hpp>

#include "core/storage/db/bound_exec.h"

namespace kelv::core::storage {

namespace {

std::string recipients_json(const std::vector<std::string>& recipients) { return nlohmann::json(recipients).dump(); }

// Parsing runs with exceptions off, so malformed text gives a discarded value that is not an array
// and the list comes back empty. Elements that are not strings are skipped: ["a", 3] gives only
// "a".
std::vector<std::string> recipients_of(const std::string& text) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  std::vector<std::string> out;
  if (!j.is_array()) return out;
  for (const auto& r : j)
    if (r.is_string()) out.push_back(r.get<std::string>());
  return out;
}

}  // namespace

// AUTOINCREMENT keeps the id of a deleted row from being given out again, so a late update by an
// old id cannot touch a newer record. The index is not unique: send_record_begin keeps one row per
// attempt by deleting first.
Result<void> send_records_table_create(Connection& c) {
  return c.exec(
      "CREATE TABLE IF NOT EXISTS send_records ("
      " id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " account_id TEXT NOT NULL,"
      " attempt TEXT NOT NULL,"
      " message_id TEXT NOT NULL,"
      " recipients TEXT NOT NULL,"
      " subject TEXT NOT NULL DEFAULT '',"
      " state TEXT NOT NULL,"
      " bytes BLOB NOT NULL,"
      " created_at INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS send_records_attempt ON send_records (account_id, attempt);");
}

// The id and state in `r` are ignored: the table assigns the id and the state is written as
// 'sending'.
Result<std::int64_t> send_record_begin(CacheDb& db, const SendRecord& r) {
  auto g = db.lock();
  auto& c = g.conn();
  KELV_TRY(c.exec("BEGIN IMMEDIATE"));
  // The lambda gives KELV_TRY a scope of its own, so a failed statement comes back here for the
  // rollback, which also restores the row the DELETE removed.
  auto written = [&]() -> Result<std::int64_t> {
    KELV_TRY(exec_bound(c, "DELETE FROM send_records WHERE account_id = ?1 AND attempt = ?2", r.account_id,
                        r.attempt));
    KELV_TRY(exec_bound(c,
                        "INSERT INTO send_records (account_id, attempt, message_id, recipients, subject, state, "
                        "bytes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 'sending', ?6, ?7)",
                        r.account_id, r.attempt, r.message_id, recipients_json(r.recipients), r.subject, r.bytes,
                        r.created_at));
    return c.last_insert_rowid();
  }();
  if (!written) {
    (void)c.exec("ROLLBACK");
    return written;
  }
  KELV_TRY(c.exec("COMMIT"));
  return written;
}

Result<void> send_record_accepted(CacheDb& db, std::int64_t id, std::string_view bytes) {
  auto g = db.lock();
  KELV_TRY(exec_bound(g.conn(), "UPDATE send_records SET state = 'accepted', bytes = ?2 WHERE id = ?1", id,
                      std::string(bytes)));
  return {};
}

// Only a 'sending' row changes, so a late call cannot turn 'accepted' back into 'told'. Matching
// no row is still a success.
Result<void> send_record_told(CacheDb& db, std::int64_t id) {
  auto g = db.lock();
  KELV_TRY(exec_bound(g.conn(), "UPDATE send_records SET state = 'told' WHERE id = ?1 AND state = 'sending'", id));
  return {};
}

Result<void> send_record_remove(CacheDb& db, std::int64_t id) {
  auto g = db.lock();
  KELV_TRY(exec_bound(g.conn(), "DELETE FROM send_records WHERE id = ?1", id));
  return {};
}

Result<std::optional<std::string>> send_record_uncertain_id(CacheDb& db, std::string_view account_id,
                                                           std::string_view attempt) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, prepare_bound(g.conn(),
                                         "SELECT message_id FROM send_records WHERE account_id = ?1 AND attempt = ?2 "
                                         "AND state IN ('sending', 'told') ORDER BY id DESC LIMIT 1",
                                         account_id, attempt));
  KELV_TRY_ASSIGN(bool row, st.step());
  if (!row) return std::optional<std::string>{};
  KELV_TRY_ASSIGN(auto id, st.text(0));
  return std::optional<std::string>{std::move(id)};
}

Result<std::vector<SendRecord>> send_records_list(CacheDb& db) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, prepare_bound(g.conn(),
                                         "SELECT id, account_id, attempt, message_id, recipients, subject, state, "
                                         "bytes, created_at FROM send_records ORDER BY id"));
  std::vector<SendRecord> out;
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    auto id = cur.int64(0);
    auto account = cur.text(1);
    auto attempt = cur.text(2);
    auto message_id = cur.text(3);
    auto recipients = cur.text(4);
    auto subject = cur.text(5);
    auto state = cur.text(6);
    // The column is declared BLOB, but text() accepts only TEXT values; BLOB affinity converts
    // nothing, so the bytes must be bound as text.
    auto bytes = cur.text(7);
    auto at = cur.int64(8);
    // The values are dereferenced only after this check.
    KELV_TRY(all_read(id, account, attempt, message_id, recipients, subject, state, bytes, at));
    out.push_back(SendRecord{*id, std::move(*account), std::move(*attempt), std::move(*message_id),
                             recipients_of(*recipients), std::move(*subject), std::move(*state), std::move(*bytes),
                             *at});
    return {};
  }));
  return out;
}

}  // namespace kelv::core::storage
