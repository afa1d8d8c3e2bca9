// The user's labels learned from their own choices: per label, a two-class
// logistic regression over the messages' model vectors, trained on the
// messages the user labelled or refused (and on messages that left the
// cache, through the stored examples), with dissimilar undecided messages as
// light negatives. Confident predictions become "model" rows; a message the
// user decided on is never labelled by the model.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/search/search_semantic.h"

namespace kelv::core::search {

inline constexpr std::size_t kMinLabelPositives = 5;
inline constexpr std::size_t kNegativesPerPositive = 5;
inline constexpr float kNegativeSimilarityBound = 0.7f;
inline constexpr float kUndecidedNegativeWeight = 0.3f;
inline constexpr float kLabelAccept = 0.85f;

struct LabelExample {
  std::vector<float> features;
  bool label = false;
  float weight = 1.0f;
};

std::vector<float> features_with_bias(std::span<const float> vec);

// One label's training set: every stored example, then each cached
// message in order (newest first): the user's choices at full weight, and
// undecided messages below the similarity bound to the positives' centroid
// as light negatives, at most five per positive.
struct LabelTraining {
  std::vector<LabelExample> examples;
  std::size_t positives = 0;
};
struct StoredLabelExample {
  std::vector<float> vec;
  bool on = false;
};
LabelTraining label_training_set(const std::vector<std::vector<float>>& cached,
                                 const std::vector<storage::LabelState>& states,
                                 const std::vector<StoredLabelExample>& stored);
// Empty for no examples; else one weight per feature of the first example.
std::vector<float> train_label_model(const std::vector<LabelExample>& examples);

// Purges the labels no longer in the preferences, retrains every label and
// replaces its model rows; the number of rows the models set.
Result<std::uint64_t> learn_user_labels(storage::CacheDb& db);

}  // namespace kelv::core::search
