// The hashed embedding: the published golden buckets, case folding, word
// splitting, the character limit and the all-zero answers.
#include "core/search/hashed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kelv::core::search {
namespace {

double norm(const std::vector<float>& v) {
  double s = 0;
  for (float f : v) s += static_cast<double>(f) * f;
  return std::sqrt(s);
}

TEST(HashedEmbedding, GoldenBucketsOfAbc) {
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
  EXPECT_GE(nonzero, 1);
  EXPECT_LE(nonzero, 3);
  EXPECT_NEAR(norm(v), 1.0, 1e-6);
}

TEST(HashedEmbedding, CharactersAfterTheLimitChangeNothing) {
  std::string head;
  while (head.size() < kHashedTextLimit) head += "x";
  // 3,999 x and one é make 4,000 characters (4,001 bytes).
  head.resize(kHashedTextLimit - 1);
  head += "\xC3\xA9";
  const auto base = embed_text_hashed(head + " ");
  EXPECT_EQ(embed_text_hashed(head + "zebra quartz"), embed_text_hashed(head)) << "the word is cut at the limit";
  EXPECT_EQ(embed_text_hashed(head + " zebra"), base);
  EXPECT_NE(embed_text_hashed(head.substr(0, 10) + " zebra"), embed_text_hashed(head.substr(0, 10)));
}

TEST(HashedEmbedding, UnitLengthForText) {
  const auto v = embed_text_hashed("Réunion budget 2027 : ordre du jour, Ελληνικά 東京");
  EXPECT_NEAR(norm(v), 1.0, 1e-6);
}

}  // namespace
}  // namespace kelv::core::search
