// The send loop's own status changes never overwrite the user's.
#include <gtest/gtest.h>

#include "core/lists/newsletter_status.h"
#include "core/storage/features/features_fixture.h"
#include "core/storage/features/newsletter_jobs.h"

namespace kelv::core::lists {
namespace {

// Adds nothing to the base fixture; the tests need only its database.
class NewsletterStatus : public test::features::FeaturesTest {};

// The loop may move a job only out of "running". Once the user has paused or cancelled it, the
// loop's later change must be dropped.
TEST_F(NewsletterStatus, OnlyARunningJobMoves) {
  struct Case {
    const char* before;
    const char* to;
    bool moved;
    const char* after;
  };
  const Case cases[] = {
      {"running", "paused", true, "paused"},
      {"running", "done", true, "done"},
      {"cancelled", "paused", false, "cancelled"},  // the user's cancel stays
      {"paused", "done", false, "paused"},
  };
  int n = 0;
  for (const auto& c : cases) {
    records::NewsletterJob job;
    job.id = "job-" + std::to_string(++n);
    job.accountId = "a1";
    job.listId = "l1";
    job.listName = "List";
    job.subject = "News";
    job.status = c.before;
    ASSERT_TRUE(storage::newsletter_job_insert(*db, job));
    // A dropped change is not an error: the result holds false. The same error text goes with each
    // case, as when a send fails while the user acts.
    auto r = newsletter_job_leave_running(*db, job.id, c.to, std::string("SMTP: 421"));
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*r, c.moved) << c.before << " -> " << c.to;
    auto back = storage::newsletter_job_get(*db, job.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, c.after) << c.before << " -> " << c.to;
  }
  // For an unknown job the count is simply 0, while a status change is answered with NotFound.
  EXPECT_EQ(newsletter_job_sent_count(*db, "nope"), 0);
  auto missing = newsletter_job_leave_running(*db, "nope", "paused", std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
}

}  // namespace
}  // namespace kelv::core::lists
