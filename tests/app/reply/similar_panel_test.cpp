// The similar-messages panel's handlers on a bare Reader global, over a real
// application state and cache database holding messages and their vectors:
// the search and its states, the ticks per label, asking for more, stale
// answers, turning smart sorting on, and the labels written.
#include <gtest/gtest.h>

#include <thread>

#include <functional>
#include <stdexcept>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <cstring>
#include <filesystem>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "app/reply/similar_panel.h"
#include "app/runtime/ui_post.h"
#include "app/ui/globals.h"
#include "app/ui/row_model.h"
#include "core/search/model.h"
#include "core/state/app_state.h"
#include "core/storage/cache/messages.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/similar_rows.h"
#include "core/storage/search/search_semantic.h"
#include "core/commands/smart/smart_commands.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"
#include "support/ui/qml_engine_fixture.h"

namespace kelv::app::reply {
namespace {

constexpr const char* kAccount = "acc";

bool wait_for(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// The local model's two files at their published sizes (sparse): enough
// for smart sorting to count as installed. One folder for the process, as
// the models' root is set once.
void install_model_files() {
  static test::TempDir models;
  static const bool done = [] {
    core::search::set_models_root(models.path());
    auto dir = core::search::local_model_dir();
    if (!dir) return false;
    std::filesystem::create_directories(*dir);
    for (auto [name, size] : {std::pair{"embeddings.i8", 21188864}, std::pair{"tokenizer.json", 3138122}}) {
      const auto path = *dir / name;
      { std::FILE* f = std::fopen(path.c_str(), "wb"); if (f) std::fclose(f); }
      std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
    }
    return true;
  }();
  ASSERT_TRUE(done);
}

struct Message {
  std::uint32_t uid;
  const char* sender;
  const char* subject;
  std::vector<float> vector;  // empty: not analysed yet
};

class SimilarPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime::install_ui_pump();
    install_model_files();
    handle_ = shim::AppHandle::create(std::make_shared<test::EventRecorder>());
    handle_.manage(std::make_shared<core::state::AppState>(dir_.path()));
    auto db = core::storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'c'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    db_ = *db;
    ASSERT_TRUE(core::state::app_state(handle_).db->publish(db_));
    ASSERT_TRUE(core::storage::kv_setting_set(*db_, "smart_categories", "on"));
    core::records::Account account;
    account.id = kAccount;
    account.email = "me@example.org";
    account.imapHost = "127.0.0.1";
    account.smtpHost = "127.0.0.1";
    account.createdAt = 1;
    ASSERT_TRUE(core::storage::account_insert(*db_, account));
    // The open message (1), then messages closer and farther from it.
    store({{1, "anne@alpha.example", "Facture de janvier", {1, 0, 0}},
           {2, "bruno@beta.example", "Facture de février", {1, 0.2f, 0}},
           {3, "carla@gamma.example", "Facture de mars", {0.8f, 0.6f, 0}},
           {4, "denis@delta.example", "Invitation", {0.3f, 0.953939f, 0}},
           {5, "eva@epsilon.example", "Recette", {0, 0, 1}},
           {6, "fred@zeta.example", "Pas encore lu", {}}});
    ASSERT_TRUE(core::commands::smart::set_email_labels(core::state::app_state(handle_), kAccount, "INBOX", 3,
                                                        "factures", true));
    make_panel(core_similar_environment(handle_));
  }

  void TearDown() override {
    panel_.reset();
    wait_for([] { return false; }, 20);
  }

  void store(const std::vector<Message>& messages) {
    std::vector<std::pair<std::string, std::string>> vectors;
    for (const auto& m : messages) {
      core::records::MailListItem item;
      item.uid = m.uid;
      item.folder = "INBOX";
      item.messageId = "<m" + std::to_string(m.uid) + "@example.org>";
      item.fromAddr = m.sender;
      item.subject = m.subject;
      item.receivedAt = 1'700'000'000 + m.uid;
      auto stored = core::storage::envelopes_upsert(*db_, kAccount, "INBOX", item);
      ASSERT_TRUE(stored) << stored.error().text();
      if (m.vector.empty()) continue;
      std::string bytes(m.vector.size() * sizeof(float), '\0');
      std::memcpy(bytes.data(), m.vector.data(), bytes.size());
      vectors.emplace_back(std::string(kAccount) + ":INBOX:" + std::to_string(m.uid), bytes);
    }
    ASSERT_TRUE(core::storage::sem_vectors_store(*db_, vectors));
  }

