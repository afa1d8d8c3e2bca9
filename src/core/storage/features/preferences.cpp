/*
 * Reads and rewrites one JSON settings row, with loading and updating sharing the same tolerant
 * read so that both start from the same object.
 */
#include "core/storage/features/preferences.h"

#include "core/storage/db/bound_exec.h"

namespace kelv::core::storage {
namespace {

Result<nlohmann::json> read_prefs(Connection& c) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached("SELECT value FROM kvpf_settings WHERE key = ?1"));
  KELV_TRY(st.bind(1, kPrefsSetting));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return nlohmann::json::object();
  KELV_TRY_ASSIGN(auto text, st.text(0));
  auto j = nlohmann::json::parse(text, nullptr, false);
  // Parsing runs without exceptions and marks bad text as discarded. Such text counts as {}, so
  // the next successful update overwrites it.
  if (j.is_discarded() || !j.is_object()) return nlohmann::json::object();
  return j;
}

}  // namespace

Result<nlohmann::json> prefs_load(CacheDb& db) {
  auto g = db.lock();
  return read_prefs(g.conn());
}

Result<nlohmann::json> prefs_update(CacheDb& db, const std::function<Result<void>(nlohmann::json&)>& change) {
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<nlohmann::json> {
    auto prefs = read_prefs(c);
    if (!prefs) return prefs;
    KELV_TRY(change(*prefs));
    // The replace handler writes invalid UTF-8 as U+FFFD where dump would otherwise throw; the
    // returned object keeps its original bytes.
    KELV_TRY(exec_bound(c, "INSERT OR REPLACE INTO kvpf_settings (key, value) VALUES (?1, ?2)", kPrefsSetting,
                        prefs->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
    return prefs;
  });
}

}  // namespace kelv::core::storage
