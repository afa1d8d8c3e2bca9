// The user's commands on a newsletter job: pause a running job, resume a
// paused one (its sender is started again), cancel either. Pause and cancel
// in any other state leave the job as it is; resuming a job that is not
// paused is refused, and so is resuming one while another job of its list
// runs (a list sends one newsletter at a time). Every change clears the
// job's error.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/records/events.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::lists {

enum class NewsletterAction { Pause = 0, Resume = 1, Cancel = 2 };

// The refusal of a second running newsletter on one list.
base::texts::CodedText list_already_sending_text();

// The lists page's action code (0 pause, 1 resume, 2 cancel).
std::optional<NewsletterAction> newsletter_action_of(int code);

// Starts the sender of a job (nothing when one already runs for it).
using NewsletterStarter = std::function<void(const std::string& job_id)>;

// The job as it stands after the command. The command itself emits no
// "newsletter:progress": the caller shows the job it returns, and the
// sender a resume starts announces its own progress.
Result<records::NewsletterJob> newsletter_action(storage::CacheDb& db, std::string_view job_id,
                                                 NewsletterAction action, const NewsletterStarter& start);

}  // namespace kelv::core::lists