  // Completes `env` with the open message, the labels and the outcome
  // record, and makes the panel with it.
  void make_panel(SimilarPanelEnvironment env) {
    env.open_message = [this] { return open_; };
    env.labels = [this] { return labels_; };
    env.account_email_by_id = [](const std::string& id) { return id == kAccount ? std::string("me@example.org") : std::string(); };
    env.language = [] { return 1; };
    env.apply_similar_labels = [this](const SimilarLabelOutcome& o) { outcomes_.push_back(o); };
    env.focus_main_view = [this] { ++main_view_focused_; };
    panel_ = std::make_unique<SimilarPanel>(reader(), std::move(env));
    panel_->install();
  }

  ui::Reader& reader() { return engine_.globals().reader(); }
  int phase() { return static_cast<int>(reader().get_similar_panel_state()); }
  const std::vector<ui::SimilarRow>& rows() {
    return static_cast<ui::RowModel<ui::SimilarRow>*>(reader().get_similar_rows())->rows();
  }
  std::vector<std::string> senders() {
    std::vector<std::string> out;
    for (const auto& r : rows()) out.push_back(r.sender.toStdString());
    return out;
  }
  std::vector<bool> ticks() {
    std::vector<bool> out;
    for (const auto& r : rows()) out.push_back(r.checked);
    return out;
  }
  bool searched() { return wait_for([this] { return phase() != 0; }); }
  // The user's state of `label` on each message: "user", "off" or "".
  std::string label_state(std::uint32_t uid, const std::string& label) {
    auto all = core::storage::similar_rows_all(*db_);
    if (!all) return "?";
    for (const auto& r : *all) {
      if (r.uid != uid) continue;
      for (const auto& [id, user] : r.labels)
        if (id == label) return user ? "user" : "off";
    }
    return "";
  }

