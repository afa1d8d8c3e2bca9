/*
 * Stores text signatures and keeps the default flag to one signature per account. Reads share one
 * column list and one row decoder, and a row that does not decode fails the whole read. SQL here
 * does not itself limit the flag, so both writers that can set it first clear the account's flags
 * and then mark one row, inside an immediate transaction under the database lock. Code that sets
 * the flag elsewhere must keep that order.
 */
#include "core/storage/features/signatures.h"

namespace kelv::core::storage {
namespace {

// The order must match the column numbers in signature_from_row, and the trailing space is needed
// because callers append WHERE directly.
constexpr std::string_view kColumns = "SELECT id, account_id, name, body, is_default, created_at FROM signatures ";

Result<Signature> signature_from_row(const Stmt& st) {
  Signature s;
  auto id = st.text(0), acc = st.text(1), name = st.text(2), body = st.text(3);
  auto def = st.int64(4), created = st.int64(5);
  // All columns are checked before a value is moved out; the first unreadable text column, in
  // column order, supplies the error.
  for (auto* r : {&id, &acc, &name, &body})
    if (!*r) return fail(r->error());
  if (!def) return fail(def.error());
  if (!created) return fail(created.error());
  s.id = std::move(*id);
  s.accountId = std::move(*acc);
  s.name = std::move(*name);
  s.body = std::move(*body);
  s.isDefault = *def != 0;
  s.createdAt = *created;
  return s;
}

Result<void> exec_bound(Connection& c, std::string_view sql, std::string_view a) {
  KELV_TRY_ASSIGN(auto st, c.prepare(sql));
  KELV_TRY(st.bind(1, a));
  return st.run();
}

}  // namespace

Result<std::vector<Signature>> signatures_list(CacheDb& db, std::string_view account_id) {
  auto g = db.lock();
  // The flag is written as 0 or 1, so descending order puts the default on top.
  KELV_TRY_ASSIGN(auto st, g->prepare(std::string(kColumns) + "WHERE account_id = ?1 ORDER BY is_default DESC, created_at ASC"));
  KELV_TRY(st.bind(1, account_id));
  std::vector<Signature> out;
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto s, signature_from_row(cur));
    out.push_back(std::move(s));
    return {};
  }));
  return out;
}

Result<std::optional<Signature>> signature_default_get(CacheDb& db, std::string_view account_id) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare(std::string(kColumns) + "WHERE account_id = ?1 AND is_default = 1 LIMIT 1"));
  KELV_TRY(st.bind(1, account_id));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return std::optional<Signature>{};
  KELV_TRY_ASSIGN(auto s, signature_from_row(st));
  return std::optional<Signature>(std::move(s));
}

Result<void> signature_save(CacheDb& db, const Signature& s) {
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
    if (s.isDefault) {
      // An existing row keeps its account: clear the defaults of that
      // account, not of the one the caller named.
      KELV_TRY_ASSIGN(auto clear, c.prepare(
          "UPDATE signatures SET is_default = 0 WHERE account_id = "
          "coalesce((SELECT account_id FROM signatures WHERE id = ?2), ?1)"));
      // For a new id the inner SELECT yields NULL and coalesce falls back to the caller's account.
      // With id x stored under account A and a caller naming B, the flags of A are cleared.
      KELV_TRY(clear.bind_all(s.accountId, s.id));
      // This has to run before the insert below, or it would wipe the flag just written.
      KELV_TRY(clear.run());
    }
    // On a conflict the flag is overwritten too, so saving the current default with isDefault
    // false leaves the account without a default.
    KELV_TRY_ASSIGN(auto st, c.prepare(
        "INSERT INTO signatures (id, account_id, name, body, is_default, created_at) VALUES (?1,?2,?3,?4,?5,?6) "
        "ON CONFLICT(id) DO UPDATE SET name = excluded.name, body = excluded.body, is_default = excluded.is_default"));
    KELV_TRY(st.bind_all(s.id, s.accountId, s.name, s.body, static_cast<std::int64_t>(s.isDefault ? 1 : 0),
                          s.createdAt));
    return st.run();
  });
}

Result<void> signature_set_default(CacheDb& db, std::string_view account_id, std::string_view signature_id) {
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
    KELV_TRY(exec_bound(c, "UPDATE signatures SET is_default = 0 WHERE account_id = ?1", account_id));
    // The account condition keeps a signature of another account from being marked. The clear
    // above also covers the chosen row, so it cannot come second.
    KELV_TRY_ASSIGN(auto st, c.prepare("UPDATE signatures SET is_default = 1 WHERE id = ?1 AND account_id = ?2"));
    KELV_TRY(st.bind_all(signature_id, account_id));
    return st.run();
  });
}

Result<void> signature_delete(CacheDb& db, std::string_view signature_id) {
  auto g = db.lock();
  // No other signature is promoted when the default is deleted; signature_default_get then finds
  // none. An unknown id deletes nothing and is not an error.
  return exec_bound(g.conn(), "DELETE FROM signatures WHERE id = ?1", signature_id);
}

}  // namespace kelv::core::storage
