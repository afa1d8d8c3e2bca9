#include "core/storage/cache/pop3_store.h"

#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <thread>

#include "core/records/secured_parts.h"
#include "core/storage/cache/cache_keys.h"
#include "core/storage/cache/local_store.h"
#include "core/storage/cache/mail_extras.h"
#include "core/storage/cache/messages.h"
#include "core/storage/cache/relaxed_sync.h"
#include "core/storage/db/search_index.h"
#include "shim/log.h"

namespace kelv::core::storage {
namespace {

Result<void> uidl_put(Connection& c, std::string_view account_id, std::string_view uidl, std::uint32_t uid,
                      std::int64_t fetched_at) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached(
      "INSERT OR REPLACE INTO pop3_uidl (account_id, uidl, uid, fetched_at) VALUES (?1, ?2, ?3, ?4)"));
  KELV_TRY(st.bind_all(account_id, uidl, static_cast<std::int64_t>(uid), fetched_at));
  return st.run();
}

// The next local number of a fetched message: one past every number INBOX
// gave, as local_uid_allocate reads them, without recording it in
// local_uid_seq. The message's UIDL row, written in the same transaction,
// keeps the number taken for as long as it lives, whatever becomes of the
// local copy, and the only removal of UIDL rows (pop3_uidl_forget) records
// the highest number first; a page less to write at every message's commit.
Result<std::int64_t> fetched_uid_next(Connection& c, std::string_view account_id) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached(
      "SELECT MAX(m) FROM ("
      "SELECT COALESCE(MAX(uid), 0) AS m FROM emails_cache WHERE account_id = ?1 AND folder = ?2 "
      "UNION ALL SELECT COALESCE(MAX(uid), 0) FROM local_messages WHERE account_id = ?1 AND folder = ?2 "
      "UNION ALL SELECT COALESCE(MAX(uid), 0) FROM pop3_uidl WHERE account_id = ?1 "
      "UNION ALL SELECT COALESCE(MAX(last_uid), 0) FROM local_uid_seq WHERE account_id = ?1 AND folder = ?2)"));
  KELV_TRY(st.bind_all(account_id, kPop3Folder));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return fail(no_rows_error());
  KELV_TRY_ASSIGN(auto m, st.int64(0));
  return m + 1;
}

// Whether the one insert of a message read whole with its summary
// (message_whole_row_insert, whose columns both carry come from the whole
// message) leaves the row that the whole message's store followed by the
// summary's upsert leaves (whose shared columns come from the summary):
// true when the two agree on every column they share. A summary made from
// the message itself differs at most in its attachment flag (an image the
// text shows is no file of its sender) and in the answered and forwarded
// marks; those rows take the two statements.
bool summary_agrees_with_message(const records::MailListItem& row, const records::MailDetail& m) {
  std::optional<std::string> from_addr, from_name;
  if (m.from) {
    from_addr = m.from->addr;
    from_name = m.from->name;
  }
  return row.messageId == m.messageId && row.fromAddr == from_addr && row.fromName == from_name &&
         row.subject == m.subject && row.receivedAt == m.date && row.seen == m.seen && row.flagged == m.flagged &&
         row.hasAttachments == records::has_sender_attachment(m) && row.answered == m.meta.answered &&
         row.forwarded == m.meta.forwarded;
}

}  // namespace

Result<std::map<std::string, KnownUidl>> pop3_uidl_list(CacheDb& db, std::string_view account_id) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare_cached("SELECT uidl, uid, fetched_at FROM pop3_uidl WHERE account_id = ?1"));
  KELV_TRY(st.bind(1, account_id));
  return rows::collect_map(st, rows::pop3_uidl_from_row);
}

Result<void> pop3_uidl_put(CacheDb& db, std::string_view account_id, std::string_view uidl, std::uint32_t uid,
                           std::int64_t fetched_at) {
  auto g = db.lock();
  return uidl_put(g.conn(), account_id, uidl, uid, fetched_at);
}

Result<std::uint64_t> pop3_uidl_delete(CacheDb& db, std::string_view account_id,
                                       const std::set<std::string>& listed_now) {
  std::vector<std::string> gone;
  {
    auto g = db.lock();
    KELV_TRY_ASSIGN(auto st, g->prepare_cached("SELECT uidl FROM pop3_uidl WHERE account_id = ?1"));
    KELV_TRY(st.bind(1, account_id));
    KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
      KELV_TRY_ASSIGN(auto uidl, cur.text(0));
      if (!listed_now.contains(uidl)) gone.push_back(std::move(uidl));
      return {};
    }));
  }
  const std::vector<std::string_view> names(gone.begin(), gone.end());
  return pop3_uidl_forget(db, account_id, names);
}

