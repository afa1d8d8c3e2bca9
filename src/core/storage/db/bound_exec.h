// Small helpers for the feature stores: one statement with bound values run
// to its end, and the compact JSON array text every list column uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/storage/db/sqlite.h"

namespace kelv::core::storage {

// Prepares `sql` (through the statement cache when `cached`), binds the
// values to ?1, ?2, ... and runs it; returns the number of rows changed.
template <class... A>
Result<std::int64_t> exec_bound(Connection& c, std::string_view sql, const A&... a) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached(sql));
  KELV_TRY(st.bind_all(a...));
  KELV_TRY(st.run());
  return c.changes();
}

// Prepares `sql` (uncached) and binds the values to ?1, ?2, ...; the
// statement is ready to step.
template <class... A>
Result<Stmt> prepare_bound(Connection& c, std::string_view sql, const A&... a) {
  auto st = c.prepare(sql);
  if (!st) return fail(st.error());
  if constexpr (sizeof...(A) > 0) {
    KELV_TRY(st->bind_all(a...));
  }
  return st;
}

// Runs `sql` with the values bound and gives the first column of every row as
// text, in row order; a NULL or a non-text value fails the read.
template <class... A>
Result<std::vector<std::string>> query_texts(Connection& c, std::string_view sql, const A&... a) {
  KELV_TRY_ASSIGN(auto st, prepare_bound(c, sql, a...));
  std::vector<std::string> out;
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto v, cur.text(0));
    out.push_back(std::move(v));
    return {};
  }));
  return out;
}

// The texts as a compact JSON array of strings; never fails.
std::string json_string_array(const std::vector<std::string>& texts);
// The strings of a JSON array text; anything unreadable gives an empty list,
// and elements that are not strings are left out.
std::vector<std::string> json_string_array_parse(std::string_view text);

// Unix seconds now (UTC).
std::int64_t unix_now();

// Sender keys: trimmed of Unicode white space when asked, then fully
// lower-cased (root locale). Every stored sender key and every comparison
// with one goes through this, never through SQL's ASCII-only LOWER.
std::string sender_key(std::string_view address, bool trim);

}  // namespace kelv::core::storage
