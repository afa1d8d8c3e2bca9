#include "core/collections/similar_ranking.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/commands/analysis/similar.h"
#include "core/commands/analysis/similarity.h"
#include "core/records/record_helpers.h"

namespace kelv::core::collections {

namespace {

constexpr std::size_t kMaxResults = 500;

void normalise_into(const std::vector<float>& v, std::vector<float>& out) {
  out.assign(v.begin(), v.end());
  commands::analysis::l2_normalize(out);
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

// A NaN component is not zero: such a candidate stays (and scores NaN).
bool all_zero(const std::vector<float>& v) {
  return std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; });
}

// The sender's (or domain's) bonus is added to the dot product first, then
// the attachments' one: in 32-bit floats, adding their sum instead rounds
// some scores differently.
float with_bonuses(float dot, const SimilarProfile& profile, const storage::SimilarRow& candidate,
                   const SimilarWeights& weights) {
  dot += commands::analysis::similarity_bonus(profile, candidate.from_addr, false,
                                              {weights.same_sender, weights.same_domain, weights.attachments});
  if (candidate.has_attachments && profile.mark) dot += weights.attachments;
  return dot;
}

// Scores kLanes candidates of one length together. Each candidate's sums
// still run in index order, one float at a time, so every score is the one
// similar_score gives; the lanes only let the processor overlap the
// otherwise serial additions of different candidates.
constexpr std::size_t kLanes = 8;

void score_lanes(const SimilarProfile& profile, const std::array<const storage::SimilarRow*, kLanes>& rows,
                 const SimilarWeights& weights, std::vector<ScoredCandidate>& out) {
  const std::size_t dim = rows[0]->embedding.size();
  std::array<float, kLanes> sq{}, dot{}, len{};
  for (std::size_t i = 0; i < dim; ++i) {
    for (std::size_t l = 0; l < kLanes; ++l) {
      const float x = rows[l]->embedding[i];
      sq[l] += x * x;
    }
  }
  for (std::size_t l = 0; l < kLanes; ++l) len[l] = sq[l] > 0 ? std::sqrt(sq[l]) : 0.0f;
  const std::size_t n = std::min(profile.vector.size(), dim);
  std::array<bool, kLanes> nonzero{};
  for (std::size_t i = 0; i < dim; ++i) {
    for (std::size_t l = 0; l < kLanes; ++l) {
      const float x = sq[l] > 0 ? rows[l]->embedding[i] / len[l] : rows[l]->embedding[i];
      nonzero[l] = nonzero[l] || !(x == 0.0f);
      if (i < n) dot[l] += profile.vector[i] * x;
    }
  }
  for (std::size_t l = 0; l < kLanes; ++l) {
    if (nonzero[l]) out.push_back({rows[l], with_bonuses(dot[l], profile, *rows[l], weights)});
  }
}

}  // namespace

std::optional<std::string> normalise_sender(const std::optional<std::string>& address) {
  return commands::analysis::similarity_sender(address);
}

std::optional<std::string> sender_business_domain(std::string_view normalised) {
  return commands::analysis::sender_domain(normalised);
}

std::vector<float> normalise_embedding(const std::vector<float>& v) {
  std::vector<float> out;
  normalise_into(v, out);
  return out;
}

SimilarProfile similar_reference_profile(const storage::SimilarRow& open, const std::vector<float>& embedding) {
  return commands::analysis::similarity_profile({embedding, open.from_addr, open.has_attachments});
}

float similar_score(const SimilarProfile& profile, const storage::SimilarRow& candidate,
                    const std::vector<float>& normalised, const SimilarWeights& weights) {
  float score = 0;
  const std::size_t n = std::min(profile.vector.size(), normalised.size());
  for (std::size_t i = 0; i < n; ++i) score += profile.vector[i] * normalised[i];
  return with_bonuses(score, profile, candidate, weights);
}

std::optional<ScoredCandidate> next_scored_candidate(const std::vector<storage::SimilarRow>& candidates,
                                                     std::size_t& next, const storage::SimilarRow& open,
                                                     const SimilarProfile& profile, const SimilarWeights& weights,
                                                     std::vector<float>& scratch) {
  while (next < candidates.size()) {
    const auto& c = candidates[next++];
    if (is_self(c, open)) continue;
    normalise_into(c.embedding, scratch);
    if (all_zero(scratch)) continue;
    return ScoredCandidate{&c, similar_score(profile, c, scratch, weights)};
  }
  return std::nullopt;
}

std::vector<ScoredCandidate> rank_similar(const storage::SimilarRow& open, const std::vector<float>& embedding,
                                          const std::vector<storage::SimilarRow>& candidates, std::size_t requested,
                                          const SimilarWeights& weights) {
  const SimilarProfile profile = similar_reference_profile(open, embedding);
  std::vector<ScoredCandidate> scored;
  scored.reserve(candidates.size());
  std::vector<float> scratch;
  std::array<const storage::SimilarRow*, kLanes> lanes{};
  std::size_t filled = 0;
  // Candidates go through the lanes in list order; one that cannot join the
  // current group (another length) first flushes the group singly, so the
  // scored list keeps the listed order.
  auto flush_singly = [&] {
    for (std::size_t l = 0; l < filled; ++l) {
      normalise_into(lanes[l]->embedding, scratch);
      if (!all_zero(scratch)) scored.push_back({lanes[l], similar_score(profile, *lanes[l], scratch, weights)});
    }
    filled = 0;
  };
  for (const auto& c : candidates) {
    if (is_self(c, open)) continue;
    if (filled > 0 && c.embedding.size() != lanes[0]->embedding.size()) flush_singly();
    lanes[filled++] = &c;
    if (filled == kLanes) {
      score_lanes(profile, lanes, weights, scored);
      filled = 0;
    }
  }
  flush_singly();
  std::stable_sort(scored.begin(), scored.end(), [](const ScoredCandidate& a, const ScoredCandidate& b) {
    return total_order_key(a.score) > total_order_key(b.score);
  });
  scored.resize(std::min(scored.size(), std::clamp<std::size_t>(requested, 1, kMaxResults)));
  return scored;
}

Result<std::vector<commands::analysis::SimilarItem>> rank_similar_messages(storage::CacheDb& db,
                                                                      std::string_view account_id,
                                                                      std::string_view folder, std::uint32_t uid,
                                                                      std::size_t requested, const EmbedText& embed) {
  auto open = storage::similar_row_load(db, account_id, folder, uid);
  if (!open) return fail(open.error());
  const auto& found = *open;
  if (!found) return fail(CoreError::not_found("mail"));
  std::vector<float> embedding = found->row.embedding;
  if (embedding.empty()) {
    // The text every stored vector was made from, so that the computed one
    // lies in the same space.
    const auto& row = found->row;
    const std::string text = records::category_text(row.subject, row.from_name, row.from_addr, found->snippet);
    auto computed = embed ? embed(text) : std::nullopt;
    if (!computed || computed->empty()) return fail(commands::analysis::similar_smart_off_error());
    embedding = std::move(*computed);
  }
  auto stored = storage::similar_rows_all(db);
  if (!stored) return fail(stored.error());
  // One message kept in several folders is compared, and listed, once.
  const auto candidates = commands::analysis::dedup_similar_rows(std::move(*stored));
  std::vector<commands::analysis::SimilarItem> items;
  for (const auto& s : rank_similar(found->row, embedding, candidates, requested)) {
    items.push_back(commands::analysis::similar_item_of_row(*s.candidate, s.score));
  }
  return items;
}

}  // namespace kelv::core::collections
