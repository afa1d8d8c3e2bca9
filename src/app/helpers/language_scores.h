// Scoring of the languages a reply may be written in: hits of each
// language's frequent words in the text, weighted by how many languages
// share the word.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/helpers/orderings.h"

namespace kelv::app::helpers {

struct LanguageWords {
  std::string key;
  std::vector<std::string> words;
};

// One score per candidate, in candidate order: each word of the text found
// in the candidate's list adds 1 hit and 1 / (its document frequency, 1 when
// unknown) to the score.
std::vector<LanguageCandidate> language_scores(const std::vector<std::string>& text_words,
                                               const std::vector<LanguageWords>& candidates,
                                               const std::unordered_map<std::string, std::uint64_t>& doc_freq);

}  // namespace kelv::app::helpers
