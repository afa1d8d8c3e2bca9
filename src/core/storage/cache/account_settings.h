// The parts of an account row that the account screens edit: server
// settings, display name and POP3 options. An id without a row is the
// NotFound error "compte <id>" (in the core's language); nothing changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/records/account.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

struct ServerSettings {
  std::string imap_host;
  std::uint16_t imap_port = 993;
  records::Security imap_security = records::Security::Ssl;
  std::string smtp_host;
  std::uint16_t smtp_port = 465;
  records::Security smtp_security = records::Security::Ssl;
  bool allow_invalid_certs = false;
};

Result<void> account_servers_update(CacheDb& db, std::string_view account_id, const ServerSettings& s);
// An absent name clears it.
Result<void> account_display_name_update(CacheDb& db, std::string_view account_id,
                                         const std::optional<std::string>& display_name);
Result<void> account_pop3_update(CacheDb& db, std::string_view account_id, const records::Pop3Options& pop3);

CoreError account_not_found(std::string_view account_id);

}  // namespace kelv::core::storage
