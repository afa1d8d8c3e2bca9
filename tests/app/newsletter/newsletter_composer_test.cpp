// A newsletter sent from the composer, against the loopback stand-in of
// the maker's lists service: only a sending domain known to be ready lets
// it go at once; problems, a check still running, and an answer that
// cannot be read all ask first, and confirming sends. A list whose
// newsletter still runs refuses another, with the reason in the composer.
// The lists client first: it names the network layer in a way a later
// core::net declaration would shadow.
#include "core/lists/lists_service.h"

#include <nlohmann/json.hpp>

#include "composer_fixture.h"

#include "app/ui/globals.h"
#include "core/api/directory_config.h"
#include "core/storage/features/newsletter_jobs.h"
#include "core/storage/features/reply_drafts.h"
#include "support/maker_stand_in.h"

namespace kelv::test::newsletter {
namespace {

using composer::ComposerTest;

class ComposerNewsletterGate : public ComposerTest {
 protected:
  void SetUp() override {
    ComposerTest::SetUp();
    if (HasFatalFailure()) return;
    maker_.set_newsletter_list({{"id", "l1"}, {"name", "Nouvelles"}, {"slug", "nouvelles"},
                                {"senderName", "Atelier"}, {"senderAddress", "me@example.org"},
                                {"counts", {{"active", 2}}}},
                               {{{"id", "s1"}, {"email", "ann@example.net"}}, {{"id", "s2"}, {"email", "bob@example.net"}}});
    maker_.set_newsletter_list({{"id", "l2"}, {"name", "Gelée"}, {"suspended", false}}, {});
    lists_session_ = [url = maker_.base_url()]() -> core::Result<core::lists::ListsSession> {
      return core::lists::ListsSession{{url, "tok"}, core::api::build_lists_http_client(), 1};
    };
    use_account(account_);
  }

  // A new message to the list "Nouvelles", with a subject, once the lists
  // are loaded.
  void write_newsletter() {
    handlers().open_new_message();
    ASSERT_TRUE(wait_for([&] { return !handlers().newsletter().lists().empty(); }));
    composer().invoke_recipient_text_accepted(0, "nouv");
    ASSERT_TRUE(composer().get_newsletter_mode());
    composer().set_subject(QStringLiteral("June news"));
    composer().set_composer_body(QStringLiteral("The workshop opens again on Monday."));
    composer().invoke_draft_edited();
  }
  std::size_t jobs() { return core::storage::newsletter_jobs_recent(*db_)->size(); }
  std::size_t saved_drafts() {
    const auto drafts = core::storage::reply_drafts_list(*db_, kAccount);
    return drafts ? drafts->size() : 0;
  }

