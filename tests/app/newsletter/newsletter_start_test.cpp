// Starting a newsletter against the loopback stand-in of the maker's lists
// service and a real database: what is refused before anything is stored
// (and before any request for a blank subject), the job recorded at the
// start, and one running job per list.
// The lists client first: it names the network layer in a way a later
// core::net declaration would shadow.
#include "core/lists/lists_service.h"

#include <gtest/gtest.h>

#include <regex>

#include "app/newsletter/newsletter_start.h"
#include "core/api/directory_config.h"
#include "core/storage/db/accounts.h"
#include "core/storage/features/newsletter_jobs.h"
#include "shim/clock.h"
#include "shim/runtime.h"
#include "support/maker_stand_in.h"
#include "support/temp_dir.h"

namespace kelv::test::newsletter {
namespace {

namespace asio = boost::asio;
using app::newsletter::StartResult;

nlohmann::json subscriber(int n) {
  return {{"id", "s" + std::to_string(n)}, {"email", "user" + std::to_string(n) + "@example.net"}};
}

std::vector<nlohmann::json> subscribers(int count) {
  std::vector<nlohmann::json> out;
  for (int n = 1; n <= count; ++n) out.push_back(subscriber(n));
  return out;
}

class NewsletterStart : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = core::storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'c'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    db_ = *db;
    core::records::Account a;
    a.id = "acc";
    a.email = "me@example.org";
    a.imapHost = a.smtpHost = "127.0.0.1";
    a.imapPort = a.smtpPort = 1;
    a.createdAt = 1;
    ASSERT_TRUE(core::storage::account_insert(*db_, a));
    maker_.set_newsletter_list({{"id", "l1"}, {"name", "Nouvelles"}, {"counts", {{"active", 3}}}}, subscribers(3));
  }

  StartResult start(const std::string& list, const std::string& subject, std::uint8_t lang = 1,
                    const std::string& account = "acc") {
    app::newsletter::NewsletterStartEnv env;
    env.db = db_;
    env.lists = [url = maker_.base_url()]() -> core::Result<core::lists::ListsSession> {
      return core::lists::ListsSession{{url, "tok"}, core::api::build_lists_http_client(), 1};
    };
    env.start_sending = [this](const std::string& id) { started_.push_back(id); };
    env.lang = lang;
    auto run = shim::block_on([&]() -> asio::awaitable<StartResult> {
      co_return co_await app::newsletter::start_newsletter(env, account, list, subject, "Bonjour,\n\nÀ lundi.\n");
    });
    EXPECT_TRUE(run) << "the task ran to its end";
    return run ? *run : StartResult(std::unexpected(std::string("interrupted")));
  }
  std::size_t jobs() { return core::storage::newsletter_jobs_recent(*db_)->size(); }
  std::size_t lists_requests() {
    std::size_t n = 0;
    for (const auto& r : maker_.api.requests()) n += r.target.starts_with("/v1/lists") ? 1 : 0;
    return n;
  }

  shim::ScopedManualClock clock_;
  TempDir dir_;
  std::shared_ptr<core::storage::CacheDb> db_;
  MakerStandIn maker_;
  std::vector<std::string> started_;
};

