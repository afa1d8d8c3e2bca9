/*
 * Maps account rows to Account records and back, one SQL statement per operation. Both directions
 * rely on column position: bind_account numbers the parameters and account_from_row reads the
 * indexes of kAccountColumns, so a new or moved column has to change in the list, both functions
 * and the SQL together. Single reads go through the read connection, while the list and the writes
 * take the main one. Errors from binding, stepping or decoding are passed up as a failed Result.
 */
#include "core/storage/db/accounts.h"

#include <sqlite3.h>

#include <limits>

#include "core/records/service.h"

namespace kelv::core::storage {
namespace {

// Folds only A to Z, byte by byte, so the result does not depend on the locale; bytes of non-ASCII
// letters must match exactly.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A stored security text that names nothing leaves the account without a
// usable configuration: reading it as plaintext would send the password in
// clear to a server the user set up for TLS.
CoreError incomplete_security(std::string_view account_id, std::string_view column) {
  return CoreError::invalid(base::texts::coded(base::texts::CoreText::StorageDb_incomplete_configuration_of_account, account_id,
                                         column, base::texts::CoreText::StorageDb_unknown_connection_security_choose_ssl_tls));
}

CoreError range_error(int col, std::int64_t v) {
  return sqlite_error(SQLITE_RANGE, "Integer " + std::to_string(v) + " out of range at index " + std::to_string(col));
}

// Fills the parameters of both writing statements. The first ten values are ?1 to ?10 in each.
// With created_at the rest run from ?11 to ?17, as the INSERT expects; without it every later
// value moves down one, so allow_invalid_certs is ?12 in the INSERT but ?11 in the UPDATE, and the
// last is ?16.
Result<void> bind_account(Stmt& st, const Account& a, bool with_created_at) {
  KELV_TRY(st.bind_all(a.id, a.email, a.displayName, a.imapHost, static_cast<std::int64_t>(a.imapPort),
                       security_text(a.imapSecurity), a.smtpHost, static_cast<std::int64_t>(a.smtpPort),
                       security_text(a.smtpSecurity), a.color));
  int i = 11;
  if (with_created_at) {
    KELV_TRY(st.bind(i++, a.createdAt));
  }
  // Widened to the 64-bit type the statement takes; an account without a limit passes an empty
  // optional, which keeps "no limit" apart from 0 days.
  std::optional<std::int64_t> days;
  if (a.pop3.deleteAfterDays) days = *a.pop3.deleteAfterDays;
  KELV_TRY(st.bind(i++, static_cast<std::int64_t>(a.allowInvalidCerts ? 1 : 0)));
  KELV_TRY(st.bind(i++, auth_method_text(a.authMethod)));
  KELV_TRY(st.bind(i++, a.provider));
  KELV_TRY(st.bind(i++, protocol_text(a.protocol)));
  KELV_TRY(st.bind(i++, static_cast<std::int64_t>(a.pop3.leaveOnServer ? 1 : 0)));
  return st.bind(i++, days);
}

}  // namespace

std::string_view security_text(Security s) {
  switch (s) {
    case Security::Ssl: return "ssl";
    case Security::Starttls: return "starttls";
    case Security::None: return "none";
  }
  return "none";
}
std::string_view auth_method_text(AuthMethod a) { return a == AuthMethod::Oauth ? "oauth" : "password"; }
std::string_view protocol_text(IncomingProtocol p) { return p == IncomingProtocol::Pop3 ? "pop3" : "imap"; }

std::optional<Security> security_from_text(std::string_view s) { return records::parse_security(s); }
// Unlike a security text, an unknown text is no error here: "OAuth" gives Oauth, while "oauth2" or
// an empty text gives Password. protocol_from_text falls back to Imap in the same way.
AuthMethod auth_method_from_text(std::string_view s) {
  return iequals(s, "oauth") ? AuthMethod::Oauth : AuthMethod::Password;
}
IncomingProtocol protocol_from_text(std::string_view s) {
  return iequals(s, "pop3") ? IncomingProtocol::Pop3 : IncomingProtocol::Imap;
}

Result<Account> account_from_row(const Stmt& st) {
  Account a;
  auto text = [&](int i, std::string& out) -> Result<void> {
    KELV_TRY_ASSIGN(out, st.text(i));
    return {};
  };
  auto opt_text = [&](int i, std::optional<std::string>& out) -> Result<void> {
    KELV_TRY_ASSIGN(out, st.opt_text(i));
    return {};
  };
  auto port = [&](int i, std::uint16_t& out) -> Result<void> {
    KELV_TRY_ASSIGN(auto v, st.int64(i));
    // Checked before the narrowing cast, which would otherwise wrap: a stored 65536 would become
    // port 0. Port 0 itself is accepted.
    if (v < 0 || v > 65535) return fail(range_error(i, v));
    out = static_cast<std::uint16_t>(v);
    return {};
  };
  auto flag = [&](int i, bool& out) -> Result<void> {
    KELV_TRY_ASSIGN(auto v, st.int64(i));
    out = v != 0;
    return {};
  };
  std::string sec_in, sec_out, auth, proto;
  KELV_TRY(text(0, a.id));
  KELV_TRY(text(1, a.email));
  KELV_TRY(opt_text(2, a.displayName));
  KELV_TRY(text(3, a.imapHost));
  KELV_TRY(port(4, a.imapPort));
  KELV_TRY(text(5, sec_in));
  KELV_TRY(text(6, a.smtpHost));
  KELV_TRY(port(7, a.smtpPort));
  KELV_TRY(text(8, sec_out));
  KELV_TRY(opt_text(9, a.color));
  KELV_TRY_ASSIGN(a.createdAt, st.int64(10));
  KELV_TRY(flag(11, a.allowInvalidCerts));
  KELV_TRY(text(12, auth));
  KELV_TRY(opt_text(13, a.provider));
  KELV_TRY(text(14, proto));
  KELV_TRY(flag(15, a.pop3.leaveOnServer));
  KELV_TRY_ASSIGN(auto days, st.opt_int64(16));
  if (days) {
    // The same guard for 32 bits: 4294967296 would wrap to 0 days. NULL never gets here and leaves
    // the field unset.
    if (*days < 0 || *days > std::numeric_limits<std::uint32_t>::max()) return fail(range_error(16, *days));
    a.pop3.deleteAfterDays = static_cast<std::uint32_t>(*days);
  }
  // Parsed once every column has been read, so a.id is already filled in for the error, which
  // names the account and the column at fault.
  const auto in = security_from_text(sec_in);
  if (!in) return fail(incomplete_security(a.id, "imap_security"));
  const auto out = security_from_text(sec_out);
  if (!out) return fail(incomplete_security(a.id, "smtp_security"));
  a.imapSecurity = *in;
  a.smtpSecurity = *out;
  a.authMethod = auth_method_from_text(auth);
  a.protocol = protocol_from_text(proto);
  return a;
}

Result<Account> account_get(CacheDb& db, std::string_view id) {
  // Read by every page a folder refresh shows and every job an account
  // starts: on the read-only connection, beside a download's batch being
  // stored.
  auto g = db.read_lock();
  KELV_TRY_ASSIGN(auto st, g->prepare_cached("SELECT " + std::string(kAccountColumns) + " FROM accounts WHERE id = ?1"));
  KELV_TRY(st.bind(1, id));
  KELV_TRY_ASSIGN(const bool row, st.step());
  // An unknown id is an error, not an empty account.
  if (!row) return fail(no_rows_error());
  return account_from_row(st);
}

Result<std::vector<Account>> account_list(CacheDb& db) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare("SELECT " + std::string(kAccountColumns) + " FROM accounts ORDER BY created_at ASC"));
  std::vector<Account> out;
  // One row that cannot be decoded fails the whole list; the accounts read before it are not
  // returned.
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto a, account_from_row(cur));
    out.push_back(std::move(a));
    return {};
  }));
  return out;
}

