#include "core/lists/newsletter_action.h"

#include "core/lists/newsletter_status.h"
#include "core/state/ui_lang.h"
#include "core/storage/features/newsletter_jobs.h"

namespace kelv::core::lists {

namespace {

std::string not_paused_text(int lang) {
  switch (lang >= 0 ? lang : state::ui_lang()) {
    case 1: return "this send is not paused";
    case 2: return "Dieser Versand ist nicht pausiert";
    default: return "cet envoi n'est pas en pause";
  }
}

}  // namespace

std::optional<NewsletterAction> newsletter_action_of(int code) {
  switch (code) {
    case 0: return NewsletterAction::Pause;
    case 1: return NewsletterAction::Resume;
    case 2: return NewsletterAction::Cancel;
    default: return std::nullopt;
  }
}

Result<records::NewsletterJob> newsletter_action(storage::CacheDb& db, std::string_view job_id,
                                                 NewsletterAction action, const NewsletterStarter& start, int lang) {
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
      auto moved = newsletter_job_move(db, job_id, {"paused"}, "running", std::nullopt);
      if (!moved) return fail(std::move(moved.error()));
      if (!*moved) return fail(CoreError::invalid(not_paused_text(lang)));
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
