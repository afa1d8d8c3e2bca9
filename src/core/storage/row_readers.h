// Row readers of the mail tables: each query's columns, read by position,
// turned into its record. A column is read as one of a few strict kinds; a
// wrong storage class, a NULL where a value is needed, a 32-bit value out of
// range or a position past the last column fails the row with a database
// error that names the column. Gathering a query ends at the first failing
// row, whose error becomes the query's result (rows already read are
// dropped).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/records/message.h"
#include "core/storage/sqlite.h"

namespace kelv::core::storage::rows {

// ---- column kinds ----
Result<std::string> col_text(const Stmt& s, int i);
Result<std::optional<std::string>> col_opt_text(const Stmt& s, int i);
Result<std::int64_t> col_int(const Stmt& s, int i);
Result<std::optional<std::int64_t>> col_opt_int(const Stmt& s, int i);
Result<std::optional<std::int32_t>> col_opt_i32(const Stmt& s, int i);
// INTEGER, non-zero is true.
Result<bool> col_bool(const Stmt& s, int i);
Result<std::string> col_bytes(const Stmt& s, int i);
// A 64-bit integer cut to its low 32 bits.
Result<std::uint32_t> col_uid(const Stmt& s, int i);
// A REAL (or INTEGER) column as a 32-bit float.
Result<float> col_f32(const Stmt& s, int i);

// ---- conversions ----
// The texts of a JSON array of strings; anything else (absent, not JSON, an
// array holding a non-string) gives an empty list.
std::vector<std::string> references_from_json(const std::optional<std::string>& json);
// The key under which copies of one message are recognised: the trimmed
// Message-ID without angle brackets; else U+0001 "gm:" and the Gmail id;
// else a NUL and the cache id.
std::string thread_key(const std::optional<std::string>& message_id, const std::optional<std::string>& gm_msgid,
                       std::string_view cache_id);
// One float per whole group of 4 little-endian bytes; trailing bytes ignored.
std::vector<float> floats_from_le_bytes(std::string_view bytes);
std::string floats_to_le_bytes(std::span<const float> v);

// ---- gathering ----
// Steps `s` to the end, mapping each row with `f` (Result<T>(const Stmt&)).
template <class F>
auto collect_list(Stmt& s, F&& f) -> Result<std::vector<typename decltype(f(s))::value_type>> {
  std::vector<typename decltype(f(s))::value_type> out;
  for (;;) {
    auto has = s.step();
    if (!has) return std::unexpected(has.error());
    if (!*has) return out;
    auto v = f(static_cast<const Stmt&>(s));
    if (!v) return std::unexpected(v.error());
    out.push_back(std::move(*v));
  }
}
// The first row only; no row fails with the no-row error.
template <class F>
auto collect_one(Stmt& s, F&& f) -> decltype(f(s)) {
  auto has = s.step();
  if (!has) return std::unexpected(has.error());
  if (!*has) return std::unexpected(no_rows_error());
  return f(static_cast<const Stmt&>(s));
}

}  // namespace kelv::core::storage::rows
