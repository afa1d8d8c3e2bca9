/*
 * Runs changes to the stored preferences one after another on the blocking pool. The queue
 * functions wrap their work in a job and append it to one process-wide queue; the first job to
 * arrive while nobody drains starts a drainer, which runs until the queue is empty. Two locks are
 * involved: the queue's mutex covers its fields and is released before a job runs, while the edit
 * lock is held for the whole job. A job may therefore queue further work, which runs after it.
 */
#include "app/common/prefs_edit_queue.h"

#include <deque>
#include <mutex>

#include "core/api/settings_sync/run.h"
#include "core/state/app_state.h"
#include "core/storage/features/local_prefs.h"
#include "core/storage/features/preferences.h"
#include "shim/app_handle.h"
#include "shim/runtime.h"

namespace kelv::app::common {

namespace {

struct Queue {
  std::mutex mutex;
  std::deque<std::move_only_function<void()>> waiting;
  bool draining = false;
  DatabaseSource source;
};

Queue& queue() {
  static Queue q;
  return q;
}

// One drainer at a time takes the jobs in arrival order, so no two
// read-change-write cycles overlap and each starts from the one before.
void drain() {
  auto& q = queue();
  for (;;) {
    std::move_only_function<void()> job;
    {
      std::lock_guard lock(q.mutex);
      if (q.waiting.empty()) {
        // Cleared under the same lock that found the queue empty: a job added later sees false and
        // starts a new drainer, so none is left waiting.
        q.draining = false;
        return;
      }
      job = std::move(q.waiting.front());
      q.waiting.pop_front();
    }
    std::lock_guard edit(prefs_edit_lock());
    job();
  }
}

void enqueue(std::move_only_function<void()> job) {
  auto& q = queue();
  bool start = false;
  {
    std::lock_guard lock(q.mutex);
    q.waiting.push_back(std::move(job));
    // Three jobs queued in quick succession start one drainer: the first finds false and sets
    // true, the other two find true and only append.
    start = !std::exchange(q.draining, true);
  }
  if (start) (void)shim::spawn_blocking([] { drain(); });
}

}  // namespace

std::recursive_mutex& prefs_edit_lock() {
  static std::recursive_mutex m;
  return m;
}

void set_prefs_database_source(DatabaseSource source) {
  std::lock_guard lock(queue().mutex);
  queue().source = std::move(source);
}

core::Result<std::shared_ptr<core::storage::CacheDb>> prefs_database() {
  DatabaseSource source;
  {
    std::lock_guard lock(queue().mutex);
    source = queue().source;
  }
  // Called on the copy, with the queue's mutex released, so a source that waits does not hold up
  // callers adding jobs.
  if (source) return source();
  if (!shim::app_handle_is_set())
    return std::unexpected(core::CoreError::message("le cœur de l'application n'est pas prêt"));
  return core::state::database_handle(core::state::app_state(shim::app_handle()));
}

void queue_prefs_edit(PrefsChange change, PrefsDone done) {
  enqueue([change = std::move(change), done = std::move(done)]() mutable {
    auto db = prefs_database();
    if (!db) {
      done(std::unexpected(db.error()));
      return;
    }
    auto written = core::storage::prefs_update(**db, change);
    if (!written) {
      done(std::move(written));
      return;
    }
    core::api::settings_sync::request_settings_sync();
    // The pages show the object as every reader sees it: with the entries
    // kept on this device only, which the edit leaves where they are.
    auto shown = core::storage::load_local_prefs(**db);
    // The write has already succeeded here, so a failed read back is not reported: `done` then
    // gets the object the update returned.
    if (shown && *shown && (*shown)->is_object()) written = std::move(**shown);
    done(std::move(written));
  });
}

// Load and save are separate calls here, so the edit lock held by drain() is what keeps other
// edits out between them.
void queue_joined_prefs_edit(PrefsChange change, PrefsDone done) {
  enqueue([change = std::move(change), done = std::move(done)]() mutable {
    auto db = prefs_database();
    if (!db) {
      done(std::unexpected(db.error()));
      return;
    }
    auto loaded = core::storage::load_local_prefs(**db);
    if (!loaded) {
      done(std::unexpected(loaded.error()));
      return;
    }
    nlohmann::json prefs = *loaded && (*loaded)->is_object() ? std::move(**loaded) : nlohmann::json::object();
    // An error from `change` ends the edit before the save, so whatever it already altered in
    // `prefs` is dropped.
    if (auto changed = change(prefs); !changed) {
      done(std::unexpected(changed.error()));
      return;
    }
    if (auto saved = core::storage::save_local_prefs(**db, prefs); !saved) {
      done(std::unexpected(saved.error()));
      return;
    }
    core::api::settings_sync::request_settings_sync();
    auto shown = core::storage::load_local_prefs(**db);
    if (shown && *shown && (*shown)->is_object()) prefs = std::move(**shown);
    done(std::move(prefs));
  });
}

void queue_prefs_work(std::move_only_function<void()> work) { enqueue(std::move(work)); }

}  // namespace kelv::app::common
