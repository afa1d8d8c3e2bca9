#include "core/collections/similar_ranking.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/mail/analysis/similar.h"
#include "core/mail/text/unicode.h"

namespace kelv::core::collections {

namespace {

constexpr std::size_t kMaxResults = 500;

void normalise_into(const std::vector<float>& v, std::vector<float>& out) {
  out.assign(v.begin(), v.end());
  float sum = 0;
  for (float x : out) sum += x * x;
  if (sum > 0) {
    const float len = std::sqrt(sum);
    for (float& x : out) x /= len;
  }
}

bool is_self(const storage::SimilarRow& c, const storage::SimilarRow& open) {
  if (c.id == open.id) return true;
  return c.account_id == open.account_id && c.message_id && open.message_id && *c.message_id == *open.message_id;
}

// A key whose integer order is the IEEE 754 total order of the float.
std::int32_t total_order_key(float f) {
  const auto bits = std::bit_cast<std::int32_t>(f);
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

}  // namespace

std::optional<std::string> normalise_sender(const std::optional<std::string>& address) {
  if (!address) return std::nullopt;
  std::string s = mail::text::lower_full(mail::text::trim_unicode_space(*address));
  if (s.empty()) return std::nullopt;
  return s;
}

std::optional<std::string> sender_business_domain(std::string_view normalised) {
  return mail::analysis::organisation_domain(normalised);
}

std::vector<float> normalise_embedding(const std::vector<float>& v) {
  std::vector<float> out;
  normalise_into(v, out);
  return out;
}

SimilarProfile similar_reference_profile(const storage::SimilarRow& open, const std::vector<float>& embedding) {
  SimilarProfile p;
  p.embedding = normalise_embedding(embedding);
  if (auto s = normalise_sender(open.from_addr)) {
    if (auto d = sender_business_domain(*s)) p.domains.insert(std::move(*d));
    p.senders.insert(std::move(*s));
  }
  p.has_attachments = open.has_attachments;
  return p;
}

float similar_score(const SimilarProfile& profile, const storage::SimilarRow& candidate,
                    const std::vector<float>& normalised, const SimilarWeights& weights) {
  float score = 0;
  const std::size_t n = std::min(profile.embedding.size(), normalised.size());
  for (std::size_t i = 0; i < n; ++i) score += profile.embedding[i] * normalised[i];
  if (auto s = normalise_sender(candidate.from_addr)) {
    if (profile.senders.contains(*s)) {
      score += weights.same_sender;
    } else if (auto d = sender_business_domain(*s); d && profile.domains.contains(*d)) {
      score += weights.same_domain;
    }
  }
  if (candidate.has_attachments && profile.has_attachments) score += weights.attachments;
  return score;
}

std::optional<ScoredCandidate> next_scored_candidate(const std::vector<storage::SimilarRow>& candidates,
                                                     std::size_t& next, const storage::SimilarRow& open,
                                                     const SimilarProfile& profile, const SimilarWeights& weights,
                                                     std::vector<float>& scratch) {
  while (next < candidates.size()) {
    const auto& c = candidates[next++];
    if (is_self(c, open)) continue;
    normalise_into(c.vector, scratch);
    // A NaN component is not zero: such a candidate stays (and scores NaN).
    if (std::all_of(scratch.begin(), scratch.end(), [](float x) { return x == 0.0f; })) continue;
    return ScoredCandidate{&c, similar_score(profile, c, scratch, weights)};
  }
  return std::nullopt;
}

std::vector<ScoredCandidate> rank_similar(const storage::SimilarRow& open, const std::vector<float>& embedding,
                                          const std::vector<storage::SimilarRow>& candidates, std::size_t requested,
                                          const SimilarWeights& weights) {
  const SimilarProfile profile = similar_reference_profile(open, embedding);
  std::vector<ScoredCandidate> scored;
  std::vector<float> scratch;
  std::size_t next = 0;
  while (auto s = next_scored_candidate(candidates, next, open, profile, weights, scratch)) scored.push_back(*s);
  std::stable_sort(scored.begin(), scored.end(), [](const ScoredCandidate& a, const ScoredCandidate& b) {
    return total_order_key(a.score) > total_order_key(b.score);
  });
  scored.resize(std::min(scored.size(), std::clamp<std::size_t>(requested, 1, kMaxResults)));
  return scored;
}

}  // namespace kelv::core::collections
