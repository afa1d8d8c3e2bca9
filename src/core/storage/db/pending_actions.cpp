/*
 * Keeps queued message actions, and what is known of moves under way, in three tables of the cache
 * database. An action is checked and inserted, the database gives it its id, and listing reads the
 * rows back in id order until they are removed one by one. Moves have two side tables with the
 * same four-part key, which share one writer and one reader through a record of SQL texts. Nothing
 * in the schema links the two sides: removing an action leaves its move rows, which
 * `move_copy_forget` clears.
 */
#include "core/storage/db/pending_actions.h"

#include <array>
#include <utility>

#include "core/storage/db/bound_exec.h"

namespace kelv::core::storage {

namespace {

// These words are stored as they stand in the `kind` column, so changing one here would leave rows
// already queued under a word `pending_kind_known` no longer accepts.
constexpr std::array<std::string_view, 4> kKinds = {"seen", "flagged", "move", "delete"};

// Reads by position: the numbers 0 to 7 follow the column list in `pending_actions_list`, and the
// two must change together.
Result<PendingAction> read_row(const Stmt& st) {
  PendingAction a;
  auto id = st.int64(0);
  auto account = st.text(1);
  auto folder = st.text(2);
  auto uid = st.int64(3);
  auto kind = st.text(4);
  auto value = st.int64(5);
  auto target = st.opt_text(6);
  auto at = st.int64(7);
  // The eight results are checked together before the first one is dereferenced below.
  KELV_TRY(all_read(id, account, folder, uid, kind, value, target, at));
  a.id = *id;
  a.account_id = std::move(*account);
  a.folder = std::move(*folder);
  a.uid = static_cast<std::uint32_t>(*uid);
  a.kind = std::move(*kind);
  a.value = *value != 0;
  // A NULL target comes back as an empty string, so a "seen" action queued with a target is read
  // back without it.
  a.target = target->value_or(std::string());
  a.queued_at = *at;
  return a;
}

}  // namespace

bool pending_kind_known(std::string_view kind) {
  for (auto k : kKinds)
    if (k == kind) return true;
  return false;
}

// AUTOINCREMENT keeps an id from being given again after its row is deleted: if 7 was the last
// action and is removed, the next one is 8, so id order stays the order of queuing. The index on
// (account_id, id) serves both the filter and the sort of one account's list.
Result<void> pending_actions_table_create(Connection& c) {
  return c.exec(
      "CREATE TABLE IF NOT EXISTS pending_actions ("
      " id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " account_id TEXT NOT NULL,"
      " folder TEXT NOT NULL,"
      " uid INTEGER NOT NULL,"
      " kind TEXT NOT NULL,"
      " value INTEGER NOT NULL DEFAULT 0,"
      " target TEXT,"
      " queued_at INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS pending_actions_account ON pending_actions (account_id, id);"
      "CREATE TABLE IF NOT EXISTS move_copies ("
      " account_id TEXT NOT NULL,"
      " folder TEXT NOT NULL,"
      " uid INTEGER NOT NULL,"
      " target TEXT NOT NULL,"
      " uidvalidity INTEGER NOT NULL,"
      " copy_uid INTEGER NOT NULL,"
      " PRIMARY KEY (account_id, folder, uid, target));"
      "CREATE TABLE IF NOT EXISTS move_attempts ("
      " account_id TEXT NOT NULL,"
      " folder TEXT NOT NULL,"
      " uid INTEGER NOT NULL,"
      " target TEXT NOT NULL,"
      " uidvalidity INTEGER NOT NULL,"
      " uid_next INTEGER NOT NULL,"
      " PRIMARY KEY (account_id, folder, uid, target));");
}

Result<std::int64_t> pending_action_add(CacheDb& db, const PendingAction& a) {
  if (!pending_kind_known(a.kind)) return fail(CoreError::invalid("action en attente inconnue : " + a.kind));
  // IMAP numbers messages from 1, so 0 can only be a UID that was never set.
  if (a.uid == 0) return fail(CoreError::invalid("UID 0"));
  auto g = db.lock();
  std::optional<std::string> target;
  // Stays empty, and is stored as NULL, for the kinds other than "move", whatever `a.target`
  // holds.
  if (a.kind == "move") target = a.target;
  KELV_TRY(exec_bound(g.conn(),
                      "INSERT INTO pending_actions (account_id, folder, uid, kind, value, target, queued_at) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                      a.account_id, a.folder, static_cast<std::int64_t>(a.uid), a.kind,
                      static_cast<std::int64_t>(a.value ? 1 : 0), target, a.queued_at));
  // The rowid belongs to the connection's latest insert, so it is read while the lock is still
  // held; after an insert by another thread it would be that row's id. The `id` the caller put in
  // `a` is not used.
  return g.conn().last_insert_rowid();
}

Result<std::vector<PendingAction>> pending_actions_list(CacheDb& db, std::string_view account_id) {
  auto g = db.lock();
  constexpr std::string_view kColumns =
      "SELECT id, account_id, folder, uid, kind, value, target, queued_at FROM pending_actions ";
  // An empty account takes the statement without a parameter, as a filter on '' would match only
  // rows whose account is the empty string.
  KELV_TRY_ASSIGN(
      auto st, account_id.empty() ? prepare_bound(g.conn(), std::string(kColumns) + "ORDER BY id")
                                  : prepare_bound(g.conn(), std::string(kColumns) + "WHERE account_id = ?1 ORDER BY id",
                                                  account_id));
  std::vector<PendingAction> out;
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto a, read_row(cur));
    out.push_back(std::move(a));
    return {};
  }));
  return out;
}

