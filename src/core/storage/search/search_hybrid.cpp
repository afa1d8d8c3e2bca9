#include "core/storage/search/search_hybrid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "base/text/parsing_steps.h"
#include "core/storage/cache/row_readers.h"
#include "core/storage/cache/search_rows.h"
#include "core/storage/db/vec0.h"

namespace kelv::core::storage {
namespace {

// Width of the query vector: that of the stored ones.
constexpr std::size_t kQueryWidth = 256;

struct SearchCandidate {
  std::string account_id;
  std::string folder;
  std::uint32_t uid = 0;
  std::optional<float> fts;
  std::optional<float> vec;
};

struct PassRow {
  std::string cache_id;
  std::string account_id;
  std::string folder;
  std::uint32_t uid = 0;
  float value = 0;  // the rank or the distance
};

// The filters with an empty account id counted as none.
struct Filters {
  std::optional<std::string> account_id;
  std::optional<std::string> folder;
  bool any() const { return account_id || folder; }
  bool keep(const PassRow& r) const {
    return (!account_id || *account_id == r.account_id) && (!folder || *folder == r.folder);
  }
};

// Columns: value at `value_col`, then cache id, account, folder, uid from `first`.
Result<PassRow> pass_row(const Stmt& s, int value_col, int first) {
  PassRow r;
  KELV_TRY_ASSIGN(r.value, rows::col_f32(s, value_col));
  KELV_TRY_ASSIGN(r.cache_id, rows::col_text(s, first));
  KELV_TRY_ASSIGN(r.account_id, rows::col_text(s, first + 1));
  KELV_TRY_ASSIGN(r.folder, rows::col_text(s, first + 2));
  KELV_TRY_ASSIGN(r.uid, rows::col_uid(s, first + 3));
  return r;
}

// Steps to the end or to the first stepping failure, giving each row to
// `f`; returns the number of rows stepped over, readable or not.
template <class F>
std::size_t each_row(Stmt& st, F&& f) {
  std::size_t n = 0;
  for (;;) {
    auto has = st.step();
    if (!has || !*has) return n;
    ++n;
    f(static_cast<const Stmt&>(st));
  }
}

SearchCandidate& candidate(std::map<std::string, SearchCandidate>& m, const PassRow& r) {
  auto [it, fresh] = m.try_emplace(r.cache_id);
  if (fresh) {
    it->second.account_id = r.account_id;
    it->second.folder = r.folder;
    it->second.uid = r.uid;
  }
  return it->second;
}

std::span<const std::uint8_t> blob_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

Result<void> bind_filters(Stmt& st, const Filters& f) {
  KELV_TRY(st.bind(3, f.account_id));
  return st.bind(4, f.folder);
}

// The full-text pass: the best `pool` matches that pass the filters, each
// scored from 1 (the best rank) down to kSearchFtsFloor (the worst).
Result<void> fulltext_pass(Connection& c, const std::string& expr, std::int64_t pool, const Filters& f,
                           std::map<std::string, SearchCandidate>& found) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached(f.any() ? kSearchFtsFilteredSql : kSearchFtsSql));
  KELV_TRY(st.bind_all(expr, pool));
  if (f.any()) KELV_TRY(bind_filters(st, f));
  std::vector<PassRow> rows_read;
  each_row(st, [&](const Stmt& s) {
    if (auto r = pass_row(s, 4, 0); r && f.keep(*r)) rows_read.push_back(std::move(*r));
  });
  if (rows_read.empty()) return {};
  const auto [lo, hi] = std::minmax_element(rows_read.begin(), rows_read.end(),
                                            [](const PassRow& a, const PassRow& b) { return a.value < b.value; });
  // FTS5 ranks are negative, lower is better.
  const float min = lo->value, max = hi->value;
  const float eps = std::numeric_limits<float>::epsilon();
  const float range = std::max(max - min, eps);
  for (const auto& r : rows_read)
    candidate(found, r).fts =
        range > eps ? kSearchFtsFloor + (1.0f - kSearchFtsFloor) * ((max - r.value) / range) : 1.0f;
  return {};
}

