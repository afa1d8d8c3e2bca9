// The key/value settings store (table kvpf_settings). Values are stored
// exactly as given; keys compare byte for byte. Used, among others, by the
// crash reporting for the setting "diagnostics" ("on" / "off").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

// The stored value, or absent when the key has no row.
Result<std::optional<std::string>> kv_setting_get(CacheDb& db, std::string_view key);
Result<void> kv_setting_set(CacheDb& db, std::string_view key, std::string_view value);
// The same on a connection the caller holds (inside its own transaction).
Result<std::optional<std::string>> kv_setting_read(Connection& c, std::string_view key);
Result<void> kv_setting_write(Connection& c, std::string_view key, std::string_view value);
// Every pair or none, in one transaction; a later pair wins over an earlier one.
Result<void> kv_settings_set_many(CacheDb& db, const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace kelv::core::storage
