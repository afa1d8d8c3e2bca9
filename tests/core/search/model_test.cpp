// The local model: the tokenizer's token ids, the installed check by exact
// sizes, loading once for concurrent callers, the embedding's limits and
// norm, unloading, and the text form of vectors.
#include "core/search/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

#include "core/search/synthetic_model.h"
#include "core/search/tokenizer.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace kelv::core::search {
namespace {

using test::search::synthetic_tokenizer_json;
using test::search::write_synthetic_model;

// One models root per test program: the first set_models_root wins.
const std::filesystem::path& data_dir() {
  // The function's statics are set up on the first call only, so the root is registered once and
  // its directory stays the same for all tests of the program.
  static test::TempDir dir;
  static bool set = (set_models_root(dir.path()), true);
  (void)set;
  return dir.path();
}

std::filesystem::path model_dir() { return data_dir() / "models" / std::string(kModelId); }

// The tests share one models directory and one cached model, so each starts and ends with both
// removed.
class LocalModelTest : public ::testing::Test {
 protected:
  // The root has to be set before the unload, which works on the directory below it.
  void SetUp() override {
    (void)data_dir();
    ASSERT_TRUE(unload_local_model());
  }
  void TearDown() override { (void)unload_local_model(); }
};

TEST(Tokenizer, GoldenTokenIds) {
  auto tok = Tokenizer::from_json(synthetic_tokenizer_json());
  ASSERT_TRUE(tok) << tok.error();
  struct Case {
    const char* text;
    std::vector<std::uint32_t> ids;
  };
  // The first case in steps: the text is lowered and split at punctuation, "hello" gives 2, the
  // comma 6, "worlds" splits into "world" 3 and "##s" 4, and "!" gives 12. In the second, accents
  // are stripped, so "Été" is found as "ete" with id 5.
  const Case cases[] = {
      {"Hello, WORLDs!", {2, 6, 3, 4, 12}},
      {"L\xE2\x80\x99\xC3\x89t\xC3\xA9 l'\xC3\xA9t\xC3\xA9", {7, 0, 5, 7, 8, 5}},  // ’ is not in the vocabulary
      {"unable", {9, 10}},
      {"unknowable", {0}},                      // no full split: the whole word is unknown
      {"\xE4\xB8\x9C\xE4\xB8\x9C", {11, 11}},  // each CJK character is its own word
      {"  \t\n", {}},
      {"hello\x01world", {0}},  // a control character is dropped, not a separator: one unknown word
  };
  for (const auto& c : cases) {
    auto ids = tok->encode(c.text);
    ASSERT_TRUE(ids) << c.text;
    EXPECT_EQ(*ids, c.ids) << c.text;
  }
}

TEST(Tokenizer, RefusesWhatItCannotReproduce) {
  // The type is the only thing that differs from the accepted file, so the refusal comes from it
  // alone.
  for (const char* type : {"Unigram", "BPE", "WordLevel"})
    EXPECT_FALSE(Tokenizer::from_json(synthetic_tokenizer_json(type))) << type;
  auto j = nlohmann::json::parse(synthetic_tokenizer_json());
  j["pre_tokenizer"] = {{"type", "Metaspace"}};
  EXPECT_FALSE(Tokenizer::from_json(j.dump()));
  EXPECT_FALSE(Tokenizer::from_json("{\"model\": [1, 2"));
  // Steps nested past the bound are refused rather than followed.
  nlohmann::json deep = {{"type", "Lowercase"}};
  // Each pass wraps the step in one more Sequence, which gives kTokenizerMaxDepth + 2 layers
  // around the innermost Lowercase.
  for (int i = 0; i < kTokenizerMaxDepth + 2; ++i) deep = {{"type", "Sequence"}, {"normalizers", nlohmann::json::array({deep})}};
  j = nlohmann::json::parse(synthetic_tokenizer_json());
  j["normalizer"] = deep;
  EXPECT_FALSE(Tokenizer::from_json(j.dump()));
  // Without an unknown token a word outside the vocabulary cannot encode.
  j = nlohmann::json::parse(synthetic_tokenizer_json());
  // The file itself still loads; only encoding a word that would need the unknown token fails, and
  // known words are unaffected.
  j["model"].erase("unk_token");
  auto tok = Tokenizer::from_json(j.dump());
  ASSERT_TRUE(tok);
  EXPECT_FALSE(tok->encode("qwerty"));
  EXPECT_TRUE(tok->encode("hello"));
}

TEST(Tokenizer, OwnTruncationAndPadding) {
  auto j = nlohmann::json::parse(synthetic_tokenizer_json());
  j["truncation"] = {{"max_length", 3}, {"strategy", "LongestFirst"}, {"stride", 0}, {"direction", "Right"}};
  j["padding"] = {{"strategy", {{"Fixed", 5}}}, {"pad_id", 1}, {"pad_token", "[PAD]"}};
  auto tok = Tokenizer::from_json(j.dump());
  ASSERT_TRUE(tok);
  // The text encodes to 2 3 2 3, is cut to three ids and then filled up to five with the pad id 1.
  // Padding before the cut would give only three ids.
  EXPECT_EQ(*tok->encode("hello world hello world"), (std::vector<std::uint32_t>{2, 3, 2, 1, 1}));
}

TEST_F(LocalModelTest, InstalledOnlyAtTheExactSizes) {
  struct Case {
    long table, tokenizer;
    bool installed;
  };
  // The numbers are added to the correct sizes, so one byte too many or too few in either file is
  // enough to refuse the model.
  const Case cases[] = {{0, 0, true}, {1, 0, false}, {-1, 0, false}, {0, 1, false}, {0, -1, false}};
  for (const auto& c : cases) {
    // Without this unload, the model cached by the first case would still be returned for the
    // wrong sizes that follow.
    ASSERT_TRUE(unload_local_model());
    EXPECT_FALSE(local_model_installed());
    write_synthetic_model(model_dir(), c.table, c.tokenizer);
    EXPECT_EQ(local_model_installed(), c.installed) << c.table << " " << c.tokenizer;
    EXPECT_EQ(load_local_model() != nullptr, c.installed) << c.table << " " << c.tokenizer;
  }
}

TEST_F(LocalModelTest, UnsupportedTokenizerGivesNoModel) {
  // The tokenizer text is padded to the fixed size whatever its type, so the size check passes and
  // only the parser can object.
  write_synthetic_model(model_dir(), 0, 0, "Unigram");
  EXPECT_TRUE(local_model_installed()) << "the sizes are right";
  test::LogCapture log("search", spdlog::level::warn);
  EXPECT_EQ(load_local_model(), nullptr);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 looks at the start of the line only, which makes this a prefix check.
  EXPECT_EQ(lines[0].rfind("warning tokenizer du modèle illisible : ", 0), 0u) << lines[0];
  EXPECT_GT(lines[0].size(), std::string_view("warning tokenizer du modèle illisible : ").size()) << "with the reason";
}

// A model file that cannot be read gives the reason, which the load's
// warning carries after "tokenizer du modèle illisible : ".
TEST(ModelFile, ReadFailuresGiveTheirReason) {
  test::TempDir dir;
  const auto file = dir.path() / "tokenizer.json";
  {
    std::ofstream out(file, std::ios::binary);
    out << "abc";
  }
  // The size is the number of bytes to read, not the file's length: 2 of the 3 bytes give "ab",
  // while 10 run into the end of the file. The text for the absent file comes from the system's
  // error category, since its wording differs between platforms.
  const struct {
    std::filesystem::path path;
    std::uint64_t size;
    std::optional<std::string> error;
  } cases[] = {
      {file, 3, std::nullopt},
      {file, 2, std::nullopt},
      {file, 10, "fin de fichier inattendue"},
      {dir.path() / "absent.json", 3, std::error_code(ENOENT, std::generic_category()).message()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string() + " " + std::to_string(c.size));
    const auto read = read_model_file<std::string>(c.path, c.size);
    if (c.error) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), *c.error);
    } else {
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(*read, std::string("abc").substr(0, c.size));
    }
  }
}

