// Status changes a newsletter send loop makes on its own: only a job that is
// still "running" moves (to "paused" after a failure, to "done" at the end),
// so a pause or a cancel the user made meanwhile is never overwritten.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/storage/cache_db.h"

namespace kelv::core::lists {

// True when the job was running and now has `status` and `error`; false
// when it had another status (left unchanged). NotFound without the job.
Result<bool> newsletter_job_leave_running(storage::CacheDb& db, std::string_view id, std::string_view status,
                                          const std::optional<std::string>& error);

}  // namespace kelv::core::lists
