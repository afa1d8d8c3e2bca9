#include "core/storage/search/search_hybrid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include <fmt/format.h>

#include "base/text/index_text.h"
#include "base/text/parsing_steps.h"
#include "base/text/unicode.h"
#include "core/storage/cache/row_readers.h"
#include "core/storage/db/search_index.h"
#include "core/storage/db/search_rank.h"
#include "core/storage/db/search_vocabulary.h"
#include "core/storage/cache/search_rows.h"

namespace kelv::core::storage {
namespace {

struct PassRow {
  std::string cache_id;
  std::string account_id;
  std::string folder;
  std::uint32_t uid = 0;
  std::int64_t cache_row = 0;  // the message's row in emails_cache
  float value = 0;  // the rank or the distance
};

// Columns: value at `value_col`, then cache id, account, folder, uid and
// the message's row from `first`.
Result<PassRow> pass_row(const Stmt& s, int value_col, int first) {
  PassRow r;
  KELV_TRY_ASSIGN(auto v, rows::col_f32(s, value_col));
  KELV_TRY_ASSIGN(auto id, rows::col_text(s, first));
  KELV_TRY_ASSIGN(auto acc, rows::col_text(s, first + 1));
  KELV_TRY_ASSIGN(auto folder, rows::col_text(s, first + 2));
  KELV_TRY_ASSIGN(auto uid, rows::col_uid(s, first + 3));
  KELV_TRY_ASSIGN(r.cache_row, s.int64(first + 4));
  r.value = v;
  r.cache_id = std::move(id);
  r.account_id = std::move(acc);
  r.folder = std::move(folder);
  r.uid = uid;
  return r;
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

namespace {

// The words of the search text as the index holds them: each word of the
// expression through the full-text table's own tokenizer (lower case,
// accents folded); `single` tells whether it gave exactly one token, the
// form the terms table can be searched with. Otherwise the word is kept
// lower-cased with its French accents folded.
struct QueryWord {
  std::string text;
  bool single = false;
};

Result<std::vector<QueryWord>> query_words(Connection& c, std::string_view text) {
  std::vector<QueryWord> out;
  for (const auto& term : base::text::search_prefix_terms(text)) {
    // "word"* -> word
    if (term.size() < 3) continue;
    const std::string_view word = std::string_view(term).substr(1, term.size() - 3);
    std::vector<std::string> tokens;
    KELV_TRY(search_fts_tokens(c, word, true, [&](std::string_view t) { tokens.emplace_back(t); }));
    if (tokens.size() == 1) out.push_back({std::move(tokens[0]), true});
    else out.push_back({base::text::fold_accents(base::text::lower_full(word)), false});
  }
  return out;
}

std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The first `n` code points of `s`.
std::string_view first_code_points(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (n == 0) break;
      --n;
    }
  }
  return s.substr(0, i);
}

// The edits a word of `n` characters may be away from an index word.
std::size_t edits_allowed(std::size_t n) { return n >= 9 ? 2 : n >= 5 ? 1 : 0; }

std::string fts_quoted(std::string_view w) {
  std::string out = "\"";
  out += w;
  out += '"';
  return out;
}

struct Matched {
  std::int64_t rowid = 0;
  float rank = 0;  // bm25: lower is better
  std::optional<PassRow> row;  // read with the match under a filter, else once the hits are cut
};

// The full-text matches of `expr` that pass the filters, newest row first,
// at most `cap` of them: the candidates are bounded before anything is
// ranked. The statement walks the full-text matches in row order and stops
// at the cap. Without a filter it reads the full-text table alone; with
// one, CROSS JOIN keeps the full-text table the outer loop, so each match
// costs two index lookups (the link row, then the message).
Result<std::vector<Matched>> bounded_matches(Connection& c, const std::string& expr, const SearchQuery& q,
                                             std::int64_t cap, const std::string& hits) {
  const bool filtered = q.account_id || q.folder;
  KELV_TRY_ASSIGN(auto st, filtered ? c.prepare_cached(kSearchMatchesFilteredSql)
                                    : c.prepare_cached(kSearchMatchesSql));
  KELV_TRY(st.bind_all(expr, cap));
  KELV_TRY(st.bind_blob(3, std::span(reinterpret_cast<const std::uint8_t*>(hits.data()), hits.size())));
  if (filtered) {
    KELV_TRY(st.bind(4, q.account_id));
    KELV_TRY(st.bind(5, q.folder));
  }
  std::vector<Matched> out;
  for (;;) {
    auto has = st.step();
    if (!has || !*has) break;
    auto rowid = st.int64(0);
    if (!rowid) continue;
    if (!filtered) {
      auto rank = rows::col_f32(st, 1);
      if (rank) out.push_back(Matched{*rowid, *rank, std::nullopt});
      continue;
    }
    auto r = pass_row(st, 1, 2);
    if (!r) continue;
    out.push_back(Matched{*rowid, r->value, std::move(*r)});
  }
  return out;
}

// The estimated count of rows holding each of `phrases` (FTS5 expressions
// of one phrase), in kelv_rank's blob: exact up to kSearchRankSample
// matches, else the newest matches' share of the row numbers they span.
Result<std::string> phrase_hits(Connection& c, const std::vector<std::string>& phrases) {
  KELV_TRY_ASSIGN(auto span, c.prepare_cached(
      "SELECT (SELECT min(rowid) FROM emails_search_meta), (SELECT max(rowid) FROM emails_search_meta)"));
  (void)span.reset();
  KELV_TRY_ASSIGN(const bool has, span.step());
  if (!has) return std::string{};
  const std::int64_t first = span.int64(0).value_or(0), last = span.int64(1).value_or(0);
  KELV_TRY_ASSIGN(auto st, c.prepare_cached(kSearchRankSampleSql));
  std::vector<double> out;
  for (const auto& p : phrases) {
    (void)st.reset();
    KELV_TRY(st.bind_all(p, kSearchRankSample));
    KELV_TRY_ASSIGN(const bool row, st.step());
    const std::int64_t n = row ? st.int64(0).value_or(0) : 0;
    const std::int64_t oldest = row ? st.int64(1).value_or(last) : last;
    double hits = static_cast<double>(n);
    if (n >= kSearchRankSample && last >= oldest)
      hits = static_cast<double>(n) * static_cast<double>(last - first + 1) / static_cast<double>(last - oldest + 1);
    out.push_back(hits);
  }
  return search_rank_hits_blob(out);
}

// Reads the message of each match that lacks it; matches of messages that
// left the cache are dropped.
Result<void> resolve_matches(Connection& c, std::vector<Matched>& m) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached(kSearchMatchOwnerSql));
  for (auto& x : m) {
    if (x.row) continue;
    (void)st.reset();
    KELV_TRY(st.bind(1, x.rowid));
    auto has = st.step();
    if (!has || !*has) continue;
    if (auto r = pass_row(st, 0, 1); r) x.row = std::move(*r);
  }
  std::erase_if(m, [](const Matched& x) { return !x.row; });
  return {};
}

