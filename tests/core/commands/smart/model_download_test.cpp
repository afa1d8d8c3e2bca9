// The model switch against the maker's stand-in: the whole download with
// its progress, files refused for their size or digest before anything is
// written, a refused answer, and switching off.
#include "core/commands/smart/model_download.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/commands/smart/smart_fixture.h"
#include "base/text/values.h"
#include "core/search/category_model.h"
#include "core/search/model.h"
#include "core/search/smart_state.h"
#include "core/search/synthetic_model.h"
#include "core/storage/db/settings.h"
#include "support/maker_stand_in.h"
#include "core/commands/run_command.h"

namespace kelv::core::commands::smart {
namespace {

std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class ModelDownloadTest : public test::smart::SmartCommandsTest {
 protected:
  void SetUp() override {
    SmartCommandsTest::SetUp();
    static test::TempDir data;
    search::set_models_root(data.path());
    ASSERT_TRUE(search::unload_local_model());
    // The files the host publishes: the synthetic model at the real sizes.
    test::TempDir made;
    test::search::write_synthetic_model(made.path());
    table_ = file_bytes(made / std::string(search::kTableFile));
    tokenizer_ = file_bytes(made / std::string(search::kTokenizerFile));
    source_ = ModelSource{maker_.base_url() + "/",
                          {ModelFile{std::string(search::kTableFile), table_.size(), base::text::sha256_hex(table_)},
                           ModelFile{std::string(search::kTokenizerFile), tokenizer_.size(),
                                     base::text::sha256_hex(tokenizer_)}}};
    ASSERT_TRUE(storage::kv_setting_set(*db_, search::kSmartCategoriesSetting, "off"));
  }
  void TearDown() override {
    (void)search::unload_local_model();
    SmartCommandsTest::TearDown();
  }
  void serve(const std::string& table, const std::string& tokenizer) {
    const std::string base = "/models/" + std::string(search::kModelId) + "/";
    maker_.api.route(base + std::string(search::kTableFile), test::reply(200, {}, table));
    maker_.api.route(base + std::string(search::kTokenizerFile), test::reply(200, {}, tokenizer));
  }
  Result<void> switch_to(bool on) {
    return test::run([&] { return download_category_model(handle_, app(), on, source_); });
  }
  std::filesystem::path dir() { return *search::local_model_dir(); }
  std::optional<std::string> smart_setting() {
    auto v = storage::kv_setting_get(*db_, search::kSmartCategoriesSetting);
    return v ? *v : std::nullopt;
  }

  test::MakerStandIn maker_;
  std::string table_, tokenizer_;
  ModelSource source_;
};

TEST_F(ModelDownloadTest, DownloadsChecksAndInstalls) {
  serve(table_, tokenizer_);
  auto r = switch_to(true);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(smart_setting(), "on");
  EXPECT_TRUE(search::local_model_installed());
  EXPECT_NE(search::load_local_model(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir() / "tokenizer.json.part"));
  // Progress comes after every piece the network hands over, not once per
  // file nor once per share of the whole: never going back, never more than
  // one piece (the HTTP engine hands over 16 KiB at most) past the report
  // before, each file's end among them, the last at the total.
  const auto ev = events();
  ASSERT_GT(ev.size(), 20u);
  std::uint64_t last = 0;
  std::uint64_t widest = 0;
  bool table_end = false;
  for (const auto& e : ev) {
    auto j = nlohmann::json::parse(e.substr(e.find(' ') + 1));
    EXPECT_EQ(j["total"], 24326986u) << e;
    const auto done = j["done"].get<std::uint64_t>();
    EXPECT_GE(done, last) << e;
    widest = std::max(widest, done - std::min(done, last));
    last = done;
    table_end = table_end || last == 21188864u;
  }
  EXPECT_LE(widest, 16u * 1024) << "bytes received between two reports";
  EXPECT_TRUE(table_end);
  EXPECT_EQ(ev.back(), R"(smart:download {"done":24326986,"total":24326986})");
}

TEST_F(ModelDownloadTest, UnexpectedFilesAreRefusedAndNotWritten) {
  struct Case {
    const char* what;
    std::string table, tokenizer;
    std::string text;
  };
  std::string wrong = tokenizer_;
  wrong[10] = wrong[10] == 'x' ? 'y' : 'x';
  const Case cases[] = {
      {"one byte too many", table_, tokenizer_ + " ", "model tokenizer.json: unexpected file, rejected"},
      {"wrong digest", table_, wrong, "model tokenizer.json: unexpected file, rejected"},
      {"short table", table_.substr(1), tokenizer_, "model embeddings.i8: unexpected file, rejected"},
  };
  lang::set_ui_lang(1);
  for (const auto& c : cases) {
    ASSERT_TRUE(search::unload_local_model());
    serve(c.table, c.tokenizer);
    auto r = switch_to(true);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().text(), c.text) << c.what;
    EXPECT_EQ(smart_setting(), "off") << c.what;
    EXPECT_FALSE(search::local_model_installed()) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir() / (c.text.find("tokenizer") != std::string::npos ? "tokenizer.json"
                                                                                               : "embeddings.i8")))
        << c.what;
  }
}

