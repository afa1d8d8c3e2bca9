// Ranking of stored messages by closeness to the open one: the dot product
// of normalised text embeddings, plus small bonuses for the same sender,
// the same organisation domain and attachments on both sides; best first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/commands/analysis/similar.h"
#include "core/commands/analysis/similarity.h"
#include "core/storage/features/similar_rows.h"

namespace kelv::core::collections {

struct SimilarWeights {
  float same_sender = 0.05f;
  float same_domain = 0.03f;
  float attachments = 0.03f;
};

// The open message's normalised embedding, sender, domain and mark (it
// carries attachments).
using SimilarProfile = commands::analysis::SimilarityProfile;

struct ScoredCandidate {
  const storage::SimilarRow* candidate = nullptr;
  float score = 0;
};

// Trimmed (Unicode white space) and fully lower-cased; none when empty.
std::optional<std::string> normalise_sender(const std::optional<std::string>& address);
// The text after the last "@", none for the large free mail services.
std::optional<std::string> sender_business_domain(std::string_view normalised);
// Divided by its length (32-bit arithmetic) when that is above zero.
std::vector<float> normalise_embedding(const std::vector<float>& v);
// `embedding` is the open message's stored or freshly computed vector.
SimilarProfile similar_reference_profile(const storage::SimilarRow& open, const std::vector<float>& embedding);
float similar_score(const SimilarProfile& profile, const storage::SimilarRow& candidate,
                    const std::vector<float>& normalised, const SimilarWeights& weights);

// Walks `candidates` from `next`, skipping the open message and its copies
// (same id, or same account and Message-ID) and all-zero embeddings; none
// at the end. `scratch` is reused between calls.
std::optional<ScoredCandidate> next_scored_candidate(const std::vector<storage::SimilarRow>& candidates,
                                                     std::size_t& next, const storage::SimilarRow& open,
                                                     const SimilarProfile& profile, const SimilarWeights& weights,
                                                     std::vector<float>& scratch);

// Scored candidates, highest first (IEEE total order, stable), at most
// `requested` clamped to 1..500.
std::vector<ScoredCandidate> rank_similar(const storage::SimilarRow& open, const std::vector<float>& embedding,
                                          const std::vector<storage::SimilarRow>& candidates, std::size_t requested,
                                          const SimilarWeights& weights = {});

// Computes the vector of a message's text with the local model; none when
// the model is not loaded or gives nothing.
using EmbedText = std::function<std::optional<std::vector<float>>(std::string_view text)>;

// The whole ranking as one blocking job: the open message from the store
// (not found: the NotFound error "mail"), its stored vector or one computed
// from its subject, sender and snippet, as the stored ones are (none:
// "similar:smart_off"), every stored
// candidate, then the panel's items best first.
Result<std::vector<commands::analysis::SimilarItem>> rank_similar_messages(storage::CacheDb& db,
                                                                      std::string_view account_id,
                                                                      std::string_view folder, std::uint32_t uid,
                                                                      std::size_t requested, const EmbedText& embed);

}  // namespace kelv::core::collections
