/*
 * Merges and splits two JSON objects stored in kvpf_settings, so that three lists and a map of
 * mute times can be partly shared and partly kept on this device. Loading puts the shared entries
 * first and appends the device's own; saving compares the new lists with both stored parts to
 * decide where each entry goes. A save followed by a load gives back the same entries, though
 * device entries may move to the end of their list. The last function runs a marking step guarded
 * by a stored flag.
 */
#include "core/storage/features/local_prefs.h"

#include <algorithm>

#include "core/records/folder_order.h"
#include "core/storage/db/bound_exec.h"
#include "core/storage/db/migrations.h"
#include "core/storage/features/preferences.h"

namespace kelv::core::storage {

namespace {

using nlohmann::json;
using Texts = std::vector<std::string>;

constexpr std::string_view kListKeys[] = {"trustedDomains", "blockedSenders", "mutedThreads"};
constexpr std::string_view kMutedSince = "mutedSince";

// Damaged text counts as an absent setting, since parse is called without exceptions and anything
// but an object is dropped. Database errors are still passed on, so callers can tell "nothing
// usable" from "could not read".
Result<std::optional<json>> read_object(Connection& c, std::string_view key) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached("SELECT value FROM kvpf_settings WHERE key = ?1"));
  KELV_TRY(st.bind(1, key));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return std::optional<json>{};
  KELV_TRY_ASSIGN(auto text, st.text(0));
  auto j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::optional<json>{};
  return std::optional<json>{std::move(j)};
}

// A missing key or a value that is not an array gives an empty list, and elements that are not
// strings are skipped.
Texts texts_of(const json& obj, std::string_view key) {
  Texts out;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_array()) return out;
  for (const auto& e : *it)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

bool holds(const Texts& list, const std::string& t) { return std::ranges::find(list, t) != list.end(); }

// The replace handler swaps invalid UTF-8 for the replacement character; the default handler would
// throw.
std::string compact(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

Result<void> write_setting(Connection& c, std::string_view key, const std::string& value) {
  KELV_TRY(exec_bound(c,
                      "INSERT INTO kvpf_settings (key, value) VALUES (?1, ?2) "
                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                      key, value));
  return {};
}

}  // namespace

Result<std::optional<json>> read_json_object_setting(CacheDb& db, std::string_view key) {
  auto g = db.lock();
  return read_object(g.conn(), key);
}

Result<std::optional<json>> load_local_prefs(CacheDb& db) {
  auto g = db.lock();
  auto synced = read_object(g.conn(), kPrefsSetting);
  if (!synced) return fail(synced.error());
  KELV_TRY_ASSIGN(auto local_read, read_object(g.conn(), kPrefsLocalSetting));
  const json local = local_read.value_or(json::object());
  // Without any device entry the shared object is returned as stored, and the mute times in the
  // local setting are not looked at.
  const bool adds = std::ranges::any_of(kListKeys, [&](std::string_view k) { return !texts_of(local, k).empty(); });
  if (!adds) return synced;
  json merged = synced->value_or(json::object());
  for (auto key : kListKeys) {
    const Texts additions = texts_of(local, key);
    if (additions.empty()) continue;
    Texts list = texts_of(merged, key);
    for (const auto& a : additions)
      if (!holds(list, a)) list.push_back(a);
    merged[std::string(key)] = list;
  }
  auto ls = local.find(kMutedSince);
  if (ls != local.end() && ls->is_object() && !ls->empty()) {
    json map = json::object();
    if (auto ms = merged.find(kMutedSince); ms != merged.end() && ms->is_object()) map = *ms;
    // A time from the shared part wins; the device's time only fills in conversations the shared
    // map lacks.
    for (const auto& [id, v] : ls->items())
      if (!map.contains(id)) map[id] = v;
    merged[std::string(kMutedSince)] = std::move(map);
  }
  // A time kept for a conversation that neither part still mutes would
  // come back with it if it were muted again.
  records::prune_muted_since(merged);
  return std::optional<json>{std::move(merged)};
}

