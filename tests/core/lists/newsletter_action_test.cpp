// The user's pause, resume and cancel on a newsletter job, from every state.
#include "core/lists/newsletter_action.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/storage/features/features_fixture.h"
#include "core/storage/features/newsletter_jobs.h"

namespace kelv::core::lists {
namespace {

// Puts a recording starter and a job factory over the fixture database. Each test inserts jobs
// directly in the status it needs, calls newsletter_action on them, then checks the returned job,
// the stored row and the ids in started. No send loop runs here: a "running" job is just a row
// with that status.
class NewsletterCommands : public test::features::FeaturesTest {
 protected:
  // Ids handed to the starter, in call order. It grows over a whole test, so a test that compares
  // it exactly has to clear it or count everything started so far.
  std::vector<std::string> started;
  // Records and does nothing else, so a status change seen by a test was written by
  // newsletter_action itself.
  NewsletterStarter starter = [this](const std::string& id) { started.push_back(id); };

  // Jobs share account a1 and, unless told otherwise, list l1: two calls without a list name give
  // two jobs that compete for the same list.
  std::string add_job(const std::string& status, std::optional<std::string> error = std::nullopt,
                      const std::string& list = "l1") {
    records::NewsletterJob job;
    job.id = "job-" + std::to_string(++n_);
    job.accountId = "a1";
    job.listId = list;
    job.listName = "List";
    job.subject = "News";
    job.status = status;
    EXPECT_TRUE(storage::newsletter_job_insert(*db, job));
    // The error text is written by a second call that repeats the same status, so the job's state
    // stays the one asked for.
    if (error) {
      EXPECT_TRUE(storage::newsletter_job_set_status(*db, job.id, status, error));
    }
    return job.id;
  }

 private:
  int n_ = 0;
};

// The rows of earlier cases stay in the database, all on list l1, so the order matters. The one
// successful resume comes while no other job of the list runs; job-4 is running from then on, and
// a second successful resume added below it would meet the one-send-per-list rule.
TEST_F(NewsletterCommands, EveryStateAndAction) {
  struct Case {
    const char* before;
    NewsletterAction action;
    const char* after;
    // An error, not merely an unchanged status: pausing a done job leaves it done and still
    // succeeds, while resuming it is an error.
    bool refused;
  };
  const Case cases[] = {
      {"running", NewsletterAction::Pause, "paused", false},
      {"paused", NewsletterAction::Pause, "paused", false},
      {"done", NewsletterAction::Pause, "done", false},
      {"paused", NewsletterAction::Resume, "running", false},
      {"running", NewsletterAction::Resume, "running", true},
      {"done", NewsletterAction::Resume, "done", true},
      {"cancelled", NewsletterAction::Resume, "cancelled", true},
      {"running", NewsletterAction::Cancel, "cancelled", false},
      {"paused", NewsletterAction::Cancel, "cancelled", false},
      {"done", NewsletterAction::Cancel, "done", false},
  };
  for (const auto& c : cases) {
    // The check at the end of the loop compares the whole vector, so ids of earlier cases must go.
    started.clear();
    const auto id = add_job(c.before);
    auto r = newsletter_action(*db, id, c.action, starter);
    const auto label = std::string(c.before) + " action " + std::to_string(static_cast<int>(c.action));
    if (c.refused) {
      ASSERT_FALSE(r) << label;
      // Language 1 is English. Job-4 of the same list is running during these refusals, yet the
      // job's own state gives the reason.
      EXPECT_EQ(r.error().text(1), "invalid: this send is not paused") << label;
    } else {
      ASSERT_TRUE(r) << label << ": " << r.error().text();
      EXPECT_EQ(r->status, c.after) << label;
    }
    // The row is read back as well, since a correct returned job would not prove that anything was
    // stored.
    EXPECT_EQ(storage::newsletter_job_get(*db, id)->status, c.after) << label;
    // The starter is called once, with this id, for a resume that went through, and not at all for
    // a pause, a cancel or a refusal.
    const bool resumed = c.action == NewsletterAction::Resume && !c.refused;
    EXPECT_EQ(started, resumed ? std::vector<std::string>{id} : std::vector<std::string>{}) << label;
  }
}

// One job goes through the whole chain: paused with an error, running, paused, cancelled, then a
// resume that must fail.
TEST_F(NewsletterCommands, ResumeClearsTheFailureAndCancelIsFinal) {
  const auto id = add_job("paused", std::string("SMTP : 421 try later"));
  auto resumed = newsletter_action(*db, id, NewsletterAction::Resume, starter);
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed->status, "running");
  // The old failure text goes with the resume, or a running job would still show why it had
  // stopped.
  EXPECT_FALSE(resumed->error);
  ASSERT_TRUE(newsletter_action(*db, id, NewsletterAction::Pause, starter));
  ASSERT_TRUE(newsletter_action(*db, id, NewsletterAction::Cancel, starter));
  EXPECT_FALSE(newsletter_action(*db, id, NewsletterAction::Resume, starter));
  // The one start is the first resume; the pause, the cancel and the refused resume added none.
  EXPECT_EQ(started.size(), 1u);