Result<std::uint64_t> pop3_uidl_forget(CacheDb& db, std::string_view account_id,
                                       std::span<const std::string_view> uidls) {
  if (uidls.empty()) return std::uint64_t{0};
  std::uint64_t removed = 0;
  auto g = db.lock();
  KELV_TRY(with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
    removed = 0;
    // The numbers these rows hold stay given (see fetched_uid_next).
    KELV_TRY_ASSIGN(auto seq, c.prepare_cached(
        "INSERT INTO local_uid_seq (account_id, folder, last_uid) "
        "SELECT ?1, ?2, COALESCE(MAX(uid), 0) FROM pop3_uidl WHERE account_id = ?1 AND true "
        "ON CONFLICT(account_id, folder) DO UPDATE SET last_uid = MAX(last_uid, excluded.last_uid)"));
    KELV_TRY(seq.bind_all(account_id, kPop3Folder));
    KELV_TRY(seq.run());
    KELV_TRY_ASSIGN(auto st, c.prepare_cached("DELETE FROM pop3_uidl WHERE account_id = ?1 AND uidl = ?2"));
    for (const std::string_view uidl : uidls) {
      (void)st.reset();
      KELV_TRY(st.bind_all(account_id, uidl));
      KELV_TRY(st.run());
      removed += static_cast<std::uint64_t>(c.changes());
    }
    return {};
  }));
  return removed;
}

Result<std::uint32_t> pop3_message_store(CacheDb& db, std::string_view account_id, std::string_view uidl,
                                         std::span<const std::uint8_t> raw, const records::MailDetail& parsed,
                                         std::int64_t fetched_at) {
  return pop3_message_store(db, account_id, uidl, raw, &parsed, nullptr, fetched_at);
}

Result<std::uint32_t> pop3_message_store(CacheDb& db, std::string_view account_id, std::string_view uidl,
                                         std::span<const std::uint8_t> raw, const records::MailDetail* parsed,
                                         const records::MailListItem* summary, std::int64_t fetched_at) {
  const Pop3Incoming one{uidl, raw, parsed, summary};
  KELV_TRY_ASSIGN(auto uids, pop3_messages_store(db, account_id, std::span(&one, 1), fetched_at));
  return uids.front();
}

Result<std::vector<std::uint32_t>> pop3_messages_store(CacheDb& db, std::string_view account_id,
                                                       std::span<const Pop3Incoming> messages,
                                                       std::int64_t fetched_at,
                                                       std::vector<Pop3SearchRow>* search_rows,
                                                       Pop3Commit commit) {
  const std::int64_t now = unix_now();
  // The rule hook reads the database itself: asked before the lock.
  std::vector<std::optional<std::string>> rules(messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i)
    if (messages[i].parsed && messages[i].summary) rules[i] = envelope_rule_category(db, *messages[i].summary);
  // The row's texts need no database: built before the lock. Their cache
  // id is the one number they hold, and it is set again once the message
  // has its number.
  std::vector<std::optional<FullRowValues>> values(messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i)
    if (messages[i].parsed) values[i] = full_row_values(account_id, kPop3Folder, *messages[i].parsed);
  std::vector<std::uint32_t> uids;
  // The messages as stored, for their full-text rows.
  std::vector<records::MailDetail> indexed;
  {
    auto g = db.lock();
    std::optional<RelaxedSync> relaxed;
    if (commit == Pop3Commit::Relaxed) relaxed.emplace(g.conn());
    KELV_TRY(with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
      uids.clear();
      indexed.clear();
      // The full-text rows after all the others (see message_cache_row_store).
      for (std::size_t i = 0; i < messages.size(); ++i) {
        const Pop3Incoming& m = messages[i];
        KELV_TRY_ASSIGN(auto n, fetched_uid_next(c, account_id));
        if (n > 4294967295LL) return fail(local_numbering_exhausted());
        const auto uid = static_cast<std::uint32_t>(n);
        KELV_TRY(local_message_put(c, account_id, kPop3Folder, uid, m.raw));
        std::optional<records::MailDetail> stored;
        if (m.parsed) {
          stored = *m.parsed;
          stored->uid = uid;
          values[i]->id = cache_id(account_id, kPop3Folder, uid);
          // The row is written once where it can be: a second statement
          // over it rewrites the row with its bodies and its index entries.
          bool whole = false;
          if (m.summary) {
            records::MailListItem row = *m.summary;
            row.uid = uid;
            row.folder = std::string(kPop3Folder);
            if (summary_agrees_with_message(row, *stored)) {
              KELV_TRY_ASSIGN(whole, message_whole_row_insert(c, account_id, kPop3Folder, row, rules[i], *stored,
                                                              *values[i], now));
            }
            if (!whole) {
              KELV_TRY(message_cache_row_store(c, account_id, kPop3Folder, *stored, *values[i], now));
              KELV_TRY(envelope_row_upsert(c, account_id, kPop3Folder, row, rules[i], OverWholeMessage::Complete));
            }
          } else {
            KELV_TRY(message_cache_row_store(c, account_id, kPop3Folder, *stored, *values[i], now));
          }
        }
        KELV_TRY(uidl_put(c, account_id, m.uidl, uid, fetched_at));
        // The extras ride in the same commit (one disk sync per commit, not
        // three). Their failure is only warned about and leaves the message
        // stored, as when they were written after it: a failed statement
        // undoes itself alone, unless SQLite had to end the whole
        // transaction (a full disk), which then fails the store.
        if (stored && m.summary)
          if (auto x = mail_extra_row_save(c, account_id, kPop3Folder, *stored); !x) {
            if (sqlite3_get_autocommit(c.raw())) return fail(x.error());
            kelv::log::get("storage")->warn("extras du message POP3 non enregistrés : {}", x.error().text());
          }
        if (stored) indexed.push_back(std::move(*stored));
        uids.push_back(uid);
      }
      if (search_rows) return {};
      for (const auto& m : indexed)
        KELV_TRY(message_search_row_store(c, account_id, kPop3Folder, m, now));
      return {};
    }));
    if (search_rows)
      for (const auto& m : indexed)
        search_rows->push_back({cache_id(account_id, kPop3Folder, m.uid), search_row_text(index_source_of(m))});
  }
  if (!search_rows) db.notify_indexer();
  return uids;
}

