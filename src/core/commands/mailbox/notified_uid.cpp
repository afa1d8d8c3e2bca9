/*
 * Keeps one number per account in the key-value settings, as decimal text, and rewrites it only
 * when a higher UID comes in.
 */
#include "core/commands/mailbox/notified_uid.h"

#include <charconv>
#include <optional>
#include <string>

#include "core/log_targets.h"
#include "core/storage/db/settings.h"
#include "shim/log.h"

namespace kelv::core::commands::mailbox {

namespace {

// The whole text must be a number that fits 32 bits: "42" and "+42" give 42, while "", "42x" and
// "4294967296" give none.
std::optional<std::uint32_t> stored_uid(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

// With 120 stored, 118 and 120 return early and 121 is written. Text that is no number counts as
// nothing known, so `uid` replaces it.
void advance_notified_uid(storage::CacheDb& db, std::string_view account_id, std::uint32_t uid) {
  const std::string key = "notified_uid:" + std::string(account_id);
  if (auto stored = storage::kv_setting_get(db, key); stored)
    if (auto known = stored_uid(stored->value_or("")); known && *known >= uid) return;
  if (auto r = storage::kv_setting_set(db, key, std::to_string(uid)); !r)
    log::get(log_targets::kImap)->warn("repère des notifications non retenu : {}", r.error().text());
}

}  // namespace kelv::core::commands::mailbox