// Succeeds as well when no row has this id, so a removal may be repeated.
Result<void> pending_action_remove(CacheDb& db, std::int64_t id) {
  auto g = db.lock();
  KELV_TRY(exec_bound(g.conn(), "DELETE FROM pending_actions WHERE id = ?1", id));
  return {};
}

// An empty account is not a wildcard here as it is in `pending_actions_list`. A count gives one
// row even when nothing matches, so an account with no actions yields 0.
Result<std::int64_t> pending_action_count(CacheDb& db, std::string_view account_id) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, prepare_bound(g.conn(), "SELECT count(*) FROM pending_actions WHERE account_id = ?1", account_id));
  KELV_TRY(st.step());
  return st.int64_or(0, 0);
}

namespace {

// move_copies and move_attempts share their key and hold two numbers each;
// the table and its second column are constants of this file.
struct MoveTable {
  // The three texts number their parameters alike: ?1 to ?4 are account, folder, UID and target,
  // and `insert` adds the two numbers as ?5 and ?6. The shared functions below bind by that order.
  std::string_view insert, select, erase;
};
constexpr MoveTable kCopies{
    "INSERT OR REPLACE INTO move_copies (account_id, folder, uid, target, uidvalidity, copy_uid) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
    "SELECT uidvalidity, copy_uid FROM move_copies WHERE account_id = ?1 AND folder = ?2 AND uid = ?3 AND target = ?4",
    "DELETE FROM move_copies WHERE account_id = ?1 AND folder = ?2 AND uid = ?3 AND target = ?4"};
constexpr MoveTable kAttempts{
    "INSERT OR REPLACE INTO move_attempts (account_id, folder, uid, target, uidvalidity, uid_next) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
    "SELECT uidvalidity, uid_next FROM move_attempts WHERE account_id = ?1 AND folder = ?2 AND uid = ?3 AND "
    "target = ?4",
    "DELETE FROM move_attempts WHERE account_id = ?1 AND folder = ?2 AND uid = ?3 AND target = ?4"};

// The insert replaces a row with the same key, so a move tried again keeps only its latest pair of
// numbers.
Result<void> move_row_put(CacheDb& db, const MoveTable& table, std::string_view account_id, std::string_view folder,
                          std::uint32_t uid, std::string_view target, std::uint32_t first, std::uint32_t second) {
  auto g = db.lock();
  KELV_TRY(exec_bound(g.conn(), table.insert, account_id, folder, static_cast<std::int64_t>(uid), target,
                      static_cast<std::int64_t>(first), static_cast<std::int64_t>(second)));
  return {};
}

// An absent row is a success holding an empty optional; an error means that the read itself
// failed.
Result<std::optional<std::pair<std::uint32_t, std::uint32_t>>> move_row_get(CacheDb& db, const MoveTable& table,
                                                                           std::string_view account_id,
                                                                           std::string_view folder, std::uint32_t uid,
                                                                           std::string_view target) {
  using Row = std::pair<std::uint32_t, std::uint32_t>;
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, prepare_bound(g.conn(), table.select, account_id, folder, static_cast<std::int64_t>(uid),
                                         target));
  KELV_TRY_ASSIGN(const bool found, st.step());
  if (!found) return std::optional<Row>{};
  auto first = st.int64(0);
  auto second = st.int64(1);
  KELV_TRY(all_read(first, second));
  return std::optional<Row>{Row{static_cast<std::uint32_t>(*first), static_cast<std::uint32_t>(*second)}};
}

}  // namespace

Result<void> move_copy_remember(CacheDb& db, std::string_view account_id, std::string_view folder, std::uint32_t uid,
                                std::string_view target, MoveCopy copy) {
  if (uid == 0 || copy.uid == 0) return fail(CoreError::invalid("UID 0"));
  return move_row_put(db, kCopies, account_id, folder, uid, target, copy.uidvalidity, copy.uid);
}

Result<std::optional<MoveCopy>> move_copy_find(CacheDb& db, std::string_view account_id, std::string_view folder,
                                               std::uint32_t uid, std::string_view target) {
  KELV_TRY_ASSIGN(auto row, move_row_get(db, kCopies, account_id, folder, uid, target));
  if (!row) return std::optional<MoveCopy>{};
  // Both fields have the same type, so the compiler would not notice a swap: UIDVALIDITY comes
  // first in the SELECT, in the pair and in `MoveCopy`.
  return std::optional<MoveCopy>{MoveCopy{row->first, row->second}};
}

Result<void> move_attempt_remember(CacheDb& db, std::string_view account_id, std::string_view folder,
                                   std::uint32_t uid, std::string_view target, MoveAttempt attempt) {
  if (uid == 0) return fail(CoreError::invalid("UID 0"));
  return move_row_put(db, kAttempts, account_id, folder, uid, target, attempt.uidvalidity, attempt.uid_next);
}

Result<std::optional<MoveAttempt>> move_attempt_find(CacheDb& db, std::string_view account_id,
                                                     std::string_view folder, std::uint32_t uid,
                                                     std::string_view target) {
  KELV_TRY_ASSIGN(auto row, move_row_get(db, kAttempts, account_id, folder, uid, target));
  if (!row) return std::optional<MoveAttempt>{};
  return std::optional<MoveAttempt>{MoveAttempt{row->first, row->second}};
}

Result<void> move_copy_forget(CacheDb& db, std::string_view account_id, std::string_view folder, std::uint32_t uid,
                              std::string_view target) {
  auto g = db.lock();
  // The copy's row goes first, then the attempt's. If the first delete fails the second is not
  // run, and calling again is enough, since deleting an absent row succeeds.
  for (const auto* table : {&kCopies, &kAttempts})
    KELV_TRY(exec_bound(g.conn(), table->erase, account_id, folder, static_cast<std::int64_t>(uid), target));
  return {};
}

}  // namespace kelv::core::storage
