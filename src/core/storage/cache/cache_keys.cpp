/*
 * Builds and reads the small text values that identify cached messages, and helps with SQL lists
 * and counts.
 */
#include "core/storage/cache/cache_keys.h"

#include <fmt/format.h>

#include "base/text/header_text.h"
#include "core/records/codec.h"

namespace kelv::core::storage {

std::string cache_id(std::string_view account_id, std::string_view folder, std::uint32_t uid) {
  return fmt::format("{}:{}:{}", account_id, folder, uid);
}

// 3 gives "?,?,?" and 0 gives an empty text.
std::string placeholders(std::size_t n) {
  std::string s;
  s.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ',';
    s += '?';
  }
  return s;
}

std::vector<std::string> parse_thread_refs(const std::optional<std::string>& raw) {
  if (!raw) return {};
  auto v = records::read_json<std::vector<std::string>>(*raw);
  return v ? std::move(*v) : std::vector<std::string>{};
}

std::string message_key(const std::optional<std::string>& message_id, const std::optional<std::string>& gm_msgid,
                        std::string_view id) {
  if (message_id) {
    auto k = base::text::strip_angle_brackets(*message_id);
    // An id such as "<>" strips to nothing and falls through to the next form.
    if (!k.empty()) return k;
  }
  if (gm_msgid) return std::string("\x01gm:") + *gm_msgid;
  // Built by length, because a "\0" literal would be read as an empty text.
  std::string k(1, '\0');
  k += id;
  return k;
}

std::uint32_t count_u32(std::int64_t n) {
  // 4294967295 passes unchanged; 4294967296 and -1 both give 0.
  return n < 0 || n > 4294967295LL ? 0U : static_cast<std::uint32_t>(n);
}

}  // namespace kelv::core::storage
