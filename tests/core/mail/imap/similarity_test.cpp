/*
 * Checks vector normalisation and the score built on it: a cosine plus bonuses for the same
 * sender, the same domain and a mark. The domain rule is passed in as a function.
 */
#include "core/mail/imap/similarity.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kelv::core::mail::imap {
namespace {

// A stand-in for the analysis rule: consumer domains give no domain.
std::optional<std::string> domain_of(std::string_view a) {
  auto at = a.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  std::string d(a.substr(at + 1));
  if (d == "gmail.com") return std::nullopt;
  return d;
}

TEST(Similarity, NormaliseAndScore) {
  // A zero vector has length 0 and must stay as it is, as dividing by it would give NaN. For 3,4
  // the length is 5, hence 0.6.
  std::vector<float> zero(4, 0.f);
  l2_normalize(zero);
  EXPECT_EQ(zero, std::vector<float>(4, 0.f));
  std::vector<float> v{3.f, 4.f};
  l2_normalize(v);
  EXPECT_FLOAT_EQ(v[0], 0.6f);

  // The lengths differ on purpose: 384 against 256. The expected cosine sums the 256 shared
  // positions but keeps the full 384 in the reference's length, giving about 0.816. The sender's
  // spaces and capitals must not prevent a match.
  SimilarityInput ref{std::vector<float>(384, 1.f), " Ann@Corp.example ", true};
  auto profile = similarity_profile(ref, domain_of);
  SimilarityWeights w{0.5f, 0.25f, 0.125f};
  std::vector<float> cand(256, 1.f);
  l2_normalize(cand);
  const float cosine = 256.f / std::sqrt(384.f) / std::sqrt(256.f);
  struct Case {
    const char* sender;
    bool mark;
    float bonus;
  } cases[] = {{"ANN@CORP.EXAMPLE", false, 0.5f},   // same sender, not also the domain bonus
               {"bob@corp.example", false, 0.25f},  // same company domain
               {"bob@other.example", true, 0.125f},
               {nullptr, false, 0.f}};
  for (const auto& c : cases) {
    SimilarityInput in{{}, c.sender ? std::optional<std::string>(c.sender) : std::nullopt, c.mark};
    auto [mark, score] = similarity_score(profile, in, cand, w, domain_of);
    EXPECT_EQ(mark, c.mark);
    EXPECT_NEAR(score, cosine + c.bonus, 1e-5) << (c.sender ? c.sender : "none");
  }
  auto consumer = similarity_profile({{1.f}, "a@gmail.com", false}, domain_of);
  auto [m, s] = similarity_score(consumer, {{}, "b@gmail.com", false}, {1.f}, w, domain_of);
  EXPECT_FALSE(m);
  EXPECT_NEAR(s, 1.f, 1e-6);  // no domain bonus for a consumer domain
}

}  // namespace
}  // namespace kelv::core::mail::imap