// Best first: lower rank, then the newer row.
void rank_matches(std::vector<Matched>& m) {
  std::sort(m.begin(), m.end(), [](const Matched& a, const Matched& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.rowid > b.rowid;
  });
}

// Scores in [lo, hi] from the ranks: the best `hi`, the worst `lo`.
float scaled(float rank, float best, float worst, float lo, float hi) {
  const float range = worst - best;
  if (!(range > std::numeric_limits<float>::epsilon())) return hi;
  return lo + (hi - lo) * (worst - rank) / range;
}

// What a word's beginning stands for: the index's words that begin with it
// (the word itself included), from the terms table, when there are at most
// kSearchPrefixTerms of them; nullopt when there are more or none (the
// beginning is then searched as such), or when the word is shorter than
// kSearchTermMinLength (the full-text table's own indexes of 2- and
// 3-character beginnings answer those) or has no letter (the terms table
// keeps no digits-only word). Searching the words themselves reads their
// lists lazily, newest first, where the full-text table would merge the
// whole lists of every word with that beginning first.
Result<std::optional<std::vector<std::string>>> prefix_words(Connection& c, const QueryWord& word) {
  using Out = std::optional<std::vector<std::string>>;
  if (!word.single || code_points(word.text) < kSearchTermMinLength) return Out{};
  if (std::all_of(word.text.begin(), word.text.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) return Out{};
  KELV_TRY_ASSIGN(auto st, c.prepare_cached("SELECT term FROM emails_search_terms WHERE term >= ?1 AND term < ?2 LIMIT ?3"));
  (void)st.reset();
  KELV_TRY(st.bind_all(word.text, word.text + "\xF4\x8F\xBF\xBF", static_cast<std::int64_t>(kSearchPrefixTerms + 1)));
  std::vector<std::string> out;
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto t, cur.text(0));
    out.push_back(std::move(t));
    return {};
  }));
  if (out.empty() || out.size() > kSearchPrefixTerms) return Out{};
  return Out{std::move(out)};
}

// A word the approximate half puts in place of a query word, closest
// first; `whole` when it is searched as a whole word only.
struct CloseWord {
  std::string text;
  float similarity = 0;  // 1 less the share of the word's letters edited
  bool whole = false;
};

// How many of the newest rows (at most kSearchRankSample) the expression
// matches: 0 for a word no message holds any more.
Result<std::int64_t> sampled_rows(Connection& c, const std::string& expr) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached(kSearchRankSampleSql));
  (void)st.reset();
  KELV_TRY(st.bind_all(expr, kSearchRankSample));
  KELV_TRY_ASSIGN(const bool row, st.step());
  return row ? st.int64(0).value_or(0) : 0;
}