Result<void> account_insert(CacheDb& db, const Account& a) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare(
      "INSERT INTO accounts (" + std::string(kAccountColumns) +
      ") VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17) "
      "ON CONFLICT(id) DO UPDATE SET email = excluded.email, display_name = excluded.display_name, "
      "imap_host = excluded.imap_host, imap_port = excluded.imap_port, imap_security = excluded.imap_security, "
      "smtp_host = excluded.smtp_host, smtp_port = excluded.smtp_port, smtp_security = excluded.smtp_security, "
      "color = excluded.color, allow_invalid_certs = excluded.allow_invalid_certs, "
      "auth_method = excluded.auth_method, provider = excluded.provider, protocol = excluded.protocol, "
      "pop3_leave_on_server = excluded.pop3_leave_on_server, "
      "pop3_delete_after_days = excluded.pop3_delete_after_days"));
  // createdAt is bound even when the row exists, but the conflict branch does not assign it, so
  // the stored creation time stays.
  KELV_TRY(bind_account(st, a, true));
  return st.run();
}

Result<void> account_update(CacheDb& db, const Account& a) {
  std::int64_t changed = 0;
  {
    auto g = db.lock();
    KELV_TRY_ASSIGN(auto st, g->prepare(
        "UPDATE accounts SET email = ?2, display_name = ?3, imap_host = ?4, imap_port = ?5, imap_security = ?6, "
        "smtp_host = ?7, smtp_port = ?8, smtp_security = ?9, color = ?10, allow_invalid_certs = ?11, "
        "auth_method = ?12, provider = ?13, protocol = ?14, pop3_leave_on_server = ?15, "
        "pop3_delete_after_days = ?16 WHERE id = ?1"));
    KELV_TRY(bind_account(st, a, false));
    KELV_TRY(st.run());
    changed = g->changes();
  }
  // SQLite counts a matched row even when its values stay the same, so 0 means that no row has
  // this id. Should another writer add it before the insert runs, the conflict clause turns that
  // insert into an update.
  if (changed > 0) return {};
  return account_insert(db, a);
}

// Deleting an id that has no row succeeds too, as the change count is not looked at.
Result<void> account_delete(CacheDb& db, std::string_view id) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare("DELETE FROM accounts WHERE id = ?1"));
  KELV_TRY(st.bind(1, id));
  return st.run();
}

}  // namespace kelv::core::storage
