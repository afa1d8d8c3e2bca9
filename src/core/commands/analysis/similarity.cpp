/*
 * Scores cached messages against a reference message. similarity_profile prepares the reference
 * once, with a normalised vector and a cleaned sender; similarity_score then compares each
 * candidate with that profile and adds the bonuses. The require_smart_categories check is
 * separate, and the scoring functions do not call it themselves.
 */
#include "core/commands/analysis/similarity.h"

#include <algorithm>
#include <cmath>

#include "core/commands/analysis/similar.h"
#include "base/text/unicode.h"
#include "core/records/outcomes.h"
#include "core/search/model.h"
#include "core/storage/db/settings.h"

namespace kelv::core::commands::analysis {

std::optional<std::string> sender_domain(std::string_view address) {
  return analysis::organisation_domain(address);
}

Result<void> require_smart_categories(storage::CacheDb& db, const std::optional<std::filesystem::path>& model_dir) {
  auto setting = storage::kv_setting_get(db, "smart_categories");
  // The model folder is looked at only when the setting was read and is "on"; any failure along
  // the chain ends in the same error.
  if (setting && *setting == std::optional<std::string>("on") && records::smart_model_installed(model_dir)) return {};
  return std::unexpected(analysis::similar_smart_off_error());
}

Result<void> require_smart_categories(storage::CacheDb& db) {
  auto dir = search::local_model_dir();
  return require_smart_categories(db, dir ? std::optional<std::filesystem::path>(*dir) : std::nullopt);
}

std::optional<std::string> similarity_sender(const std::optional<std::string>& address) {
  if (!address) return std::nullopt;
  std::string s = base::text::lower_full(base::text::trim_unicode_space(*address));
  if (s.empty()) return std::nullopt;
  return s;
}

void l2_normalize(std::vector<float>& v) {
  float sum = 0;
  for (float x : v) sum += x * x;
  // A zero vector stays as it is instead of being divided by zero. For {3, 4} the sum is 25 and
  // the length 5, which gives {0.6, 0.8}.
  if (sum > 0) {
    const float len = std::sqrt(sum);
    for (float& x : v) x /= len;
  }
}

SimilarityProfile similarity_profile(const SimilarityInput& reference) {
  SimilarityProfile p;
  p.vector = reference.embedding;
  l2_normalize(p.vector);
  if (auto s = similarity_sender(reference.sender)) {
    // The domain must be taken before the next line moves the sender's text away.
    if (auto d = sender_domain(*s)) p.domains.insert(std::move(*d));
    p.senders.insert(std::move(*s));
  }
  p.mark = reference.mark;
  return p;
}

float similarity_bonus(const SimilarityProfile& profile, const std::optional<std::string>& sender, bool mark,
                       const SimilarityWeights& weights) {
  float b = 0;
  if (!profile.senders.empty() || !profile.domains.empty()) {
    if (auto s = similarity_sender(sender)) {
      // The two bonuses exclude each other: with weights 0.2 for the sender and 0.1 for the
      // domain, the same sender earns 0.2, not 0.3.
      if (profile.senders.contains(*s)) b += weights.sender;
      else if (auto d = sender_domain(*s); d && profile.domains.contains(*d)) b += weights.domain;
    }
  }
  if (mark && profile.mark) b += weights.mark;
  return b;
}

std::pair<bool, float> similarity_score(const SimilarityProfile& profile, const SimilarityInput& candidate,
                                        const std::vector<float>& candidate_vector, const SimilarityWeights& weights) {
  float score = 0;
  // Vectors of different lengths are compared over their common part, and an empty one adds 0. The
  // caller must pass candidate_vector already normalised, as candidate.embedding is not read here.
  // {0.6, 0.8} against {1, 0} gives 0.6, before bonuses.
  const std::size_t n = std::min(profile.vector.size(), candidate_vector.size());
  for (std::size_t i = 0; i < n; ++i) score += profile.vector[i] * candidate_vector[i];
  return {candidate.mark, score + similarity_bonus(profile, candidate.sender, candidate.mark, weights)};
}

}  // namespace kelv::core::commands::analysis
