// The messages suggested beside the open one for a label, as the user-
// interface thread keeps them: which belong to the chosen label, which the
// automatic check selects (a good match, never offered before, without the
// label yet), the rows of the panel, and the two target lists handed to the
// core when the label is applied. Pure operations on the record.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>
#include "shim/lifetimebound.h"

namespace kelv::app::reply {

struct SimilarCandidate {
  std::optional<std::int64_t> received;
  std::string account;
  std::string folder;
  std::vector<std::string> suggested_labels;
  std::vector<std::string> labels;
  // Labels the user said the message does not carry.
  std::vector<std::string> declined_labels;
  std::optional<std::string> sender_name;
  std::optional<std::string> sender_address;
  std::optional<std::string> subject;
  std::uint32_t uid = 0;
  float score = 0;
  std::uint8_t flag = 0;
};

struct SimilarPanelState {
  std::vector<SimilarCandidate> candidates;
  std::optional<std::string> label_filter;
  std::set<std::string> checked;
  std::set<std::string> offered;
  float threshold = 0;
};

using CandidateTarget = std::tuple<std::string, std::string, std::uint32_t>;

// Account, NUL, folder, NUL, UID in decimal: no two messages share one,
// whatever their names hold.
std::string candidate_key(const SimilarCandidate& c);

std::vector<const SimilarCandidate*> label_candidates(const SimilarPanelState& s KELV_LIFETIMEBOUND);
std::vector<const SimilarCandidate*> unoffered_candidates(const std::vector<const SimilarCandidate*>& list,
                                                          const std::set<std::string>& offered);
std::vector<std::string> candidate_keys(const std::vector<const SimilarCandidate*>& list);
std::vector<CandidateTarget> checked_candidate_targets(const std::vector<const SimilarCandidate*>& list,
                                                       const std::set<std::string>& checked);
std::vector<CandidateTarget> rejected_candidate_targets(const std::vector<const SimilarCandidate*>& list,
                                                        const std::set<std::string>& checked, float threshold,
                                                        const std::optional<std::string>& label_filter);

// The automatic check: a new list of candidates, or another label.
void store_similar_results(SimilarPanelState& s, std::vector<SimilarCandidate> candidates, float threshold);
void set_similar_label_filter(SimilarPanelState& s, std::optional<std::string> label);
// A click on the row at `index` of the label's candidates.
void toggle_similar_result(SimilarPanelState& s, std::size_t index);

struct SimilarRow {
  std::string account_text;
  int score_percent = 0;
  std::string subject;
  std::optional<std::int64_t> received;
  std::string sender;
  std::uint8_t flag = 0;
  bool checked = false;
  bool first_below = false;
  bool operator==(const SimilarRow&) const = default;
};

// The leading candidates at or above the threshold, up to the first below.
std::size_t split_position(const std::vector<const SimilarCandidate*>& list, float threshold);
// The score as a whole percentage: rounded, NaN 0, clamped to 32 bits.
int score_percent(float score);
// One row per candidate; the row at `split` (split_position) is the first
// below the threshold.
std::vector<SimilarRow> candidate_rows(const std::vector<const SimilarCandidate*>& list,
                                       const std::set<std::string>& checked, std::size_t split,
                                       const std::function<std::string(const std::string&)>& account_email);

}  // namespace kelv::app::reply
