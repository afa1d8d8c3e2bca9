#include "core/storage/cache/cache_keys.h"

#include <fmt/format.h>

#include "core/storage/cache/row_readers.h"

namespace kelv::core::storage {

std::string cache_id(std::string_view account_id, std::string_view folder, std::uint32_t uid) {
  return fmt::format("{}:{}:{}", account_id, folder, uid);
}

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
  return rows::references_from_json(raw);
}

std::string message_key(const std::optional<std::string>& message_id, const std::optional<std::string>& gm_msgid,
                        std::string_view id) {
  return rows::thread_key(message_id, gm_msgid, id);
}

std::uint32_t count_u32(std::int64_t n) {
  return n < 0 || n > 4294967295LL ? 0U : static_cast<std::uint32_t>(n);
}

}  // namespace kelv::core::storage
