// A newsletter written in the composer, end to end: the user's lists and
// the domain check from a loopback stand-in of the lists service named by
// the stored settings, and one copy per subscriber through the SMTP sink,
// each read back by Python's `email`.
#include <nlohmann/json.hpp>

#include "composer_peers_fixture.h"

#include "app/ui/globals.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/newsletter_jobs.h"
#include "support/http_stand_in.h"

namespace kelv::test::composer {
namespace {

TEST_F(ComposerPeersTest, ANewsletterReachesEachSubscriberThroughTheSink) {
  test::HttpStandIn lists;
  lists.route("/v1/lists", test::reply(200, {}, R"({"lists":[{"id":"l1","name":"Nouvelles","senderName":"Atelier",
    "senderAddress":"news@example.org","counts":{"active":2}}]})"));
  lists.route("/v1/lists/domain-check", test::reply(200, {}, R"({"domain":"example.org","ok":true,"checks":[]})"));
  lists.route("/v1/lists/l1", test::reply(200, {}, R"({"id":"l1","name":"Nouvelles","listId":"<nouvelles.l1.lists.example>",
    "commandAddress":"cmd@lists.example"})"));
  lists.route("/v1/lists/l1/subscribers", [](const test::StandInRequest&) {
    nlohmann::json items = nlohmann::json::array();
    for (int n : {1, 2})
      items.push_back({{"id", "s" + std::to_string(n)}, {"email", "user" + std::to_string(n) + "@example.net"},
                       {"name", "User " + std::to_string(n)},
                       {"unsubscribeUrl", "https://lists.example/u/" + std::to_string(n)}});
    return test::reply(200, {}, nlohmann::json{{"items", items}, {"total", 2}}.dump());
  });
  ASSERT_TRUE(core::storage::kv_setting_set(*db_, "listes_base_url", lists.url("")));
  ASSERT_TRUE(core::storage::kv_setting_set(*db_, "directory_session_token", "tok"));
  start(0);

  handlers().open_new_message();
  // The text accepted next, "nouv", has to find the list "Nouvelles", so the lists must have
  // arrived first.
  ASSERT_TRUE(wait_for([&] { return handlers().newsletter().lists().size() == 1; }));
  composer().invoke_recipient_text_accepted(0, "nouv");
  ASSERT_TRUE(composer().get_newsletter_mode());
  ASSERT_TRUE(wait_for([&] { return composer().get_newsletter_domain_check() == 2; }));
  EXPECT_TRUE(composer().get_newsletter_domain_ok());
  // Subject and body are both set before the single draft_edited, so that one call covers the two.
  composer().set_subject(QStringLiteral("Nouvelles de juin"));
  composer().set_composer_body(QStringLiteral("Bonjour,\n\nL'atelier rouvre lundi.\n"));
  composer().invoke_draft_edited();
  composer().invoke_send_clicked();
  // The draft closes once the mailing has started, which is why the copies are waited for
  // separately below.
  ASSERT_TRUE(wait_for([&] { return !handlers().draft(); }));
  EXPECT_EQ(composer().get_notice().kind, app::ui::ComposerNoticeKind::MailingStarted);

  // One copy every 3 seconds.
  ASSERT_TRUE(wait_for([&] { return delivered() == 2; }, 30000)) << delivered();
  // A set, because which subscriber lands in 1.eml is not fixed; two copies to the same person
  // would collapse to one entry and fail the comparison.
  std::set<std::string> to;
  for (const char* name : {"1.eml", "2.eml"}) {
    const auto m = python_reads(out_ / name);
    EXPECT_TRUE(m["defects"].empty()) << m.dump();
    to.insert(m["headers"]["To"].get<std::string>());
    EXPECT_EQ(m["headers"]["Subject"], "Nouvelles de juin");
    // This value comes only from the list's own route, not from the listing of all lists.
    EXPECT_EQ(m["headers"]["List-Id"], "<nouvelles.l1.lists.example>");
    EXPECT_TRUE(m["headers"].contains("List-Unsubscribe")) << m.dump();
  }
  EXPECT_EQ(to, (std::set<std::string>{"User 1 <user1@example.net>", "User 2 <user2@example.net>"}));
  auto jobs = core::storage::newsletter_jobs_recent(*db_);
  ASSERT_TRUE(jobs);
  ASSERT_EQ(jobs->size(), 1u);
  // Both copies can be in the sink before the job is marked done, so the row is read afresh on
  // each poll; the jobs fetched above are a snapshot.
  ASSERT_TRUE(wait_for([&] {
    auto job = core::storage::newsletter_job_get(*db_, (*jobs)[0].id);
    return job && job->status == "done";
  }, 10000));
  EXPECT_EQ(core::storage::newsletter_job_get(*db_, (*jobs)[0].id)->sent, 2);
}

}  // namespace
}  // namespace kelv::test::composer
