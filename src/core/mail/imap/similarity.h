// Scoring of cached messages against an open one for the similar-messages
// panel: cosine similarity of normalised embeddings plus bonuses for the
// same sender, the same sender domain and a shared mark. The sender-domain
// rule (consumer mail domains give none) belongs to the message analysis
// and is passed in.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelv::core::mail::imap {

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

using SenderDomain = std::function<std::optional<std::string>(std::string_view address)>;

void l2_normalize(std::vector<float>& v);
SimilarityProfile similarity_profile(const SimilarityInput& reference, const SenderDomain& sender_domain);
// (candidate's mark, score)
std::pair<bool, float> similarity_score(const SimilarityProfile& profile, const SimilarityInput& candidate,
                                        const std::vector<float>& candidate_vector, const SimilarityWeights& weights,
                                        const SenderDomain& sender_domain);

}  // namespace kelv::core::mail::imap
