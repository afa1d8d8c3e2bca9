/*
 * Runs the periodic learning pass, keeping database and model work off the coroutine's thread. The
 * task sleeps, fetches the database and awaits one cycle, which joins each blocking job before
 * starting the next, so restored decisions are stored before training reads them. The dirty flag
 * connects the two jobs: the cycle raises it after a restore, and smart_job consults it when
 * nothing else calls for training. Failures do not end the loop; a later cycle tries again.
 */
#include "core/search/refresh.h"

#include "core/records/record_helpers.h"
#include "core/search/category_model.h"
#include "core/search/labels.h"
#include "core/search/smart_state.h"
#include "core/state/app_state.h"
#include "core/state/offline_registry.h"
#include "core/storage/cache/row_readers.h"
#include "core/storage/features/model_examples.h"
#include "core/storage/search/search_semantic.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::core::search {
namespace {

auto logger() { return kelv::log::get("search"); }

}  // namespace

std::mutex& smart_lock() {
  // A function-local static is initialised once even under concurrent first calls, so all callers
  // share one mutex.
  static std::mutex m;
  return m;
}

Result<std::int64_t> decisions_sync_job(storage::CacheDb& db) {
  // Recording comes first so that the apply step also sees decisions that had no example yet; if
  // it fails, nothing is applied.
  if (auto r = storage::examples_backfill(db); !r) return std::unexpected(r.error());
  return storage::examples_apply(db);
}

Result<std::uint64_t> embed_missing_vectors(storage::CacheDb& db, const LocalModel& model) {
  auto missing = storage::sem_missing_messages(db, kEmbedBatch);
  if (!missing) return std::unexpected(missing.error());
  std::vector<std::pair<std::string, std::string>> vectors;
  vectors.reserve(missing->size());
  for (const auto& m : *missing) {
    auto v = embed_text(model, records::category_text(m.subject, m.from_name, m.from_addr, m.snippet));
    // Zeros still give the message a vector; without them it would stay missing and be read again
    // in every batch.
    vectors.emplace_back(m.cache_id, storage::rows::floats_to_le_bytes(v ? *v : std::vector<float>(kModelDims, 0.0f)));
  }
  if (!vectors.empty())
    if (auto s = storage::sem_vectors_store(db, vectors); !s) return std::unexpected(s.error());
  // Counts messages read, including those given zeros. A backlog of 1,200 takes three runs: 500,
  // 500 and 200.
  return missing->size();
}

Result<bool> smart_job(storage::CacheDb& db, bool categories) {
  // Held until return, so loading, embedding and training form one unit. It blocks its thread,
  // hence the blocking pool.
  std::lock_guard lock(smart_lock());
  auto model = load_local_model();
  if (!model) return false;
  auto embedded = embed_missing_vectors(db, *model);
  if (!embedded) return std::unexpected(embedded.error());
  auto completed = storage::example_vectors_attach(db, kModelId);
  if (!completed) return std::unexpected(completed.error());
  // The flag is consulted only when both counts are 0. After 3 new vectors, training runs without
  // touching it, and a raised flag stays for the next run.
  if (*embedded == 0 && *completed == 0 && !state::take_categories_dirty()) return false;
  auto log = logger();
  // Labels are learned even with categories off, but an error in the category model ends the job
  // before them.
  if (categories) {
    auto stats = refresh_category_model(db);
    if (!stats) return std::unexpected(stats.error());
    log->info("classement appris : {} décisions, {} mails prédits", stats->decisions, stats->predicted);
  }
  auto labelled = learn_user_labels(db);
  if (!labelled) return std::unexpected(labelled.error());
  log->info("étiquettes apprises : {} posées par le modèle", *labelled);
  return true;
}

boost::asio::awaitable<void> smart_refresh_cycle(std::shared_ptr<storage::CacheDb> db,
                                                 std::function<void()> changed) {
  auto log = logger();
  // Named handles: g++ 12 destroys temporaries of a co_await expression twice.
  auto sync_job = shim::spawn_blocking([db] { return decisions_sync_job(*db); });
  auto restored = co_await sync_job.join();
  // Two results are nested: the outer one tells whether the job could be joined, the inner one
  // whether the job itself succeeded.
  if (restored) {
    if (!*restored) {
      log->warn("décisions synchronisées : {}", restored->error().text());
    } else if (**restored > 0) {
      // Without the flag, a restore with no new vectors would not lead to retraining. The event
      // goes out now, so the restored decisions need not wait for training.
      state::flag_categories_dirty();
      changed();
    }
  }
  // The switches live in the stored settings and the model on disk: both
  // are read on the blocking pool, like the jobs.
  auto look = shim::spawn_blocking([db] {
    const auto [categories, labels] = smart_state(*db);
    // Either switch is enough to run, and the files are looked at only if one is on.
    return std::pair<bool, bool>{categories, (categories || labels) && local_model_installed()};
  });
  const auto wanted = co_await look.join();
  if (!wanted) co_return;
  const auto [categories, run] = *wanted;
  if (run) {
    // The job holds its own share of the database, which keeps it alive while the job runs.
    auto job = shim::spawn_blocking([db, run_categories = categories] { return smart_job(*db, run_categories); });
    auto trained = co_await job.join();
    if (trained) {
      if (!*trained) log->warn("classement appris : {}", trained->error().text());
      else if (**trained) changed();
    }
  }
}

boost::asio::awaitable<void> smart_refresh_task(shim::AppHandle handle) {
  auto changed = [handle] { (void)handle.emit(kCategoriesChangedEvent, nullptr); };
  while (true) {
    // Sleeping first also paces the retries when no database is available. Cycles cannot overlap,
    // since the next sleep starts after the previous cycle ends.
    co_await shim::clock().sleep_for(kSmartRefreshPeriod);
    auto& st = state::app_state(handle);
    // Waiting for the opening blocks: it goes to the blocking pool.
    auto open = shim::spawn_blocking([&st] { return state::database_handle(st); });
    auto db = co_await open.join();
    if (!db || !*db) continue;
    co_await smart_refresh_cycle(**db, changed);
  }
}

void start_smart_refresh_task(shim::AppHandle handle) {
  // The task takes the handle by value, so its copy lives as long as the detached coroutine.
  shim::spawn_detached([handle]() { return smart_refresh_task(handle); });
}

}  // namespace kelv::core::search
