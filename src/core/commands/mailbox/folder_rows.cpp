/*
 * Keeps everything the cache stores about one folder in step: message rows, search and label
 * tables, sync numbers and queued actions. Some tables are found by account and folder, others by
 * the prefix of their cache id, so a drop or a rename has to visit both kinds. Changes spanning
 * several statements run in one immediate transaction under the database lock, while the small
 * reads made during refreshes use the read-only connection. Apart from the database, an in-memory
 * register tells which messages have a flag change of this program under way.
 */
#include "core/commands/mailbox/folder_rows.h"

#include <charconv>
#include <mutex>
#include <set>

#include "core/storage/cache/cache_keys.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/db/settings.h"
#include "core/storage/db/sqlite.h"

namespace kelv::core::commands::mailbox {

namespace {

using storage::Connection;

// Arguments are bound in order, the first to ?1. A failure to prepare or bind returns before the
// statement runs.
Result<void> run_bound(Connection& c, std::string_view sql, auto&&... args) {
  auto st = c.prepare(sql);
  if (!st) return fail(st.error());
  if (auto r = st->bind_all(args...); !r) return r;
  return st->run();
}

// Cache ids are "<account>:<folder>:<uid>": the rows of tables keyed by
// cache id are found by that prefix (compared as bytes, not as a LIKE
// pattern, since folder names may hold % and _).
std::string id_prefix(std::string_view account_id, std::string_view folder) {
  // Account "a1" and folder "INBOX" give "a1:INBOX:". The closing colon matters: without it the
  // prefix would also match the rows of a folder named "INBOX2".
  return std::string(account_id) + ":" + std::string(folder) + ":";
}

// Expects the prefix bound to ?1. In SQLite, length and substr both count characters of a text, so
// a folder name with accents is still cut at the right place.
constexpr std::string_view kByPrefix = "substr(cache_id, 1, length(?1)) = ?1";

// Whether the queue of actions waiting for the server is there (its table
// exists once its migration ran).
Result<bool> has_queue(Connection& c) {
  // Asked before the table is named in a statement, because SQLite cannot prepare one on a missing
  // table and that error would end the whole drop or rename.
  auto n = storage::query_int64(c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'pending_actions'");
  if (!n) return fail(n.error());
  return *n > 0;
}

// Takes a bare connection and no lock, so it serves both inside the transaction of drop_in and on
// the read-only connection of cached_row_count.
Result<std::uint64_t> count_in(Connection& c, std::string_view account_id, std::string_view folder) {
  auto st = c.prepare("SELECT COUNT(*) FROM emails_cache WHERE account_id = ?1 AND folder = ?2");
  if (!st) return fail(st.error());
  if (auto r = st->bind_all(account_id, folder); !r) return fail(r.error());
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row) return std::uint64_t{0};
  auto n = st->int64(0);
  if (!n) return fail(n.error());
  return static_cast<std::uint64_t>(*n);
}

// Must run inside a transaction, as folder_rows_drop does it, since it spans many tables. The
// count and the conversation ids are read first, because the deletes remove the rows they come
// from. The result counts the message rows, not those of the side tables.
Result<std::uint64_t> drop_in(Connection& c, std::string_view account_id, std::string_view folder) {
  const std::string prefix = id_prefix(account_id, folder);
  auto counted = count_in(c, account_id, folder);
  if (!counted) return fail(counted.error());
  const std::uint64_t count = *counted;
  // The conversations the folder's rows belong to: one of those rows may
  // have been what joined the parts other folders hold, which are grouped
  // again once the rows are gone.
  std::set<std::string> conversations;
  {
    // Rows with no conversation are left out, having nothing to regroup. The inner scope ends this
    // statement before the deletes start.
    auto st = c.prepare("SELECT DISTINCT thread_id FROM emails_cache WHERE account_id = ?1 AND folder = ?2 "
                        "AND thread_id IS NOT NULL");
    if (!st) return fail(st.error());
    if (auto r = st->bind_all(account_id, folder); !r) return fail(r.error());
    for (;;) {
      auto row = st->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      auto id = st->text(0);
      if (!id) return fail(id.error());
      conversations.insert(std::move(*id));
    }
  }
  const std::string by = std::string(kByPrefix);
  // The order matters: the full-text and vector rows are found through emails_search_meta, so its
  // own rows go after theirs. Deleted first, they would leave the other two with no way to be
  // matched to the folder.
  for (const std::string& sql :
       {"DELETE FROM emails_fts WHERE rowid IN (SELECT rowid FROM emails_search_meta WHERE " + by + ")",
        "DELETE FROM emails_vec WHERE rowid IN (SELECT rowid FROM emails_search_meta WHERE " + by + ")",
        "DELETE FROM emails_search_meta WHERE " + by, "DELETE FROM email_labels WHERE " + by,
        "DELETE FROM email_sem WHERE " + by})
    if (auto r = run_bound(c, sql, prefix); !r) return fail(r.error());
  for (std::string_view sql : {"DELETE FROM emails_cache WHERE account_id = ?1 AND folder = ?2",
                               "DELETE FROM mail_extras WHERE account_id = ?1 AND folder = ?2"})
    if (auto r = run_bound(c, sql, account_id, folder); !r) return fail(r.error());
  // The stored sync numbers go with the rows they described. folder_number_get then reads 0 for
  // both until new ones are stored.
  for (const auto& key : {folder_uidvalidity_key(account_id, folder), folder_modseq_key(account_id, folder)})
    if (auto r = run_bound(c, "DELETE FROM kvpf_settings WHERE key = ?1", key); !r) return fail(r.error());
  // Actions still waiting for the server name these UIDs too: replayed,
  // they would reach other messages (or none).
  auto queue = has_queue(c);
  if (!queue) return fail(queue.error());
  if (*queue)
    if (auto r = run_bound(c, "DELETE FROM pending_actions WHERE account_id = ?1 AND folder = ?2", account_id, folder);
        !r)
      return fail(r.error());
  // Runs after the deletes but in the same transaction, so the grouping sees just the rows that
  // remain.
  if (auto r = storage::regroup_conversations(c, account_id, conversations); !r) return fail(r.error());
  return count;
}

}  // namespace

// Account "a1" and folder "INBOX" give "folder_uidvalidity:a1:INBOX". Drop and rename build the
// key here too, so a change of its shape would leave values stored under the old one unreachable.
std::string folder_uidvalidity_key(std::string_view account_id, std::string_view folder) {
  return "folder_uidvalidity:" + std::string(account_id) + ":" + std::string(folder);
}

std::string folder_modseq_key(std::string_view account_id, std::string_view folder) {
  return "folder_modseq:" + std::string(account_id) + ":" + std::string(folder);
}

// Gives 0 for a failed read, a missing setting or a malformed text, so a caller cannot tell these
// from a stored 0.
std::uint64_t folder_number_get(storage::CacheDb& db, std::string_view key) {
  // Read for every page a folder refresh shows, and by the downloads beside
  // it: on the read-only connection, so that it does not wait behind a
  // download's batch being stored. A value a commit wrote is seen there at
  // once.
  auto stored = [&] {
    // The lock lives in the lambda and is released before the text is parsed.
    auto g = db.read_lock();
    return storage::kv_setting_read(g.conn(), key);
  }();
  if (!stored) return 0;
  const auto& text = *stored;
  if (!text) return 0;
  std::uint64_t n = 0;
  const auto& s = *text;
  // The whole text must be an unsigned number: "42" gives 42, while "42x", "-1", an empty text or
  // a value beyond 64 bits gives 0.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return ec == std::errc{} && end == s.data() + s.size() ? n : 0;
}

Result<std::uint64_t> folder_rows_drop(storage::CacheDb& db, std::string_view account_id, std::string_view folder) {
  // The lock is held until the transaction has ended, so other users of this connection who take
  // it never meet a half-dropped folder.
  auto g = db.lock();
  return storage::with_immediate_transaction(g.conn(), [&](Connection& c) { return drop_in(c, account_id, folder); });
}

Result<std::uint64_t> cached_row_count(storage::CacheDb& db, std::string_view account_id, std::string_view folder) {
  // Read before each first page is listed: on the read-only connection, as
  // folder_number_get, so that it does not wait behind a download's batch.
  auto g = db.read_lock();
  return count_in(g.conn(), account_id, folder);
}

// Moves the cached rows to the folder's new name, keeping their UIDs, and returns how many message
// rows changed. The ids in the side tables have to change along with the message ids, or labels
// and search entries would no longer match their messages.
Result<std::uint64_t> folder_rows_rename(storage::CacheDb& db, std::string_view account_id, std::string_view from,
                                         std::string_view to) {
  auto g = db.lock();
  return storage::with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<std::uint64_t> {
    {
      // A destination that already has rows is refused before anything is changed, as its ids
      // could clash with the renamed ones. Checking inside the transaction keeps a row from
      // arriving between the test and the updates.
      auto st = c.prepare("SELECT 1 FROM emails_cache WHERE account_id = ?1 AND folder = ?2 LIMIT 1");
      if (!st) return fail(st.error());
      if (auto r = st->bind_all(account_id, to); !r) return fail(r.error());
      auto row = st->step();
      if (!row) return fail(row.error());
      if (*row) return fail(CoreError::invalid("dossier de destination déjà en cache"));
    }
    const std::string old_prefix = id_prefix(account_id, from), new_prefix = id_prefix(account_id, to);
    // ?1 old prefix, ?2 new prefix.
    for (std::string_view table : {"emails_search_meta", "email_labels", "email_sem", "thread_names"}) {
      // With "a1:Old:" and "a1:New:", the id "a1:Old:7" keeps what follows its first 7 characters
      // and becomes "a1:New:7". The rowids stay, so the search rows tied to emails_search_meta by
      // rowid keep their link.
      const std::string sql = "UPDATE " + std::string(table) +
                              " SET cache_id = ?2 || substr(cache_id, length(?1) + 1) WHERE " + std::string(kByPrefix);
      if (auto r = run_bound(c, sql, old_prefix, new_prefix); !r) return fail(r.error());
    }
    // The id is rebuilt from the new prefix and the uid column, giving the same form as the ids
    // rewritten above.
    if (auto r = run_bound(c,
                           "UPDATE emails_cache SET folder = ?3, id = ?4 || uid WHERE account_id = ?1 AND folder = ?2",
                           account_id, from, to, new_prefix);
        !r)
      return fail(r.error());
    // Read at once: the next UPDATE on this connection would replace the number.
    const auto changed = static_cast<std::uint64_t>(c.changes());
    if (auto r = run_bound(c, "UPDATE mail_extras SET folder = ?3 WHERE account_id = ?1 AND folder = ?2", account_id,
                           from, to);
        !r)
      return fail(r.error());
    // Both key builders share a signature, so one loop moves both settings. With OR REPLACE, a
    // value left under the new name gives way to the moved one instead of making the update fail.
    for (auto key : {&folder_uidvalidity_key, &folder_modseq_key}) {
      const std::string old_key = key(account_id, from), new_key = key(account_id, to);
      if (auto r = run_bound(c, "UPDATE OR REPLACE kvpf_settings SET key = ?2 WHERE key = ?1", old_key, new_key); !r)
        return fail(r.error());
    }
    // Actions waiting for the server follow the folder, as the place of
    // their message and as the destination of a move: the UIDs still hold
    // under the same UIDVALIDITY.
    auto queue = has_queue(c);
    if (!queue) return fail(queue.error());
    if (*queue) {
      // The second statement is limited to moves, where target holds a folder: a queued move into
      // "Old" has to arrive in "New" once the folder is renamed.
      for (std::string_view sql :
           {"UPDATE pending_actions SET folder = ?3 WHERE account_id = ?1 AND folder = ?2",
            "UPDATE pending_actions SET target = ?3 WHERE account_id = ?1 AND kind = 'move' AND target = ?2"})
        if (auto r = run_bound(c, sql, account_id, from, to); !r) return fail(r.error());
    }
    return changed;
  });
}

