#include "core/commands/analysis/similarity.h"

#include <algorithm>
#include <cmath>

#include "core/commands/analysis/similar.h"
#include "core/mail/imap/token.h"
#include "core/records/outcomes.h"
#include "core/search/model.h"
#include "core/storage/db/settings.h"

namespace kelv::core::commands::analysis {

namespace {
std::string normal_sender(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return mail::imap::ascii_lower(s);
}
}  // namespace

std::optional<std::string> sender_domain(std::string_view address) {
  return analysis::organisation_domain(address);
}

Result<void> require_smart_categories(storage::CacheDb& db, const std::optional<std::filesystem::path>& model_dir) {
  auto setting = storage::kv_setting_get(db, "smart_categories");
  if (setting && *setting == std::optional<std::string>("on") && records::smart_model_installed(model_dir)) return {};
  return std::unexpected(analysis::similar_smart_off_error());
}

Result<void> require_smart_categories(storage::CacheDb& db) {
  auto dir = search::local_model_dir();
  return require_smart_categories(db, dir ? std::optional<std::filesystem::path>(*dir) : std::nullopt);
}

void l2_normalize(std::vector<float>& v) {
  double sum = 0;
  for (float x : v) sum += static_cast<double>(x) * x;
  if (sum > 0) {
    const auto len = static_cast<float>(std::sqrt(sum));
    for (float& x : v) x /= len;
  }
}

SimilarityProfile similarity_profile(const SimilarityInput& reference) {
  SimilarityProfile p;
  p.vector = reference.embedding;
  l2_normalize(p.vector);
  if (reference.sender) {
    std::string s = normal_sender(*reference.sender);
    if (!s.empty()) p.senders.insert(s);
    if (auto d = sender_domain(s)) p.domains.insert(*d);
  }
  p.mark = reference.mark;
  return p;
}

std::pair<bool, float> similarity_score(const SimilarityProfile& profile, const SimilarityInput& candidate,
                                        const std::vector<float>& candidate_vector, const SimilarityWeights& weights) {
  float score = 0;
  const std::size_t n = std::min(profile.vector.size(), candidate_vector.size());
  for (std::size_t i = 0; i < n; ++i) score += profile.vector[i] * candidate_vector[i];
  if (candidate.sender) {
    std::string s = normal_sender(*candidate.sender);
    if (profile.senders.contains(s)) score += weights.sender;
    else if (auto d = sender_domain(s); d && profile.domains.contains(*d)) score += weights.domain;
  }
  if (candidate.mark && profile.mark) score += weights.mark;
  return {candidate.mark, score};
}

}  // namespace kelv::core::commands::analysis
