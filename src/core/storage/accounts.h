// The mail accounts table. `AccountRow` is the storage side's form of an
// account (the shared Account record lives with the core records); the
// enumerations are read leniently, as older files may hold other spellings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/storage/cache_db.h"

namespace kelv::core::storage {

enum class SecurityKind : std::uint8_t { Ssl, StartTls, None };
enum class AuthMethodKind : std::uint8_t { Password, OAuth };
enum class ProtocolKind : std::uint8_t { Imap, Pop3 };

struct AccountRow {
  std::string id;
  std::string email;
  std::optional<std::string> display_name;
  std::string imap_host;
  std::uint16_t imap_port = 0;
  SecurityKind imap_security = SecurityKind::Ssl;
  std::string smtp_host;
  std::uint16_t smtp_port = 0;
  SecurityKind smtp_security = SecurityKind::Ssl;
  std::optional<std::string> color;
  std::int64_t created_at = 0;
  bool allow_invalid_certs = false;
  AuthMethodKind auth_method = AuthMethodKind::Password;
  std::optional<std::string> provider;
  ProtocolKind protocol = ProtocolKind::Imap;
  bool pop3_leave_on_server = true;
  std::optional<std::uint32_t> pop3_delete_after_days;

  bool operator==(const AccountRow&) const = default;
};

// "ssl", "starttls", "none"; "password", "oauth"; "imap", "pop3".
std::string_view security_text(SecurityKind s);
std::string_view auth_method_text(AuthMethodKind a);
std::string_view protocol_text(ProtocolKind p);
// Case-insensitive (ASCII): "starttls" STARTTLS, "ssl"/"tls" SSL, else none.
SecurityKind security_from_text(std::string_view s);
AuthMethodKind auth_method_from_text(std::string_view s);
ProtocolKind protocol_from_text(std::string_view s);

// The 17 columns in their fixed order.
inline constexpr std::string_view kAccountColumns =
    "id, email, display_name, imap_host, imap_port, imap_security, smtp_host, smtp_port, smtp_security, color, "
    "created_at, allow_invalid_certs, auth_method, provider, protocol, pop3_leave_on_server, pop3_delete_after_days";

// Reads one row of a SELECT of kAccountColumns.
Result<AccountRow> account_from_row(const Stmt& st);

Result<AccountRow> account_get(CacheDb& db, std::string_view id);
Result<std::vector<AccountRow>> account_list(CacheDb& db);
// Creates the row, or updates every column but id and created_at.
Result<void> account_insert(CacheDb& db, const AccountRow& a);
// Updates the row with that id, or creates it.
Result<void> account_update(CacheDb& db, const AccountRow& a);
Result<void> account_delete(CacheDb& db, std::string_view id);

}  // namespace kelv::core::storage
