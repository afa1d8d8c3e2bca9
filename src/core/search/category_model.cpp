/*
 * Turns cache rows and stored examples into weighted feature rows, trains a softmax classifier on
 * them and writes the predictions that pass a confidence threshold. refresh_category_model drives
 * the run in a fixed order: collect, train, measure on the hold-out, write, cross-validate, store
 * the figures. A category number is at once an index into kNames, a weight row and a one-hot slot.
 * category_features puts the heuristic's answer into the features and heuristic_of_features reads
 * it back, so the two must agree on the layout.
 */
#include "core/search/category_model.h"

#include <algorithm>
#include <cmath>

#include "base/text/values.h"
#include "core/search/model.h"
#include "core/storage/cache/messages.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/categories.h"
#include "core/storage/features/model_examples.h"

namespace kelv::core::search {
namespace {

// The position is the category number, and 0 is also the fallback for unknown values, so a
// reordering would change the meaning of labels and weight rows.
constexpr std::string_view kNames[kCategoryCount] = {"primary", "newsletters", "promotions", "notifications"};
constexpr std::size_t kFeatureStride = kCategoryFeatures;

// Depends on the bytes of the id alone, so a message stays on the same side of the hold-out split
// at each refresh.
std::uint64_t fnv1a64(std::string_view s) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char b : s) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

float dot(const float* a, const float* b, std::size_t n) {
  float s = 0;
  for (std::size_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// Softmax of the four scores, largest subtracted first.
std::array<float, kCategoryCount> softmax(const std::array<float, kCategoryCount>& s) {
  // With the largest score taken off, the exponents are at most 0: exp cannot overflow (a raw
  // score of 100 would in float), and the sum is at least 1.
  const float m = *std::max_element(s.begin(), s.end());
  std::array<float, kCategoryCount> p{};
  float sum = 0;
  for (std::size_t c = 0; c < kCategoryCount; ++c) sum += (p[c] = std::exp(s[c] - m));
  for (float& v : p) v /= sum;
  return p;
}

std::array<float, kCategoryCount> probabilities(const CategoryModel& m, std::span<const float> x) {
  std::array<float, kCategoryCount> s{};
  for (std::size_t c = 0; c < kCategoryCount; ++c)
    s[c] = dot(m.w[c].data(), x.data(), std::min(m.w[c].size(), x.size()));
  return softmax(s);
}

}  // namespace

std::optional<int> category_value(std::string_view name) {
  for (std::size_t i = 0; i < kCategoryCount; ++i)
    if (kNames[i] == name) return static_cast<int>(i);
  return std::nullopt;
}

std::string_view category_value_name(int value) {
  return value >= 0 && value < static_cast<int>(kCategoryCount) ? kNames[value] : kNames[0];
}

// Code 0 means primary whatever the heuristic says. For other codes a heuristic other than primary
// wins: code 2 gives "newsletters" if the heuristic said so, but "promotions" if it said
// "primary". The result is a name from kNames in each case, which lets the refresh dereference
// category_value without a check.
std::optional<std::string> provider_label_category(std::string_view label, std::string_view heuristic) {
  const auto code = base::text::gmail_category_code(label, false);
  if (!code) return std::nullopt;
  if (*code == 0) return std::string(category_value_name(0));
  return std::string(heuristic != "primary" && category_value(heuristic) ? heuristic : category_value_name(*code));
}

std::vector<float> category_features(std::span<const float> vec, int heuristic) {
  std::vector<float> f(kCategoryFeatures, 0.0f);
  std::copy_n(vec.begin(), std::min(vec.size(), kCategoryVectorDims), f.begin());
  // Slots 0 to 255 hold the vector, 256 to 259 the one-hot and 260 the bias; heuristic 2 sets slot
  // 258. The clamp keeps a stray value from overwriting the bias or writing past the end.
  f[kCategoryVectorDims + static_cast<std::size_t>(std::clamp(heuristic, 0, 3))] = 1.0f;
  f[kCategoryFeatures - 1] = 1.0f;
  return f;
}

// The exact comparison with 1 works because category_features stores that value and nothing
// computes it. Rows too short to hold a slot read as primary.
int heuristic_of_features(std::span<const float> features) {
  for (std::size_t c = 0; c < kCategoryCount; ++c)
    if (kCategoryVectorDims + c < features.size() && features[kCategoryVectorDims + c] == 1.0f)
      return static_cast<int>(c);
  return 0;
}

CategoryModel train_category_model(const std::vector<CategoryExample>& examples) {
  // The four weight rows are kept interleaved (feature k of the four
  // categories side by side), so that one vector operation advances all
  // four scores, and all four gradient rows, per feature. Each category's
  // sums still run over the features in order, so the result is that of
  // the plain loops, bit for bit.
  using V4 = float __attribute__((vector_size(16)));
  static_assert(kCategoryCount == 4);
  const std::size_t n = examples.size();
  std::vector<float> x(n * kFeatureStride, 0.0f);
  CategoryModel m;
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& f = examples[i].features;
    // Shorter feature rows keep zeros at their end, longer ones are cut, so the loops below can
    // use a fixed stride.
    std::copy_n(f.begin(), std::min(f.size(), kFeatureStride), x.begin() + static_cast<std::ptrdiff_t>(i * kFeatureStride));
    total += examples[i].weight;
    if (examples[i].decision) ++m.decisions;
  }
  // The floor avoids 0/0 without examples. The weights then stay zero, each category gets 0.25,
  // and prediction_accepted refuses that.
  const float w_sum = static_cast<float>(std::max(total, 1e-6));
  std::vector<V4> w(kFeatureStride, V4{0, 0, 0, 0}), grad(kFeatureStride);
  for (int epoch = 0; epoch < kTrainEpochs; ++epoch) {
    std::fill(grad.begin(), grad.end(), V4{0, 0, 0, 0});
    for (std::size_t i = 0; i < n; ++i) {
      const float* xi = x.data() + i * kFeatureStride;
      V4 s{0, 0, 0, 0};
      for (std::size_t k = 0; k < kFeatureStride; ++k) s += w[k] * xi[k];
      const auto p = softmax({s[0], s[1], s[2], s[3]});
      const float wt = examples[i].weight;
      const int label = examples[i].label;
      // The gradient of the cross-entropy by score: probability minus target, times the example's
      // weight. In the first epoch all probabilities are 0.25, so label 2 with weight 0.5 gives
      // 0.125, 0.125, -0.375, 0.125.
      const V4 coef{(p[0] - (label == 0 ? 1.0f : 0.0f)) * wt, (p[1] - (label == 1 ? 1.0f : 0.0f)) * wt,
                    (p[2] - (label == 2 ? 1.0f : 0.0f)) * wt, (p[3] - (label == 3 ? 1.0f : 0.0f)) * wt};
      for (std::size_t k = 0; k < kFeatureStride; ++k) grad[k] += coef * xi[k];
    }
    // The step comes after all examples were summed. Dividing by the total weight keeps its size
    // independent of the corpus size; the L2 term also shrinks the bias.
    for (std::size_t k = 0; k < kFeatureStride; ++k) w[k] -= kLearningRate * (kL2 * w[k] + grad[k] / w_sum);
  }
  for (std::size_t c = 0; c < kCategoryCount; ++c) {
    m.w[c].resize(kCategoryFeatures);
    for (std::size_t k = 0; k < kFeatureStride; ++k) m.w[c][k] = w[k][c];
  }
  return m;
}

std::pair<int, float> predict_category(const CategoryModel& model, std::span<const float> features) {
  const auto p = probabilities(model, features);
  int best = 0;
  for (int c = 1; c < static_cast<int>(kCategoryCount); ++c)
    if (p[static_cast<std::size_t>(c)] > p[static_cast<std::size_t>(best)]) best = c;
  return {best, p[static_cast<std::size_t>(best)]};
}

// The stricter threshold applies only when the model would move a message out of a heuristic
// "primary". Promotions at 0.7 is accepted if the heuristic said newsletters (0.6 needed) and
// refused if it said primary (0.85 needed).
bool prediction_accepted(int category, float probability, int heuristic) {
  const float threshold = (category != 0 && heuristic == 0) ? kAcceptOffPrimary : kAccept;
  return probability >= threshold;
}

std::size_t count_holdout_hits(const CategoryModel& model, const std::vector<CategoryExample>& examples,
                               const std::vector<std::size_t>& positions) {
  // Counts the bare best category, without the acceptance threshold or the fallback to the
  // heuristic that the provider hold-out applies.
  std::size_t hits = 0;
  for (std::size_t pos : positions)
    if (predict_category(model, examples[pos].features).first == examples[pos].label) ++hits;
  return hits;
}

std::optional<std::tuple<std::size_t, double, double>> cross_validate_category_model(
    const std::vector<CategoryExample>& examples, std::size_t folds) {
  std::vector<std::size_t> decisions;
  for (std::size_t i = 0; i < examples.size(); ++i)
    if (examples[i].decision) decisions.push_back(i);
  if (decisions.size() < kMinDecisions || folds == 0) return std::nullopt;
  std::size_t heuristic_hits = 0;
  for (std::size_t pos : decisions)
    if (heuristic_of_features(examples[pos].features) == examples[pos].label) ++heuristic_hits;
  std::size_t model_hits = 0;
  for (std::size_t fold = 0; fold < folds; ++fold) {
    std::vector<std::size_t> held;
    // Deals the decisions out in turn: with 12 decisions and 5 folds, fold 1 holds entries 1, 6
    // and 11. What is stored are positions in examples, not in decisions.
    for (std::size_t j = fold; j < decisions.size(); j += folds) held.push_back(decisions[j]);
    std::vector<bool> out(examples.size(), false);
    for (std::size_t pos : held) out[pos] = true;
    std::vector<CategoryExample> train;
    train.reserve(examples.size());
    // Only this fold's decisions are left out; provider and heuristic examples stay in the
    // training set of each fold.
    for (std::size_t i = 0; i < examples.size(); ++i)
      if (!out[i]) train.push_back(examples[i]);
    model_hits += count_holdout_hits(train_category_model(train), examples, held);
  }
  const double n = static_cast<double>(decisions.size());
  // Each decision is held out exactly once, so the hits summed over the folds divide by the number
  // of decisions.
  return std::tuple{decisions.size(), static_cast<double>(heuristic_hits) / n, static_cast<double>(model_hits) / n};
}

nlohmann::ordered_json category_model_json(const CategoryModel& model) {
  nlohmann::ordered_json w = nlohmann::ordered_json::array();
  for (const auto& row : model.w) w.push_back(row);
  nlohmann::ordered_json j;
  j["w"] = std::move(w);
  j["decisions"] = model.decisions;
  j["pretrained"] = model.pretrained;
  return j;
}

nlohmann::ordered_json category_stats_json(const CategoryStats& s) {
  // A figure that was not measured is written as null, so its key is still present.
  auto opt = [](const std::optional<double>& v) { return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(); };
  nlohmann::ordered_json j;
  j["decisions"] = s.decisions;
  j["heuristicAccuracy"] = opt(s.heuristic_accuracy);
  j["modelAccuracy"] = opt(s.model_accuracy);
  j["active"] = s.active;
  j["predicted"] = s.predicted;
  j["gmailExamples"] = s.gmail_examples;
  j["gmailHoldout"] = s.gmail_holdout;
  j["gmailHeuristicAccuracy"] = opt(s.gmail_heuristic_accuracy);
  j["gmailModelAccuracy"] = opt(s.gmail_model_accuracy);
  j["pretrained"] = s.pretrained;
  return j;
}

Result<CategoryStats> refresh_category_model(storage::CacheDb& db) {
  auto rows = storage::category_training_rows(db);
  if (!rows) return std::unexpected(rows.error());

  struct Target {
    std::string id;
    std::vector<float> features;
    bool decided = false;
  };
  std::vector<CategoryExample> examples;
  std::vector<CategoryExample> holdout;
  std::vector<Target> targets;
  targets.reserve(rows->size());
  std::size_t provider_examples = 0, heuristic_examples = 0;
  for (const auto& r : *rows) {
    const int heuristic = r.category_auto ? category_value(*r.category_auto).value_or(0) : 0;
    auto features = category_features(storage::vector_from_blob(r.vec), heuristic);
    std::optional<std::string> text;
    float weight = 1.0f;
    // The user's own choice comes before the sender's category, and that before a rule, which
    // counts half.
    if (r.category_user) text = r.category_user;
    else if (r.category_sender) text = r.category_sender;
    else if (r.category_rule) text = r.category_rule, weight = 0.5f;
    const auto decided = text ? category_value(*text) : std::nullopt;
    std::optional<std::string> provider;
    if (!decided && r.category_gmail) provider = provider_label_category(*r.category_gmail, category_value_name(heuristic));
    if (decided) {
      examples.push_back({features, *decided, weight, true});
    } else if (provider) {
      const int label = *category_value(*provider);
      // About one id in five goes to the hold-out, which is never trained on. The cap limits only
      // the training side; past it a labelled row adds no example.
      if (fnv1a64(r.id) % 5 == 0) holdout.push_back({features, label, 0.3f, false});
      else if (provider_examples < kMaxProviderExamples) {
        examples.push_back({features, label, 0.3f, false});
        ++provider_examples;
      }
    } else if (r.category_auto && heuristic_examples < kMaxHeuristicExamples) {
      // Ten of these weigh as much as one choice by the user, so the heuristic steers the model
      // mainly where little else is known.
      examples.push_back({features, heuristic, 0.1f, false});
      ++heuristic_examples;
    }
    // This comes last because it moves the features. A row whose text names no known category
    // still counts as decided here: it may serve as a provider or heuristic example above, but
    // gets no prediction.
    targets.push_back({r.id, std::move(features), text.has_value()});
  }

  auto stored = storage::uncached_examples_for_model(db, "category", std::nullopt, kModelId);
  if (!stored) return std::unexpected(stored.error());
  for (const auto& data_text : *stored) {
    // Parsing without exceptions turns malformed text into a value that is not an object, so a bad
    // entry is skipped and the refresh goes on.
    const auto data = nlohmann::json::parse(data_text, nullptr, false);
    if (!data.is_object() || !data.contains("vec") || !data["vec"].is_string()) continue;
    const auto vec = base::text::decode_normalized_vector(data["vec"].get<std::string>());
    if (!vec) continue;
    const auto cat = data.contains("category") && data["category"].is_string()
                         ? category_value(data["category"].get<std::string>())
                         : std::nullopt;
    if (!cat) continue;
    const int heuristic = data.contains("heuristic") && data["heuristic"].is_string()
                              ? category_value(data["heuristic"].get<std::string>()).value_or(0)
                              : 0;
    // Stored examples count as full decisions, towards kMinDecisions as well as in
    // cross-validation.
    examples.push_back({category_features(*vec, heuristic), *cat, 1.0f, true});
  }

  CategoryModel model = train_category_model(examples);
  CategoryStats stats;
  stats.gmail_examples = provider_examples;
  stats.gmail_holdout = holdout.size();
  if (provider_examples > 0 && holdout.size() >= kMinProviderHoldout) {
    std::size_t heuristic_hits = 0, model_hits = 0, heuristic_strays = 0, model_strays = 0;
    for (const auto& e : holdout) {
      const int heuristic = heuristic_of_features(e.features);
      const auto [cat, p] = predict_category(model, e.features);
      // Scores the category that would result in use: the prediction if accepted, otherwise the
      // heuristic's answer.
      const int final_cat = prediction_accepted(cat, p, heuristic) ? cat : heuristic;
      if (heuristic == e.label) ++heuristic_hits;
      if (final_cat == e.label) ++model_hits;
      if (e.label == 0 && heuristic != 0) ++heuristic_strays;
      if (e.label == 0 && final_cat != 0) ++model_strays;
    }
    const double n = static_cast<double>(holdout.size());
    stats.gmail_heuristic_accuracy = static_cast<double>(heuristic_hits) / n;
    stats.gmail_model_accuracy = static_cast<double>(model_hits) / n;
    // The model must be strictly more accurate and must not pull more primary messages away than
    // the heuristic does. On 50 messages, 43 hits against 40 pass with 3 strays each, but not with
    // 4 strays against 3.
    model.pretrained = heuristic_strays >= model_strays && *stats.gmail_model_accuracy > *stats.gmail_heuristic_accuracy;
  }

  // Either condition is enough. The cross-validation below runs later and only reports; a poor
  // result there does not turn predictions off.
  const bool use = model.decisions >= kMinDecisions || model.pretrained;
  std::vector<std::pair<std::string, std::optional<std::string>>> writes;
  writes.reserve(targets.size());
  for (const auto& t : targets) {
    std::optional<std::string> name;
    if (!t.decided && use) {
      const auto [cat, p] = predict_category(model, t.features);
      if (prediction_accepted(cat, p, heuristic_of_features(t.features))) name = std::string(category_value_name(cat));
    }
    if (name) ++stats.predicted;
    // Each target gets an entry, with no name where the user decided, the model is not in use or
    // the prediction was refused.
    writes.emplace_back(t.id, std::move(name));
  }
  // A failure here ends the refresh before the model and its figures are stored.
  if (auto w = storage::category_model_set_many(db, writes); !w) return std::unexpected(w.error());

  if (auto cv = cross_validate_category_model(examples, 5)) {
    stats.heuristic_accuracy = std::get<1>(*cv);
    stats.model_accuracy = std::get<2>(*cv);
  }
  stats.decisions = model.decisions;
  stats.pretrained = model.pretrained;
  stats.active = use;
  // The figures are advisory: a failure to keep them changes no category.
  (void)storage::kv_setting_set(db, kCategoryModelSetting, category_model_json(model).dump());
  (void)storage::kv_setting_set(db, kCategoryStatsSetting, category_stats_json(stats).dump());
  return stats;
}

}  // namespace kelv::core::search