TEST_F(NewsletterStart, RefusalsStoreAndStartNothing) {
  maker_.set_newsletter_list({{"id", "paused"}, {"name", "Paused"}, {"suspended", false}}, subscribers(2));
  maker_.set_newsletter_list({{"id", "banned"}, {"name", "Banned"}, {"suspended", "2026-11-02"}}, subscribers(2));
  maker_.set_newsletter_list({{"id", "empty"}, {"name", "Empty"}}, {});
  maker_.set_newsletter_list({{"id", "open"}, {"name", "Open"}, {"suspended", nullptr}}, subscribers(1));
  struct Case {
    const char* name;
    std::string list, subject, account;
    std::uint8_t lang;
    std::string error;  // empty: any non-empty text
  };
  const Case cases[] = {
      {"blank subject", "l1", " \t\u00a0", "acc", 1, "add a subject to the newsletter"},
      {"blank subject, French", "l1", "", "acc", 0, "ajoutez un objet à la newsletter"},
      {"blank subject, German", "l1", " ", "acc", 2, "Fügen Sie dem Newsletter einen Betreff hinzu"},
      {"suspended, even false", "paused", "News", "acc", 1,
       "this list has been suspended by Tellvane: sending is not possible"},
      {"suspended with a date", "banned", "News", "acc", 2,
       "Diese Liste wurde von Tellvane gesperrt: Versand nicht möglich"},
      {"no subscriber", "empty", "News", "acc", 0, "cette liste n'a encore aucun abonné inscrit"},
      {"unknown list", "nope", "News", "acc", 1, ""},
      {"list id that is no identifier", "../accounts", "News", "acc", 1, ""},
      {"unknown account", "l1", "News", "ghost", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = lists_requests();
    const auto r = start(c.list, c.subject, c.lang, c.account);
    ASSERT_FALSE(r);
    if (c.error.empty()) EXPECT_FALSE(r.error().empty());
    else EXPECT_EQ(r.error(), c.error);
    if (std::string(c.name).starts_with("blank subject")) {
      EXPECT_EQ(lists_requests(), before) << "refused before any request";
    }
  }
  EXPECT_EQ(jobs(), 0u);
  EXPECT_TRUE(started_.empty());
  // A null suspension is no suspension.
  EXPECT_TRUE(start("open", "News"));
}

TEST_F(NewsletterStart, TheJobIsRecordedRunningWithTheListsRecipients) {
  // Two pages of subscribers: the total counts them all.
  maker_.set_newsletter_list({{"id", "big"}, {"name", "Grande"}}, subscribers(501));
  const auto r = start("big", "  Nouvelles de juin \n");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(std::regex_match(r->id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << r->id;
  EXPECT_EQ(started_, std::vector<std::string>{r->id}) << "its sending starts once it is stored";
  auto stored = core::storage::newsletter_job_get(*db_, r->id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->accountId, "acc");
  EXPECT_EQ(stored->listId, "big");
  EXPECT_EQ(stored->listName, "Grande");
  EXPECT_EQ(stored->subject, "Nouvelles de juin");
  EXPECT_EQ(stored->body_text, "Bonjour,\n\nÀ lundi.\n") << "the body as written";
  EXPECT_EQ(stored->status, "running");
  EXPECT_EQ(stored->total, 501);
  EXPECT_EQ(stored->sent, 0);
  EXPECT_EQ(stored->failed, 0);
  EXPECT_EQ(stored->error, std::nullopt);
  EXPECT_EQ(stored->createdAt, 1'700'000'000);
  EXPECT_EQ(stored->updatedAt, 1'700'000'000);
}

TEST_F(NewsletterStart, AListWithoutANameIsCalledListInTheInterfaceLanguage) {
  struct Case {
    std::uint8_t lang;
    const char* word;
  };
  for (const Case c : {Case{0, "liste"}, Case{1, "list"}, Case{2, "Liste"}, Case{7, "liste"}}) {
    const std::string id = "anon" + std::to_string(c.lang);
    maker_.set_newsletter_list({{"id", id}, {"name", 12}}, subscribers(1));
    const auto r = start(id, "News", c.lang);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->listName, c.word);
  }
}

// A second start on a list whose newsletter still runs is refused; other
// lists go on, and the list takes a new one once its job no longer runs.
TEST_F(NewsletterStart, OneRunningNewsletterPerList) {
  maker_.set_newsletter_list({{"id", "l2"}, {"name", "Other"}}, subscribers(1));
  const auto first = start("l1", "First");
  ASSERT_TRUE(first) << first.error();
  struct Case {
    std::uint8_t lang;
    const char* text;
  };
  for (const Case c : {Case{0, "une newsletter de cette liste est déjà en cours d'envoi : attendez sa fin ou arrêtez-la"},
                       Case{1, "a newsletter to this list is already being sent: wait until it ends or stop it"},
                       Case{2, "Für diese Liste wird bereits ein Newsletter versendet: Warten Sie das Ende ab oder "
                               "brechen Sie ihn ab"}}) {
    const auto second = start("l1", "Second", c.lang);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), c.text);
  }
  EXPECT_EQ(jobs(), 1u);
  EXPECT_EQ(started_.size(), 1u);
  EXPECT_TRUE(start("l2", "Elsewhere"));

  ASSERT_TRUE(core::storage::newsletter_job_set_status(*db_, first->id, "paused", std::nullopt));
  EXPECT_TRUE(start("l1", "Again"));
  EXPECT_EQ(jobs(), 3u);
}

}  // namespace
}  // namespace kelv::test::newsletter
