/*
 * Finds cached messages that lack a vector, stores vectors in batches, reads them back with a
 * label's state, counts progress and clears the model's results. Rows are stepped through by hand,
 * and the first error ends a call without handing out the rows gathered so far. Every function
 * takes the cache lock first and keeps it until it returns. A reset empties `email_sem`, after
 * which all cached messages count as missing again.
 */
#include "core/storage/semantic_vectors.h"

#include <span>

namespace kelv::core::storage {

Result<std::vector<SemSource>> sem_missing_messages(CacheDb& db, std::uint32_t limit) {
  std::vector<SemSource> out;
  auto g = db.lock();
  auto st = g->prepare(
      "SELECT e.id, e.from_name, e.from_addr, e.subject, e.snippet FROM emails_cache e "
      "LEFT JOIN email_sem s ON s.cache_id = e.id WHERE s.cache_id IS NULL "
      "ORDER BY e.received_at DESC LIMIT ?1");
  if (!st) return fail(st.error());
  if (auto r = st->bind(1, static_cast<std::int64_t>(limit)); !r) return fail(r.error());
  // A step has three outcomes: an error, a row, or the end of the rows, which alone leaves the
  // loop normally. No rows at all gives an empty list.
  while (true) {
    auto more = st->step();
    if (!more) return fail(more.error());
    if (!*more) break;
    SemSource s;
    auto id = st->text(0);
    if (!id) return fail(id.error());
    s.cache_id = std::move(*id);
    // The pointers refer to this pass's `s`, so they are rebuilt for each row; entry i takes
    // column 1 + i, since column 0 is the id.
    std::optional<std::string>* cols[] = {&s.from_name, &s.from_addr, &s.subject, &s.snippet};
    for (int i = 0; i < 4; ++i) {
      auto v = st->opt_text(1 + i);
      if (!v) return fail(v.error());
      *cols[i] = std::move(*v);
    }
    out.push_back(std::move(s));
  }
  return out;
}

Result<void> sem_vectors_store(CacheDb& db, const std::vector<std::pair<std::string, std::string>>& vectors) {
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
    // An error returned from inside the loop fails the whole transaction, so vectors written
    // earlier in the batch are not kept. An empty list writes nothing.
    for (const auto& [id, vec] : vectors) {
      auto st = c.prepare_cached("INSERT OR REPLACE INTO email_sem (cache_id, vec) VALUES (?1, ?2)");
      if (!st) return fail(st.error());
      if (auto r = st->bind(1, id); !r) return r;
      // The length comes from the string's size, so zero bytes inside a vector do not cut it
      // short.
      if (auto r = st->bind_blob(2, std::span(reinterpret_cast<const std::uint8_t*>(vec.data()), vec.size())); !r)
        return r;
      if (auto r = st->run(); !r) return r;
    }
    return {};
  });
}

Result<std::vector<LabelledVector>> sem_vectors_for_label(CacheDb& db, std::string_view label_id) {
  std::vector<LabelledVector> out;
  auto g = db.lock();
  auto st = g->prepare(
      "SELECT s.cache_id, s.vec, (SELECT source FROM email_labels l WHERE l.cache_id = s.cache_id AND l.label_id = ?1) "
      "FROM email_sem s JOIN emails_cache e ON e.id = s.cache_id ORDER BY e.received_at DESC");
  if (!st) return fail(st.error());
  if (auto r = st->bind(1, label_id); !r) return fail(r.error());
  while (true) {
    auto more = st->step();
    if (!more) return fail(more.error());
    if (!*more) break;
    LabelledVector v;
    auto id = st->text(0);
    if (!id) return fail(id.error());
    auto blob = st->blob(1);
    if (!blob) return fail(blob.error());
    auto source = st->opt_text(2);
    if (!source) return fail(source.error());
    v.cache_id = std::move(*id);
    v.vec = std::move(*blob);
    // `*source` is itself optional: a NULL column compares unequal to both texts and falls through
    // to None, as "model" does.
    v.label_state = *source == "off" ? LabelState::Off : *source == "user" ? LabelState::User : LabelState::None;
    out.push_back(std::move(v));
  }
  return out;
}

// Gives the messages with a vector first, then those without: 50 cached and 30 with vectors give
// {30, 20}. The join leaves out vectors whose message is no longer cached, which would otherwise
// make the second number too small.
Result<std::pair<std::int64_t, std::int64_t>> sem_progress_counts(CacheDb& db) {
  auto g = db.lock();
  auto with = query_int64(g.conn(), "SELECT COUNT(*) FROM email_sem s JOIN emails_cache e ON e.id = s.cache_id");
  if (!with) return fail(with.error());
  auto all = query_int64(g.conn(), "SELECT COUNT(*) FROM emails_cache");
  if (!all) return fail(all.error());
  return std::pair{*with, *all - *with};
}

// The label delete is limited to source 'model', so labels from any other source remain.
Result<void> sem_reset(CacheDb& db) {
  auto g = db.lock();
  return g->exec(
      "DELETE FROM email_sem; UPDATE emails_cache SET category_model = NULL; "
      "DELETE FROM email_labels WHERE source = 'model';");
}

}  // namespace kelv::core::storage
