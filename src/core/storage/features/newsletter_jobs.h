// Newsletter sending jobs and the subscribers each has served (or failed
// for good), so that a paused or interrupted job resumes where it stopped.
// Only reading a job that is not stored is NotFound; an update of such an
// id changes no job and succeeds (no job is ever deleted, and the send loop
// reads its job back before each copy).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/records/events.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

// NotFound: "envoi <id>", "mailing <id>", "Versand <id>" as it is read.
CoreError newsletter_job_not_found(std::string_view id);

Result<void> newsletter_job_insert(CacheDb& db, const records::NewsletterJob& job);
// Inserts the job only while no job of the same list is "running", in one
// statement: false (nothing stored) when one is.
Result<bool> newsletter_job_insert_if_list_idle(CacheDb& db, const records::NewsletterJob& job);
Result<records::NewsletterJob> newsletter_job_get(CacheDb& db, std::string_view id);
// The 20 newest of all accounts.
Result<std::vector<records::NewsletterJob>> newsletter_jobs_recent(CacheDb& db);
// Leaves the job's change time as it was.
Result<void> newsletter_job_set_total(CacheDb& db, std::string_view id, std::int64_t total);
Result<void> newsletter_job_set_status(CacheDb& db, std::string_view id, std::string_view status,
                                       const std::optional<std::string>& error);
// A subscriber already recorded keeps its first result; the row and the
// counter change are written together or not at all.
Result<void> newsletter_record_result(CacheDb& db, std::string_view job_id, std::string_view subscriber_id, bool ok);
Result<std::set<std::string>> newsletter_done_ids(CacheDb& db, std::string_view job_id);

}  // namespace kelv::core::storage