namespace {

Result<std::size_t> search_rows_store(CacheDb& db, std::span<const Pop3SearchRow> rows, bool synced) {
  if (rows.empty()) return std::size_t{0};
  const std::int64_t now = unix_now();
  std::size_t written = 0;
  {
    auto g = db.lock();
    if (synced) {
      KELV_TRY_ASSIGN(const auto level, query_int64(g.conn(), "PRAGMA synchronous"));
      if (level < 2) return std::size_t{0};
    }
    std::optional<RelaxedSync> relaxed;
    if (!synced) relaxed.emplace(g.conn());
    KELV_TRY(with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
      written = 0;
      KELV_TRY_ASSIGN(auto cached, c.prepare_cached("SELECT 1 FROM emails_cache WHERE id = ?1"));
      for (const Pop3SearchRow& row : rows) {
        (void)cached.reset();
        KELV_TRY(cached.bind(1, row.cache_id));
        KELV_TRY_ASSIGN(const bool found, cached.step());
        if (!found) continue;
        KELV_TRY(search_index_upsert(c, row.cache_id, row.text, now));
        ++written;
      }
      return {};
    }));
  }
  db.notify_indexer();
  return written;
}

}  // namespace

Result<void> pop3_search_rows_store(CacheDb& db, std::span<const Pop3SearchRow> rows) {
  KELV_TRY(search_rows_store(db, rows, false));
  return {};
}

Result<bool> pop3_search_rows_store_synced(CacheDb& db, std::span<const Pop3SearchRow> rows) {
  KELV_TRY_ASSIGN(const auto written, search_rows_store(db, rows, true));
  return written > 0;
}

Result<void> pop3_stores_sync(CacheDb& db) {
  // Two checkpoints cannot run at once: one the copier's pass holds up
  // comes back busy at once, and is tried again with the connection let go
  // meanwhile. A reader is waited for by the connection's busy timeout.
  constexpr auto kRetryEvery = std::chrono::milliseconds(10);
  constexpr int kTries = 500;
  for (int tried = 1;; ++tried) {
    {
      auto g = db.lock();
      KELV_TRY_ASSIGN(auto r, db_journal_truncate(g.conn()));
      if (!r.busy) return {};
    }
    if (tried == kTries)
      return fail(CoreError::database(DatabaseFailure(SQLITE_BUSY, "journal not copied back into the file")));
    std::this_thread::sleep_for(kRetryEvery);
  }
}

}  // namespace kelv::core::storage
