// Whole-word search in short texts (the messages of a failed sign-in),
// with Unicode word boundaries so that words of any script are found.
#pragma once

#include <string_view>

namespace kelv::app::helpers {

// True when `word` occurs in `haystack` between word boundaries. The word
// is matched literally: its characters never act as pattern syntax. An
// empty word, or a haystack that is not valid UTF-8, gives false.
bool contains_whole_word(std::string_view haystack, std::string_view word);

}  // namespace kelv::app::helpers
