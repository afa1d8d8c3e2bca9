// Status changes of newsletter jobs, each made only from the states it
// allows in one conditional write: the send loop moves a job only while it
// is still "running" (to "paused" after a failure, to "done" at the end), so
// a pause or a cancel the user made meanwhile is never overwritten, and the
// user's commands in turn never reopen a job that ended.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::lists {

// True when the job had one of the `from` statuses and now has `to` and
// `error`; false when it had another (left unchanged). NotFound without the
// job.
Result<bool> newsletter_job_move(storage::CacheDb& db, std::string_view id, std::initializer_list<std::string_view> from,
                                 std::string_view to, const std::optional<std::string>& error);

// The job's count of copies sent; 0 when the job cannot be read.
std::int64_t newsletter_job_sent_count(storage::CacheDb& db, std::string_view id);

// True when the job was running and now has `status` and `error`; false
// when it had another status (left unchanged). NotFound without the job.
Result<bool> newsletter_job_leave_running(storage::CacheDb& db, std::string_view id, std::string_view status,
                                          const std::optional<std::string>& error);

}  // namespace kelv::core::lists