// The nearest `pool` vectors among the filtered messages. Neighbours are
// read nearest first and filtered; those that pass are the nearest of the
// filtered messages as long as they are read in one run, so the run stops
// once `pool` of them passed or the table has no more neighbours to give;
// past the table's largest k, the filtered messages' vectors are measured
// one by one.
Result<std::vector<PassRow>> filtered_neighbours(Connection& c, const std::string& qblob, std::int64_t pool,
                                                 const Filters& f) {
  std::vector<PassRow> kept;
  for (std::int64_t k = pool;; k = kVecMaxK) {
    KELV_TRY_ASSIGN(auto st, c.prepare_cached(kSearchVecNeighboursSql));
    KELV_TRY(st.bind_blob(1, blob_of(qblob)));
    KELV_TRY(st.bind(2, k));
    kept.clear();
    const std::size_t stepped = each_row(st, [&](const Stmt& s) {
      if (static_cast<std::int64_t>(kept.size()) >= pool) return;
      if (auto r = pass_row(s, 1, 2); r && f.keep(*r)) kept.push_back(std::move(*r));
    });
    if (static_cast<std::int64_t>(kept.size()) >= pool || static_cast<std::int64_t>(stepped) < k) return kept;
    if (k >= kVecMaxK) break;
  }
  KELV_TRY_ASSIGN(auto st, c.prepare_cached(kSearchVecFilteredSql));
  KELV_TRY(st.bind_blob(1, blob_of(qblob)));
  KELV_TRY(st.bind(2, pool));
  KELV_TRY(bind_filters(st, f));
  kept.clear();
  each_row(st, [&](const Stmt& s) {
    if (auto r = pass_row(s, 1, 2); r && f.keep(*r)) kept.push_back(std::move(*r));
  });
  return kept;
}

// The vector pass: similarity 1 − distance ÷ 2 (Euclidean distance between
// unit vectors lies between 0 and 2), clamped to 0 … 1.
Result<void> vector_pass(Connection& c, const std::string& qblob, std::int64_t pool, const Filters& f,
                         std::map<std::string, SearchCandidate>& found) {
  std::vector<PassRow> rows_read;
  if (f.any()) {
    KELV_TRY_ASSIGN(rows_read, filtered_neighbours(c, qblob, pool, f));
  } else {
    KELV_TRY_ASSIGN(auto st, c.prepare_cached(kSearchVecSql));
    KELV_TRY(st.bind_blob(1, blob_of(qblob)));
    KELV_TRY(st.bind(2, pool));
    each_row(st, [&](const Stmt& s) {
      if (auto r = pass_row(s, 1, 2); r) rows_read.push_back(std::move(*r));
    });
  }
  for (const auto& r : rows_read) candidate(found, r).vec = std::clamp(1.0f - r.value / 2.0f, 0.0f, 1.0f);
  return {};
}

std::string_view trim_unicode_space(std::string_view s);

}  // namespace

std::string_view match_kind_text(MatchKind k) {
  switch (k) {
    case MatchKind::Fts: return "fts";
    case MatchKind::Vec: return "vec";
    case MatchKind::Both: return "both";
  }
  return "fts";
}

nlohmann::json search_hit_to_json(const SearchHit& hit) {
  nlohmann::json j = records::to_json_value(hit.item);
  j["accountId"] = hit.account_id;
  j["score"] = hit.score;
  j["matchedBy"] = std::string(match_kind_text(hit.matched_by));
  return j;
}

std::uint32_t search_effective_limit(std::optional<std::uint32_t> limit) {
  if (!limit) return kSearchDefaultLimit;
  return std::clamp<std::uint32_t>(*limit, 1, kSearchMaxLimit);
}

std::uint32_t search_pool_size(std::uint32_t effective_limit) {
  return std::max<std::uint32_t>(kSearchMinPool, 4 * effective_limit);
}