// Lists folders that have at least one cached message, in no promised order. An empty folder does
// not appear, even if its sync numbers are stored.
Result<std::vector<std::string>> cached_folders(storage::CacheDb& db, std::string_view account_id) {
  auto g = db.lock();
  auto st = g->prepare("SELECT DISTINCT folder FROM emails_cache WHERE account_id = ?1");
  if (!st) return fail(st.error());
  if (auto r = st->bind_all(account_id); !r) return fail(r.error());
  std::vector<std::string> out;
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    auto name = st->text(0);
    if (!name) return fail(name.error());
    out.push_back(std::move(*name));
  }
  return out;
}

Result<std::uint64_t> folder_flags_apply(storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                                         std::span<const ServerFlags> flags) {
  // Nothing to apply means no lock taken and no transaction opened.
  if (flags.empty()) return std::uint64_t{0};
  auto g = db.lock();
  return storage::with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<std::uint64_t> {
    // The last condition skips rows that already hold these flags, so the count covers real
    // changes. mdn_sent can rise but never fall: a row with 1 keeps it when the server reports 0,
    // and if the other four flags agree too, the row is not written at all.
    auto st = c.prepare_cached(
        "UPDATE emails_cache SET seen = ?1, flagged = ?2, answered = ?3, forwarded = ?4, "
        "mdn_sent = MAX(mdn_sent, ?5) WHERE account_id = ?6 AND folder = ?7 AND uid = ?8 AND "
        "((seen, flagged, answered, forwarded) <> (?1, ?2, ?3, ?4) OR mdn_sent < ?5)");
    if (!st) return fail(st.error());
    std::uint64_t changed = 0;
    for (const auto& f : flags) {
      auto b = [](bool v) { return std::int64_t{v ? 1 : 0}; };
      // A UID that is not in the cache matches no row and adds nothing to the count.
      if (auto r = st->bind_all(b(f.seen), b(f.flagged), b(f.answered), b(f.forwarded), b(f.mdn_sent), account_id,
                                folder, static_cast<std::int64_t>(f.uid));
          !r)
        return fail(r.error());
      if (auto r = st->run(); !r) return fail(r.error());
      changed += static_cast<std::uint64_t>(c.changes());
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
      // must come before the next round.
      if (auto r = st->reset(); !r) return fail(r.error());
    }
    return changed;
  });
}