Result<void> save_local_prefs(CacheDb& db, const json& prefs, const std::optional<json>& additions) {
  if (!prefs.is_object()) return fail(CoreError::invalid("préférences : un objet JSON est attendu"));
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
    KELV_TRY_ASSIGN(auto synced_read, read_object(c, kPrefsSetting));
    KELV_TRY_ASSIGN(auto local_read, read_object(c, kPrefsLocalSetting));
    const json synced = synced_read.value_or(json::object());
    json local = local_read.value_or(json::object());
    json out = prefs;
    for (auto key : kListKeys) {
      const std::string k(key);
      const Texts S = texts_of(synced, key);
      Texts L = texts_of(local, key);
      // Additions join the device list before the split, so they are treated like entries already
      // kept here. When `prefs` carries the list, an addition it does not also name is dropped.
      if (additions && additions->is_object())
        for (const auto& a : texts_of(*additions, key))
          if (!holds(L, a)) L.push_back(a);
      auto it = prefs.find(key);
      if (it != prefs.end() && it->is_array()) {
        const Texts N = texts_of(prefs, key);
        // N decides what survives, L and S where it goes. With S = [a], L = [b] and N = [a, b, c],
        // the device keeps [b] and the shared part becomes [a, c]: a new entry is shared unless it
        // was named as an addition. An entry found in both S and L moves to the shared part alone,
        // and one missing from N leaves both.
        Texts L2, S2;
        for (const auto& l : L)
          if (holds(N, l) && !holds(S, l)) L2.push_back(l);
        for (const auto& n : N)
          if (!holds(L2, n)) S2.push_back(n);
        out[k] = S2;
        local[k] = L2;
      } else {
        // The saved object has no such list, so nothing is removed on its account; device entries
        // merely give way to the shared ones that repeat them.
        Texts L2;
        for (const auto& l : L)
          if (!holds(S, l)) L2.push_back(l);
        local[k] = L2;
      }
    }
    if (auto ms = prefs.find(kMutedSince); ms != prefs.end() && ms->is_object()) {
      // This must follow the loop above, because it reads the mutedThreads list just rewritten in
      // `local`. Each time then goes to the same setting as its conversation.
      const Texts T = texts_of(local, "mutedThreads");
      json device = json::object(), shared = json::object();
      for (const auto& [id, v] : ms->items()) (holds(T, id) ? device : shared)[id] = v;
      local[std::string(kMutedSince)] = std::move(device);
      out[std::string(kMutedSince)] = std::move(shared);
    }
    KELV_TRY(write_setting(c, kPrefsSetting, compact(out)));
    return write_setting(c, kPrefsLocalSetting, compact(local));
  });
}

Result<json> local_only_prefs(CacheDb& db) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto synced_read, read_object(g.conn(), kPrefsSetting));
  KELV_TRY_ASSIGN(auto local_read, read_object(g.conn(), kPrefsLocalSetting));
  const json synced = synced_read.value_or(json::object());
  json local = local_read.value_or(json::object());
  for (auto key : kListKeys) {
    const Texts S = texts_of(synced, key);
    Texts kept;
    for (const auto& l : texts_of(local, key))
      if (!holds(S, l)) kept.push_back(l);
    local[std::string(key)] = kept;
  }
  if (auto ms = local.find(kMutedSince); ms != local.end() && ms->is_object()) {
    // `local` already holds the filtered mutedThreads here, so the times of conversations that the
    // shared part also mutes drop out along with their entries.
    const Texts T = texts_of(local, "mutedThreads");
    json kept = json::object();
    for (const auto& [id, v] : ms->items())
      if (holds(T, id)) kept[id] = v;
    *ms = std::move(kept);
  }
  return local;
}

Result<void> ensure_sender_origins_marked(CacheDb& db) {
  auto g = db.lock();
  auto& c = g.conn();
  KELV_TRY_ASSIGN(auto st, c.prepare_cached("SELECT 1 FROM kvpf_settings WHERE key = ?1"));
  KELV_TRY(st.bind(1, kSenderOriginsMarker));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (row) return {};
  // The marker is written in the same transaction as the marking and after it, so a marking that
  // fails returns before the marker is set and the next call tries again.
  return with_immediate_transaction(c, [&](Connection& t) -> Result<void> {
    KELV_TRY(sender_origins_mark_on(t));
    return write_setting(t, kSenderOriginsMarker, "1");
  });
}

}  // namespace kelv::core::storage
