/*
 * Turns the stored text of an inbox scan's mark into a UID and back, with 1 standing in for a mark
 * that cannot be used.
 */
#include "core/commands/reports/uid_mark.h"

#include <charconv>
#include <string>

#include "core/storage/db/settings.h"

namespace kelv::core::commands::reports {

// from_chars takes no plus sign, so one is removed first: "+42" gives 42, while "++42", "42 " and
// "4294967296" give none.
std::optional<std::uint32_t> parse_uid_mark(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::uint32_t read_uid_mark(storage::CacheDb& db, std::string_view key) {
  auto v = storage::kv_setting_get(db, key);
  if (!v) return 1;
  const auto& text = *v;
  if (!text) return 1;
  auto n = parse_uid_mark(*text);
  return n && *n > 0 ? *n : 1;
}

void store_uid_mark(storage::CacheDb& db, std::string_view key, std::uint32_t highest_examined) {
  // Added in 64 bits, as 4294967295 + 1 would wrap to 0 in 32.
  const std::uint64_t next = std::uint64_t(highest_examined) + 1;
  (void)storage::kv_setting_set(db, key, std::to_string(next));
}

}  // namespace kelv::core::commands::reports