// The words close to `word` in spelling, each searched as the exact half
// searches a typed word: as a word or a word's beginning. A close word is
// an index word, or a beginning of one (segfault in segfaulted), at most
// one edit away (two for words of 9 letters or more, none under 5: an
// insertion, a deletion, a substitution or two neighbours swapped each
// count one), found among the whole vocabulary (search_vocabulary.h). Not
// the query word's continuations (the exact half has those) nor its
// beginnings, except the word less its last letter from 5 letters on, and
// only as a whole word of the index (budget for budgets, not budgetary). A
// beginning that is no word of the index ends with the query word's last
// two letters: a change where the query word ends, read on, finds other
// words (remar in remarkable for remap, dvork in dvorkin for dvorak).
// Ranked by their edits, then by how many messages hold them (counted to
// kSearchRankSample); those no message holds are left out. The first
// kSearchFuzzyTerms of them. The counts are read only where the words at
// one count of edits are more than the room left (each count reads the
// newest matches of the word): otherwise all of them are taken.
Result<std::vector<CloseWord>> close_words(Connection& c, const std::string& word) {
  std::vector<CloseWord> out;
  const std::size_t n = code_points(word);
  const std::size_t most = edits_allowed(n);
  // The index keeps no word longer than kSearchTermMaxLength: a longer
  // typed word has no close word to walk to.
  if (n < kSearchFuzzyMinLength || most == 0 || n > kSearchTermMaxLength + most) return out;
  KELV_TRY_ASSIGN(auto near, search_vocabulary_near(c, word, most));
  const std::string ending = word.substr(first_code_points(word, n - 2).size());
  std::vector<std::vector<NearWord>> by_edits(most + 1);
  for (auto& w : near) {
    const std::size_t len = code_points(w.text);
    if (word.starts_with(w.text) && (!w.is_word || n < 5 || n - len > 1)) continue;
    if (!w.is_word && !w.text.ends_with(ending)) continue;
    by_edits[w.edits].push_back(std::move(w));
  }
  for (std::size_t e = 1; e <= most && out.size() < kSearchFuzzyTerms; ++e) {
    auto& level = by_edits[e];
    const float sim = 1.0f - static_cast<float>(e) / static_cast<float>(n);
    // All of them fit: a word no message holds any more only matches
    // nothing, and the order does not matter, so none is counted.
    if (level.size() <= kSearchFuzzyTerms - out.size()) {
      for (auto& w : level) {
        const bool whole = word.starts_with(w.text);
        out.push_back(CloseWord{std::move(w.text), sim, whole});
      }
      continue;
    }
    if (level.size() > kSearchFuzzyProbes) level.resize(kSearchFuzzyProbes);
    std::vector<std::pair<std::int64_t, CloseWord>> counted;
    for (auto& w : level) {
      const bool whole = word.starts_with(w.text);
      KELV_TRY_ASSIGN(const auto rows, sampled_rows(c, fts_quoted(w.text) + (whole ? "" : "*")));
      if (rows == 0) continue;
      counted.push_back({rows, CloseWord{std::move(w.text), sim, whole}});
    }
    std::stable_sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [_, cw] : counted) out.push_back(std::move(cw));
  }
  if (out.size() > kSearchFuzzyTerms) out.resize(kSearchFuzzyTerms);
  return out;
}

}  // namespace

