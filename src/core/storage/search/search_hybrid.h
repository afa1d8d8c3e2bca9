// The search of the cached mail: two passes over the search index, merged
// into one ranked list.
//  - full text: every word of the text as a word's beginning, over
//    `emails_fts`, ranked by the table's own relevance (`rank`, BM25);
//  - vector: the nearest stored message vectors (`emails_vec`) to the
//    text's hashed embedding, whose character trigrams let a misspelt or
//    shortened word still come close to the word it stands for.
// Each pass reads at most a pool of rows (the larger of 40 and four times
// the limit). A hit's score is 0.7 × its full-text score + 0.3 × its vector
// similarity (an absent one counting 0), and its mark says which pass found
// it. The full-text score runs from 1 for the best rank down to 0.5 for the
// worst: scaled down to 0, the worst match, which holds every word of the
// text, scored below messages holding none of them that the vector pass
// found, and fell off the page. From 0.5 any message holding every word
// outranks every message found by its vector alone. Both passes and the summary read run under one hold of the
// cache lock, so they see the same state of the cache.
//
// Two choices differ from a plain reading of the passes:
//  - a text without any letter or digit finds nothing. Its embedding is the
//    zero vector, at the same distance from every stored vector, so the
//    vector pass would give every message the same score and rank the whole
//    cache.
//  - the account and folder filters choose the rows each pass reads, so
//    that messages outside them never fill a pool: cutting the pools first
//    and filtering after would miss matching messages whenever the other
//    accounts' ones come first.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "core/records/message.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

inline constexpr std::uint32_t kSearchDefaultLimit = 50;
inline constexpr std::uint32_t kSearchMaxLimit = 200;
inline constexpr std::uint32_t kSearchMinPool = 40;
inline constexpr float kSearchFtsWeight = 0.7f;
inline constexpr float kSearchVecWeight = 0.3f;
// The full-text score of the worst-ranked match (the best scores 1):
// 0.7 × 0.5 is above the 0.3 the nearest vector-only hit can reach.
inline constexpr float kSearchFtsFloor = 0.5f;

// The full-text pass (?1 the expression, ?2 the pool), and its form under an
// account (?3) or folder (?4) filter, which ranks only the matches that pass
// them.
inline constexpr const char* kSearchFtsSql =
    "SELECT m.cache_id, c.account_id, c.folder, c.uid, fts.rank "
    "FROM (SELECT rowid, rank FROM emails_fts WHERE emails_fts MATCH ?1 ORDER BY rank LIMIT ?2) fts "
    "JOIN emails_search_meta m ON m.rowid = fts.rowid "
    "JOIN emails_cache c ON c.id = m.cache_id";
inline constexpr const char* kSearchFtsFilteredSql =
    "SELECT m.cache_id, c.account_id, c.folder, c.uid, emails_fts.rank "
    "FROM emails_fts "
    "JOIN emails_search_meta m ON m.rowid = emails_fts.rowid "
    "JOIN emails_cache c ON c.id = m.cache_id "
    "WHERE emails_fts MATCH ?1 AND (?3 IS NULL OR c.account_id = ?3) AND (?4 IS NULL OR c.folder = ?4) "
    "ORDER BY emails_fts.rank LIMIT ?2";

// The vector pass (?1 the query vector, ?2 the pool).
inline constexpr const char* kSearchVecSql =
    "SELECT v.rowid, v.distance, m.cache_id, c.account_id, c.folder, c.uid "
    "FROM emails_vec v "
    "JOIN emails_search_meta m ON m.rowid = v.rowid "
    "JOIN emails_cache c ON c.id = m.cache_id "
    "WHERE v.embedding MATCH ?1 AND k = ?2 "
    "ORDER BY v.distance";
// Under a filter the nearest ?2 vectors are read with their owners (a
// vector whose message is gone gives NULLs, so that every neighbour read is
// counted) and filtered; when too few pass, more neighbours are read, and
// past the table's largest k every vector of the filtered messages is
// measured (?3 account, ?4 folder), walking the small link rows rather than
// the message rows with their bodies.
inline constexpr const char* kSearchVecNeighboursSql =
    "SELECT v.rowid, v.distance, m.cache_id, c.account_id, c.folder, c.uid "
    "FROM emails_vec v "
    "LEFT JOIN emails_search_meta m ON m.rowid = v.rowid "
    "LEFT JOIN emails_cache c ON c.id = m.cache_id "
    "WHERE v.embedding MATCH ?1 AND k = ?2 "
    "ORDER BY v.distance";
inline constexpr const char* kSearchVecFilteredSql =
    "SELECT v.rowid, vec_distance_l2(v.embedding, ?1) AS d, m.cache_id, c.account_id, c.folder, c.uid "
    "FROM emails_search_meta m CROSS JOIN emails_cache c CROSS JOIN emails_vec v "
    "WHERE c.id = m.cache_id AND v.rowid = m.rowid "
    "AND (?3 IS NULL OR c.account_id = ?3) AND (?4 IS NULL OR c.folder = ?4) "
    "ORDER BY d LIMIT ?2";

struct SearchQuery {
  std::string query = {};
  std::optional<std::string> account_id = std::nullopt;
  std::optional<std::string> folder = std::nullopt;
  // Absent: 50; 0 counts as 1; above 200 counts as 200.
  std::optional<std::uint32_t> limit = std::nullopt;
};

// Which pass found a hit: the full-text pass only, the vector pass only, or both.
enum class MatchKind : std::uint8_t { Fts, Vec, Both };
std::string_view match_kind_text(MatchKind k);  // "fts", "vec", "both"

struct SearchHit {
  records::MailListItem item;
  std::string account_id;
  float score = 0;
  MatchKind matched_by = MatchKind::Fts;
};

// The web bridge's form of a hit: the members of the list item with
// "accountId", "score" and "matchedBy" ("fts", "vec" or "both").
nlohmann::json search_hit_to_json(const SearchHit& hit);

// The embedder of the query: the indexer's hashed embedder
// (core/search/hashed.h), which lives above the store, so its callers hand
// it in. Its vectors must be those the indexer stored.
using TextEmbedder = std::function<std::vector<float>(std::string_view)>;

// The limit actually used, and the pool each pass reads.
std::uint32_t search_effective_limit(std::optional<std::uint32_t> limit);
std::uint32_t search_pool_size(std::uint32_t effective_limit);

// The FTS5 expression of a search text: one quoted prefix term per word
// ("budget"* "2027"*), joined by spaces; empty when the text has no word.
std::string search_fts_expression(std::string_view text);

// Hits, best score first (a stable sort), at most the effective limit. A
// blank text, or one without a word, gives an empty list without touching
// the database. A statement that cannot be prepared fails the search; a
// pass that fails while stepping keeps the rows read so far, and unreadable
// rows are skipped (a damaged full-text index still gives vector hits). An
// empty account id counts as none.
Result<std::vector<SearchHit>> messages_search(CacheDb& db, const SearchQuery& query, const TextEmbedder& embed);

}  // namespace kelv::core::storage