TEST_F(LocalModelTest, ConcurrentFirstCallersShareOneLoad) {
  write_synthetic_model(model_dir());
  std::vector<std::shared_ptr<const LocalModel>> got(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own element of a vector that no longer grows, so the results need
  // no lock. The index is captured by value because the loop goes on changing it.
  for (std::size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = load_local_model(); });
  for (auto& t : threads) t.join();
  ASSERT_NE(got[0], nullptr);
  // Equal pointers show that the callers got one shared model and not eight equal copies.
  for (const auto& m : got) EXPECT_EQ(m.get(), got[0].get());
  // Unloading drops the cache and the files; holders keep their model.
  ASSERT_TRUE(unload_local_model());
  EXPECT_FALSE(std::filesystem::exists(model_dir()));
  EXPECT_EQ(load_local_model(), nullptr);
  EXPECT_TRUE(embed_text(*got[0], "hello"));
}

TEST_F(LocalModelTest, EmbeddingDirectionNormAndLimit) {
  write_synthetic_model(model_dir());
  auto m = load_local_model();
  ASSERT_NE(m, nullptr);

  auto v = embed_text(*m, "hello world");
  ASSERT_TRUE(v);
  ASSERT_EQ(v->size(), 256u);
  double n = 0;
  for (float f : *v) n += static_cast<double>(f) * f;
  EXPECT_NEAR(std::sqrt(n), 1.0, 1e-6);
  // Rows 2 and 3 point along axes 2 and 3 and cancel on axis 200.
  EXPECT_NEAR((*v)[2], std::sqrt(0.5), 1e-6);
  // Both rows hold 100 on their own axis, so each part is 100 / sqrt(100² + 100²), about 0.7071.
  // On axis 200 the even row holds 3 and the odd one -3, which sum to exactly 0.
  EXPECT_NEAR((*v)[3], std::sqrt(0.5), 1e-6);
  EXPECT_EQ((*v)[200], 0.0f);

  // The word "zzz" has id 1, the same as [PAD]. Row 1 of the table is not zero, so the id itself
  // must be left out for the text to give no vector.
  for (const char* none : {"", "zzz zzz", "   "}) EXPECT_FALSE(embed_text(*m, none)) << none;

  std::string first;
  for (int i = 0; first.size() < 2000; ++i) first += i % 2 ? "promo " : "facture ";
  // 142 pairs of "facture promo " make 1988 bytes, so the cut falls inside a word and the text
  // ends in "facture prom".
  first.resize(2000);
  std::string longer = first;
  // 500 times the six bytes of "hello " add 3000 bytes, all past the limit.
  for (int i = 0; i < 3000 / 6; ++i) longer += "hello ";
  ASSERT_EQ(longer.size(), 5000u);
  EXPECT_EQ(embed_text(*m, longer), embed_text(*m, first));
  // The same word in front does change the vector, so the limit drops the end of the text and not
  // its start.
  EXPECT_NE(embed_text(*m, longer), embed_text(*m, "hello " + first));
}

TEST_F(LocalModelTest, RootIsSetOnceAndUnloadOfNothingSucceeds) {
  // The root is already set by the fixture, so this call must change nothing.
  set_models_root("/elsewhere");
  auto dir = local_model_dir();
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, model_dir());
  EXPECT_TRUE(unload_local_model());
}

TEST(VectorText, SignedBytesInBase64) {
  const float v[] = {0.5f, -1.0f, 0.25f};
  // The values are scaled by 127 and rounded: 0.5 gives 64, -1 gives -127 and 0.25 gives 32. These
  // three bytes are "QIEg" in base64.
  EXPECT_EQ(vector_to_text(v), "QIEg");
  const std::vector<float> zeros(256, 0.0f);
  // 256 bytes are 85 groups of three and one byte over: 340 characters, then "AA==", which makes
  // 344.
  EXPECT_EQ(vector_to_text(zeros), std::string(344, 'A').replace(342, 2, "=="));
  EXPECT_EQ(vector_to_text({}), "");
}

}  // namespace
}  // namespace kelv::core::search
