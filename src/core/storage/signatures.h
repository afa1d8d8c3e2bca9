// Named text signatures per account, at most one of them the default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/storage/cache_db.h"

namespace kelv::core::storage {

struct SignatureRow {
  std::string id;
  std::string account_id;
  std::string name;
  std::string body;
  bool is_default = false;
  std::int64_t created_at = 0;

  bool operator==(const SignatureRow&) const = default;
};

// The default first, then oldest first.
Result<std::vector<SignatureRow>> signatures_list(CacheDb& db, std::string_view account_id);
Result<std::optional<SignatureRow>> signature_default_get(CacheDb& db, std::string_view account_id);
// Creates or updates (name, body, flag; account and creation time kept);
// a default clears the account's other defaults in the same transaction.
Result<void> signature_save(CacheDb& db, const SignatureRow& s);
Result<void> signature_set_default(CacheDb& db, std::string_view account_id, std::string_view signature_id);
Result<void> signature_delete(CacheDb& db, std::string_view signature_id);

}  // namespace kelv::core::storage
