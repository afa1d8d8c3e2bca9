// A newsletter from the composer, end to end: the lists and their
// subscribers from the stand-in of the maker's lists service named by the
// stored settings, a domain check whose answer cannot be read (the writer
// is asked), the draft's saved copy discarded once the newsletter is under
// way, then one copy per subscriber through the SMTP sink, each read back
// by Python's `email`.
#include <nlohmann/json.hpp>

#include "composer_peers_fixture.h"

#include "app/ui/globals.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/newsletter_jobs.h"
#include "core/storage/features/reply_drafts.h"
#include "support/maker_stand_in.h"

namespace kelv::test::newsletter {
namespace {

using composer::ComposerPeersTest;

TEST_F(ComposerPeersTest, AnUncheckedDomainAsksThenEachSubscriberGetsACopy) {
  MakerStandIn maker;
  maker.set_newsletter_list({{"id", "l1"}, {"name", "Atelier"}, {"slug", "atelier"}, {"senderName", "Atelier Lima"},
                             {"senderAddress", "alice@example.test"}, {"counts", {{"active", 2}}},
                             {"listId", "<atelier.l1.lists.example>"}, {"commandAddress", "cmd@lists.example"}},
                            {{{"id", "s1"}, {"email", "ann@example.net"}, {"name", "Ann"},
                              {"unsubscribeUrl", "https://lists.example/u/1"}},
                             {{"id", "s2"}, {"email", "bob@example.net"}, {"name", "Bob"},
                              {"unsubscribeUrl", "https://lists.example/u/2"}}});
  maker.set_domain_check(reply(502, {{"Content-Type", "text/html"}}, "<html>Bad gateway</html>"));
  ASSERT_TRUE(core::storage::kv_setting_set(*db_, "listes_base_url", maker.base_url()));
  ASSERT_TRUE(core::storage::kv_setting_set(*db_, "directory_session_token", "tok"));
  start(0);

  handlers().open_new_message();
  ASSERT_TRUE(wait_for([&] { return handlers().newsletter().lists().size() == 1; }));
  composer().invoke_recipient_text_accepted(0, "atel");
  ASSERT_TRUE(composer().get_newsletter_mode());
  ASSERT_TRUE(wait_for([&] { return !handlers().newsletter().check_pending(); }));
  EXPECT_EQ(maker.domains_checked(), std::vector<std::string>{"example.test"});
  EXPECT_EQ(composer().get_newsletter_domain_check(), 0) << "no verdict";
  composer().set_subject(QStringLiteral("Cours du soir"));
  composer().set_composer_body(QStringLiteral("Bonjour,\n\nLes cours du soir reprennent lundi.\n"));
  composer().invoke_draft_edited();
  // Without an address recipient the draft stays on this device.
  handlers().save_open_draft();
  ASSERT_TRUE(wait_for([&] { return core::storage::reply_drafts_list(*db_, kAccount)->size() == 1; }, 30000));
  composer().invoke_send_clicked();
  ASSERT_EQ(composer().get_composer_confirmation(), app::composer::kConfirmNewsletterDomain);
  EXPECT_TRUE(composer().get_newsletter_domain_unchecked());
  EXPECT_EQ(composer().get_dns_problem_domain(), QStringLiteral("example.test"));
  EXPECT_EQ(delivered(), 0);
  composer().invoke_send_confirmed();
  ASSERT_TRUE(wait_for([&] { return !handlers().draft(); }));
  // A newsletter under way needs no draft: its saved copy goes.
  EXPECT_TRUE(wait_for([&] { return core::storage::reply_drafts_list(*db_, kAccount)->empty(); }, 30000));

  // One copy every 3 seconds.
  ASSERT_TRUE(wait_for([&] { return delivered() == 2; }, 30000)) << delivered();
  std::set<std::string> to;
  for (const char* name : {"1.eml", "2.eml"}) {
    const auto m = python_reads(out_ / name);
    EXPECT_TRUE(m["defects"].empty()) << m.dump();
    to.insert(m["headers"]["To"].get<std::string>());
    EXPECT_EQ(m["headers"]["Subject"], "Cours du soir");
    EXPECT_EQ(m["headers"]["List-Id"], "<atelier.l1.lists.example>");
    bool body = false;
    for (const auto& p : m["parts"])
      body = body || (p["content"].is_string() && p["content"].get<std::string>().find("Les cours du soir reprennent lundi.") !=
                                                       std::string::npos);
    EXPECT_TRUE(body) << m.dump();
  }
  EXPECT_EQ(to, (std::set<std::string>{"Ann <ann@example.net>", "Bob <bob@example.net>"}));
  auto jobs = core::storage::newsletter_jobs_recent(*db_);
  ASSERT_TRUE(jobs);
  ASSERT_EQ(jobs->size(), 1u);
  EXPECT_EQ((*jobs)[0].total, 2);
  ASSERT_TRUE(wait_for([&] {
    auto job = core::storage::newsletter_job_get(*db_, (*jobs)[0].id);
    return job && job->status == "done";
  }, 10000));
  EXPECT_EQ(core::storage::newsletter_job_get(*db_, (*jobs)[0].id)->sent, 2);
}

}  // namespace
}  // namespace kelv::test::newsletter
