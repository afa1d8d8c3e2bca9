#include "core/lists/newsletter_action.h"

#include "core/lists/newsletter_status.h"
#include "core/storage/db/bound_exec.h"
#include "core/storage/features/newsletter_jobs.h"

namespace kelv::core::lists {

namespace {

// Paused to running, only while no other job of the same list runs; in one
// statement, so two resumes (or a resume and a new start) never both win.
Result<bool> resume_if_list_idle(storage::CacheDb& db, std::string_view id) {
  auto g = db.lock();
  auto n = storage::exec_bound(g.conn(),
                               "UPDATE newsletter_jobs SET status = 'running', error = NULL, updated_at = "
                               "strftime('%s','now') WHERE id = ?1 AND status = 'paused' AND NOT EXISTS (SELECT 1 "
                               "FROM newsletter_jobs AS other WHERE other.list_id = newsletter_jobs.list_id AND "
                               "other.status = 'running' AND other.id <> ?1)",
                               id);
  if (!n) return fail(n.error());
  return *n > 0;
}

}  // namespace

base::texts::CodedText list_already_sending_text() { return base::texts::CoreText::Lists_newsletter_already_being_sent; }

std::optional<NewsletterAction> newsletter_action_of(int code) {
  switch (code) {
    case 0: return NewsletterAction::Pause;
    case 1: return NewsletterAction::Resume;
    case 2: return NewsletterAction::Cancel;
    default: return std::nullopt;
  }
}

Result<records::NewsletterJob> newsletter_action(storage::CacheDb& db, std::string_view job_id,
                                                 NewsletterAction action, const NewsletterStarter& start) {
  auto job = storage::newsletter_job_get(db, job_id);
  if (!job) return fail(std::move(job.error()));
  // Each change is conditional on the state it leaves, so a sender that
  // finishes or pauses meanwhile is never overwritten.
  switch (action) {
    case NewsletterAction::Pause: {
      auto moved = newsletter_job_move(db, job_id, {"running"}, "paused", std::nullopt);
      if (!moved) return fail(std::move(moved.error()));
      break;
    }
    case NewsletterAction::Resume: {
      auto moved = resume_if_list_idle(db, job_id);
      if (!moved) return fail(std::move(moved.error()));
      if (!*moved) {
        auto now = storage::newsletter_job_get(db, job_id);
        if (!now) return fail(std::move(now.error()));
        return fail(CoreError::invalid(now->status == "paused" ? list_already_sending_text()
                                                                : base::texts::CoreText::Lists_send_is_not_paused));
      }
      if (start) start(std::string(job_id));
      break;
    }
    case NewsletterAction::Cancel: {
      auto moved = newsletter_job_move(db, job_id, {"paused", "running"}, "cancelled", std::nullopt);
      if (!moved) return fail(std::move(moved.error()));
      break;
    }
  }
  return storage::newsletter_job_get(db, job_id);
}

}  // namespace kelv::core::lists
