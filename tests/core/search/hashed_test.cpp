// The hashed embedding: the published golden buckets, case folding, word
// splitting, the character limit and the all-zero answers.
#include "core/search/hashed.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/text/encoding.h"
#include "base/text/unicode.h"

namespace kelv::core::search {
namespace {

// Compares embed_text_hashed with a slow reference that decodes each character, then checks fixed
// values and properties of the vector by itself. The reference gathers letters and digits into
// lower-case words, hashes each word and its trigrams into signed buckets, and scales the result
// to length 1. This helper measures that length, summing in double to keep rounding below the
// tolerances used.
double norm(const std::vector<float>& v) {
  double s = 0;
  for (float f : v) s += static_cast<double>(f) * f;
  return std::sqrt(s);
}

// The embedding computed the general way, every character decoded and
// case-mapped and every word split into characters, for comparison with the
// shortcuts the function takes for ASCII.
std::vector<float> embed_by_characters(std::string_view text) {
  std::array<float, kHashedDims> buckets{};
  // The low eight bits pick the bucket and the top bit the sign: 0x80000005 subtracts w from
  // bucket 5.
  auto add = [&](std::uint32_t h, float w) { buckets[h & 0xFFu] += (h & 0x80000000u) ? -w : w; };
  auto fnv = [](std::string_view b, std::uint32_t h) {
    for (unsigned char c : b) h = (h ^ c) * 0x01000193u;
    return h;
  };
  auto features = [&](std::string& word) {
    if (word.empty()) return;
    for (std::uint32_t basis : {0x811C9DC5u, 0x811C9DC4u, 0x811C9DC7u}) add(fnv(word, basis), 1.0f);
    std::vector<std::size_t> starts;
    for (std::size_t pos = 0; pos < word.size();) {
      starts.push_back(pos);
      (void)base::text::next_code_point(word, pos);
    }
    const std::size_t n = starts.size();
    // The end offset closes the last trigram. "été" starts characters at bytes 0, 2 and 3, and the
    // added 5 lets its one trigram span all five bytes.
    starts.push_back(word.size());
    // Written as i + 3 <= n because n - 3 would wrap around for words under three characters.
    for (std::size_t i = 0; i + 3 <= n; ++i)
      add(fnv(std::string_view(word.data() + starts[i], starts[i + 3] - starts[i]), 0x811C9DA6u), 0.4f);
    word.clear();
  };
  std::string word;
  std::size_t pos = 0;
  for (std::size_t count = 0; pos < text.size() && count < kHashedTextLimit; ++count) {
    const char32_t c = base::text::next_code_point(text, pos);
    if (base::text::is_alphabetic(c) || base::text::is_numeric(c)) {
      std::string one;
      base::text::append_utf8(one, c);
      word += base::text::lower_full(one);
    } else {
      features(word);
    }
  }
  // Flushes a word that runs to the end of the text or is cut by the limit, as no separator
  // follows it.
  features(word);
  double sum = 0;
  for (float b : buckets) sum += static_cast<double>(b) * b;
  const float norm = static_cast<float>(std::sqrt(sum));
  // Text without words leaves the norm at 0, and dividing by it would turn the buckets into NaN.
  if (norm > std::numeric_limits<float>::epsilon())
    for (float& b : buckets) b /= norm;
  return {buckets.begin(), buckets.end()};
}

TEST(HashedEmbedding, SameBitsAsDecodingEveryCharacter) {
  std::string long_text;
  // Adds up to 9,790 characters, well past the limit, so the cut is compared too, with accented
  // letters before it.
  for (int i = 0; i < 900; ++i) long_text += "Mot" + std::to_string(i) + " été ";
  const std::string cases[] = {
      "Budget 2024: the REVIEW of Q3, v2.1",
      "Réunion à Paris, ÉTÉ chaud ; Straße — Dvořák",
      "naïve café ab abc ÀBC x",
      "\xC3( broken \xFF utf-8 \xE2\x82 end",
      "日本語のテキスト and ASCII",
      long_text,
  };
  for (const auto& text : cases) {
    const auto fast = embed_text_hashed(text), slow = embed_by_characters(text);
    ASSERT_EQ(fast.size(), slow.size());
    for (std::size_t i = 0; i < fast.size(); ++i)
      ASSERT_EQ(fast[i], slow[i]) << text.substr(0, 40) << " bucket " << i;
  }
}

TEST(HashedEmbedding, GoldenBucketsOfAbc) {
  // Three word hashes at weight 1 and one trigram at 0.4 give a norm of sqrt(3 + 0.16) = 1.7776,
  // hence 1 / 1.7776 = 0.5625 and 0.4 / 1.7776 = 0.2250. The trigram's top hash bit makes it
  // negative.
  const auto v = embed_text_hashed("abc");
  ASSERT_EQ(v.size(), 256u);
  EXPECT_NEAR(v[11], 0.562544, 1e-5);
  EXPECT_NEAR(v[137], 0.562544, 1e-5);
  EXPECT_NEAR(v[204], 0.562544, 1e-5);
  EXPECT_NEAR(v[114], -0.225018, 1e-5);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const bool golden = i == 11 || i == 137 || i == 204 || i == 114;
    EXPECT_TRUE(golden || v[i] == 0.0f) << i;
  }
}

TEST(HashedEmbedding, SameVectorForTheSameWords) {
  struct Case {
    const char* a;
    const char* b;
  };
  const Case same[] = {
      {"ABC", "abc"},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},                          // Été / été
      {"l\xE2\x80\x99\xC3\xA9t\xC3\xA9", "l \xC3\xA9t\xC3\xA9"},           // l’été has the words l and été
      {"budget, 2027!", "budget 2027"},                                    // punctuation separates
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1"},  // ΣΟΦΙΑ / σοφια
  };
  for (const auto& c : same) EXPECT_EQ(embed_text_hashed(c.a), embed_text_hashed(c.b)) << c.a;
  EXPECT_NE(embed_text_hashed("abc"), embed_text_hashed("abd"));
}

