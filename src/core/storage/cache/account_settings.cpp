/*
 * Changes selected columns of one existing account row. Each public update supplies its SQL and
 * values to update_one, which runs the statement and turns "no row matched" into the not-found
 * error.
 */
#include "core/storage/cache/account_settings.h"

#include "core/storage/db/accounts.h"

namespace kelv::core::storage {
namespace {

// The account id is bound as ?1 and the other values follow from ?2 in argument order, so a
// statement's numbering must match the order of its call.
template <class... A>
Result<void> update_one(CacheDb& db, std::string_view sql, std::string_view account_id, const A&... a) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare(sql));
  KELV_TRY(st.bind_all(account_id, a...));
  KELV_TRY(st.run());
  // SQLite counts matched rows even when the values stay the same, so 0 means the id has no row.
  // The lock is still held here, so no other user of it can change the count in between.
  if (g->changes() == 0) return fail(account_not_found(account_id));
  return {};
}

}  // namespace

CoreError account_not_found(std::string_view account_id) {
  return CoreError::not_found(base::texts::coded(base::texts::CoreText::StorageCache_account, account_id));
}

// Writes all seven server columns, so the caller must fill the whole of `s`: a port left alone is
// stored as its default, 993 or 465.
Result<void> account_servers_update(CacheDb& db, std::string_view account_id, const ServerSettings& s) {
  return update_one(db,
                    "UPDATE accounts SET imap_host = ?2, imap_port = ?3, imap_security = ?4, smtp_host = ?5, "
                    "smtp_port = ?6, smtp_security = ?7, allow_invalid_certs = ?8 WHERE id = ?1",
                    account_id, s.imap_host, std::int64_t{s.imap_port}, security_text(s.imap_security), s.smtp_host,
                    std::int64_t{s.smtp_port}, security_text(s.smtp_security),
                    std::int64_t{s.allow_invalid_certs ? 1 : 0});
}

Result<void> account_display_name_update(CacheDb& db, std::string_view account_id,
                                         const std::optional<std::string>& display_name) {
  return update_one(db, "UPDATE accounts SET display_name = ?2 WHERE id = ?1", account_id, display_name);
}

Result<void> account_pop3_update(CacheDb& db, std::string_view account_id, const records::Pop3Options& pop3) {
  // The column is written even when no number of days is given, so an earlier value does not
  // linger.
  std::optional<std::int64_t> days;
  if (pop3.deleteAfterDays) days = *pop3.deleteAfterDays;
  return update_one(db, "UPDATE accounts SET pop3_leave_on_server = ?2, pop3_delete_after_days = ?3 WHERE id = ?1",
                    account_id, std::int64_t{pop3.leaveOnServer ? 1 : 0}, days);
}

}  // namespace kelv::core::storage
