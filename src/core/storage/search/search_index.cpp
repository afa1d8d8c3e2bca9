/*
 * Keeps a message's full-text row in step with its text and queues the message for a vector. An
 * upsert looks the cache id up in `emails_search_meta`: a known id has its `emails_fts` row
 * replaced under the same number, while a new id gets a fresh row whose number is then recorded.
 * That number alone ties the two tables together, so the statements of one upsert belong in one
 * transaction.
 */
#include "core/storage/search/search_index.h"

#include "core/mail/text/subject.h"

namespace kelv::core::storage {

std::string search_subject_text(const std::optional<std::string>& subject) {
  if (!subject) return {};
  return mail::text::join_two_with_space(*subject);
}

namespace {

// The row number of the message's index rows; absent when it has none.
Result<std::optional<std::int64_t>> indexed_rowid(Connection& c, std::string_view cache_id) {
  auto st = c.prepare_cached("SELECT rowid FROM emails_search_meta WHERE cache_id = ?1");
  if (!st) return std::unexpected(st.error());
  if (auto b = st->bind(1, cache_id); !b) return std::unexpected(b.error());
  auto has = st->step();
  if (!has) return std::unexpected(has.error());
  // No row is a success holding an empty optional, which sends the upsert down its insert path.
  if (!*has) return std::optional<std::int64_t>{};
  auto id = st->int64(0);
  if (!id) return std::unexpected(id.error());
  return std::optional<std::int64_t>{*id};
}

}  // namespace

Result<void> search_index_upsert(Connection& c, std::string_view cache_id, const SearchRowText& text,
                                 std::int64_t queued_at) {
  auto found = indexed_rowid(c, cache_id);
  if (!found) return std::unexpected(found.error());
  const std::string& subject_text = text.subject;
  const std::string& body_text = text.body;
  const std::string& from_text = text.people;

  if (*found) {
    const std::int64_t r = **found;
    if (auto x = search_index_rewrite(c, r, text); !x) return x;
    // The number stays as it was, so a vector stored under it can still be found and replaced
    // later.
    auto up = c.prepare_cached("UPDATE emails_search_meta SET indexed_at = NULL, queued_at = ?1 WHERE rowid = ?2");
    if (!up) return std::unexpected(up.error());
    if (auto b = up->bind_all(queued_at, r); !b) return b;
    return up->run();
  }

  auto ins = c.prepare_cached("INSERT INTO emails_fts(subject, body, from_text) VALUES (?1, ?2, ?3)");
  if (!ins) return std::unexpected(ins.error());
  if (auto b = ins->bind_all(subject_text, body_text, from_text); !b) return b;
  if (auto x = ins->run(); !x) return x;
  // Read before the next insert on this connection can change it; the link row must carry this
  // very number.
  const std::int64_t r = c.last_insert_rowid();
  auto meta = c.prepare_cached(
      "INSERT INTO emails_search_meta(cache_id, rowid, indexed_at, queued_at) VALUES (?1, ?2, NULL, ?3)");
  if (!meta) return std::unexpected(meta.error());
  if (auto b = meta->bind_all(cache_id, r, queued_at); !b) return b;
  return meta->run();
}

// With number 7, row 7 is deleted and inserted again as 7, so the link row stays valid. The queue
// columns are not touched here; the upsert sets them itself. If the insert fails after the delete,
// the caller's rollback is what brings the old row back.
Result<void> search_index_rewrite(Connection& c, std::int64_t rowid, const SearchRowText& text) {
  auto del = c.prepare_cached("DELETE FROM emails_fts WHERE rowid = ?1");
  if (!del) return std::unexpected(del.error());
  if (auto b = del->bind(1, rowid); !b) return b;
  if (auto x = del->run(); !x) return x;
  auto ins = c.prepare_cached("INSERT INTO emails_fts(rowid, subject, body, from_text) VALUES (?1, ?2, ?3, ?4)");
  if (!ins) return std::unexpected(ins.error());
  if (auto b = ins->bind_all(rowid, text.subject, text.body, text.people); !b) return b;
  return ins->run();
}

}  // namespace kelv::core::storage
