// The mail accounts table, read into and written from the shared Account
// record. Stored enumeration texts are read leniently (any letter case,
// "tls" for implicit TLS), as older files may hold other spellings; only the
// exact "none" means plaintext, and a security text that names nothing fails
// the read as an incomplete configuration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/records/account.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

using records::Account;
using records::AuthMethod;
using records::IncomingProtocol;
using records::Security;

// "ssl", "starttls", "none"; "password", "oauth"; "imap", "pop3".
std::string_view security_text(Security s);
std::string_view auth_method_text(AuthMethod a);
std::string_view protocol_text(IncomingProtocol p);
// "starttls" STARTTLS, "ssl"/"tls" SSL (ASCII letters in any case), the
// exact "none" plaintext; anything else names nothing.
std::optional<Security> security_from_text(std::string_view s);
AuthMethod auth_method_from_text(std::string_view s);
IncomingProtocol protocol_from_text(std::string_view s);

// The 17 columns in their fixed order.
inline constexpr std::string_view kAccountColumns =
    "id, email, display_name, imap_host, imap_port, imap_security, smtp_host, smtp_port, smtp_security, color, "
    "created_at, allow_invalid_certs, auth_method, provider, protocol, pop3_leave_on_server, pop3_delete_after_days";

// Reads one row of a SELECT of kAccountColumns.
Result<Account> account_from_row(const Stmt& st);

Result<Account> account_get(CacheDb& db, std::string_view id);
Result<std::vector<Account>> account_list(CacheDb& db);
// Creates the row, or updates every column but id and created_at.
Result<void> account_insert(CacheDb& db, const Account& a);
// Updates the row with that id, or creates it.
Result<void> account_update(CacheDb& db, const Account& a);
Result<void> account_delete(CacheDb& db, std::string_view id);

}  // namespace kelv::core::storage
