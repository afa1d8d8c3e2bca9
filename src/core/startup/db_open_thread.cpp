#include "core/startup/db_open_thread.h"

#include <openssl/crypto.h>

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/keyring/keyring.h"
#include "core/storage/db/integrity_check.h"
#include "core/storage/db/journal_report.h"
#include "core/storage/db/open_errors.h"
#include "core/storage/db/progress.h"
#include "shim/clock.h"
#include "shim/fatal.h"
#include "shim/heap.h"
#include "shim/log.h"
#include "shim/thread_name.h"

namespace kelv::core::startup {
namespace fs = std::filesystem;

std::string panic_payload_text(std::exception_ptr p) {
  try {
    if (p) std::rethrow_exception(p);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s ? s : "panique";
  } catch (...) {
  }
  return "panique";
}

namespace {

// The raw texts of a credential store that does not answer ("Cannot
// autolaunch D-Bus without X11 $DISPLAY") become the user's message. Being
// the program's own words, it is a secret-store error, not the store's
// failure: the start-up screen still offers the keyring help for it.
CoreError key_error_for_user(const CoreError& e, const fs::path& db_path) {
  if (!keyring::keyring_unavailable(e)) return e;
  kelv::log::get("startup")->warn("clé du cache : {}", e.text());
  return CoreError::secret_store(storage::text_keyring_unavailable(db_path));
}

// Checks every page on a blocking worker with a connection of its own, once
// `delay` has passed; the key copy is wiped once that connection has it.
// The check is the start-up's last step. Once it is over, the program's
// own connection lets go of the pages the start-up read (the folder
// counts, the navigation, the search backfill), which later reads fetch
// again as they need them, and the heap freed by both goes back to the
// system instead of staying with the idle program.
void run_integrity_check(fs::path path, std::string key, std::weak_ptr<state::DbCell> weak_cell,
                         std::weak_ptr<storage::CacheDb> weak_db) {
  shim::spawn_blocking([path = std::move(path), key = std::move(key), weak_cell, weak_db]() mutable {
    auto report = storage::db_integrity_check_confirmed(path, key);
    OPENSSL_cleanse(key.data(), key.size());
    if (auto db = weak_db.lock()) {
      // Busy: the connection is in use, so the program is not idle either.
      if (auto guard = db->try_lock()) (void)guard->conn().exec("PRAGMA shrink_memory;");
    }
    shim::release_free_heap();
    auto log = kelv::log::get("storage");
    std::optional<std::string> notice;
    if (!report) {
      log->warn("contrôle des pages de la base impossible : {}", report.error().text());
    } else if (report->problems > 0) {
      for (const auto& d : report->details) log->error("base endommagée : {}", d);
      // The status record holds words: the notice is rendered as it is
      // recorded, in the interface language of that moment.
      notice = storage::text_integrity_notice(path, report->problems).render();
    } else {
      log->info("contrôle des pages de la base : aucune erreur");
    }
    if (auto cell = weak_cell.lock()) cell->record_integrity_check(std::move(notice));
  });
}

void start_integrity_check(fs::path path, std::string key, std::weak_ptr<state::DbCell> weak_cell,
                           std::weak_ptr<storage::CacheDb> weak_db, std::chrono::milliseconds delay) {
  if (delay <= std::chrono::milliseconds::zero())
    return run_integrity_check(std::move(path), std::move(key), weak_cell, weak_db);
  // The timer's function is copied by the clock: the key travels in one
  // shared buffer, wiped as the check takes it or when a timer that never
  // fell due is dropped.
  std::shared_ptr<std::string> held(new std::string(std::move(key)), [](std::string* k) {
    OPENSSL_cleanse(k->data(), k->size());
    delete k;
  });
  (void)shim::clock().call_after(shim::runtime_handle().task_executor(), delay,
                                 [path = std::move(path), held, weak_cell, weak_db] {
                                   run_integrity_check(path, std::exchange(*held, {}), weak_cell, weak_db);
                                 });
}

}  // namespace

DbOpenPlan db_open_plan_for(const state::AppState& s) {
  DbOpenPlan p;
  p.db_path = s.db_path;
  p.cell = s.db;
  return p;
}

bool cache_key_may_be_created(const fs::path& db_path) {
  std::error_code ec;
  if (!fs::exists(db_path, ec)) return !ec;
  auto size = fs::file_size(db_path, ec);
  if (!ec && size == 0) return true;
  return storage::is_plain_database_file(db_path);
}

void db_open_and_startup_tasks(DbOpenPlan plan) {
  auto log = kelv::log::get("startup");
  auto& cell = *plan.cell;
  if (!plan.sleep) plan.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  if (!plan.read_key) plan.read_key = [](bool may_create) { return keyring::cache_key_get_or_create(may_create); };

  std::shared_ptr<storage::CacheDb> db;
  std::string check_key;  // for the page check's own connection; wiped by it
  std::string ahead_key;  // for the search read-ahead's own connection; wiped by it
  std::size_t next_delay = 0;
  while (true) {
    auto w = storage::startup_stopwatch_start();
    Result<std::shared_ptr<storage::CacheDb>> opened = fail(CoreError::message("panique"));
    try {
      auto key = plan.read_key(cache_key_may_be_created(plan.db_path));
      if (!key) {
        opened = fail(key_error_for_user(key.error(), plan.db_path));
      } else {
        storage::startup_log_lap(w, "clé du cache lue dans le trousseau");
        std::weak_ptr<state::DbCell> weak = plan.cell;
        storage::OpenProgress progress = [weak](float f, bool finished) {
          if (auto c = weak.lock())
            c->report_open_progress(finished ? state::OpenProgress::finished() : state::OpenProgress::of(f));
        };
        opened = plan.open_options ? storage::db_open(plan.db_path, *key, progress, *plan.open_options)
                                   : storage::db_open_entry(plan.db_path, *key, progress);
        if (opened && plan.integrity_check) check_key = *key;
        if (opened) ahead_key = *key;
        OPENSSL_cleanse(key->data(), key->size());
        if (opened) storage::startup_log_total(w, "base prête");
      }
    } catch (...) {
      shim::report_panic(std::current_exception());
      opened = fail(CoreError::message("panique à l'ouverture de la base : " +
                                       panic_payload_text(std::current_exception())));
    }
    if (opened) {
      db = std::move(*opened);
      break;
    }
    const CoreError& e = opened.error();
    if (storage::is_busy_or_locked(e) && next_delay < plan.delays_ms.size()) {
      std::uint64_t d = plan.delays_ms[next_delay++];
      log->warn("base tenue par un autre processus, nouvel essai dans {} ms", d);
      cell.record_busy();
      plan.sleep(std::chrono::milliseconds(d));
      continue;
    }
    log->error("ouverture de la base impossible : {}", e.text());
    cell.record_open_failure(e, storage::is_cache_unreadable(e));
    return;
  }

  cell.publish(db);
  storage::journal_report_start(db);
  if (plan.integrity_check)
    start_integrity_check(plan.db_path, std::move(check_key), plan.cell, db, plan.integrity_delay);

  auto signal = std::make_shared<shim::WakeSignal>();
  storage::db_set_index_signal(*db, signal);
  storage::register_index_counter(*db, std::make_shared<storage::IndexCounter>());
  try {
    if (plan.app_startup_tasks) plan.app_startup_tasks(db);
    cell.record_startup_finished(std::nullopt);
  } catch (...) {
    shim::report_panic(std::current_exception());
    std::string text = panic_payload_text(std::current_exception());
    log->error("tâches de fond du démarrage interrompues : {}", text);
    cell.record_startup_finished(text);
  }
  try {
    if (plan.wait_first_paint && !plan.wait_first_paint()) {
      OPENSSL_cleanse(ahead_key.data(), ahead_key.size());
      log->info("arrêt demandé avant la première page : tâches différées abandonnées");
      return;
    }
    // What the first page needed (the folder counts, the navigation, the
    // conversation counts: about 17 MB of pages at 100,000 unread messages)
    // is let go once it is shown, not kept until the page check ends; the
    // connection reads again what it needs next.
    if (auto guard = db->try_lock()) (void)guard->conn().exec("PRAGMA shrink_memory;");
    // The pages a first search reads, read while the user looks at the
    // list, not while the list reads its own.
    db->read_ahead_search(std::move(ahead_key));
    if (plan.start_indexer) plan.start_indexer(db, db->index_signal());
    if (plan.startup_reindex) {
      auto t0 = shim::clock().now();
      auto n = plan.startup_reindex(*db);
      if (!n) log->warn("startup reindex skipped: {}", n.error().text());
      else if (*n > 0) log->info("startup reindex picked up {} emails", *n);
      log->info("démarrage : mails sans index cherchés en {} ms",
                std::chrono::duration_cast<std::chrono::milliseconds>(shim::clock().now() - t0).count());
    }
  } catch (...) {
    shim::report_panic(std::current_exception());
    log->error("tâches différées du démarrage interrompues : {}", panic_payload_text(std::current_exception()));
  }
}

void spawn_db_open_thread(DbOpenPlan plan) {
  auto cell = plan.cell;
  try {
    std::thread t([p = std::move(plan)]() mutable {
      shim::set_current_thread_name(std::string(kDbOpenThreadName));
      db_open_and_startup_tasks(std::move(p));
    });
    t.detach();
  } catch (const std::system_error& e) {
    cell->record_spawn_failure(e.what());
  }
}

Result<std::optional<fs::path>> start_empty_cache(DbOpenPlan plan, const std::function<void(DbOpenPlan)>& reopen) {
  // One answer at a time: a second click must not set aside the new cache.
  static std::mutex answering;
  std::lock_guard lock(answering);
  auto status = plan.cell->db_status_snapshot();
  if (status.phase != state::DbPhase::Failed || !status.cache_unreadable)
    return fail(CoreError::invalid("le cache n'est pas illisible avec la clé : rien n'est mis à l'écart"));
  kelv::log::get("storage")->warn("cache illisible avec la clé courante — mise à l'écart et recréation d'un cache vierge");
  auto moved = storage::db_set_aside_unreadable(plan.db_path);
  if (!moved) return fail(moved.error());
  if (const auto& aside = *moved)
    kelv::log::get("storage")->warn("cache illisible mis à l'écart : {}", aside->filename().string());
  plan.cell->restart_open();
  reopen(std::move(plan));
  return *moved;
}

}  // namespace kelv::core::startup
