/*
 * Reads single columns of the current row with their position checked first, and converts stored
 * forms into the values the records use. The narrower readers build on the 64-bit ones, so
 * position and type errors pass through them unchanged. The conversions below need no statement
 * and report no errors: unusable input gives an empty or shorter result.
 */
#include "core/storage/row_readers.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

namespace kelv::core::storage::rows {
namespace {

// Gives for example "index 3 (uid)", or the bare position when SQLite has no name to return.
std::string column_label(const Stmt& s, int i) {
  std::string out = "index " + std::to_string(i);
  if (const char* n = sqlite3_column_name(s.raw(), i)) out += std::string(" (") + n + ")";
  return out;
}

// SQLite leaves the result of reading a column out of range undefined, so this runs before each
// read.
Result<void> check_index(const Stmt& s, int i) {
  if (i < 0 || i >= s.column_count()) return fail(sqlite_error(SQLITE_RANGE, "Invalid column index: " + std::to_string(i)));
  return {};
}

}  // namespace

Result<std::string> col_text(const Stmt& s, int i) {
  if (auto c = check_index(s, i); !c) return fail(c.error());
  return s.text(i);
}

Result<std::optional<std::string>> col_opt_text(const Stmt& s, int i) {
  if (auto c = check_index(s, i); !c) return fail(c.error());
  return s.opt_text(i);
}

Result<std::int64_t> col_int(const Stmt& s, int i) {
  if (auto c = check_index(s, i); !c) return fail(c.error());
  return s.int64(i);
}

Result<std::optional<std::int64_t>> col_opt_int(const Stmt& s, int i) {
  if (auto c = check_index(s, i); !c) return fail(c.error());
  return s.opt_int64(i);
}

Result<std::optional<std::int32_t>> col_opt_i32(const Stmt& s, int i) {
  auto v = col_opt_int(s, i);
  if (!v) return fail(v.error());
  if (!*v) return std::optional<std::int32_t>{};
  // Compared while still 64 bits wide: 2147483648 is an error here rather than wrapping to a
  // negative number.
  if (**v < std::numeric_limits<std::int32_t>::min() || **v > std::numeric_limits<std::int32_t>::max())
    return fail(sqlite_error(SQLITE_RANGE, "Integer " + std::to_string(**v) + " out of range at " + column_label(s, i)));
  return std::optional<std::int32_t>{static_cast<std::int32_t>(**v)};
}

Result<bool> col_bool(const Stmt& s, int i) {
  auto v = col_int(s, i);
  if (!v) return fail(v.error());
  return *v != 0;
}

Result<std::string> col_bytes(const Stmt& s, int i) {
  if (auto c = check_index(s, i); !c) return fail(c.error());
  return s.blob(i);
}

Result<std::uint32_t> col_uid(const Stmt& s, int i) {
  auto v = col_int(s, i);
  if (!v) return fail(v.error());
  // Unlike col_opt_i32 this wraps instead of failing: 4294967297 becomes 1 and -1 becomes
  // 4294967295.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(*v) & 0xffffffffu);
}

Result<float> col_f32(const Stmt& s, int i) {
  if (auto c = check_index(s, i); !c) return fail(c.error());
  auto v = s.real(i);
  if (!v) return fail(v.error());
  return static_cast<float>(*v);
}

std::vector<std::string> references_from_json(const std::optional<std::string>& json) {
  std::vector<std::string> out;
  if (!json) return out;
  // Only spaces, tabs, CR and LF may surround the array; nlohmann accepts
  // exactly those as JSON white space.
  auto v = nlohmann::json::parse(*json, nullptr, false);
  // With exceptions turned off, the parser reports bad JSON as a discarded value.
  if (v.is_discarded() || !v.is_array()) return out;
  for (const auto& e : v) {
    // One wrong element drops the texts already gathered too: ["a", 1] gives an empty list, not
    // "a".
    if (!e.is_string()) return {};
    out.push_back(e.get<std::string>());
  }
  return out;
}

std::string thread_key(const std::optional<std::string>& message_id, const std::optional<std::string>& gm_msgid,
                       std::string_view cache_id) {
  if (message_id) {
    std::string_view m = *message_id;
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!m.empty() && ws(m.front())) m.remove_prefix(1);
    while (!m.empty() && ws(m.back())) m.remove_suffix(1);
    // At most one bracket goes from each end, each tested on its own, so " <a1> " and "a1>" both
    // give "a1".
    if (!m.empty() && m.front() == '<') m.remove_prefix(1);
    if (!m.empty() && m.back() == '>') m.remove_suffix(1);
    // An id with nothing left, such as "<>", falls through to the next kind of key.
    if (!m.empty()) return std::string(m);
  }
  // The leading control character keeps these keys apart from ordinary Message-IDs.
  if (gm_msgid) return std::string("\x01gm:") + *gm_msgid;
  // Built by count because a "\0" literal would be read as an empty C string; the key must be
  // handled with its length.
  std::string out(1, '\0');
  out += cache_id;
  return out;
}

std::vector<float> floats_from_le_bytes(std::string_view bytes) {
  std::vector<float> out;
  out.reserve(bytes.size() / 4);
  // Ten bytes give two floats, and the last two bytes are left out.
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t u = 0;
    // Goes from the highest byte down, so 00 00 80 3F becomes 0x3F800000, which is 1.0. The
    // unsigned cast stops a negative char from spreading ones over the upper bits.
    for (int b = 3; b >= 0; --b) u = (u << 8) | static_cast<std::uint8_t>(bytes[i + static_cast<std::size_t>(b)]);
    out.push_back(std::bit_cast<float>(u));
  }
  return out;
}

// The inverse of floats_from_le_bytes. Shifting the bits out lowest byte first gives the same
// bytes whatever the machine's own byte order.
std::string floats_to_le_bytes(std::span<const float> v) {
  std::string out;
  out.reserve(v.size() * 4);
  for (float f : v) {
    auto u = std::bit_cast<std::uint32_t>(f);
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((u >> (8 * b)) & 0xff));
  }
  return out;
}

}  // namespace kelv::core::storage::rows
