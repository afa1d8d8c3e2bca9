/*
 * Keeps mailing jobs as rows with running counters, next to one row per subscriber handled. A job
 * is inserted, given its total and moved between statuses by single statements, while a
 * subscriber's result goes through a transaction that writes the subscriber row and raises one
 * counter. The subscriber rows guard against counting twice and also give the set of ids a resumed
 * job can leave out. The functions that read or write the database hold the CacheDb lock for their
 * whole run.
 */
#include "core/storage/features/newsletter_jobs.h"

#include "core/storage/cache/row_readers.h"
#include "core/storage/db/bound_exec.h"

namespace kelv::core::storage {
namespace {

// Both inserts and newsletter_job_from_row depend on this order: the 13 names match ?1 to ?13 and
// result columns 0 to 12. A column added or moved here must be changed in all three.
constexpr std::string_view kJobColumns =
    "id, account_id, list_id, list_name, subject, body_text, status, total, sent, failed, error, created_at, "
    "updated_at";

// The tail is spliced in as SQL text, so values belong in bound parameters.
std::string select_jobs(std::string_view tail) { return "SELECT " + std::string(kJobColumns) + " FROM newsletter_jobs " + std::string(tail); }

Result<records::NewsletterJob> newsletter_job_from_row(const Stmt& st) {
  records::NewsletterJob j;
  std::string* texts[] = {&j.id, &j.accountId, &j.listId, &j.listName, &j.subject, &j.body_text, &j.status};
  for (int i = 0; i < 7; ++i) {
    KELV_TRY_ASSIGN(*texts[i], st.text(i));
  }
  // The numbers follow the seven texts, so total, sent and failed are columns 7, 8 and 9.
  std::int64_t* nums[] = {&j.total, &j.sent, &j.failed};
  for (int i = 0; i < 3; ++i) {
    KELV_TRY_ASSIGN(*nums[i], st.int64(7 + i));
  }
  KELV_TRY_ASSIGN(j.error, st.opt_text(10));
  KELV_TRY_ASSIGN(j.createdAt, st.int64(11));
  KELV_TRY_ASSIGN(j.updatedAt, st.int64(12));
  return j;
}

// An update of a job id that no job has changes nothing and succeeds.
Result<void> job_update(Result<std::int64_t> changed) {
  // The row count is dropped here; a failed statement keeps its error.
  if (!changed) return fail(changed.error());
  return {};
}

}  // namespace

CoreError newsletter_job_not_found(std::string_view id) {
  return CoreError::not_found(base::texts::coded(base::texts::CoreText::StorageFeatures_mailing, id));
}

Result<void> newsletter_job_insert(CacheDb& db, const records::NewsletterJob& j) {
  auto g = db.lock();
  KELV_TRY(exec_bound(g.conn(),
                      "INSERT INTO newsletter_jobs (" + std::string(kJobColumns) +
                          ") VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)",
                      j.id, j.accountId, j.listId, j.listName, j.subject, j.body_text, j.status, j.total, j.sent,
                      j.failed, j.error, j.createdAt, j.updatedAt));
  return {};
}

// Check and insert share one statement, so no second job can slip in between them. Only 'running'
// blocks: a paused job of the list does not. The account is not compared, so a running job with
// the same list id under another account blocks too.
Result<bool> newsletter_job_insert_if_list_idle(CacheDb& db, const records::NewsletterJob& j) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto r,
                  exec_bound(g.conn(),
                             "INSERT INTO newsletter_jobs (" + std::string(kJobColumns) +
                                 ") SELECT ?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13 WHERE NOT EXISTS (SELECT 1 FROM "
                                 "newsletter_jobs WHERE list_id = ?3 AND status = 'running')",
                             j.id, j.accountId, j.listId, j.listName, j.subject, j.body_text, j.status, j.total, j.sent,
                             j.failed, j.error, j.createdAt, j.updatedAt));
  // One row means the job was inserted, zero means the NOT EXISTS test held it back.
  return r > 0;
}

Result<records::NewsletterJob> newsletter_job_get(CacheDb& db, std::string_view id) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, prepare_bound(*g, select_jobs("WHERE id = ?1"), id));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return fail(newsletter_job_not_found(id));
  return newsletter_job_from_row(st);
}

Result<std::vector<records::NewsletterJob>> newsletter_jobs_recent(CacheDb& db) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare(select_jobs("ORDER BY created_at DESC LIMIT 20")));
  std::vector<records::NewsletterJob> out;
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto j, newsletter_job_from_row(cur));
    out.push_back(std::move(j));
    return {};
  }));
  return out;
}

Result<void> newsletter_job_set_total(CacheDb& db, std::string_view id, std::int64_t total) {
  auto g = db.lock();
  // The total is no change of the job's progress: its change time stays.
  return job_update(exec_bound(g.conn(), "UPDATE newsletter_jobs SET total = ?2 WHERE id = ?1", id, total));
}

Result<void> newsletter_job_set_status(CacheDb& db, std::string_view id, std::string_view status,
                                       const std::optional<std::string>& error) {
  auto g = db.lock();
  return job_update(exec_bound(g.conn(),
                               "UPDATE newsletter_jobs SET status = ?2, error = ?3, updated_at = strftime('%s','now') "
                               "WHERE id = ?1",
                               id, status, error));
}

Result<void> newsletter_record_result(CacheDb& db, std::string_view job_id, std::string_view subscriber_id, bool ok) {
  auto g = db.lock();
  Connection& c = g.conn();
  KELV_TRY(c.exec("BEGIN"));
  auto body = [&]() -> Result<void> {
    // The insert comes first because its row count decides whether a counter moves. After ok =
    // true and then ok = false for the same subscriber, the second insert adds 0 rows, so sent
    // stays at 1 and failed at 0.
    KELV_TRY_ASSIGN(
        auto added, exec_bound(c, "INSERT OR IGNORE INTO newsletter_done (job_id, subscriber_id, ok) VALUES (?1, ?2, ?3)",
                               job_id, subscriber_id, static_cast<std::int64_t>(ok ? 1 : 0)));
    // Returning success here still reaches the commit below, which ends the transaction that BEGIN
    // opened.
    if (added == 0) return {};
    KELV_TRY(exec_bound(c,
                        ok ? "UPDATE newsletter_jobs SET sent = sent + 1, updated_at = strftime('%s','now') WHERE id = ?1"
                           : "UPDATE newsletter_jobs SET failed = failed + 1, updated_at = strftime('%s','now') WHERE "
                             "id = ?1",
                        job_id));
    return {};
  };
  // A failed counter update also takes back the subscriber row. Otherwise a retry would find the
  // row, add nothing and leave the counter short for good.
  if (auto r = body(); !r) {
    rollback_if_open(c);
    return r;
  }
  return transaction_commit(c);
}

// Holds failed subscribers as well as served ones, since ok is not read; a resumed job that skips
// these ids does not try the failures again.
Result<std::set<std::string>> newsletter_done_ids(CacheDb& db, std::string_view job_id) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, prepare_bound(*g, "SELECT subscriber_id FROM newsletter_done WHERE job_id = ?1", job_id));
  return rows::collect_set(st, rows::newsletter_done_from_row);
}

}  // namespace kelv::core::storage
