// Scoring of cached messages against an open one for the similar-messages
// panel: cosine similarity of normalised embeddings plus bonuses for the
// same sender, the same sender domain and a shared mark. The sender domain
// is the message analysis' organisation domain: consumer mail domains give
// none, so two strangers on one webmail service are not "colleagues". The
// panel's ranking scores with these pieces.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::analysis {

struct SimilarityInput {
  std::vector<float> embedding;
  std::optional<std::string> sender;
  bool mark = false;
};

struct SimilarityProfile {
  std::vector<float> vector;
  std::set<std::string> senders;
  std::set<std::string> domains;
  bool mark = false;
};

struct SimilarityWeights {
  float sender = 0, domain = 0, mark = 0;
};

// The text after the last "@" of a lower-cased address; nothing without one
// or for the large consumer mail domains.
std::optional<std::string> sender_domain(std::string_view address);

// Succeeds when the setting "smart_categories" is "on" and the local model
// is installed in `model_dir`; otherwise the Message error
// "similar:smart_off" (also when the setting cannot be read).
Result<void> require_smart_categories(storage::CacheDb& db, const std::optional<std::filesystem::path>& model_dir);
// The same with the local model's own folder (under the models root).
Result<void> require_smart_categories(storage::CacheDb& db);

// Trimmed (Unicode white space) and fully lower-cased; none when empty.
std::optional<std::string> similarity_sender(const std::optional<std::string>& address);
// Divided by its length when that is above zero (32-bit sums, in index
// order).
void l2_normalize(std::vector<float>& v);
SimilarityProfile similarity_profile(const SimilarityInput& reference);
// The sender bonus, else the domain bonus, plus the mark bonus when both
// messages carry the mark.
float similarity_bonus(const SimilarityProfile& profile, const std::optional<std::string>& sender, bool mark,
                       const SimilarityWeights& weights);
// (candidate's mark, score)
std::pair<bool, float> similarity_score(const SimilarityProfile& profile, const SimilarityInput& candidate,
                                        const std::vector<float>& candidate_vector, const SimilarityWeights& weights);

}  // namespace kelv::core::commands::analysis
