/*
 * The database and its status travel separately: value_ is read without a lock behind an atomic
 * flag, while status_ changes under mutex_ and each change wakes the waiters. publish() sets the
 * value first and updates the status after, and that second step is what wakes
 * wait_database_open().
 */
#include "core/state/db_cell.h"

#include <cmath>
#include <limits>

namespace kelv::core::state {

std::shared_ptr<DbCell> db_cell_new() { return std::make_shared<DbCell>(); }

DbCell::DbPtr DbCell::cache_db() const {
  // value_ is written once, before the release store, and never again, so
  // copying it after an acquire load is race-free.
  if (has_value_.load(std::memory_order_acquire)) return value_;
  return nullptr;
}

Result<DbCell::DbPtr> DbCell::wait_database_open() const {
  if (has_value_.load(std::memory_order_acquire)) return value_;
  std::unique_lock lock(mutex_);
  // Any status change wakes this loop, progress reports included, so both conditions are tested
  // again each time. publish() sets the flag without holding mutex_, but takes it before
  // notifying: a waiter that saw false is already waiting by then and does not miss the wake-up.
  while (!has_value_.load(std::memory_order_acquire)) {
    if (status_.open_error) return fail(CoreError::message("base indisponible : " + *status_.open_error));
    changed_.wait(lock);
  }
  return value_;
}

DbStatus DbCell::db_status_snapshot() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void DbCell::report_open_progress(OpenProgress p) {
  update([&](DbStatus& s) {
    if (p.kind == OpenProgress::Kind::Fraction) {
      s.progress = p.fraction;
      s.phase = DbPhase::Updating;
    } else {
      s.progress.reset();
      // Ready here means the upgrade is over; the value may not be published yet, so the phase
      // alone does not promise a database.
      s.phase = DbPhase::Ready;
    }
  });
}

void DbCell::record_open_failure(const CoreError& e, bool cache_unreadable) {
  update([&](DbStatus& s) {
    s.phase = DbPhase::Failed;
    s.progress.reset();
    s.keyring_failure = e.kind == ErrorKind::Keyring || e.kind == ErrorKind::SecretStore;
    s.cache_unreadable = cache_unreadable;
    s.open_error = e.text();
  });
}

bool DbCell::restart_open() {
  if (has_value_.load()) return false;
  bool restarted = false;
  update([&](DbStatus& s) {
    // Tested under the same lock as the reset, so of two concurrent calls only one restarts the
    // opening and gets true.
    if (s.phase != DbPhase::Failed) return;
    // Clearing the whole record also removes open_error, which would otherwise make every new
    // waiter fail at once.
    s = DbStatus{};
    restarted = true;
  });
  return restarted;
}

void DbCell::record_integrity_check(std::optional<std::string> notice) {
  update([&](DbStatus& s) {
    s.integrity_checked = true;
    s.integrity_notice = std::move(notice);
  });
}

void DbCell::record_spawn_failure(std::string system_error) {
  update([&](DbStatus& s) {
    s.phase = DbPhase::Failed;
    s.progress.reset();
    s.open_error = std::move(system_error);
  });
}

void DbCell::record_startup_finished(std::optional<std::string> error) {
  update([&](DbStatus& s) {
    s.startup_done = true;
    s.phase = DbPhase::Started;
    s.startup_error = std::move(error);
  });
}

void DbCell::record_busy() {
  update([&](DbStatus& s) {
    s.phase = DbPhase::Busy;
    s.progress.reset();
  });
}

bool DbCell::publish(DbPtr db) {
  bool published = false;
  {
    std::lock_guard lock(publish_mutex_);
    // Relaxed is enough because publish_mutex_ already orders the writers; the release store below
    // is what makes value_ visible to lock-free readers.
    if (!has_value_.load(std::memory_order_relaxed)) {
      value_ = std::move(db);
      has_value_.store(true, std::memory_order_release);
      published = true;
    }
  }
  update([](DbStatus& s) {
    s.phase = DbPhase::Ready;
    s.progress.reset();
  });
  return published;
}

std::pair<int, int> startup_screen_phase(const DbStatus& s) {
  switch (s.phase) {
    case DbPhase::Updating: {
      if (!s.progress) return {1, -1};
      // A fraction of 0.125 gives 12.5 and is shown as 13.
      double v = std::round(static_cast<double>(*s.progress) * 100.0);  // halves away from zero
      // NaN fails both comparisons of the clamp and would reach the cast, where converting it to
      // int is undefined.
      if (std::isnan(v)) return {1, 0};
      constexpr double lo = std::numeric_limits<int>::min();
      constexpr double hi = std::numeric_limits<int>::max();
      // Clamped before the cast, since a double outside the range of int has no defined
      // conversion.
      return {1, static_cast<int>(v < lo ? lo : (v > hi ? hi : v))};
    }
    case DbPhase::Ready: return {2, -1};
    case DbPhase::Busy: return {3, -1};
    // Opening, Started and Failed end here; a failure has to be read from the status itself.
    default: return {0, -1};
  }
}

}  // namespace kelv::core::state
