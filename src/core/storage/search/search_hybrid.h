// The hybrid search of the cached mail: a full-text pass over `emails_fts`
// (every word of the text required as a prefix, ranked by FTS5) and a
// vector pass over `emails_vec` (nearest neighbours of the text's
// embedding), merged into one list scored 0.7 x full text + 0.3 x vector.
// Both passes and the summary read run under one hold of the cache lock, so
// they see the same state of the cache.
#pragma once

#include "core/storage/cache/effective_category.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/records/message.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

inline constexpr std::uint32_t kSearchDefaultLimit = 50;
inline constexpr std::uint32_t kSearchMaxLimit = 200;
inline constexpr std::uint32_t kSearchMinPool = 40;
inline constexpr float kSearchFtsWeight = 0.7f;
inline constexpr float kSearchVecWeight = 0.3f;

// The category a message is shown in: the user's choice, then a rule's, then
// the sender's, then the model's, then the automatic one, else "primary".
// Fixed SQL over `emails_cache` read without an alias.
// The effective category, as the cache computes it.
inline constexpr std::string_view kEffectiveCategorySql = kEffectiveCategoryExpr;

struct SearchQuery {
  std::string query = {};
  std::optional<std::string> account_id = std::nullopt;
  std::optional<std::string> folder = std::nullopt;
  // Absent: 50; 0 counts as 1; above 200 counts as 200.
  std::optional<std::uint32_t> limit = std::nullopt;
};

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

// The search text's vector: 256 floats of unit length, or all zero when the
// text has no letter or digit. The hashed embedder of the search indexer.
using TextEmbedder = std::function<std::vector<float>(std::string_view)>;

// The limit actually used, and the pool each pass reads.
std::uint32_t search_effective_limit(std::optional<std::uint32_t> limit);
std::uint32_t search_pool_size(std::uint32_t effective_limit);

// The FTS5 expression of a search text: one quoted prefix term per word
// ("budget"* "2027"*), joined by spaces; empty when the text has no word.
std::string search_fts_expression(std::string_view text);

// Hits sorted by score, highest first, at most the effective limit. A blank
// text gives an empty list without touching the database. A statement that
// cannot be prepared fails the search; a pass that fails while stepping
// keeps the rows read so far, and unreadable rows are skipped.
Result<std::vector<SearchHit>> messages_search(CacheDb& db, const SearchQuery& query, const TextEmbedder& embed);

}  // namespace kelv::core::storage
