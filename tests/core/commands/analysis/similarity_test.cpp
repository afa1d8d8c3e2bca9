/*
 * Checks how a candidate message is scored against a reference: the cosine of their vectors plus a
 * bonus for a shared sender, a shared company domain or a mark. A profile is built from the
 * reference, and candidates are then scored against it with a set of weights. Other tests fix
 * which sender domains count as an organisation, and the gate that refuses to go on unless the
 * setting is "on" and the model files are in place.
 */
#include "core/commands/analysis/similarity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "core/storage/db/cache_db.h"
#include "core/storage/db/settings.h"
#include "support/temp_dir.h"

namespace kelv::core::commands::analysis {
namespace {

TEST(Similarity, NormaliseAndScore) {
  std::vector<float> zero(4, 0.f);
  // A vector of length zero has no direction; it must come back unchanged rather than divided by
  // zero into NaN.
  l2_normalize(zero);
  EXPECT_EQ(zero, std::vector<float>(4, 0.f));
  std::vector<float> v{3.f, 4.f};
  // The length is 5, so the first value becomes 3 / 5 = 0.6.
  l2_normalize(v);
  EXPECT_FLOAT_EQ(v[0], 0.6f);

  SimilarityInput ref{std::vector<float>(384, 1.f), " Ann@Corp.example ", true};
  auto profile = similarity_profile(ref);
  SimilarityWeights w{0.5f, 0.25f, 0.125f};
  std::vector<float> cand(256, 1.f);
  l2_normalize(cand);
  // The reference has 384 values and the candidate 256. The product runs over the shared 256, but
  // the reference is scaled by its full length, which gives 256 / (19.596 * 16), about 0.8165, and
  // not 1.
  const float cosine = 256.f / std::sqrt(384.f) / std::sqrt(256.f);
  struct Case {
    const char* sender;
    bool mark;
    float bonus;
  } cases[] = {{"ANN@CORP.EXAMPLE", false, 0.5f},   // same sender, not also the domain bonus
               {"\u00A0ANN@CORP.EXAMPLE\u2003", false, 0.5f},  // any white space trimmed
               {"bob@corp.example", false, 0.25f},  // same company domain
               {"bob@other.example", true, 0.125f},
               {nullptr, false, 0.f}};
  for (const auto& c : cases) {
    // The candidate's own vector stays empty, because the score takes the vector as a separate
    // argument.
    SimilarityInput in{{}, c.sender ? std::optional<std::string>(c.sender) : std::nullopt, c.mark};
    auto [mark, score] = similarity_score(profile, in, cand, w);
    EXPECT_EQ(mark, c.mark);
    EXPECT_NEAR(score, cosine + c.bonus, 1e-5) << (c.sender ? c.sender : "none");
  }
  // Letters beyond ASCII are lower-cased too: the same sender, not a
  // colleague.
  auto accented = similarity_profile({{1.f}, "élodie@corp.example", false});
  // The cosine is 1 and the sender bonus 0.5, hence 1.5. If the two addresses were taken as
  // different, the domain bonus would give 1.25.
  EXPECT_NEAR(similarity_score(accented, {{}, "ÉLODIE@Corp.example", false}, {1.f}, w).second, 1.5f, 1e-6);
  auto consumer = similarity_profile({{1.f}, "a@gmail.com", false});
  auto [m, s] = similarity_score(consumer, {{}, "b@gmail.com", false}, {1.f}, w);
  EXPECT_FALSE(m);
  EXPECT_NEAR(s, 1.f, 1e-6);  // no domain bonus for a consumer domain
}

TEST(Similarity, SenderDomain) {
  struct Case {
    const char* address;
    std::optional<std::string> domain;
  } cases[] = {{"ann@corp.example", "corp.example"},
               {"a@b@sub.corp.example", "sub.corp.example"},  // after the last "@"
               {"someone@gmail.com", std::nullopt},           // consumer domain
               {"someone@web.de", std::nullopt},
               {"no-at-sign", std::nullopt},
               {"trailing@", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(sender_domain(c.address), c.domain) << c.address;
}

// The free mail services whose senders share no organisation: exactly these
// domains, byte for byte; their aliases and subdomains are ordinary domains.
TEST(Similarity, FreeMailDomains) {
  const char* const free_mail[] = {
      "gmail.com", "googlemail.com", "outlook.com", "hotmail.com", "hotmail.fr", "live.com",   "live.fr",
      "yahoo.com", "yahoo.fr",       "yahoo.de",    "icloud.com",  "aol.com",    "proton.me",  "protonmail.com",
      "gmx.de",    "gmx.net",        "web.de",      "t-online.de", "freenet.de", "orange.fr",  "wanadoo.fr",
      "free.fr",   "sfr.fr",         "laposte.net", "yandex.com"};
  for (const char* d : free_mail) EXPECT_EQ(sender_domain(std::string("x@") + d), std::nullopt) << d;
  for (const char* d : {"msn.com", "me.com", "live.de", "mail.gmail.com", "Gmail.com", "gmail.com.", "gmx.at"})
    EXPECT_EQ(sender_domain(std::string("x@") + d), std::optional<std::string>(d)) << d;
}

TEST(Similarity, RequireSmartCategories) {
  test::TempDir dir;
  auto db = storage::db_open(dir.path() / "cache.sqlite",
                             "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", {}, {});
  ASSERT_TRUE(db) << db.error().text();
  // A model folder with files of the expected sizes.
  const auto model = dir.path() / "model";
  std::filesystem::create_directories(model);
  // The inner scope closes the stream before the file is resized. The added bytes are zeros, so
  // the check below passes on the files' presence and size, not on real model content.
  const auto sized = [](const std::filesystem::path& p, std::uintmax_t n) {
    { std::ofstream touch(p); }
    std::filesystem::resize_file(p, n);
  };
  sized(model / "embeddings.i8", 21188864);
  sized(model / "tokenizer.json", 3138122);
  const auto missing = dir.path() / "no-model";
  struct Case {
    const char* setting;  // nullptr: no row
    std::optional<std::filesystem::path> model_dir;
    bool ok;
  } cases[] = {{nullptr, model, false}, {"off", model, false}, {"ON", model, false},
               {"on", missing, false},  {"on", std::nullopt, false}, {"on", model, true}};
  for (const auto& c : cases) {
    // The cases share one database and a setting stays once written, so the case without a row has
    // to come first.
    if (c.setting) {
      ASSERT_TRUE(storage::kv_setting_set(**db, "smart_categories", c.setting));
    }
    // The value is compared exactly, so "ON" is refused. Just the last case has both the setting
    // and the model folder.
    auto r = require_smart_categories(**db, c.model_dir);
    EXPECT_EQ(r.has_value(), c.ok) << (c.setting ? c.setting : "none");
    if (!r) {
      // Whether the setting or the model is lacking, the caller gets the same error and cannot
      // tell which it was.
      EXPECT_EQ(r.error().kind, ErrorKind::Message);
      EXPECT_EQ(r.error().detail(), "similar:smart_off");
    }
  }
}

}  // namespace
}  // namespace kelv::core::commands::analysis
