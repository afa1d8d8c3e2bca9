/*
 * Reads and writes the vectors in `email_sem`, joined to the cached messages and their labels. A
 * message counts as missing until a vector is stored under its cache id, so storing a batch is
 * what moves the next call for missing messages on. Each public function holds the cache lock for
 * its whole run, and the row readers above them depend on the column order of their queries.
 */
#include "core/storage/search/search_semantic.h"

#include "core/storage/cache/row_readers.h"

namespace kelv::core::storage {
namespace {

Result<SemSource> sem_missing_from_row(const Stmt& s) {
  SemSource out;
  KELV_TRY_ASSIGN(out.cache_id, rows::col_text(s, 0));
  // Same order as columns 1 to 4 of the query; changing one without the other would put values in
  // the wrong fields.
  std::optional<std::string>* fields[] = {&out.from_name, &out.from_addr, &out.subject, &out.snippet};
  for (int i = 0; i < 4; ++i) {
    KELV_TRY_ASSIGN(*fields[i], rows::col_opt_text(s, i + 1));
  }
  return out;
}

Result<LabelledVector> sem_labelled_vector_from_row(const Stmt& s) {
  LabelledVector out;
  KELV_TRY_ASSIGN(auto id, rows::col_text(s, 0));
  KELV_TRY_ASSIGN(auto vec, rows::col_bytes(s, 1));
  KELV_TRY_ASSIGN(auto source, rows::col_opt_text(s, 2));
  out.cache_id = std::move(id);
  out.vec = std::move(vec);
  // A NULL source equals neither text, so a message without the label keeps the default None, as
  // does one labelled by "model".
  if (source == "off") out.label_state = LabelState::Off;
  else if (source == "user") out.label_state = LabelState::User;
  return out;
}

}  // namespace

// The left join gives NULL for a message with no vector row, and the WHERE keeps just those. The
// limit is widened before binding, so a large one cannot turn negative, which SQLite would take as
// no limit.
Result<std::vector<SemSource>> sem_missing_messages(CacheDb& db, std::uint32_t limit) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare_cached(
      "SELECT e.id, e.from_name, e.from_addr, e.subject, e.snippet FROM emails_cache e "
      "LEFT JOIN email_sem s ON s.cache_id = e.id WHERE s.cache_id IS NULL "
      "ORDER BY e.received_at DESC LIMIT ?1"));
  KELV_TRY(st.bind(1, static_cast<std::int64_t>(limit)));
  return rows::collect_list(st, sem_missing_from_row);
}

Result<void> sem_vectors_store(CacheDb& db, const std::vector<std::pair<std::string, std::string>>& vectors) {
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
    for (const auto& [id, vec] : vectors) {
      KELV_TRY_ASSIGN(auto st, c.prepare_cached("INSERT OR REPLACE INTO email_sem (cache_id, vec) VALUES (?1, ?2)"));
      KELV_TRY(st.bind(1, id));
      KELV_TRY(st.bind_blob(2, std::span(reinterpret_cast<const std::uint8_t*>(vec.data()), vec.size())));
      KELV_TRY(st.run());
    }
    return {};
  });
}

// The label is looked up in a subquery rather than a join, so messages without it still come back,
// with a NULL source.
Result<std::vector<LabelledVector>> sem_vectors_for_label(CacheDb& db, std::string_view label_id) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare_cached(
      "SELECT s.cache_id, s.vec, (SELECT source FROM email_labels l WHERE l.cache_id = s.cache_id AND l.label_id = "
      "?1) FROM email_sem s JOIN emails_cache e ON e.id = s.cache_id ORDER BY e.received_at DESC"));
  KELV_TRY(st.bind(1, label_id));
  return rows::collect_list(st, sem_labelled_vector_from_row);
}

// One lock spans both counts, so they describe the same state. With 100 cached messages, 80 of
// them with vectors, and 5 vectors of messages gone from the cache, the join gives 80 and pending
// is 20.
Result<SemProgress> sem_progress_counts(CacheDb& db) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto with, query_int64(g.conn(), "SELECT COUNT(*) FROM email_sem s JOIN emails_cache e ON e.id = s.cache_id"));
  KELV_TRY_ASSIGN(auto all, query_int64(g.conn(), "SELECT COUNT(*) FROM emails_cache"));
  return SemProgress{with, all - with};
}

Result<void> sem_reset(CacheDb& db) {
  auto g = db.lock();
  return g->exec(
      "DELETE FROM email_sem; UPDATE emails_cache SET category_model = NULL; DELETE FROM email_labels WHERE source = "
      "'model';");
}

}  // namespace kelv::core::storage
