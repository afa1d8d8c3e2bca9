/*
 * Maps a text to a fixed-size vector by adding hashed features into signed buckets.
 * embed_text_hashed gathers letters and digits into a lower-cased word and passes it to
 * hashed_token_features at each separator and once at the end. That call also empties the word, so
 * repeated separators add nothing.
 */
#include "core/search/hashed.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/text/encoding.h"
#include "base/text/unicode.h"

namespace kelv::core::search {
namespace {

constexpr std::uint32_t kFnvPrime = 0x01000193u;
// The low bytes of these bases and of kTrigramBasis all differ, and xor followed by an odd
// multiplier keeps them apart. The same bytes therefore land in a different bucket for each basis.
constexpr std::uint32_t kWordBases[] = {0x811C9DC5u, 0x811C9DC4u, 0x811C9DC7u};
constexpr std::uint32_t kTrigramBasis = 0x811C9DA6u;
constexpr float kTrigramWeight = 0.4f;

std::uint32_t fnv1a(std::string_view bytes, std::uint32_t h) {
  for (unsigned char b : bytes) h = (h ^ b) * kFnvPrime;
  return h;
}

void add_hash(std::uint32_t h, float weight, std::array<float, kHashedDims>& buckets) {
  // The low eight bits pick the bucket, so kHashedDims must not fall below 256, and the top bit
  // picks the sign: 0x80000005 with weight 0.4 takes 0.4 from bucket 5.
  buckets[h & 0xFFu] += (h & 0x80000000u) ? -weight : weight;
}

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return base::text::is_alphabetic(c) || base::text::is_numeric(c);
}

// Appends the full lower-case mapping of one character.
void append_lower(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    return;
  }
  std::string one;
  base::text::append_utf8(one, c);
  out += base::text::lower_full(one);
}

}  // namespace

void hashed_token_features(std::string& word, std::array<float, kHashedDims>& buckets) {
  if (word.empty()) return;
  // The three word hashes in one pass, added in the order of their bases.
  std::uint32_t h[3] = {kWordBases[0], kWordBases[1], kWordBases[2]};
  unsigned char any = 0;
  for (unsigned char b : word) {
    for (auto& x : h) x = (x ^ b) * kFnvPrime;
    // The top bit stays clear only if each byte is ASCII, which selects the path without decoding.
    any |= b;
  }
  for (std::uint32_t x : h) add_hash(x, 1.0f, buckets);
  if (any < 0x80) {
    // ASCII: each character is one byte.
    for (std::size_t i = 0; i + 3 <= word.size(); ++i)
      add_hash(fnv1a(std::string_view(word.data() + i, 3), kTrigramBasis), kTrigramWeight, buckets);
    word.clear();
    return;
  }
  // Start offsets of the word's characters, and its end.
  thread_local std::vector<std::size_t> starts;
  // The buffer outlives the call on its thread, so old offsets must go first.
  starts.clear();
  std::size_t pos = 0;
  while (pos < word.size()) {
    starts.push_back(pos);
    (void)base::text::next_code_point(word, pos);
  }
  const std::size_t n = starts.size();
  // The end offset closes the last trigram: "été" has starts 0, 2, 3 and end 5, so its one trigram
  // spans 5 bytes.
  starts.push_back(word.size());
  if (n >= 3) {
    for (std::size_t i = 0; i + 3 <= n; ++i) {
      const std::string_view tri(word.data() + starts[i], starts[i + 3] - starts[i]);
      add_hash(fnv1a(tri, kTrigramBasis), kTrigramWeight, buckets);
    }
  }
  word.clear();
}

std::vector<float> embed_text_hashed(std::string_view text) {
  std::array<float, kHashedDims> buckets{};
  if (!text.empty()) {
    std::string word;
    std::size_t pos = 0;
    // Separators count towards the limit too.
    for (std::size_t count = 0; pos < text.size() && count < kHashedTextLimit; ++count) {
      const auto b = static_cast<unsigned char>(text[pos]);
      if (b < 0x80) {
        // ASCII without the general decoding and case mapping.
        ++pos;
        if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) word.push_back(static_cast<char>(b));
        else if (b >= 'A' && b <= 'Z') word.push_back(static_cast<char>(b + 32));
        else hashed_token_features(word, buckets);
        continue;
      }
      const char32_t c = base::text::next_code_point(text, pos);
      if (is_alphanumeric(c)) append_lower(word, c);
      else hashed_token_features(word, buckets);
    }
    // Without this call a word that runs to the end of the text would be lost.
    hashed_token_features(word, buckets);
    double sum = 0;
    for (float b : buckets) sum += static_cast<double>(b) * b;
    const float norm = static_cast<float>(std::sqrt(sum));
    // A text without words stays all zero; dividing by its norm would give NaN.
    if (norm > std::numeric_limits<float>::epsilon())
      for (float& b : buckets) b /= norm;
  }
  return {buckets.begin(), buckets.end()};
}

}  // namespace kelv::core::search