TEST_F(ModelDownloadTest, FailedAnswersAndBrokenBodies) {
  // A refused answer is a download failure; a body cut off after a good
  // answer began fails with the read error's own text, not as a refusal.
  struct Case {
    const char* what;
    test::StandInReply reply;
    bool download_prefix;
  };
  test::StandInReply cut = test::reply(200, {}, table_.substr(0, 1000));
  cut.announced_length = table_.size();
  const Case cases[] = {
      {"refused", test::reply(404), true},
      {"cut off", cut, false},
  };
  lang::set_ui_lang(0);
  for (const auto& c : cases) {
    maker_.api.route("/models/" + std::string(search::kModelId) + "/embeddings.i8", c.reply);
    auto r = switch_to(true);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().text().starts_with("téléchargement du modèle : "), c.download_prefix)
        << c.what << ": " << r.error().text();
    if (!c.download_prefix) {
      EXPECT_TRUE(r.error().text().starts_with("erreur réseau : ")) << r.error().text();
    }
    EXPECT_EQ(smart_setting(), "off") << c.what;
  }
}

// A file the model folder will not take is the system's failure, in the
// system's words, and nothing is switched on.
TEST_F(ModelDownloadTest, AFileThatCannotBeWrittenIsTheSystemsFailure) {
  serve(table_, tokenizer_);
  const auto blocked = dir() / (std::string(search::kTableFile) + ".part");
  std::filesystem::create_directories(blocked);
  auto r = switch_to(true);
  std::filesystem::remove_all(blocked);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Io);
  EXPECT_EQ(r.error().text(), "I/O: " + std::make_error_code(std::errc::is_a_directory).message());
  EXPECT_EQ(smart_setting(), "off");
  EXPECT_FALSE(search::local_model_installed());
}

TEST_F(ModelDownloadTest, SwitchingOffForgetsTheModelAndWhatItMade) {
  exec("INSERT INTO accounts(id, email, imap_host, imap_port, imap_security, smtp_host, smtp_port, smtp_security, "
       "created_at) VALUES ('a', 'a@example.org', 'h', 993, 'tls', 'h', 465, 'tls', 0)");
  exec("INSERT INTO emails_cache(id, account_id, folder, uid, category_model) VALUES ('a:INBOX:1', 'a', 'INBOX', 1, "
       "'promotions')");
  exec("INSERT INTO email_sem(cache_id, vec) VALUES ('a:INBOX:1', zeroblob(1024))");
  ASSERT_TRUE(storage::kv_setting_set(*db_, search::kCategoryStatsSetting, "{}"));
  // Off with nothing downloaded still tells the interface.
  ASSERT_TRUE(switch_to(false));
  EXPECT_EQ(events(), (std::vector<std::string>{"mail:categories_changed null"}));
  EXPECT_EQ(smart_setting(), "off");
  EXPECT_EQ(count("email_sem"), 0);
  EXPECT_EQ(text("SELECT category_model FROM emails_cache"), std::nullopt);
  EXPECT_EQ(text("SELECT value FROM kvpf_settings WHERE key = 'category_model_stats'"), "");

  serve(table_, tokenizer_);
  ASSERT_TRUE(switch_to(true));
  ASSERT_TRUE(switch_to(false));
  EXPECT_FALSE(std::filesystem::exists(dir()));
  EXPECT_EQ(search::load_local_model(), nullptr);
}

}  // namespace
}  // namespace kelv::core::commands::smart
