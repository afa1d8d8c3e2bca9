/*
 * Fits one small classifier per user label and writes the labels it predicts. For each label,
 * learn_user_labels gathers cached vectors and stored examples, label_training_set turns them into
 * weighted examples, train_label_model fits the weights, and those weights score the undecided
 * messages. Vectors, states and rows are parallel lists joined by index, so their order must stay
 * the same from the query to the scoring. Weights live only for one pass; what lasts is the
 * replaced set of rows.
 */
#include "core/search/labels.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "base/text/values.h"
#include "core/search/category_model.h"
#include "core/search/model.h"
#include "core/search/smart_state.h"
#include "core/storage/features/labels.h"
#include "core/storage/features/model_examples.h"
#include "core/storage/search/search_semantic.h"

namespace kelv::core::search {
namespace {

float dot_shorter(std::span<const float> a, std::span<const float> b) {
  float s = 0;
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// Maps a score to a probability: 0 gives 0.5, and kLabelAccept (0.85) is reached at about 1.73.
float sigmoid(float z) { return 1.0f / (1.0f + std::exp(-z)); }

}  // namespace

std::vector<float> features_with_bias(std::span<const float> vec) {
  std::vector<float> f(vec.begin(), vec.end());
  // The bias goes last, so its weight lines up only between vectors of equal length; training and
  // scoring both build their features here.
  f.push_back(1.0f);
  return f;
}

std::vector<float> train_label_model(const std::vector<LabelExample>& examples) {
  if (examples.empty()) return {};
  const std::size_t dims = examples.front().features.size();
  std::vector<float> w(dims, 0.0f), grad(dims);
  double total = 0;
  for (const auto& e : examples) total += e.weight;
  // The floor keeps the division below finite when the weights add up to 0.
  const float w_sum = static_cast<float>(std::max(total, 1e-6));
  for (int epoch = 0; epoch < kTrainEpochs; ++epoch) {
    std::fill(grad.begin(), grad.end(), 0.0f);
    for (const auto& e : examples) {
      const float p = sigmoid(dot_shorter(w, e.features));
      // Prediction minus target, scaled by the example's weight. In the first epoch p is 0.5
      // throughout, so a full-weight positive gives -0.5 and a light negative 0.5 * 0.3 = 0.15.
      const float coef = (p - (e.label ? 1.0f : 0.0f)) * e.weight;
      const std::size_t n = std::min(dims, e.features.size());
      for (std::size_t k = 0; k < n; ++k) grad[k] += coef * e.features[k];
    }
    // Weights move only after the whole set has been summed, so the order of examples hardly
    // matters. The kL2 term pulls the bias toward zero too.
    for (std::size_t k = 0; k < dims; ++k) w[k] -= kLearningRate * (kL2 * w[k] + grad[k] / w_sum);
  }
  return w;
}

LabelTraining label_training_set(const std::vector<std::vector<float>>& cached,
                                 const std::vector<storage::LabelState>& states,
                                 const std::vector<StoredLabelExample>& stored) {
  LabelTraining t;
  std::vector<float> centroid(kModelDims, 0.0f);
  auto add_positive = [&](std::span<const float> v) {
    ++t.positives;
    for (std::size_t i = 0; i < std::min(v.size(), kModelDims); ++i) centroid[i] += v[i];
  };
  // Needs one state per cached vector.
  for (std::size_t i = 0; i < cached.size(); ++i)
    if (states[i] == storage::LabelState::User) add_positive(cached[i]);
  for (const auto& s : stored)
    if (s.on) add_positive(s.vec);
  // Too few positives leave the examples empty, but the count is still returned: the caller tests
  // it to tell this case.
  if (t.positives < kMinLabelPositives) return t;
  double len = 0;
  for (float c : centroid) len += static_cast<double>(c) * c;
  // At unit length, the centroid's dot product with a unit vector is their cosine, which is what
  // the similarity bound compares.
  const float scale = static_cast<float>(std::max(std::sqrt(len), 1e-6));
  for (float& c : centroid) c /= scale;

  for (const auto& s : stored) t.examples.push_back({features_with_bias(s.vec), s.on, 1.0f});
  std::size_t negatives = 0;
  for (std::size_t i = 0; i < cached.size(); ++i) {
    // A state that is neither None nor User enters as a full-weight negative. Undecided rows fill
    // their quota in list order: 5 positives admit at most 25, with a total weight of 7.5.
    if (states[i] != storage::LabelState::None) {
      t.examples.push_back({features_with_bias(cached[i]), states[i] == storage::LabelState::User, 1.0f});
    } else if (negatives < kNegativesPerPositive * t.positives &&
               dot_shorter(std::span(cached[i]).first(std::min(cached[i].size(), kModelDims)), centroid) <
                   kNegativeSimilarityBound) {
      t.examples.push_back({features_with_bias(cached[i]), false, kUndecidedNegativeWeight});
      ++negatives;
    }
  }
  return t;
}

Result<std::uint64_t> learn_user_labels(storage::CacheDb& db) {
  const auto labels = user_label_ids(db);
  // An error from here on ends the run at once; labels already handled keep their new rows.
  if (auto p = storage::labels_prune(db, labels); !p) return std::unexpected(p.error());
  std::uint64_t total = 0;
  for (const auto& label : labels) {
    auto rows = storage::sem_vectors_for_label(db, label);
    if (!rows) return std::unexpected(rows.error());
    auto stored_texts = storage::uncached_examples_for_model(db, "label", label, kModelId);
    if (!stored_texts) return std::unexpected(stored_texts.error());

    std::vector<StoredLabelExample> stored;
    for (const auto& text : *stored_texts) {
      // With exceptions off, malformed text parses to a discarded value, which is not an object
      // and is skipped like an example lacking a field.
      const auto data = nlohmann::json::parse(text, nullptr, false);
      if (!data.is_object() || !data.contains("on") || !data["on"].is_boolean()) continue;
      if (!data.contains("vec") || !data["vec"].is_string()) continue;
      auto vec = base::text::decode_normalized_vector(data["vec"].get<std::string>());
      if (!vec) continue;
      stored.push_back({std::move(*vec), data["on"].get<bool>()});
    }
    std::vector<std::vector<float>> vectors;
    vectors.reserve(rows->size());
    for (const auto& r : *rows) vectors.push_back(storage::vector_from_blob(r.vec));

    std::vector<storage::LabelState> states;
    states.reserve(rows->size());
    for (const auto& r : *rows) states.push_back(r.label_state);
    auto training = label_training_set(vectors, states, stored);
    if (training.positives < kMinLabelPositives) {
      // Replacing with an empty list removes the rows of an earlier model, for instance after the
      // user withdrew choices and fell below five.
      if (auto w = storage::model_labels_replace(db, label, {}); !w) return std::unexpected(w.error());
      continue;
    }
    const auto& examples = training.examples;
    const auto w = train_label_model(examples);
    std::vector<std::string> labelled;
    for (std::size_t i = 0; i < rows->size(); ++i) {
      // Rows the user decided on served as training data and are not predicted.
      if ((*rows)[i].label_state != storage::LabelState::None) continue;
      if (sigmoid(dot_shorter(w, features_with_bias(vectors[i]))) >= kLabelAccept) labelled.push_back((*rows)[i].cache_id);
    }
    if (auto r = storage::model_labels_replace(db, label, labelled); !r) return std::unexpected(r.error());
    total += labelled.size();
  }
  return total;
}

}  // namespace kelv::core::search