namespace {

// Null characters separate the parts, so that account "a" with folder "b:c" and account "a:b" with
// folder "c" give different keys, which a colon would not ensure.
std::string own_change_key(std::string_view account_id, std::string_view folder, std::uint32_t uid) {
  std::string key(account_id);
  key.push_back('\0');
  key.append(folder);
  key.push_back('\0');
  key.append(std::to_string(uid));
  return key;
}

// A multiset, since two changes to the same message may overlap. Each holds its own entry, and the
// message stays marked until the last one ends. The mutex guards every access to the keys.
struct OwnChanges {
  std::mutex mutex;
  std::multiset<std::string, std::less<>> keys;
};

// One register for the whole program, built on first use, which C++ makes safe when several
// threads arrive together.
OwnChanges& own_changes() {
  static OwnChanges c;
  return c;
}

}  // namespace

// The mark lasts as long as the object, so it must be kept alive until the flag change has
// finished. The key is built before the mutex is taken, which keeps the locked part short.
OwnFlagChange::OwnFlagChange(std::string account_id, std::string folder, std::uint32_t uid)
    : key_(own_change_key(account_id, folder, uid)) {
  auto& c = own_changes();
  std::lock_guard l(c.mutex);
  c.keys.insert(key_);
}

OwnFlagChange::~OwnFlagChange() {
  auto& c = own_changes();
  std::lock_guard l(c.mutex);
  // Erasing through the iterator removes a single entry. Erasing by key would remove all equal
  // ones and unmark a message whose other change is still running.
  if (auto it = c.keys.find(key_); it != c.keys.end()) c.keys.erase(it);
}

