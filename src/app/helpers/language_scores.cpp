/*
 * Scores each candidate language by looking up every word of the text in its word list, rarer
 * words weighing more.
 */
#include "app/helpers/language_scores.h"

#include <unordered_set>

namespace kelv::app::helpers {

std::vector<LanguageCandidate> language_scores(const std::vector<std::string>& text_words,
                                               const std::vector<LanguageWords>& candidates,
                                               const std::unordered_map<std::string, std::uint64_t>& doc_freq) {
  std::vector<LanguageCandidate> out;
  out.reserve(candidates.size());
  for (const auto& c : candidates) {
    // Repeats in a candidate's list collapse here, while repeats in the text count each time: a
    // word of frequency 2 occurring twice adds 2 hits and 1.0 to the score.
    const std::unordered_set<std::string> set(c.words.begin(), c.words.end());
    LanguageCandidate r{c.key, 0, 0.0};
    for (const auto& w : text_words) {
      if (!set.contains(w)) continue;
      ++r.hits;
      const auto it = doc_freq.find(w);
      // A frequency of 0 would divide by zero: it counts as 1, like an unknown word.
      const std::uint64_t df = it == doc_freq.end() || it->second == 0 ? 1 : it->second;
      r.score += 1.0 / static_cast<double>(df);
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace kelv::app::helpers
