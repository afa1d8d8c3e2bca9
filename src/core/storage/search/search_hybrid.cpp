#include "core/storage/search/search_hybrid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "core/mail/text/parsing_steps.h"
#include "core/storage/cache/row_readers.h"

namespace kelv::core::storage {
namespace {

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

bool keep(const SearchQuery& q, const PassRow& r) {
  if (q.account_id && *q.account_id != r.account_id) return false;
  if (q.folder && *q.folder != r.folder) return false;
  return true;
}

// Columns: value at `value_col`, then cache id, account, folder, uid from `first`.
Result<PassRow> pass_row(const Stmt& s, int value_col, int first) {
  PassRow r;
  auto v = rows::col_f32(s, value_col);
  if (!v) return fail(v.error());
  auto id = rows::col_text(s, first);
  if (!id) return fail(id.error());
  auto acc = rows::col_text(s, first + 1);
  if (!acc) return fail(acc.error());
  auto folder = rows::col_text(s, first + 2);
  if (!folder) return fail(folder.error());
  auto uid = rows::col_uid(s, first + 3);
  if (!uid) return fail(uid.error());
  r.value = *v;
  r.cache_id = std::move(*id);
  r.account_id = std::move(*acc);
  r.folder = std::move(*folder);
  r.uid = *uid;
  return r;
}

// Steps to the end or to the first stepping failure; unreadable rows skipped.
template <class F>
std::vector<PassRow> read_pass(Stmt& st, F&& row) {
  std::vector<PassRow> out;
  for (;;) {
    auto has = st.step();
    if (!has || !*has) return out;
    if (auto r = row(static_cast<const Stmt&>(st)); r) out.push_back(std::move(*r));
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

// id, account_id, folder, uid, message_id, from_addr, from_name, subject,
// snippet, received_at, seen, flagged, has_attachments, category, kind,
// in_reply_to, thread_refs, thread_id.
Result<std::pair<std::string, records::MailListItem>> summary_from_row(const Stmt& s) {
  records::MailListItem it;
  auto id = rows::col_text(s, 0);
  if (!id) return fail(id.error());
  auto folder = rows::col_text(s, 2);
  if (!folder) return fail(folder.error());
  it.folder = std::move(*folder);
  auto uid = rows::col_uid(s, 3);
  if (!uid) return fail(uid.error());
  it.uid = *uid;
  std::optional<std::string>* texts[] = {&it.messageId, &it.fromAddr, &it.fromName, &it.subject, &it.snippet};
  for (int i = 0; i < 5; ++i) {
    auto v = rows::col_opt_text(s, 4 + i);
    if (!v) return fail(v.error());
    *texts[i] = std::move(*v);
  }
  auto received = rows::col_opt_int(s, 9);
  if (!received) return fail(received.error());
  it.receivedAt = *received;
  bool* flags[] = {&it.seen, &it.flagged, &it.hasAttachments};
  for (int i = 0; i < 3; ++i) {
    auto v = rows::col_bool(s, 10 + i);
    if (!v) return fail(v.error());
    *flags[i] = *v;
  }
  std::optional<std::string>* more[] = {&it.category, &it.kind, &it.inReplyTo};
  for (int i = 0; i < 3; ++i) {
    auto v = rows::col_opt_text(s, 13 + i);
    if (!v) return fail(v.error());
    *more[i] = std::move(*v);
  }
  auto refs = rows::col_opt_text(s, 16);
  if (!refs) return fail(refs.error());
  it.references = rows::references_from_json(*refs);
  auto thread = rows::col_opt_text(s, 17);
  if (!thread) return fail(thread.error());
  it.threadId = std::move(*thread);
  return std::pair{std::move(*id), std::move(it)};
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
  for (const auto& term : mail::text::search_prefix_terms(text)) {
    if (!out.empty()) out += ' ';
    out += term;
  }
  return out;
}

Result<std::vector<SearchHit>> messages_search(CacheDb& db, const SearchQuery& q, const TextEmbedder& embed) {
  const std::string_view text = trim_unicode_space(q.query);
  if (text.empty()) return std::vector<SearchHit>{};
  const std::uint32_t limit = search_effective_limit(q.limit);
  const std::int64_t pool = search_pool_size(limit);
  const std::string expr = search_fts_expression(text);
  // The embedder runs before the lock is taken: it needs no database.
  std::vector<float> qv = embed ? embed(text) : std::vector<float>{};
  qv.resize(256, 0.0f);
  const std::string qblob = rows::floats_to_le_bytes(qv);

  auto g = db.lock();
  Connection& c = g.conn();
  std::map<std::string, SearchCandidate> found;

  if (!expr.empty()) {
    // The ranked pass is bounded before the join. bm25() in the statement's
    // own ORDER BY keeps only the best `pool` rows while it reads the
    // matches; ORDER BY rank would have the full-text module rank every
    // match in a second query of its own, which doubles the cost of a
    // prefix or a common word that matches most messages. Same order: rank
    // is bm25 with its default weights, ties by row number.
    auto st = c.prepare_cached(
        "SELECT m.cache_id, c.account_id, c.folder, c.uid, fts.score "
        "FROM (SELECT rowid, bm25(emails_fts) AS score FROM emails_fts WHERE emails_fts MATCH ?1 "
        "ORDER BY score, rowid LIMIT ?2) fts "
        "JOIN emails_search_meta m ON m.rowid = fts.rowid "
        "JOIN emails_cache c ON c.id = m.cache_id");
    if (!st) return fail(st.error());
    if (auto b = st->bind_all(expr, pool); !b) return fail(b.error());
    auto rows_read = read_pass(*st, [](const Stmt& s) { return pass_row(s, 4, 0); });
    std::erase_if(rows_read, [&](const PassRow& r) { return !keep(q, r); });
    if (!rows_read.empty()) {
      auto [lo, hi] = std::minmax_element(rows_read.begin(), rows_read.end(),
                                          [](const PassRow& a, const PassRow& b) { return a.value < b.value; });
      const float min = lo->value, max = hi->value;
      const float eps = std::numeric_limits<float>::epsilon();
      const float range = std::max(max - min, eps);
      for (const auto& r : rows_read) {
        const float score = range > eps ? (max - r.value) / range : 1.0f;
        candidate(found, r).fts = score;
      }
    }
  }

  {
    auto st = c.prepare_cached(
        "SELECT v.rowid, v.distance, m.cache_id, c.account_id, c.folder, c.uid "
        "FROM emails_vec v "
        "JOIN emails_search_meta m ON m.rowid = v.rowid "
        "JOIN emails_cache c ON c.id = m.cache_id "
        "WHERE v.embedding MATCH ?1 AND k = ?2 "
        "ORDER BY v.distance");
    if (!st) return fail(st.error());
    if (auto b = st->bind_blob(1, std::span(reinterpret_cast<const std::uint8_t*>(qblob.data()), qblob.size())); !b)
      return fail(b.error());
    if (auto b = st->bind(2, pool); !b) return fail(b.error());
    auto rows_read = read_pass(*st, [](const Stmt& s) { return pass_row(s, 1, 2); });
    for (const auto& r : rows_read) {
      if (!keep(q, r)) continue;
      candidate(found, r).vec = std::clamp(1.0f - r.value / 2.0f, 0.0f, 1.0f);
    }
  }

  if (found.empty()) return std::vector<SearchHit>{};

  // Summaries of every candidate in one statement; the text is made of fixed
  // pieces only, every cache id is a bound parameter (at most 1,600).
  std::string sql = fmt::format(
      "SELECT id, account_id, folder, uid, message_id, from_addr, from_name, subject, snippet, received_at, seen, "
      "flagged, has_attachments, {}, kind, in_reply_to, thread_refs, thread_id FROM emails_cache WHERE id IN (",
      kEffectiveCategorySql);
  for (std::size_t i = 1; i <= found.size(); ++i) {
    if (i > 1) sql += ", ";
    sql += fmt::format("?{}", i);
  }
  sql += ")";
  auto st = c.prepare(sql);
  if (!st) return fail(st.error());
  int n = 0;
  for (const auto& [id, _] : found)
    if (auto b = st->bind(++n, id); !b) return fail(b.error());
  std::map<std::string, records::MailListItem> summaries;
  for (;;) {
    auto has = st->step();
    if (!has || !*has) break;
    if (auto r = summary_from_row(*st); r) summaries.insert_or_assign(std::move(r->first), std::move(r->second));
  }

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