  // The real clock: a check left unanswered is still waiting when the test
  // ends, and its request must find the clock it started under.
  MakerStandIn maker_;
};

TEST_F(ComposerNewsletterGate, OnlyADomainKnownToBeReadySendsWithoutAQuestion) {
  struct Case {
    const char* name;
    StandInReply answer;
    // Wait for the check's answer before sending.
    bool answered;
    bool asks;
    bool unchecked;
    const char* domain;
    const char* problems;
  };
  const Case cases[] = {
      {"ready", reply(200, {}, R"({"domain":"example.org","ok":true,"checks":[{"level":"warn","title":"DKIM"}]})"),
       true, false, false, "", ""},
      {"problems", reply(200, {}, R"({"domain":"mail.example.org","ok":false,"checks":[
         {"level":"fail","title":"SPF"},{"level":"warn","title":"DKIM"},{"level":"x","title":"DMARC"}]})"),
       true, true, false, "mail.example.org", "SPF, DMARC"},
      {"answer without a domain", reply(200, {}, R"({"ok":true,"checks":[]})"), true, true, true, "example.org", ""},
      {"ok that is no boolean", reply(200, {}, R"({"domain":"example.org","ok":"yes"})"), true, true, true,
       "example.org", ""},
      {"not JSON", reply(200, {{"Content-Type", "text/html"}}, "<html>maintenance</html>"), true, true, true,
       "example.org", ""},
      {"service failure", reply(503, {}, R"({"error":"unavailable"})"), true, true, true, "example.org", ""},
      {"check still running", silent_reply(), false, true, true, "example.org", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts on a list without a running newsletter.
    const auto earlier = core::storage::newsletter_jobs_recent(*db_);
    ASSERT_TRUE(earlier);
    for (const auto& j : *earlier) ASSERT_TRUE(core::storage::newsletter_job_set_status(*db_, j.id, "done", std::nullopt));
    maker_.set_domain_check(c.answer);
    const auto before = jobs();
    write_newsletter();
    if (HasFatalFailure()) return;
    if (c.answered) {
      ASSERT_TRUE(wait_for([&] { return !handlers().newsletter().check_pending(); }));
    } else {
      settle();
      EXPECT_EQ(composer().get_newsletter_domain_check(), 1);
    }
    composer().invoke_send_clicked();
    if (!c.asks) {
      EXPECT_EQ(composer().get_composer_confirmation(), 0);
      ASSERT_TRUE(wait_for([&] { return !handlers().draft(); }));
      EXPECT_EQ(jobs(), before + 1);
      continue;
    }
    EXPECT_EQ(composer().get_composer_confirmation(), app::composer::kConfirmNewsletterDomain);
    EXPECT_EQ(composer().get_newsletter_domain_unchecked(), c.unchecked);
    EXPECT_EQ(composer().get_dns_problem_domain().toStdString(), c.domain);
    EXPECT_EQ(composer().get_dns_problems().toStdString(), c.problems);
    settle();
    EXPECT_EQ(jobs(), before) << "nothing leaves before the answer";
    composer().invoke_send_confirmed();
    EXPECT_EQ(composer().get_composer_confirmation(), 0);
    ASSERT_TRUE(wait_for([&] { return !handlers().draft(); }));
    EXPECT_EQ(jobs(), before + 1) << "confirming sends";
    EXPECT_EQ(composer().get_notice().kind, app::ui::ComposerNoticeKind::MailingStarted);
  }
}

// The refusal reaches the writer as the composer's notice; the draft stays
// as it was, its saved copy too, and a suspended list is never offered.
// Once the list's newsletter ended, the same draft goes.
TEST_F(ComposerNewsletterGate, AListWhoseNewsletterStillRunsRefusesAnother) {
  core::records::NewsletterJob running;
  running.id = "earlier";
  running.accountId = kAccount;
  running.listId = "l1";
  running.listName = "Nouvelles";
  running.subject = "May news";
  running.status = "running";
  ASSERT_TRUE(core::storage::newsletter_job_insert(*db_, running));

  write_newsletter();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(handlers().newsletter().lists().size(), 1u) << "the suspended list is not offered";
  ASSERT_TRUE(wait_for([&] { return !handlers().newsletter().check_pending(); }));
  handlers().save_open_draft();
  ASSERT_TRUE(wait_for([&] { return saved_drafts() == 1; }));
  composer().invoke_send_clicked();
  ASSERT_TRUE(wait_for([&] { return composer().get_composer_notice().kind == app::ui::ComposerNoticeKind::MessageNotSent; }));
  EXPECT_EQ(composer().get_composer_notice().text,
            QStringLiteral("a newsletter to this list is already being sent: wait until it ends or stop it"));
  EXPECT_FALSE(composer().get_send_in_progress());
  ASSERT_TRUE(handlers().draft());
  EXPECT_EQ(handlers().draft()->subject, "June news");
  EXPECT_TRUE(composer().get_newsletter_mode());
  EXPECT_EQ(jobs(), 1u);
  settle();
  EXPECT_EQ(saved_drafts(), 1u) << "a refused start keeps the saved copy";

  ASSERT_TRUE(core::storage::newsletter_job_set_status(*db_, "earlier", "done", std::nullopt));
  composer().invoke_send_clicked();
  ASSERT_TRUE(wait_for([&] { return !handlers().draft(); }));
  EXPECT_EQ(jobs(), 2u);
}

// What the card says stands in the way follows what the send refuses:
// text still being typed in any field is another recipient, blanks are not.
TEST_F(ComposerNewsletterGate, TypedTextIsAnotherRecipientBlanksAreNot) {
  write_newsletter();
  ASSERT_FALSE(HasFatalFailure());
  const struct {
    int field;
    const char* text;
    bool other;
  } cases[] = {
      {0, "ann", true},       {0, " \t ", false}, {1, "bob@exam", true},
      {1, "", false},         {2, "x", true},      {2, "\u00a0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " '" + c.text + "'");
    composer().invoke_recipient_text_edited(c.field, QString::fromUtf8(c.text));
    EXPECT_EQ(composer().get_newsletter_other_recipients(), c.other);
    EXPECT_EQ(composer().get_can_send(), !c.other);
    composer().invoke_recipient_text_edited(c.field, QString());
  }
  EXPECT_TRUE(composer().get_newsletter_mode());
}

}  // namespace
}  // namespace kelv::test::newsletter
