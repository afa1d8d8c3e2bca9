// The hashed text embedding of the search index: words and the character
// trigrams of words hashed (FNV-1a) into 256 signed buckets, then scaled to
// unit length. No model file is needed. The indexer stores these vectors and
// the hybrid search embeds its query with the same function, so any change
// to a constant here makes every stored vector stale.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::core::search {

inline constexpr std::size_t kHashedDims = 256;
// Characters (scalar values) of a text that count; the rest is ignored.
inline constexpr std::size_t kHashedTextLimit = 4000;

// 256 floats: unit length, or all zero when the text has no letter or digit.
std::vector<float> embed_text_hashed(std::string_view text);

// Adds one lower-cased word's features to the buckets and empties `word`.
void hashed_token_features(std::string& word, std::array<float, kHashedDims>& buckets);

}  // namespace kelv::core::search