  test::TempDir dir_;
  test::ui::QmlEngineFixture engine_;
  shim::AppHandle handle_;
  std::shared_ptr<core::storage::CacheDb> db_;
  std::optional<SimilarSource> open_ = SimilarSource{kAccount, "INBOX", 1};
  std::vector<SimilarLabel> labels_{{"factures", "Factures", "#16a34a"}, {"voyages", "Voyages", "#d97706"}};
  std::vector<SimilarLabelOutcome> outcomes_;
  int main_view_focused_ = 0;
  std::unique_ptr<SimilarPanel> panel_;
};

// The panel opens searching, then lists the messages closest first without
// the open one and without those already carrying the chosen label; the
// good matches are ticked, the first one under the threshold starts the
// less similar part, and the messages without a vector are counted.
TEST_F(SimilarPanelTest, TheSearchListsAndTicksTheGoodMatches) {
  panel_->open_similar_panel();
  EXPECT_TRUE(reader().get_similar_panel_open());
  EXPECT_EQ(phase(), 0);
  EXPECT_EQ(reader().get_similar_selected_index(), 0);
  EXPECT_EQ(reader().get_similar_label_options()->rowCount(), 2);
  ASSERT_TRUE(searched());
  EXPECT_EQ(phase(), 1);
  EXPECT_EQ(senders(), (std::vector<std::string>{"bruno@beta.example", "denis@delta.example", "eva@epsilon.example"}));
  EXPECT_EQ(ticks(), (std::vector<bool>{true, false, false}));
  ASSERT_EQ(rows().size(), 3u);
  EXPECT_FALSE(rows()[0].first_less_similar);
  EXPECT_TRUE(rows()[1].first_less_similar);
  EXPECT_FALSE(rows()[2].first_less_similar);
  EXPECT_EQ(rows()[0].similarity_text, QStringLiteral("Similarity: 98%"));
  EXPECT_EQ(rows()[1].similarity_text, QStringLiteral("Similarity: 30%"));
  EXPECT_EQ(rows()[0].account_label, QStringLiteral("me@example.org"));
  EXPECT_EQ(rows()[0].subject, QStringLiteral("Facture de février"));
  EXPECT_EQ(reader().get_similar_checked_count(), 1);
  EXPECT_FALSE(reader().get_similar_has_more());
  EXPECT_EQ(reader().get_unanalysed_count(), 1);

  // Another label: the message carrying "factures" comes back, and the
  // ticks are exactly the good matches again, even one the user unticked.
  reader().invoke_choose_similar_label(1);
  EXPECT_EQ(senders(), (std::vector<std::string>{"bruno@beta.example", "carla@gamma.example", "denis@delta.example",
                                                 "eva@epsilon.example"}));
  EXPECT_EQ(ticks(), (std::vector<bool>{true, true, false, false}));
  reader().invoke_toggle_similar_row(1);
  EXPECT_EQ(ticks(), (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(reader().get_similar_checked_count(), 1);
  reader().invoke_choose_similar_label(1);
  EXPECT_EQ(ticks(), (std::vector<bool>{true, true, false, false}));
  // Out-of-range positions change nothing; a row ticked twice is as before.
  for (int index : {-1, 4, 99}) reader().invoke_toggle_similar_row(index);
  reader().invoke_choose_similar_label(-1);
  reader().invoke_choose_similar_label(2);
  EXPECT_EQ(reader().get_similar_selected_index(), 1);
  reader().invoke_toggle_similar_row(3);
  reader().invoke_toggle_similar_row(3);
  EXPECT_EQ(ticks(), (std::vector<bool>{true, true, false, false}));
}

// Applying puts the label on the ticked messages and marks the good match
// the user unticked as not carrying it; the panel closes at once, and the
// next search leaves both out of the label's list.
TEST_F(SimilarPanelTest, LabellingWritesTheTicksAndTheRefusals) {
  panel_->open_similar_panel();
  ASSERT_TRUE(searched());
  reader().invoke_toggle_similar_row(0);  // bruno: a good match, unticked
  reader().invoke_toggle_similar_row(1);  // denis: ticked by hand
  reader().invoke_label_similar_emails();
  EXPECT_FALSE(reader().get_similar_panel_open());
  ASSERT_TRUE(wait_for([this] { return !outcomes_.empty(); }));
  EXPECT_EQ(outcomes_[0].labelled, 1u);
  EXPECT_EQ(outcomes_[0].count, 1u) << "the toast reports the rows ticked in the panel";
  EXPECT_EQ(outcomes_[0].failures, 0u);
  EXPECT_EQ(outcomes_[0].label_name, "Factures");
  EXPECT_EQ(label_state(4, "factures"), "user");
  EXPECT_EQ(label_state(2, "factures"), "off");
  EXPECT_EQ(label_state(5, "factures"), "") << "a weak match left unticked is not marked";

  panel_->open_similar_panel();
  ASSERT_TRUE(searched());
  EXPECT_EQ(senders(), (std::vector<std::string>{"eva@epsilon.example"}));
}

// However the panel goes (its close button, or labelling, which closes
// it), the keyboard goes back to the main view: the panel that held it is
// destroyed, and the list's keys would reach nothing.
TEST_F(SimilarPanelTest, ClosingGivesTheKeyboardBackToTheMainView) {
  const struct {
    const char* what;
    std::function<void(ui::Reader&)> close;
  } cases[] = {
      {"the close button", [](ui::Reader& r) { r.invoke_close_similar_panel(); }},
      {"labelling", [](ui::Reader& r) { r.invoke_label_similar_emails(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    panel_->open_similar_panel();
    ASSERT_TRUE(searched());
    EXPECT_EQ(main_view_focused_, 0);
    c.close(reader());
    EXPECT_FALSE(reader().get_similar_panel_open());
    EXPECT_EQ(main_view_focused_, 1);
    main_view_focused_ = 0;
  }
}

// Without a label nothing can be applied; the panel stays as it is.
TEST_F(SimilarPanelTest, WithoutLabelsApplyingDoesNothing) {
  labels_.clear();
  panel_->open_similar_panel();
  EXPECT_EQ(reader().get_similar_selected_index(), -1);
  ASSERT_TRUE(searched());
  EXPECT_EQ(senders().size(), 4u);
  reader().invoke_label_similar_emails();
  EXPECT_TRUE(reader().get_similar_panel_open());
  wait_for([] { return false; }, 100);
  EXPECT_TRUE(outcomes_.empty());
}

// Smart sorting off gives state 2; turning it on shows 3 at once, then 4
// when it fails, or the search again when it succeeds. A message that is
// not in the cache fails the search (4).
TEST_F(SimilarPanelTest, SmartSortingOffIsOfferedAndTurnedOn) {
  ASSERT_TRUE(core::storage::kv_setting_set(*db_, "smart_categories", "off"));
  bool succeed = false;
  int asked = 0;
  auto env = core_similar_environment(handle_);
  env.enable_smart_sorting = [this, &succeed, &asked](std::function<void(core::Result<void>)> done) {
    ++asked;
    if (succeed) (void)core::storage::kv_setting_set(*db_, "smart_categories", "on");
    runtime::post_to_ui([done = std::move(done), succeed]() {
      done(succeed ? core::Result<void>{} : core::Result<void>(std::unexpected(core::CoreError::message("réseau"))));
    });
  };
  make_panel(std::move(env));
  panel_->open_similar_panel();
  ASSERT_TRUE(searched());
  EXPECT_EQ(phase(), 2);
  // Pressed from another thread, nothing starts.
  std::thread([this] { reader().invoke_turn_on_smart_sorting(); }).join();
  EXPECT_EQ(phase(), 2);
  EXPECT_EQ(asked, 0);
  reader().invoke_turn_on_smart_sorting();
  EXPECT_EQ(phase(), 3) << "before anything is downloaded";
  ASSERT_TRUE(wait_for([this] { return phase() != 3; }));
  EXPECT_EQ(phase(), 4);
  succeed = true;
  reader().invoke_turn_on_smart_sorting();
  ASSERT_TRUE(wait_for([this] { return phase() == 1; }));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(senders().size(), 3u);

  open_ = SimilarSource{kAccount, "INBOX", 99};
  panel_->open_similar_panel();
  ASSERT_TRUE(searched());
  EXPECT_EQ(phase(), 4);
}

// A failed search offers smart sorting when its error is the core's
// "smart sorting is off" error itself; any other failure, also a text that
// merely contains it, is a failure.
// An open message not analysed yet gets its vector from the local model the
// stored vectors came from, never from another embedding: a model that
// cannot be loaded (these files are blank) makes the panel offer smart
// sorting instead of listing matches measured in another space.
TEST_F(SimilarPanelTest, AnUnanalysedMessageIsMeasuredOnlyWithTheLocalModel) {
  open_ = SimilarSource{kAccount, "INBOX", 6};
  panel_->open_similar_panel();
  ASSERT_TRUE(searched());
  EXPECT_EQ(phase(), 2);
  EXPECT_TRUE(rows().empty());
}

TEST_F(SimilarPanelTest, TheSearchErrorDecidesBetweenTheOfferAndTheFailure) {
  struct Case {
    const char* error;
    int phase;
  } cases[] = {{"similar:smart_off", 2}, {"recherche : similar:smart_off", 4}, {"réseau", 4}, {"similar:", 4}};
  for (const Case& c : cases) {
    auto env = core_similar_environment(handle_);
    env.search = [error = std::string(c.error)](SimilarSource, std::size_t,
                                                 std::function<void(core::Result<SimilarSearchAnswer>)> done) {
      done(std::unexpected(core::CoreError::message(error)));
    };
    make_panel(std::move(env));
    panel_->open_similar_panel();
    EXPECT_EQ(phase(), c.phase) << c.error;
  }
}

// A search that throws or whose task is cancelled still answers: the panel
// shows the failure instead of searching for ever, and the next search of
// the same reader works.
TEST_F(SimilarPanelTest, ASearchThatEndsAbnormallyStillAnswersWithAnError) {
  using Job = std::function<boost::asio::awaitable<core::Result<SimilarSearchAnswer>>()>;
  struct Case {
    const char* name;
    Job job;
  } cases[] = {
      {"throws",
       []() -> boost::asio::awaitable<core::Result<SimilarSearchAnswer>> {
         throw std::runtime_error("index corrompu");
         co_return SimilarSearchAnswer{};
       }},
      {"aborted operation",
       []() -> boost::asio::awaitable<core::Result<SimilarSearchAnswer>> {
         throw boost::system::system_error(boost::asio::error::operation_aborted);
         co_return SimilarSearchAnswer{};
       }},
  };
  for (const Case& c : cases) {
    std::optional<core::Result<SimilarSearchAnswer>> answer;
    auto env = core_similar_environment(handle_);
    env.search = [&answer, job = c.job](SimilarSource, std::size_t,
                                        std::function<void(core::Result<SimilarSearchAnswer>)> done) {
      similar_search_task(job, [&answer, done = std::move(done)](core::Result<SimilarSearchAnswer> r) {
        answer = r;
        done(std::move(r));
      });
    };
    make_panel(std::move(env));
    panel_->open_similar_panel();
    ASSERT_TRUE(wait_for([&] { return answer.has_value(); })) << c.name;
    ASSERT_FALSE(*answer) << c.name;
    EXPECT_EQ(answer->error().kind, core::ErrorKind::Message) << c.name;
    EXPECT_NE(answer->error().text().find("task "), std::string::npos) << answer->error().text();
    EXPECT_EQ(phase(), 4) << c.name;
  }
  make_panel(core_similar_environment(handle_));
  panel_->open_similar_panel();
  ASSERT_TRUE(wait_for([this] { return phase() == 1; })) << phase();
  EXPECT_FALSE(rows().empty());
}

// Answers are taken only for the search that is current: an answer for a
// panel closed and opened again is dropped. Each "more" asks for 25 more;
// more can be fetched only while a whole page came back.
TEST_F(SimilarPanelTest, StaleAnswersAreDroppedAndMoreAsksForMore) {
  std::vector<std::pair<std::size_t, std::function<void(core::Result<SimilarSearchAnswer>)>>> asked;
  auto env = core_similar_environment(handle_);
  env.search = [&asked](SimilarSource, std::size_t limit, std::function<void(core::Result<SimilarSearchAnswer>)> done) {
    asked.emplace_back(limit, std::move(done));
  };
  make_panel(std::move(env));
  auto answer = [](std::size_t n) {
    SimilarSearchAnswer a;
    a.threshold = 0.5f;
    for (std::size_t i = 0; i < n; ++i) {
      SimilarCandidate c;
      c.account = kAccount;
      c.folder = "INBOX";
      c.uid = static_cast<std::uint32_t>(100 + i);
      c.sender_address = "s" + std::to_string(i) + "@example.org";
      c.score = 0.9f - 0.01f * static_cast<float>(i);
      a.candidates.push_back(std::move(c));
    }
    return a;
  };

  panel_->open_similar_panel();
  reader().invoke_close_similar_panel();
  EXPECT_FALSE(reader().get_similar_panel_open());
  panel_->open_similar_panel();
  ASSERT_EQ(asked.size(), 2u);
  asked[0].second(answer(3));
  EXPECT_EQ(phase(), 0) << "the answer of the closed panel";
  EXPECT_TRUE(rows().empty());
  asked[1].second(answer(25));
  EXPECT_EQ(phase(), 1);
  EXPECT_EQ(rows().size(), 25u);
  EXPECT_TRUE(reader().get_similar_has_more());

  // A user's untick survives the longer list.
  reader().invoke_toggle_similar_row(0);
  reader().invoke_show_more_similar();
  reader().invoke_show_more_similar();
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[2].first, 50u);
  EXPECT_EQ(asked[3].first, 75u);
  EXPECT_EQ(phase(), 0);
  asked[2].second(answer(50));
  EXPECT_EQ(phase(), 0) << "superseded by the second request";
  asked[3].second(answer(30));
  EXPECT_EQ(phase(), 1);
  EXPECT_EQ(rows().size(), 30u);
  EXPECT_FALSE(reader().get_similar_has_more());
  EXPECT_FALSE(rows()[0].checked);
  EXPECT_TRUE(rows()[29].checked) << "new good matches are ticked";

  // A failure other than smart sorting off.
  reader().invoke_show_more_similar();
  asked.back().second(std::unexpected(core::CoreError::message("disque plein")));
  EXPECT_EQ(phase(), 4);
}

}  // namespace
}  // namespace kelv::app::reply
