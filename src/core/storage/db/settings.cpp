#include "core/storage/db/settings.h"

namespace kelv::core::storage {

Result<std::optional<std::string>> kv_setting_read(Connection& c, std::string_view key) {
  // Prepared for this read and finalized when it returns, like the writes:
  // a setting is read a few times per page at most, and the connection's
  // statement cache stays for the statements a page runs per message.
  KELV_TRY_ASSIGN(auto st, c.prepare("SELECT value FROM kvpf_settings WHERE key = ?1"));
  KELV_TRY(st.bind(1, key));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return std::optional<std::string>{};
  KELV_TRY_ASSIGN(auto v, st.text(0));
  return std::optional<std::string>(std::move(v));
}

Result<void> kv_setting_write(Connection& c, std::string_view key, std::string_view value) {
  KELV_TRY_ASSIGN(auto st, c.prepare("INSERT OR REPLACE INTO kvpf_settings (key, value) VALUES (?1, ?2)"));
  KELV_TRY(st.bind_all(key, value));
  return st.run();
}

Result<std::optional<std::string>> kv_setting_get(CacheDb& db, std::string_view key) {
  auto g = db.lock();
  return kv_setting_read(g.conn(), key);
}

Result<void> kv_setting_set(CacheDb& db, std::string_view key, std::string_view value) {
  auto g = db.lock();
  return kv_setting_write(g.conn(), key, value);
}

Result<void> kv_settings_set_many(CacheDb& db, const std::vector<std::pair<std::string, std::string>>& pairs) {
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
    KELV_TRY_ASSIGN(auto st, c.prepare(
        "INSERT INTO kvpf_settings (key, value) VALUES (?1, ?2) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
    for (const auto& [k, v] : pairs) {
      (void)st.reset();
      KELV_TRY(st.bind_all(k, v));
      KELV_TRY(st.run());
    }
    return {};
  });
}

}  // namespace kelv::core::storage
