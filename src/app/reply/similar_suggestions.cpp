/*
 * Keeps the panel's candidates, ticks and label filter consistent as plain operations on
 * `SimilarPanelState`, with no locking. Messages are identified by `candidate_key`, so ticks
 * outlive a replaced candidate list. `label_candidates` defines the visible list, and row indexes,
 * the split position and the target lists all refer to that list for the current filter.
 */
#include "app/reply/similar_suggestions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelv::app::reply {

namespace {

// The threshold itself counts as good: 0.5 passes at 0.5. A NaN score never does.
bool good_match(const SimilarCandidate& c, float threshold) { return !std::isnan(c.score) && c.score >= threshold; }

// No label gives false, so without a filter `qualifies` depends on the score alone.
bool has_label(const std::vector<std::string>& labels, const std::optional<std::string>& label) {
  return label && std::find(labels.begin(), labels.end(), *label) != labels.end();
}

bool qualifies(const SimilarCandidate& c, float threshold, const std::optional<std::string>& label) {
  return good_match(c, threshold) && !has_label(c.labels, label);
}

}  // namespace

std::string candidate_key(const SimilarCandidate& c) {
  std::string key = c.account;
  // Appended as a character, since a "\0" literal would add nothing. Without the separator,
  // account "ab" with folder "c" would collide with "a" and "bc".
  key += '\0';
  key += c.folder;
  key += '\0';
  key += std::to_string(c.uid);
  return key;
}

// The pointers lead into `s.candidates` and dangle once that vector is replaced. Order is kept, so
// a position here is the row's index in the panel.
std::vector<const SimilarCandidate*> label_candidates(const SimilarPanelState& s) {
  std::vector<const SimilarCandidate*> out;
  for (const auto& c : s.candidates) {
    if (!s.label_filter || has_label(c.suggested_labels, s.label_filter)) out.push_back(&c);
  }
  return out;
}

std::vector<const SimilarCandidate*> unoffered_candidates(const std::vector<const SimilarCandidate*>& list,
                                                          const std::set<std::string>& offered) {
  std::vector<const SimilarCandidate*> out;
  for (const auto* c : list) {
    if (!offered.contains(candidate_key(*c))) out.push_back(c);
  }
  return out;
}

std::vector<std::string> candidate_keys(const std::vector<const SimilarCandidate*>& list) {
  std::vector<std::string> out;
  for (const auto* c : list) out.push_back(candidate_key(*c));
  return out;
}

std::vector<CandidateTarget> checked_candidate_targets(const std::vector<const SimilarCandidate*>& list,
                                                       const std::set<std::string>& checked) {
  std::vector<CandidateTarget> out;
  for (const auto* c : list) {
    // Ticks whose message is not in `list` are ignored, so nothing outside the visible rows is
    // labelled.
    if (checked.contains(candidate_key(*c))) out.emplace_back(c->account, c->folder, c->uid);
  }
  return out;
}

std::vector<CandidateTarget> rejected_candidate_targets(const std::vector<const SimilarCandidate*>& list,
                                                        const std::set<std::string>& checked, float threshold,
                                                        const std::optional<std::string>& label_filter) {
  std::vector<CandidateTarget> out;
  for (const auto* c : list) {
    if (!checked.contains(candidate_key(*c)) && qualifies(*c, threshold, label_filter))
      out.emplace_back(c->account, c->folder, c->uid);
  }
  return out;
}

// Ticks only messages not offered before. If A (0.8) was ticked and the user unticked it, a longer
// answer holding A and a new B (0.6) at threshold 0.5 ticks B and leaves A alone.
void store_similar_results(SimilarPanelState& s, std::vector<SimilarCandidate> candidates, float threshold) {
  s.candidates = std::move(candidates);
  s.threshold = threshold;
  for (const auto* c : unoffered_candidates(label_candidates(s), s.offered)) {
    const auto key = candidate_key(*c);
    if (qualifies(*c, threshold, s.label_filter)) s.checked.insert(key);
    // Recorded even when the message did not qualify, so a later answer will not tick it by
    // itself.
    s.offered.insert(key);
  }
}

void set_similar_label_filter(SimilarPanelState& s, std::optional<std::string> label) {
  s.label_filter = std::move(label);
  // Unlike a new answer, a label change starts the ticks afresh and does not consult `offered`.
  s.checked.clear();
  for (const auto* c : label_candidates(s)) {
    const auto key = candidate_key(*c);
    if (qualifies(*c, s.threshold, s.label_filter)) s.checked.insert(key);
    s.offered.insert(key);
  }
}

void toggle_similar_result(SimilarPanelState& s, std::size_t index) {
  const auto list = label_candidates(s);
  if (index >= list.size()) return;
  const auto key = candidate_key(*list[index]);
  // `erase` returns how many keys it removed; 0 means the row was not ticked, so it gets ticked.
  if (!s.checked.erase(key)) s.checked.insert(key);
}

// Stops at the first weak score, so it marks a clean divide only when the list runs from best to
// worst. At 0.5, scores 0.9, 0.5, 0.3 give 2. If all are good the result is the list's size, and
// no row is marked as first below.
std::size_t split_position(const std::vector<const SimilarCandidate*>& list, float threshold) {
  std::size_t n = 0;
  while (n < list.size() && good_match(*list[n], threshold)) ++n;
  return n;
}

int score_percent(float score) {
  if (std::isnan(score)) return 0;
  // 0.875 gives 87.5 and rounds to 88. The bounds are tested before the cast because converting a
  // double outside int's range is undefined; infinities end at the limits too.
  const double v = std::round(static_cast<double>(score) * 100.0);
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// `split` must have been computed on this same `list`, as it is compared with the row's position.
std::vector<SimilarRow> candidate_rows(const std::vector<const SimilarCandidate*>& list,
                                       const std::set<std::string>& checked, std::size_t split,
                                       const std::function<std::string(const std::string&)>& account_email) {
  std::vector<SimilarRow> rows;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& c = *list[i];
    SimilarRow r;
    r.account_text = account_email ? account_email(c.account) : std::string();
    r.score_percent = score_percent(c.score);
    r.subject = c.subject.value_or("");
    r.received = c.received;
    // An empty sender name is treated like a missing one and falls back to the address, then to an
    // empty text.
    r.sender = c.sender_name && !c.sender_name->empty() ? *c.sender_name : c.sender_address.value_or("");
    r.flag = c.flag;
    r.checked = checked.contains(candidate_key(c));
    r.first_below = i == split;
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace kelv::app::reply