TEST(HashedEmbedding, ZerosWithoutAnyWord) {
  for (const char* text : {"", "   ", " ,;!? -- \t\n", "\xE2\x80\x94"}) {
    const auto v = embed_text_hashed(text);
    ASSERT_EQ(v.size(), 256u);
    // Exact equality also rules out NaN, which equals nothing.
    EXPECT_EQ(norm(v), 0.0) << text;
  }
}

TEST(HashedEmbedding, TwoCharacterWordHasOnlyWordFeatures) {
  // Three word hashes and no trigram: three buckets of equal magnitude (or
  // fewer when two collide), nothing at 0.4 relative weight.
  const auto v = embed_text_hashed("ab");
  int nonzero = 0;
  for (float f : v)
    if (f != 0.0f) ++nonzero;
  // Three features of plus or minus 1 cannot all cancel: their number is odd, so at least one
  // bucket stays nonzero.
  EXPECT_GE(nonzero, 1);
  EXPECT_LE(nonzero, 3);
  EXPECT_NEAR(norm(v), 1.0, 1e-6);
}

TEST(HashedEmbedding, CharactersAfterTheLimitChangeNothing) {
  std::string head;
  while (head.size() < kHashedTextLimit) head += "x";
  // 3,999 x and one é make 4,000 characters (4,001 bytes).
  head.resize(kHashedTextLimit - 1);
  // A limit counted in bytes would split this two-byte letter, so the test tells characters from
  // bytes.
  head += "\xC3\xA9";
  const auto base = embed_text_hashed(head + " ");
  EXPECT_EQ(embed_text_hashed(head + "zebra quartz"), embed_text_hashed(head)) << "the word is cut at the limit";
  EXPECT_EQ(embed_text_hashed(head + " zebra"), base);
  // The control case: behind a short head the same word lies within the limit and does change the
  // vector.
  EXPECT_NE(embed_text_hashed(head.substr(0, 10) + " zebra"), embed_text_hashed(head.substr(0, 10)));
}

TEST(HashedEmbedding, UnitLengthForText) {
  const auto v = embed_text_hashed("Réunion budget 2027 : ordre du jour, Ελληνικά 東京");
  EXPECT_NEAR(norm(v), 1.0, 1e-6);
}

}  // namespace
}  // namespace kelv::core::search