  // An unknown id is an error of its own kind, unlike a pause that has nothing to change.
  auto missing = newsletter_action(*db, "nope", NewsletterAction::Pause, starter);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
  // Numbers map to actions through an optional: 1 is Resume, while 3 and -1 give an empty result
  // instead of being cast to an action.
  EXPECT_EQ(newsletter_action_of(1), NewsletterAction::Resume);
  EXPECT_FALSE(newsletter_action_of(3));
  EXPECT_FALSE(newsletter_action_of(-1));
}

// A list sends one newsletter at a time: a paused job of a list whose other
// job runs stays paused, with the reason; other lists are not concerned.
TEST_F(NewsletterCommands, ResumeWaitsForTheListsRunningJob) {
  const auto running = add_job("running");
  const auto paused = add_job("paused", std::string("SMTP : 421 try later"));
  const auto elsewhere = add_job("paused", std::nullopt, "l2");
  // The same refusal in each language: 0 French, 1 English, 2 German.
  const struct {
    int lang;
    const char* text;
  } refusals[] = {
      {0, "invalid: une newsletter de cette liste est déjà en cours d'envoi : attendez sa fin ou arrêtez-la"},
      {1, "invalid: a newsletter to this list is already being sent: wait until it ends or stop it"},
      {2, "invalid: Für diese Liste wird bereits ein Newsletter versendet: Warten Sie das Ende ab oder brechen Sie ihn "
          "ab"},
  };
  // Asking three times also shows that a refusal leaves the job resumable and the next answer the
  // same.
  for (const auto& r : refusals) {
    auto refused = newsletter_action(*db, paused, NewsletterAction::Resume, starter);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(r.lang), r.text);
  }
  auto kept = storage::newsletter_job_get(*db, paused);
  EXPECT_EQ(kept->status, "paused");
  EXPECT_EQ(kept->error, "SMTP : 421 try later") << "a refused resume changes nothing";
  EXPECT_TRUE(started.empty());

  // This job is on l2, so the job running on l1 does not hold it back.
  ASSERT_TRUE(newsletter_action(*db, elsewhere, NewsletterAction::Resume, starter));
  // Pausing the running job frees the list, and the very call that was refused above now succeeds.
  ASSERT_TRUE(newsletter_action(*db, running, NewsletterAction::Pause, starter));
  auto resumed = newsletter_action(*db, paused, NewsletterAction::Resume, starter);
  ASSERT_TRUE(resumed) << resumed.error().text();
  EXPECT_EQ(resumed->status, "running");
  EXPECT_EQ(started, (std::vector<std::string>{elsewhere, paused}));
}

}  // namespace
}  // namespace kelv::core::lists