std::string search_fts_expression(std::string_view text) {
  std::string out;
  for (const auto& term : base::text::search_prefix_terms(text)) {
    if (!out.empty()) out += ' ';
    out += term;
  }
  return out;
}

Result<std::vector<SearchHit>> messages_search(CacheDb& db, const SearchQuery& q, const TextEmbedder& embed) {
  // 1. A blank text finds nothing, without the lock.
  const std::string_view text = trim_unicode_space(q.query);
  if (text.empty()) return std::vector<SearchHit>{};
  // 2. The limit and the pools.
  const std::uint32_t limit = search_effective_limit(q.limit);
  const std::int64_t pool = search_pool_size(limit);
  // 4. The full-text expression. A text without a word finds nothing
  // either: its embedding is the zero vector, as near to every stored
  // vector as to any other.
  const std::string expr = search_fts_expression(text);
  if (expr.empty()) return std::vector<SearchHit>{};
  // The query vector, before the lock: it needs no database.
  std::vector<float> qv = embed ? embed(text) : std::vector<float>{};
  qv.resize(kQueryWidth, 0.0f);
  const bool has_vector = std::any_of(qv.begin(), qv.end(), [](float x) { return x != 0.0f; });
  const std::string qblob = rows::floats_to_le_bytes(qv);
  Filters filters{q.account_id, q.folder};
  if (filters.account_id && filters.account_id->empty()) filters.account_id.reset();

  // 3. The lock, held until the hits are ranked.
  auto g = db.lock();
  Connection& c = g.conn();
  std::map<std::string, SearchCandidate> found;
  // 5. and 6. The two passes.
  KELV_TRY(fulltext_pass(c, expr, pool, filters, found));
  if (has_vector) KELV_TRY(vector_pass(c, qblob, pool, filters, found));
  // 7.
  if (found.empty()) return std::vector<SearchHit>{};

  // 8. and 9. Summaries of every candidate in one statement; its text is
  // made of fixed pieces only, every cache id is a bound parameter (at most
  // two pools, 1,600).
  KELV_TRY_ASSIGN(auto st, c.prepare(search_rows_sql(found.size())));
  int n = 0;
  for (const auto& [id, _] : found)
    KELV_TRY(st.bind(++n, id));
  auto summaries = summaries_by_id(st);

  // 10. The fused score and the mark.
  std::vector<SearchHit> hits;
  hits.reserve(found.size());
  for (auto& [id, cand] : found) {
    auto s = summaries.find(id);
    if (s == summaries.end()) continue;
    SearchHit h;
    h.item = std::move(s->second);
    h.account_id = cand.account_id;
    h.score = kSearchFtsWeight * cand.fts.value_or(0.0f) + kSearchVecWeight * cand.vec.value_or(0.0f);
    h.matched_by = cand.fts && cand.vec ? MatchKind::Both : cand.fts ? MatchKind::Fts : MatchKind::Vec;
    hits.push_back(std::move(h));
  }
  // 11.
  std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) { return a.score > b.score; });
  if (hits.size() > limit) hits.resize(limit);
  return hits;
}

namespace {

// Unicode White_Space, as UTF-8 sequences.
std::size_t space_len_at_start(std::string_view s) {
  static constexpr std::string_view kMulti[] = {
      "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
      "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
      "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  if (s.empty()) return 0;
  const char c = s.front();
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  for (auto m : kMulti)
    if (s.starts_with(m)) return m.size();
  return 0;
}

std::size_t space_len_at_end(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n)
    if (space_len_at_start(s.substr(s.size() - n)) == n) return n;
  return 0;
}

std::string_view trim_unicode_space(std::string_view s) {
  while (auto n = space_len_at_start(s)) s.remove_prefix(n);
  while (auto n = space_len_at_end(s)) s.remove_suffix(n);
  return s;
}

}  // namespace

}  // namespace kelv::core::storage
