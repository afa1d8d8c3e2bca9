#include "core/storage/search/search_merge.h"

#include <algorithm>

#include "core/storage/cache/relaxed_sync.h"

namespace kelv::core::storage {

namespace {

// Budgets a step's size may take: a step at the smallest still merges a
// little; the largest is far above what any target asks.
constexpr std::int64_t kLeastStepPages = 64;
constexpr std::int64_t kMostStepPages = 1 << 16;

Result<bool> merge_step_held(Connection& conn, std::int64_t pages) {
  RelaxedSync relaxed(conn);
  return with_immediate_transaction(conn, [&](Connection& c) -> Result<bool> {
    KELV_TRY_ASSIGN(auto before, query_int64(c, "SELECT total_changes()"));
    KELV_TRY_ASSIGN(auto st, c.prepare_cached("INSERT INTO emails_fts(emails_fts, rank) VALUES ('merge', ?1)"));
    KELV_TRY(st.bind(1, pages));
    KELV_TRY(st.run());
    KELV_TRY_ASSIGN(auto after, query_int64(c, "SELECT total_changes()"));
    // The command itself counts one change; a step that merged also wrote
    // index pages and the new structure record.
    return after - before >= 2;
  });
}

}  // namespace

Result<bool> search_merge_step(CacheDb& db, std::int64_t pages) {
  db.let_waiters_in();
  auto g = db.lock();
  return merge_step_held(g.conn(), pages);
}

Result<bool> SearchMergeSteps::step(CacheDb& db) {
  db.let_waiters_in();
  auto g = db.lock();
  const auto start = std::chrono::steady_clock::now();
  auto more = merge_step_held(g.conn(), pages_);
  const double held = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // A step's time is a fixed part (the segments it takes in) plus a part
  // per page, so scaling the budget by target / time reaches the target in
  // a few steps from either side. The last step of a merge writes what is
  // left, less than its budget: at most a doubling, so that a short one
  // does not throw the next far past the target.
  const double scale = std::clamp(static_cast<double>(target_.count()) / std::max(held, 0.1), 0.25, 2.0);
  pages_ = std::clamp(static_cast<std::int64_t>(static_cast<double>(pages_) * scale), kLeastStepPages, kMostStepPages);
  return more;
}

void SearchMergePacer::owe(std::size_t messages) {
  owed_ += static_cast<std::int64_t>(messages) * kSearchMergePagesPerMessage;
}

Result<bool> SearchMergePacer::step(CacheDb& db) {
  if (owed_ <= 0) return false;
  const std::int64_t budget = steps_.pages();
  KELV_TRY_ASSIGN(const bool more, steps_.step(db));
  owed_ = more ? std::max<std::int64_t>(owed_ - budget, 0) : 0;
  return owed_ > 0;
}

Result<std::size_t> SearchMergePacer::after_write(CacheDb& db, std::size_t messages) {
  owe(messages);
  std::size_t steps = 0;
  while (owed_ > 0) {
    ++steps;
    KELV_TRY(step(db));
  }
  return steps;
}

Result<std::int64_t> search_segment_count(Connection& c) {
  return query_int64(c, "SELECT count(DISTINCT segid) FROM emails_fts_idx");
}

}  // namespace kelv::core::storage
