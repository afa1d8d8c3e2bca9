// The one-shot slot through which the opened cache database (or the reason
// it could not be opened) reaches the rest of the program, with the status
// record the start-up screen polls.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/error.h"

namespace kelv::core::storage {
class CacheDb;
}

namespace kelv::core::state {

enum class DbPhase : std::uint8_t { Opening = 0, Updating = 1, Ready = 2, Busy = 3, Started = 4, Failed = 5 };

struct DbStatus {
  std::optional<std::string> open_error;
  std::optional<std::string> startup_error;
  std::optional<float> progress;
  bool startup_done = false;
  bool keyring_failure = false;
  // The file is there but the key cannot read it: the user may set it aside.
  bool cache_unreadable = false;
  DbPhase phase = DbPhase::Opening;
  // The page check run after start: done or not, and what to tell the user
  // when it found damage.
  bool integrity_checked = false;
  std::optional<std::string> integrity_notice;

  bool operator==(const DbStatus&) const = default;
};

// What the database open reports while it upgrades the file.
struct OpenProgress {
  enum class Kind { Fraction, Finished } kind;
  float fraction = 0.0f;
  static OpenProgress of(float f) { return {Kind::Fraction, f}; }
  static OpenProgress finished() { return {Kind::Finished, 0.0f}; }
};

class DbCell {
 public:
  using DbPtr = std::shared_ptr<storage::CacheDb>;

  // Never waits: the database once published, nothing before (or after a
  // failed opening).
  DbPtr cache_db() const;
  // Waits until the database is published; fails with "base indisponible : "
  // followed by the opening error once the opening has failed.
  Result<DbPtr> wait_database_open() const;
  DbStatus db_status_snapshot() const;

  void report_open_progress(OpenProgress p);
  void record_open_failure(const CoreError& e, bool cache_unreadable = false);
  // After a failed opening, and only then (nothing published), the status
  // starts over as a new opening; false otherwise.
  bool restart_open();
  // The opening thread could not be started at all.
  void record_spawn_failure(std::string system_error);
  void record_startup_finished(std::optional<std::string> error);
  // Sets the value unless one is there already (then `db` is dropped).
  // Returns whether `db` became the value.
  bool publish(DbPtr db);
  // Phase Busy: another process holds the database.
  void record_busy();
  // The background page check finished; a notice when it found damage.
  void record_integrity_check(std::optional<std::string> notice);

 private:
  template <class F>
  void update(F&& f) {
    {
      std::lock_guard lock(mutex_);
      f(status_);
    }
    changed_.notify_all();
  }

  DbPtr value_;
  std::atomic<bool> has_value_{false};
  std::mutex publish_mutex_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  DbStatus status_;
};

std::shared_ptr<DbCell> db_cell_new();

// The (screen phase, percent) pair the start-up screen shows for a status:
// Updating gives 1 and the rounded percentage (or -1), Ready 2, Busy 3,
// anything else 0; the percent is -1 outside Updating.
std::pair<int, int> startup_screen_phase(const DbStatus& s);

}  // namespace kelv::core::state
