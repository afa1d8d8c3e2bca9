/*
 * Loads the preference record as JSON, lets a caller's function change it in memory and saves it.
 * The list functions are such changes: they touch no database or lock, so they take effect in
 * storage only when run inside edit_prefs. Each reads a whole list out of the record, alters the
 * copy and assigns it back under the same key. Matching is by exact text, so callers normalise an
 * entry before handing it over.
 */
#include "app/settings/general/prefs_edit.h"

#include <algorithm>
#include <mutex>

#include "app/helpers/list_filters.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"
#include "app/common/prefs_edit_queue.h"
#include "app/settings/inbox/prefs_lists.h"
#include "core/commands/settings/prefs_commands.h"

namespace kelv::app::settings::general {

namespace {

using nlohmann::json;

}  // namespace

core::Result<json> read_prefs(core::storage::CacheDb& db) {
  auto stored = core::commands::settings::load_prefs_command(db);
  if (!stored) return std::unexpected(stored.error());
  const auto& prefs = *stored;
  // No record yet and a record of another JSON type end alike, so callers can index the result by
  // key without checking its type.
  if (!prefs || !prefs->is_object()) return json::object();
  return *prefs;
}

core::Result<json> edit_prefs(core::storage::CacheDb& db, const std::function<bool(json&)>& change,
                              const std::function<void()>& request_sync) {
  // Taken before the read: two edits that both read first would each save their own copy, and the
  // later save would drop the earlier change.
  std::lock_guard lock(common::prefs_edit_lock());
  auto prefs = read_prefs(db);
  if (!prefs) return std::unexpected(prefs.error());
  // The object handed to `change` is the one returned, so a `change` that returns false must leave
  // it as it found it.
  if (!change(*prefs)) return *prefs;
  if (auto saved = core::commands::settings::save_prefs_command(db, *prefs, nullptr, request_sync); !saved)
    return std::unexpected(saved.error());
  return *prefs;
}

std::string notify_off_entry(std::string_view address) {
  return base::text::ascii_lower(base::text::trim_ascii_space(address));
}

void set_address_notifications(json& prefs, const std::string& address, bool on) {
  std::vector<std::string> off = inbox::string_items(prefs, "notifyOff");
  // Erasing before appending leaves a single copy at the end: turning "a" off in [a, b, a] gives
  // [b, a].
  std::erase(off, address);
  if (!on) off.push_back(address);
  prefs["notifyOff"] = off;
}

MuteUndo lift_mutes(json& prefs, const std::vector<std::string>& ids) {
  MuteUndo undo;
  undo.ids = ids;
  std::vector<std::string> kept = inbox::string_items(prefs, "mutedThreads");
  for (const auto& id : ids) helpers::remove_muted_conversation(kept, id);
  prefs["mutedThreads"] = kept;
  if (auto since = prefs.find("mutedSince"); since != prefs.end()) undo.since = inbox::muted_since_remove(*since, ids);
  return undo;
}

void restore_mutes(json& prefs, const MuteUndo& undo) {
  // With [a, c] stored and b, c to restore, only b is appended: [a, c, b].
  std::vector<std::string> muted = inbox::string_items(prefs, "mutedThreads");
  for (const std::string& id : undo.ids)
    if (std::ranges::find(muted, id) == muted.end()) muted.push_back(id);
  prefs["mutedThreads"] = muted;
  auto since = prefs.find("mutedSince");
  if (since == prefs.end() || !since->is_object()) {
    prefs["mutedSince"] = json::object();
    // Looked up again because the earlier iterator may be end(), which the loop below could not
    // dereference.
    since = prefs.find("mutedSince");
  }
  for (const auto& [id, value] : undo.since) (*since)[id] = value;
}

std::string normalize_domain_input(std::string_view text) {
  std::string s = base::text::lower_full(base::text::trim_unicode_space(text));
  if (auto at = s.rfind('@'); at != std::string::npos) s = s.substr(at + 1);
  return s;
}

void add_trusted_domain(json& prefs, const std::string& domain) {
  std::vector<std::string> list = inbox::string_items(prefs, "trustedDomains");
  if (!domain.empty() && std::ranges::find(list, domain) == list.end()) list.push_back(domain);
  prefs["trustedDomains"] = list;
}

void remove_trusted_domain(json& prefs, const std::string& domain) {
  std::vector<std::string> list = inbox::string_items(prefs, "trustedDomains");
  std::erase(list, domain);
  prefs["trustedDomains"] = list;
}

void add_blocked_entry(json& prefs, const std::string& entry) {
  std::vector<std::string> list = inbox::string_items(prefs, "blockedSenders");
  if (std::ranges::find(list, entry) == list.end()) list.push_back(entry);
  std::ranges::sort(list);
  prefs["blockedSenders"] = list;
}

void unblock_sender(json& prefs, const std::string& entry) {
  std::vector<std::string> list = inbox::string_items(prefs, "blockedSenders");
  std::erase(list, entry);
  prefs["blockedSenders"] = list;
}

json prefs_from_json(const json& prefs, bool avatars) {
  // The inbox and writing pages derive the same record: one derivation, so
  // that whichever page stored last shows every page's values alike.
  json v = inbox::prefs_record_values(prefs);
  // Set last, so the argument wins over any "avatars" value already in the derived record.
  v["avatars"] = avatars;
  return v;
}

}  // namespace kelv::app::settings::general