Result<std::vector<SearchHit>> messages_search(CacheDb& db, const SearchQuery& q, const TextEmbedder&) {
  const std::string_view text = trim_unicode_space(q.query);
  if (text.empty()) return std::vector<SearchHit>{};
  const std::uint32_t limit = search_effective_limit(q.limit);
  const std::string expr = search_fts_expression(text);
  // A text without a word matches no message.
  if (expr.empty()) return std::vector<SearchHit>{};
  SearchQuery filters = q;
  if (filters.account_id && filters.account_id->empty()) filters.account_id.reset();

  auto g = db.lock();
  Connection& c = g.conn();
  KELV_TRY_ASSIGN(const auto& words, query_words(c, text));
  std::vector<std::pair<PassRow, std::pair<float, MatchKind>>> ranked;  // row, (score, kind)
  std::set<std::string> taken;

  // One pass: its matches not shown yet, best first, into the room left,
  // scored from `hi` (its best) down to `lo`.
  auto add_pass = [&](const std::string& e, float lo, float hi, MatchKind kind,
                      const std::string& hits = {}) -> Result<void> {
    KELV_TRY_ASSIGN(auto found, bounded_matches(c, e, filters, kSearchCandidates, hits));
    rank_matches(found);
    // Earlier hits may be among these matches: cut past them.
    if (found.size() > limit + taken.size()) found.resize(limit + taken.size());
    KELV_TRY(resolve_matches(c, found));
    std::erase_if(found, [&](const Matched& m) { return taken.contains(m.row->cache_id); });
    if (found.size() > limit - ranked.size()) found.resize(limit - ranked.size());
    if (found.empty()) return {};
    const float best = found.front().rank, worst = found.back().rank;
    for (auto& m : found) {
      taken.insert(m.row->cache_id);
      ranked.push_back({std::move(*m.row), {scaled(m.rank, best, worst, lo, hi), kind}});
    }
    return {};
  };

  // Whole words first: each word's own list is read lazily, newest first,
  // and the read stops at the cap. A word's beginning needs the lists of
  // every word it begins merged before the first match comes out, so that
  // pass only runs when the whole words leave room.
  // The whole words' rarity weighs them in the ranking; the other passes
  // weigh their phrases alike (a word's beginning would need the lists of
  // every word it begins merged once more).
  std::string whole;
  std::vector<std::string> phrases;
  for (const auto& w : words) {
    phrases.push_back(fts_quoted(w.text));
    whole += (whole.empty() ? "" : " ") + phrases.back();
  }
  KELV_TRY_ASSIGN(auto weights, phrase_hits(c, phrases));
  KELV_TRY(add_pass(whole, 0.75f, 1.0f, MatchKind::Fts, weights));
  if (ranked.size() < limit && expr != whole) {
    // Each word's beginning as the words it stands for where the terms
    // table names them, else as a beginning.
    std::string begins;
    for (const auto& w : words) {
      KELV_TRY_ASSIGN(auto alts, prefix_words(c, w));
      std::string term = fts_quoted(w.text) + "*";
      if (alts) {
        term = "(";
        for (const auto& t : *alts) term += (term.size() > 1 ? " OR " : "") + fts_quoted(t);
        term += ")";
      }
      // FTS5 wants AND spelt out between parenthesised groups.
      begins += (begins.empty() ? "" : " AND ") + term;
    }
    KELV_TRY(add_pass(begins, 0.5f, 0.75f, MatchKind::Fts));
  }

  // The approximate half fills what room the exact matches leave, never
  // more: each word may also be one of the index's words close to it.
  if (ranked.size() < limit) {
    std::string fuzzy;
    bool any = false;
    float weakest = 1.0f;
    for (const auto& w : words) {
      KELV_TRY_ASSIGN(auto close, close_words(c, w.text));
      std::string term = fts_quoted(w.text) + "*";
      if (!close.empty()) {
        any = true;
        weakest = std::min(weakest, close.front().similarity);
        term = "(" + term;
        for (const auto& cw : close) {
          if (cw.whole) {
            term += " OR " + fts_quoted(cw.text);
            continue;
          }
          // The close word and the index's words it begins, as the exact
          // half reads a typed word's beginning.
          KELV_TRY_ASSIGN(auto alts, prefix_words(c, QueryWord{cw.text, true}));
          if (!alts) term += " OR " + fts_quoted(cw.text) + "*";
          else
            for (const auto& t : *alts) term += " OR " + fts_quoted(t);
        }
        term += ")";
      }
      // FTS5 wants AND spelt out between parenthesised groups.
      if (!fuzzy.empty()) fuzzy += " AND ";
      fuzzy += term;
    }
    if (any)
      KELV_TRY(add_pass(fuzzy, 0.25f * weakest, 0.5f * weakest, MatchKind::Vec));
  }
  if (ranked.empty()) return std::vector<SearchHit>{};

  // Summaries of every hit in one statement, read by the rows found with
  // the matches (the lock is held since, so they are the same messages);
  // the text is made of fixed pieces only, every row is a bound parameter
  // (at most 200). A full page's statement is kept for the next search
  // with the same limit (the list's are one or two); other counts are
  // prepared each time, so that they do not fill the connection's cache.
  const std::string rows_sql = search_rows_sql(ranked.size(), true);
  KELV_TRY_ASSIGN(auto st, ranked.size() == limit ? c.prepare_cached(rows_sql) : c.prepare(rows_sql));
  int n = 0;
  for (const auto& [row, _] : ranked)
    KELV_TRY(st.bind(++n, row.cache_row));
  auto summaries = summaries_by_id(st);

  std::vector<SearchHit> hits;
  hits.reserve(ranked.size());
  for (auto& [row, sk] : ranked) {
    auto s = summaries.find(row.cache_id);
    if (s == summaries.end()) continue;
    SearchHit h;
    h.item = std::move(s->second);
    h.account_id = row.account_id;
    h.score = sk.first;
    h.matched_by = sk.second;
    hits.push_back(std::move(h));
  }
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
