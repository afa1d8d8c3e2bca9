// The search of the cached mail, in two halves that both only ever show a
// message holding every word of the text:
//  - exact: every word as a word or a word's beginning (the index folds
//    case and accents), over `emails_fts`;
//  - approximate: each word may also be one of the index's words close to
//    it in spelling (a misspelling, letters swapped, another ending), or a
//    beginning of one, searched as a word or a word's beginning as the exact
//    half searches a typed word (segfualt finds segfaulted through
//    segfault): the close words are looked for among the whole vocabulary
//    and ranked by their edits, then by how many messages hold them. These
//    hits only fill the room the exact ones leave, after them, so a word no
//    message holds finds nothing.
// Each half reads at most kSearchCandidates (200) matches, the newest first,
// before ranking them by BM25 (subject weighed 4, people 2, body 1; each
// whole word's rarity estimated from its newest matches, db/search_rank.h);
// the stored message vectors are not scanned. Both halves and the summary read
// run under one hold of the cache lock, so they see the same state of the
// cache.
#pragma once

#include "core/storage/cache/effective_category.h"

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
// Matches read by each half before ranking.
inline constexpr std::int64_t kSearchCandidates = 200;
// The approximate half: words of at least 5 letters; the index's words and
// their beginnings at most one edit away (two from 9 letters on: an
// insertion, a deletion, a substitution or two neighbours swapped each
// count one), the 8 best. Every labelled misspelling of bench_search's
// queries over the mail corpus is one edit from its word, while the
// unrelated words of the corpus closest to a query word are two edits away
// (thread and three, index and indeed, suspend and suspect). At each count
// of edits at most kSearchFuzzyProbes candidates are counted in the index.
inline constexpr std::size_t kSearchFuzzyMinLength = 4;
inline constexpr std::size_t kSearchFuzzyTerms = 8;
inline constexpr std::size_t kSearchFuzzyProbes = 48;

// A word's beginning of 4 characters or more is searched as the words of
// the terms table it begins, when there are at most this many; else as a
// beginning, which the full-text table answers by merging the whole lists
// of every word it begins. (The terms table holds words of 4 to 40
// characters: a longer word is found from its beginning only in the second
// case, or as a whole word.)
inline constexpr std::size_t kSearchPrefixTerms = 64;

// The bounded read of the matches (?1 the expression, ?2 the cap, ?3 the
// phrases' counts of rows for kelv_rank, db/search_rank.h), and its form under
// an account (?4) or folder (?5) filter. Each match reaches its message's
// id and owner through two covering indexes (schema.cpp), never a table
// row: the planner would take the unique index of the message's id, then
// its row.
inline constexpr const char* kSearchMatchesSql =
    "SELECT rowid, kelv_rank(emails_fts, 4.0, 1.0, 2.0, ?3) FROM emails_fts WHERE emails_fts MATCH ?1 "
    "ORDER BY rowid DESC LIMIT ?2";
inline constexpr const char* kSearchMatchesFilteredSql =
    "SELECT f.rowid, kelv_rank(emails_fts, 4.0, 1.0, 2.0, ?3), m.cache_id, c.account_id, c.folder, c.uid, c.rowid "
    "FROM emails_fts f CROSS JOIN emails_search_meta m INDEXED BY idx_search_meta_row "
    "CROSS JOIN emails_cache c INDEXED BY idx_emails_owner "
    "WHERE emails_fts MATCH ?1 AND m.rowid = f.rowid AND c.id = m.cache_id "
    "AND (?4 IS NULL OR c.account_id = ?4) AND (?5 IS NULL OR c.folder = ?5) "
    "ORDER BY f.rowid DESC LIMIT ?2";
// The message of one match (?1 its row), read alike once the unfiltered
// matches are cut.
inline constexpr const char* kSearchMatchOwnerSql =
    "SELECT 0, m.cache_id, c.account_id, c.folder, c.uid, c.rowid FROM emails_search_meta m INDEXED BY idx_search_meta_row "
    "JOIN emails_cache c INDEXED BY idx_emails_owner ON c.id = m.cache_id WHERE m.rowid = ?1";
// A word's count of rows for the ranking is read from its newest
// kSearchRankSample matches: all of them when it has fewer, else their
// share of the row numbers they span (the rows are numbered in the order
// they were written), applied to all the rows.
inline constexpr std::int64_t kSearchRankSample = 256;
inline constexpr const char* kSearchRankSampleSql =
    "SELECT count(*), min(rowid) FROM (SELECT rowid FROM emails_fts WHERE emails_fts MATCH ?1 "
    "ORDER BY rowid DESC LIMIT ?2)";

struct SearchQuery {
  std::string query = {};
  std::optional<std::string> account_id = std::nullopt;
  std::optional<std::string> folder = std::nullopt;
  // Absent: 50; 0 counts as 1; above 200 counts as 200.
  std::optional<std::uint32_t> limit = std::nullopt;
};

// Fts: an exact hit; Vec: an approximate one. (Both is kept for the bridge's
// form of a hit; the search gives no such hit.)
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

// The hashed embedder of the search indexer. The search no longer reads the
// message vectors, so it does not call it; the parameter stays for the
// callers until they drop it.
using TextEmbedder = std::function<std::vector<float>(std::string_view)>;

// The limit actually used, and the pool each pass reads.
std::uint32_t search_effective_limit(std::optional<std::uint32_t> limit);
std::uint32_t search_pool_size(std::uint32_t effective_limit);

// The FTS5 expression of a search text: one quoted prefix term per word
// ("budget"* "2027"*), joined by spaces; empty when the text has no word.
std::string search_fts_expression(std::string_view text);

// Hits, the exact ones first (scores 0.5 to 1, by rank), then the
// approximate ones (below 0.5), at most the effective limit. A blank text,
// or one without a word, gives an empty list without touching the database.
// A statement that cannot be prepared fails the search; a half that fails
// while stepping keeps the rows read so far, and unreadable rows are
// skipped. An empty account id counts as none.
Result<std::vector<SearchHit>> messages_search(CacheDb& db, const SearchQuery& query, const TextEmbedder& embed);

}  // namespace kelv::core::storage