// The answer holds for the moment of the look-up: a change may start or end as soon as the mutex
// is released.
bool own_flag_change_under_way(std::string_view account_id, std::string_view folder, std::uint32_t uid) {
  auto& c = own_changes();
  const std::string key = own_change_key(account_id, folder, uid);
  std::lock_guard l(c.mutex);
  return c.keys.contains(key);
}

// Counts how many of the given UIDs have a cached row. A UID given twice is looked up twice and
// counts twice.
Result<std::uint64_t> cached_uid_count(storage::CacheDb& db, std::string_view account_id, std::string_view folder,
                                       std::span<const std::uint32_t> uids) {
  if (uids.empty()) return std::uint64_t{0};
  auto g = db.lock();
  // By the row's own key: one look-up each, whatever the folder's size.
  auto st = g->prepare_cached("SELECT 1 FROM emails_cache WHERE id = ?1");
  if (!st) return fail(st.error());
  std::uint64_t found = 0;
  for (const auto uid : uids) {
    if (auto r = st->bind(1, storage::cache_id(account_id, folder, uid)); !r) return fail(r.error());
    auto row = st->step();
    if (!row) return fail(row.error());
    if (*row) ++found;
    // Needed after a hit and after a miss alike, before the next id can be bound.
    if (auto r = st->reset(); !r) return fail(r.error());
  }
  return found;
}

// Both bounds are included and the UIDs come in ascending order. With low above high the range is
// empty, and so is the result.
Result<std::vector<std::uint32_t>> cached_uids_between(storage::CacheDb& db, std::string_view account_id,
                                                       std::string_view folder, std::uint32_t low,
                                                       std::uint32_t high) {
  auto g = db.lock();
  auto st = g->prepare(
      "SELECT uid FROM emails_cache WHERE account_id = ?1 AND folder = ?2 AND uid BETWEEN ?3 AND ?4 ORDER BY uid");
  if (!st) return fail(st.error());
  // Widened to 64 bits because SQLite integers are signed: the largest UID, 4294967295, stays
  // positive.
  if (auto r = st->bind_all(account_id, folder, static_cast<std::int64_t>(low), static_cast<std::int64_t>(high)); !r)
    return fail(r.error());
  std::vector<std::uint32_t> out;
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    auto v = st->int64(0);
    if (!v) return fail(v.error());
    out.push_back(static_cast<std::uint32_t>(*v));
  }
  return out;
}

}  // namespace kelv::core::commands::mailbox
