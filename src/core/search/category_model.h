// The learned inbox category: a four-way logistic regression over a
// message's model vector and the heuristic's answer, trained from scratch at
// each refresh on the user's decisions (sender rules, category rules, chosen
// categories), the provider's own labels and, lightly, the heuristic. The
// refresh measures itself (cross-validation of the decisions, a hold-out of
// provider labels) to decide whether its predictions may be used, writes
// them for the messages the user did not decide, and keeps the model and its
// figures in two settings. Training is plain full-batch gradient descent in
// a fixed order, so a corpus always gives the same weights.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::search {

inline constexpr std::size_t kCategoryVectorDims = 256;
inline constexpr std::size_t kCategoryFeatures = 261;
inline constexpr std::size_t kCategoryCount = 4;
inline constexpr int kTrainEpochs = 300;
inline constexpr float kLearningRate = 2.0f;
inline constexpr float kL2 = 0.001f;
// Decisions a model needs before its predictions are used (unless the
// provider hold-out showed it beats the heuristic).
inline constexpr std::uint64_t kMinDecisions = 10;
inline constexpr std::size_t kMaxProviderExamples = 3000;
inline constexpr std::size_t kMaxHeuristicExamples = 1500;
inline constexpr std::size_t kMinProviderHoldout = 50;
// Acceptance: a move away from "primary" needs more confidence.
inline constexpr float kAcceptOffPrimary = 0.85f;
inline constexpr float kAccept = 0.6f;

inline constexpr std::string_view kCategoryModelSetting = "category_model";
inline constexpr std::string_view kCategoryStatsSetting = "category_model_stats";

struct CategoryExample {
  std::vector<float> features;
  int label = 0;
  float weight = 1.0f;
  bool decision = false;
};

struct CategoryModel {
  std::array<std::vector<float>, kCategoryCount> w;
  std::uint64_t decisions = 0;
  bool pretrained = false;
};

struct CategoryStats {
  std::uint64_t decisions = 0;
  std::optional<double> heuristic_accuracy;
  std::optional<double> model_accuracy;
  bool active = false;
  std::uint64_t predicted = 0;
  std::uint64_t gmail_examples = 0;
  std::uint64_t gmail_holdout = 0;
  std::optional<double> gmail_heuristic_accuracy;
  std::optional<double> gmail_model_accuracy;
  bool pretrained = false;
};

// "primary" 0, "newsletters" 1, "promotions" 2, "notifications" 3; exact.
std::optional<int> category_value(std::string_view name);
std::string_view category_value_name(int value);

// The category a provider label stands for, given the heuristic's category.
std::optional<std::string> provider_label_category(std::string_view label, std::string_view heuristic);

// The vector (cut or padded to 256), the heuristic one-hot, the bias 1.
std::vector<float> category_features(std::span<const float> vec, int heuristic);
// The first one-hot position that holds exactly 1, else primary.
int heuristic_of_features(std::span<const float> features);

CategoryModel train_category_model(const std::vector<CategoryExample>& examples);
// The most probable category (ties to the lower value) and its probability.
std::pair<int, float> predict_category(const CategoryModel& model, std::span<const float> features);
bool prediction_accepted(int category, float probability, int heuristic);

std::size_t count_holdout_hits(const CategoryModel& model, const std::vector<CategoryExample>& examples,
                               const std::vector<std::size_t>& positions);
// (decision examples, heuristic accuracy, model accuracy); nothing with
// fewer than 10 decision examples.
std::optional<std::tuple<std::size_t, double, double>> cross_validate_category_model(
    const std::vector<CategoryExample>& examples, std::size_t folds);

nlohmann::ordered_json category_model_json(const CategoryModel& model);
nlohmann::ordered_json category_stats_json(const CategoryStats& stats);

// One whole refresh over the cache: train, evaluate, write predictions,
// store the model and its figures.
Result<CategoryStats> refresh_category_model(storage::CacheDb& db);

}  // namespace kelv::core::search
