/*
 * Changes a job's status through an UPDATE whose WHERE clause names the expected status, so the
 * test and the write cannot be split by another writer. The affected row count tells whether the
 * job moved.
 */
#include "core/lists/newsletter_status.h"

#include "core/storage/db/bound_exec.h"
#include "core/storage/features/newsletter_jobs.h"

namespace kelv::core::lists {

Result<bool> newsletter_job_move(storage::CacheDb& db, std::string_view id, std::initializer_list<std::string_view> from,
                                 std::string_view to, const std::optional<std::string>& error) {
  // Tries one status at a time and stops at the first that matches. `error` is written on each
  // move, so nullopt clears the text of an earlier pause. The lock ends with each pass and is not
  // held for the read below.
  for (std::string_view status : from) {
    auto g = db.lock();
    auto n = storage::exec_bound(g.conn(),
                                 "UPDATE newsletter_jobs SET status = ?2, error = ?3, updated_at = strftime('%s','now') "
                                 "WHERE id = ?1 AND status = ?4",
                                 id, to, error, status);
    if (!n) return fail(n.error());
    if (*n > 0) return true;
  }
  // Nothing moved: another status, or no such job.
  auto job = storage::newsletter_job_get(db, id);
  if (!job) return fail(job.error());
  return false;
}

std::int64_t newsletter_job_sent_count(storage::CacheDb& db, std::string_view id) {
  auto job = storage::newsletter_job_get(db, id);
  return job ? job->sent : 0;
}

Result<bool> newsletter_job_leave_running(storage::CacheDb& db, std::string_view id, std::string_view status,
                                          const std::optional<std::string>& error) {
  return newsletter_job_move(db, id, {"running"}, status, error);
}

}  // namespace kelv::core::lists
