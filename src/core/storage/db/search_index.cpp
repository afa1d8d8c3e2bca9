/*
 * Keeps a message's text row in emails_fts and its record in emails_search_meta under one shared
 * row number. An upsert looks that number up by cache_id, then either replaces the text through
 * search_index_rewrite and resets the queue columns, or inserts a text row and records the number
 * it got. Each path writes in several statements, so an error midway leaves the two tables out of
 * step until the caller rolls back.
 */
#include "core/storage/db/search_index.h"

#include "base/text/index_text.h"
#include "base/text/subject.h"
#include "base/text/unicode.h"

#include <cstdint>

namespace kelv::core::storage {

std::string search_subject_text(const std::optional<std::string>& subject) {
  if (!subject) return {};
  return base::text::join_two_with_space(*subject);
}

namespace {

// The row number of the message's index rows; absent when it has none.
Result<std::optional<std::int64_t>> indexed_rowid(Connection& c, std::string_view cache_id) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached("SELECT rowid FROM emails_search_meta WHERE cache_id = ?1"));
  KELV_TRY(st.bind(1, cache_id));
  auto has = st.step();
  if (!has) return std::unexpected(has.error());
  if (!*has) return std::optional<std::int64_t>{};
  KELV_TRY_ASSIGN(auto id, st.int64(0));
  return std::optional<std::int64_t>{id};
}

}  // namespace

Result<void> search_index_upsert(Connection& c, std::string_view cache_id, const SearchRowText& text,
                                 std::int64_t queued_at) {
  auto found = indexed_rowid(c, cache_id);
  if (!found) return std::unexpected(found.error());
  const std::string& subject_text = text.subject;
  const std::string& body_text = text.body;
  const std::string& from_text = text.people;

  if (const auto& rowid = *found) {
    const std::int64_t r = *rowid;
    KELV_TRY(search_index_rewrite(c, r, text));
    // The rewrite touches only emails_fts, so the queue columns are reset here.
    KELV_TRY_ASSIGN(auto up, c.prepare_cached("UPDATE emails_search_meta SET indexed_at = NULL, queued_at = ?1 WHERE rowid = ?2"));
    KELV_TRY(up.bind_all(queued_at, r));
    return up.run();
  }

  KELV_TRY_ASSIGN(auto ins, c.prepare_cached("INSERT INTO emails_fts(subject, body, from_text) VALUES (?1, ?2, ?3)"));
  KELV_TRY(ins.bind_all(subject_text, body_text, from_text));
  KELV_TRY(ins.run());
  // Read before any other insert on this connection, which would replace the number.
  const std::int64_t r = c.last_insert_rowid();
  auto meta = c.prepare_cached(
      "INSERT INTO emails_search_meta(cache_id, rowid, indexed_at, queued_at) VALUES (?1, ?2, NULL, ?3)");
  if (!meta) return std::unexpected(meta.error());
  KELV_TRY(meta->bind_all(cache_id, r, queued_at));
  return meta->run();
}

// The delete comes first to free the number that the insert reuses. If no row has it, the delete
// matches nothing and the insert still adds the text.
Result<void> search_index_rewrite(Connection& c, std::int64_t rowid, const SearchRowText& text) {
  KELV_TRY_ASSIGN(auto del, c.prepare_cached("DELETE FROM emails_fts WHERE rowid = ?1"));
  KELV_TRY(del.bind(1, rowid));
  KELV_TRY(del.run());
  KELV_TRY_ASSIGN(auto ins, c.prepare_cached("INSERT INTO emails_fts(rowid, subject, body, from_text) VALUES (?1, ?2, ?3, ?4)"));
  KELV_TRY(ins.bind_all(rowid, text.subject, text.body, text.people));
  return ins.run();
}

}  // namespace kelv::core::storage
