// The database-opening thread: retries while another process holds the
// file, publishes the database, runs the start-up steps, and never makes a
// new key for a database that exists.
#include <gmock/gmock.h>
#include <sqlite3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "core/keyring/keyring.h"
#include "core/storage/db/integrity_check.h"
#include "core/storage/db/journal_report.h"
#include "core/startup/db_open_thread.h"
#include "core/startup/first_paint_gate.h"
#include "core/storage/db/settings.h"
#include "core/storage/db/sqlite.h"
#include "shim/clock.h"
#include "shim/thread_name.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace kelv::test {
namespace {

namespace fs = std::filesystem;
using namespace core;
using namespace core::startup;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

DbOpenPlan plan_for(const fs::path& path, std::shared_ptr<state::DbCell> cell) {
  DbOpenPlan p;
  p.db_path = path;
  p.cell = std::move(cell);
  p.read_key = [](bool) -> Result<std::string> { return kKey; };
  p.sleep = [](std::chrono::milliseconds) {};
  p.open_options.emplace();
  p.open_options->busy_timeout_ms = 50;
  // The background page check is awaited only by the tests that look at it.
  p.integrity_check = false;
  return p;
}

// Another process (the sqlcipher tool) holding the file with BEGIN EXCLUSIVE.
class ExclusiveHolder {
 public:
  explicit ExclusiveHolder(const fs::path& db) {
    std::string cmd = "sqlcipher -batch '" + db.string() + "' > /dev/null 2>&1";
    pipe_ = popen(cmd.c_str(), "w");
    std::fprintf(pipe_, "PRAGMA key = \"x'%s'\";\nBEGIN EXCLUSIVE;\nINSERT INTO kvpf_settings VALUES ('held', '1');\n",
                 kKey.c_str());
    std::fflush(pipe_);
    // Wait until the lock is really taken.
    for (int i = 0; i < 500; ++i) {
      auto c = storage::db_connect(db, 0);
      if (c && storage::db_apply_key(*c, kKey)) {
        auto r = c->exec("BEGIN IMMEDIATE");
        if (!r && storage::is_busy_or_locked(r.error())) return;
        if (r) (void)c->exec("ROLLBACK");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the other process never took the lock";
  }
  void release() {
    if (!pipe_) return;
    std::fputs("COMMIT;\n.quit\n", pipe_);
    pclose(pipe_);
    pipe_ = nullptr;
  }
  ~ExclusiveHolder() { release(); }

 private:
  FILE* pipe_ = nullptr;
};

fs::path make_db(const TempDir& dir) {
  auto path = dir / "kelv-mails.sqlite";
  auto db = storage::db_open(path, kKey, {}, {});
  EXPECT_TRUE(db);
  return path;
}

// The search's read-ahead says in the storage log that it read its pages.
bool read_ahead_logged(const LogCapture& log) {
  const auto lines = log.lines();
  return std::any_of(lines.begin(), lines.end(),
                     [](const std::string& l) { return l.find("lecture d'avance de la recherche") != std::string::npos; });
}

TEST(DbOpenThreadTest, FreeDatabaseOpensPublishesAndRunsTheStartupSteps) {
  TempDir dir;
  LogCapture storage_log("storage", spdlog::level::debug, 512);
  auto cell = state::db_cell_new();
  auto plan = plan_for(dir / "kelv-mails.sqlite", cell);
  std::vector<std::string> steps;
  plan.app_startup_tasks = [&](std::shared_ptr<storage::CacheDb> db) {
    EXPECT_EQ(db, cell->cache_db());
    EXPECT_EQ(storage::journal_report_db(), db) << "the journal report follows the published database";
    EXPECT_TRUE(db->index_signal()) << "writes made for the window already wake the indexer";
    EXPECT_FALSE(cell->db_status_snapshot().startup_done);
    db->wait_read_ahead();
    EXPECT_FALSE(read_ahead_logged(storage_log)) << "the search's read-ahead would compete with the window's reads";
    steps.push_back("app");
  };
  // The list loads once the start-up is finished: the work that can wait
  // comes only after its first page is on screen, the search's read-ahead
  // with it.
  plan.wait_first_paint = [&] {
    EXPECT_TRUE(cell->db_status_snapshot().startup_done) << "the list would wait for the work held behind it";
    cell->cache_db()->wait_read_ahead();
    EXPECT_FALSE(read_ahead_logged(storage_log)) << "the read-ahead would compete with the list's first page";
    steps.push_back("first paint");
    return true;
  };
  plan.start_indexer = [&](std::shared_ptr<storage::CacheDb> db, std::shared_ptr<shim::WakeSignal> s) {
    db->wait_read_ahead();
    EXPECT_TRUE(read_ahead_logged(storage_log)) << "the first search would read its pages from the disk";
    EXPECT_TRUE(s);
    EXPECT_EQ(db->index_signal(), s);
    steps.push_back("indexer");
  };
  plan.startup_reindex = [&](storage::CacheDb& db) -> Result<std::uint64_t> {
    EXPECT_EQ(&db, cell->cache_db().get());
    steps.push_back("reindex");
    return 0;
  };
  db_open_and_startup_tasks(std::move(plan));
  EXPECT_THAT(steps, ElementsAre("app", "first paint", "indexer", "reindex"));
  auto st = cell->db_status_snapshot();
  EXPECT_EQ(st.phase, state::DbPhase::Started);
  EXPECT_TRUE(st.startup_done);
  EXPECT_FALSE(st.startup_error);
  ASSERT_TRUE(cell->cache_db());
  EXPECT_TRUE(storage::kv_setting_set(*cell->cache_db(), "diagnostics", "on"));
}

// What one opening of a free database logs: the thread's key lap and its
// total in the storage log (between them, the open's own laps); the
// re-indexing's count (only when it found messages), or why it was
// skipped, then its time, in the start-up log.
TEST(DbOpenThreadTest, TheOpeningAndTheReindexAreLogged) {
  struct Case {
    const char* name;
    Result<std::uint64_t> reindex;
    std::vector<std::string> reindex_lines;
  };
  const std::vector<Case> cases = {
      {"nothing to index", std::uint64_t{0}, {}},
      {"three found", std::uint64_t{3}, {"info startup reindex picked up 3 emails"}},
      {"refused", fail(CoreError::message("disque plein")), {"warning startup reindex skipped: disque plein"}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture storage_log("storage", spdlog::level::info);
    LogCapture startup_log("startup", spdlog::level::info);
    auto cell = state::db_cell_new();
    auto plan = plan_for(dir / "kelv-mails.sqlite", cell);
    plan.startup_reindex = [&](storage::CacheDb&) { return c.reindex; };
    db_open_and_startup_tasks(std::move(plan));
    EXPECT_EQ(cell->db_status_snapshot().phase, state::DbPhase::Started);

    std::vector<std::string> opening;
    for (const auto& l : storage_log.lines())
      if (l.find("trousseau") != std::string::npos || l.find("base prête") != std::string::npos)
        opening.push_back(std::regex_replace(l, std::regex("[0-9]+ ms"), "N ms"));
    EXPECT_THAT(opening, ElementsAre("info démarrage : clé du cache lue dans le trousseau en N ms",
                                     "info démarrage : base prête en N ms au total"));

    std::vector<std::string> reindex;
    for (const auto& l : startup_log.lines())
      if (l.find("reindex") != std::string::npos || l.find("mails sans index") != std::string::npos)
        reindex.push_back(std::regex_replace(l, std::regex("en [0-9]+ ms"), "en N ms"));
    auto want = c.reindex_lines;
    want.push_back("info démarrage : mails sans index cherchés en N ms");
    EXPECT_EQ(reindex, want);
  }
}

// A program asked to end before its first page drops the work that waited
// for that page: started then, it would run while the process goes down.
TEST(DbOpenThreadTest, AnEndBeforeTheFirstPageDropsTheWorkThatWaited) {
  TempDir dir;
  LogCapture storage_log("storage", spdlog::level::debug, 512);
  auto cell = state::db_cell_new();
  auto plan = plan_for(dir / "kelv-mails.sqlite", cell);
  std::vector<std::string> steps;
  plan.app_startup_tasks = [&](std::shared_ptr<storage::CacheDb>) { steps.push_back("app"); };
  FirstPaintGate gate;
  plan.wait_first_paint = [&] {
    gate.stop();
    (void)gate.wait_open(std::chrono::seconds(5));
    steps.push_back("first paint");
    return !gate.stopped();
  };
  plan.start_indexer = [&](std::shared_ptr<storage::CacheDb>, std::shared_ptr<shim::WakeSignal>) { steps.push_back("indexer"); };
  plan.startup_reindex = [&](storage::CacheDb&) -> Result<std::uint64_t> {
    steps.push_back("reindex");
    return 0;
  };
  db_open_and_startup_tasks(std::move(plan));
  EXPECT_THAT(steps, ElementsAre("app", "first paint"));
  EXPECT_TRUE(gate.is_open());
  EXPECT_TRUE(cell->db_status_snapshot().startup_done);
  cell->cache_db()->wait_read_ahead();
  EXPECT_FALSE(read_ahead_logged(storage_log));
}

TEST(DbOpenThreadTest, OtherProcessHoldingTheFileMakesTheOpenRetryThenSucceed) {
  TempDir dir;
  auto path = make_db(dir);
  ExclusiveHolder holder(path);
  auto cell = state::db_cell_new();
  auto plan = plan_for(path, cell);
  std::vector<std::uint64_t> waits;
  std::vector<state::DbPhase> phases;
  int key_reads = 0;
  plan.read_key = [&](bool may_create) -> Result<std::string> {
    EXPECT_FALSE(may_create);
    ++key_reads;
    return kKey;
  };
  plan.sleep = [&](std::chrono::milliseconds d) {
    waits.push_back(static_cast<std::uint64_t>(d.count()));
    phases.push_back(cell->db_status_snapshot().phase);
    if (waits.size() == 2) holder.release();  // free before the 3rd attempt
  };
  db_open_and_startup_tasks(std::move(plan));
  EXPECT_THAT(waits, ElementsAre(500, 1000));
  EXPECT_THAT(phases, ElementsAre(state::DbPhase::Busy, state::DbPhase::Busy));
  EXPECT_EQ(key_reads, 3);
  EXPECT_EQ(cell->db_status_snapshot().phase, state::DbPhase::Started);
  ASSERT_TRUE(cell->cache_db());
  EXPECT_EQ(*storage::kv_setting_get(*cell->cache_db(), "held"), "1");
}

TEST(DbOpenThreadTest, FileHeldThroughEveryWaitFailsAfterTheLastDelay) {
  TempDir dir;
  auto path = make_db(dir);
  ExclusiveHolder holder(path);
  auto cell = state::db_cell_new();
  auto plan = plan_for(path, cell);
  std::vector<std::uint64_t> waits;
  plan.sleep = [&](std::chrono::milliseconds d) { waits.push_back(static_cast<std::uint64_t>(d.count())); };
  db_open_and_startup_tasks(std::move(plan));
  EXPECT_THAT(waits, ElementsAreArray(OPEN_RETRY_DELAYS_MS));
  auto st = cell->db_status_snapshot();
  EXPECT_EQ(st.phase, state::DbPhase::Failed);
  ASSERT_TRUE(st.open_error);
  EXPECT_THAT(*st.open_error, HasSubstr("database: "));
  EXPECT_FALSE(st.keyring_failure);
  EXPECT_FALSE(cell->cache_db());
  auto waited = cell->wait_database_open();
  ASSERT_FALSE(waited);
  EXPECT_THAT(waited.error().detail(), HasSubstr("base indisponible : "));
}

TEST(DbOpenThreadTest, KeyringFailureIsNotRetried) {
  TempDir dir;
  auto cell = state::db_cell_new();
  auto plan = plan_for(dir / "kelv-mails.sqlite", cell);
  int calls = 0;
  plan.read_key = [&](bool) -> Result<std::string> {
    ++calls;
    return fail(CoreError::keyring(KeyringFailure("Couldn't access platform secure storage: no bus")));
  };
  plan.sleep = [](std::chrono::milliseconds) { ADD_FAILURE() << "no wait expected"; };
  db_open_and_startup_tasks(std::move(plan));
  EXPECT_EQ(calls, 1);
  auto st = cell->db_status_snapshot();
  EXPECT_EQ(st.phase, state::DbPhase::Failed);
  EXPECT_TRUE(st.keyring_failure);
  EXPECT_EQ(*st.open_error, "keyring: Couldn't access platform secure storage: no bus");
  EXPECT_FALSE(fs::exists(dir / "kelv-mails.sqlite"));
}

// The real key reading over the in-memory keyring double.
class KeyringKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = std::make_shared<keyring::MemorySecretBackend>();
    keyring::set_keyring_backend(backend);
  }
  void TearDown() override { keyring::set_keyring_backend(nullptr); }
  DbOpenPlan plan(const fs::path& path) {
    auto p = plan_for(path, cell);
    p.read_key = nullptr;  // the default: cache_key_get_or_create
    return p;
  }
  std::shared_ptr<keyring::MemorySecretBackend> backend;
  std::shared_ptr<state::DbCell> cell = state::db_cell_new();
};

TEST_F(KeyringKeyTest, FirstStartMakesAKeyAndOpensANewFile) {
  TempDir dir;
  db_open_and_startup_tasks(plan(dir / "kelv-mails.sqlite"));
  EXPECT_EQ(cell->db_status_snapshot().phase, state::DbPhase::Started);
  auto key = backend->get(keyring::kService, keyring::kCacheKeyEntry);
  ASSERT_TRUE(key && *key);
  EXPECT_TRUE(storage::cache_key_is_valid(**key));
}

TEST_F(KeyringKeyTest, MissingOrMalformedKeyNeverReplacesAnExistingDatabase) {
  struct Case {
    const char* name;
    std::optional<std::string> entry;
  } cases[] = {{"missing", std::nullopt}, {"malformed", std::string(63, 'a')}, {"bad digit", std::string(64, 'g')}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto path = make_db(dir);
    std::string before;
    {
      std::ifstream in(path, std::ios::binary);
      before.assign(std::istreambuf_iterator<char>(in), {});
    }
    backend = std::make_shared<keyring::MemorySecretBackend>();
    keyring::set_keyring_backend(backend);
    if (c.entry) {
      ASSERT_TRUE(backend->set(keyring::kService, keyring::kCacheKeyEntry, *c.entry));
    }
    cell = state::db_cell_new();
    db_open_and_startup_tasks(plan(path));
    auto st = cell->db_status_snapshot();
    EXPECT_EQ(st.phase, state::DbPhase::Failed);
    // The entry is untouched and the file is where it was, byte for byte.
    auto entry = backend->get(keyring::kService, keyring::kCacheKeyEntry);
    EXPECT_EQ(*entry, c.entry);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
  }
}

TEST_F(KeyringKeyTest, WrongKeyInTheKeyringKeepsFileAndEntry) {
  TempDir dir;
  auto path = make_db(dir);
  std::string other(64, 'e');
  ASSERT_TRUE(backend->set(keyring::kService, keyring::kCacheKeyEntry, other));
  db_open_and_startup_tasks(plan(path));
  auto st = cell->db_status_snapshot();
  EXPECT_EQ(st.phase, state::DbPhase::Failed);
  EXPECT_EQ(*st.open_error, storage::text_cache_unreadable().render(0));
  EXPECT_EQ(**backend->get(keyring::kService, keyring::kCacheKeyEntry), other);
  EXPECT_TRUE(storage::db_open(path, kKey, {}, {}));
}

// A file the key cannot read stays until the user answers; the answer sets
// it aside whole and the opening starts over on an empty cache.
TEST(DbOpenThreadTest, AnUnreadableCacheIsSetAsideOnlyWhenTheUserAsks) {
  TempDir dir;
  auto path = make_db(dir);
  {
    auto db = storage::db_open(path, kKey, {}, {});
    ASSERT_TRUE(db);
    ASSERT_TRUE(storage::kv_setting_set(**db, "marker", "kept"));
  }
  auto cell = state::db_cell_new();
  auto plan = plan_for(path, cell);
  plan.read_key = [](bool) -> Result<std::string> { return std::string(64, 'e'); };

  // Refused before any opening, and after a failure of another kind.
  for (const bool other_failure : {false, true}) {
    SCOPED_TRACE(other_failure ? "busy" : "not opened");
    auto other = state::db_cell_new();
    if (other_failure) other->record_open_failure(CoreError::database(DatabaseFailure(SQLITE_BUSY, "database is locked")));
    auto p = plan_for(path, other);
    int reopened = 0;
    EXPECT_FALSE(start_empty_cache(p, [&](DbOpenPlan) { ++reopened; }));
    EXPECT_EQ(reopened, 0);
    EXPECT_TRUE(fs::exists(path));
  }

  db_open_and_startup_tasks(plan);
  auto failed = cell->db_status_snapshot();
  EXPECT_EQ(failed.phase, state::DbPhase::Failed);
  EXPECT_TRUE(failed.cache_unreadable);
  EXPECT_FALSE(failed.keyring_failure);

  auto moved = start_empty_cache(plan, db_open_and_startup_tasks);
  ASSERT_TRUE(moved) << moved.error().text();
  ASSERT_TRUE(moved->has_value());
  EXPECT_THAT((*moved)->filename().string(), ::testing::StartsWith("kelv-mails.sqlite.unreadable-"));
  // The opening ran again: a working, empty cache under the key in use.
  auto after = cell->db_status_snapshot();
  EXPECT_EQ(after.phase, state::DbPhase::Started);
  EXPECT_FALSE(after.open_error);
  EXPECT_FALSE(after.cache_unreadable);
  auto fresh = cell->wait_database_open();
  ASSERT_TRUE(fresh);
  auto none = storage::kv_setting_get(**fresh, "marker");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  // The old file is whole under its new name and still opens with its key.
  {
    auto old = storage::db_open(**moved, kKey, {}, {});
    ASSERT_TRUE(old);
    auto marker = storage::kv_setting_get(**old, "marker");
    ASSERT_TRUE(marker && *marker);
    EXPECT_EQ(**marker, "kept");
  }
  // A second answer finds the opening done and sets nothing aside.
  EXPECT_FALSE(start_empty_cache(plan, db_open_and_startup_tasks));
  EXPECT_TRUE(fs::exists(path));
}

TEST(DbOpenThreadTest, PanicsBecomeTexts) {
  TempDir dir;
  struct Case {
    std::function<void()> thrower;
    std::string text;
  } cases[] = {
      {[] { throw std::runtime_error("boom"); }, "boom"},
      {[] { throw 42; }, "panique"},
  };
  for (auto& c : cases) {
    // In the start-up steps: the cell still ends Started, with the text.
    auto cell = state::db_cell_new();
    auto plan = plan_for(dir / "kelv-mails.sqlite", cell);
    bool reindex_ran = false;
    plan.app_startup_tasks = [&](std::shared_ptr<storage::CacheDb>) { c.thrower(); };
    plan.startup_reindex = [&](storage::CacheDb&) -> Result<std::uint64_t> {
      reindex_ran = true;
      return 0;
    };
    db_open_and_startup_tasks(std::move(plan));
    auto st = cell->db_status_snapshot();
    EXPECT_EQ(st.phase, state::DbPhase::Started);
    EXPECT_TRUE(st.startup_done);
    EXPECT_EQ(st.startup_error, c.text);
    EXPECT_TRUE(reindex_ran) << "the work that can wait still starts";

    // In the work that can wait: logged, the finished start-up keeps no error.
    auto cell3 = state::db_cell_new();
    auto plan3 = plan_for(dir / "kelv-mails.sqlite", cell3);
    plan3.startup_reindex = [&](storage::CacheDb&) -> Result<std::uint64_t> {
      c.thrower();
      return 0;
    };
    db_open_and_startup_tasks(std::move(plan3));
    EXPECT_TRUE(cell3->db_status_snapshot().startup_done);
    EXPECT_FALSE(cell3->db_status_snapshot().startup_error);

    // While reading the key: a failed open, not retried.
    auto cell2 = state::db_cell_new();
    auto plan2 = plan_for(dir / "other.sqlite", cell2);
    plan2.read_key = [&](bool) -> Result<std::string> {
      c.thrower();
      return kKey;
    };
    db_open_and_startup_tasks(std::move(plan2));
    EXPECT_EQ(*cell2->db_status_snapshot().open_error, "panique à l'ouverture de la base : " + c.text);
  }
}

TEST(DbOpenThreadTest, SpawnedThreadIsNamedAndPublishes) {
  TempDir dir;
  auto cell = state::db_cell_new();
  auto plan = plan_for(dir / "kelv-mails.sqlite", cell);
  std::promise<std::string> name;
  auto named = name.get_future();
  plan.app_startup_tasks = [&](std::shared_ptr<storage::CacheDb>) {
    name.set_value(shim::current_thread_name());
  };
  spawn_db_open_thread(std::move(plan));
  auto db = cell->wait_database_open();
  ASSERT_TRUE(db);
  EXPECT_EQ(named.get(), "kelv-ouverture-base");
  // The thread is detached: let it finish before the process exits, so
  // nothing it still holds is taken for a leak.
  db->reset();
  auto thread_alive = [] {
    for (auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(t.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name == "kelv-ouverture-") return true;
    }
    return false;
  };
  for (int i = 0; i < 500 && thread_alive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(thread_alive());
}

TEST(DbOpenThreadTest, PlanForTheProgramsOwnDatabase) {
  TempDir dir;
  state::AppState app(dir.path());
  auto plan = db_open_plan_for(app);
  EXPECT_EQ(plan.db_path, app.db_path);
  EXPECT_EQ(plan.db_path.filename(), "kelv-mails.sqlite");
  EXPECT_EQ(plan.cell, app.db);
  EXPECT_THAT(plan.delays_ms, ElementsAreArray(OPEN_RETRY_DELAYS_MS));
}

TEST(DbOpenThreadTest, KeyMayBeCreatedOnlyWithoutADatabaseToLose) {
  TempDir dir;
  EXPECT_TRUE(cache_key_may_be_created(dir / "none.sqlite"));
  std::ofstream(dir / "empty.sqlite");
  EXPECT_TRUE(cache_key_may_be_created(dir / "empty.sqlite"));
  std::ofstream(dir / "plain.sqlite", std::ios::binary) << std::string("SQLite format 3\0 rest", 21);
  EXPECT_TRUE(cache_key_may_be_created(dir / "plain.sqlite"));
  EXPECT_FALSE(cache_key_may_be_created(make_db(dir)));
  std::ofstream(dir / "junk.sqlite") << "junk";
  EXPECT_FALSE(cache_key_may_be_created(dir / "junk.sqlite"));
}

// After start, every page is checked in the background, once the delay
// that keeps it away from the first paint has passed; a damaged one gives
// the user a notice naming the file, and the file is left as it was.
TEST(DbOpenThreadTest, PageCheckAfterStartReportsDamage) {
  for (bool damaged : {false, true}) {
    shim::ScopedManualClock clock;
    TempDir dir;
    const auto path = dir / "kelv-mails.sqlite";
    {
      auto db = storage::db_open(path, kKey, {}, {});
      ASSERT_TRUE(db);
      auto g = (*db)->lock();
      ASSERT_TRUE(g->exec("CREATE TABLE filler (x BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                          "FROM n WHERE i < 100) INSERT INTO filler SELECT randomblob(1000) FROM n"));
    }
    std::string bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t at = bytes.size() - 3 * 4096 + 500;  // a filler page the open never reads
    if (damaged) {
      bytes[at] = static_cast<char>(bytes[at] ^ 0x77);
      std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    auto cell = state::db_cell_new();
    auto plan = plan_for(path, cell);
    plan.integrity_check = true;
    EXPECT_EQ(plan.integrity_delay, kIntegrityCheckDelay);
    db_open_and_startup_tasks(std::move(plan));
    ASSERT_EQ(cell->db_status_snapshot().phase, state::DbPhase::Started) << "damage away from what the open reads";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(cell->db_status_snapshot().integrity_checked) << "the check waits for its delay";
    clock->advance(kIntegrityCheckDelay);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!cell->db_status_snapshot().integrity_checked && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto st = cell->db_status_snapshot();
    ASSERT_TRUE(st.integrity_checked);
    if (!damaged) {
      EXPECT_EQ(st.integrity_notice, std::nullopt);
      continue;
    }
    ASSERT_TRUE(st.integrity_notice);
    EXPECT_EQ(*st.integrity_notice, storage::text_integrity_notice(path, 1).render(0));
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(at));
    EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[at])) << "the damaged page is left as it was";
  }
}

// No credential store answering: the user reads what is missing and what to
// do, not the library's text. Those words are the program's, so they do not
// stand behind the store's "keyring: "; the start-up screen still offers
// the keyring help.
TEST(DbOpenThreadTest, NoSessionBusIsSaidInTheUsersWords) {
  TempDir dir;
  const auto path = dir / "kelv-mails.sqlite";
  auto cell = state::db_cell_new();
  auto plan = plan_for(path, cell);
  plan.read_key = [](bool) -> Result<std::string> {
    return fail(CoreError::keyring(KeyringFailure(
        "Couldn't access platform secure storage: Cannot autolaunch D-Bus without X11 $DISPLAY",
        keyring::kKeyringUnavailable)));
  };
  db_open_and_startup_tasks(std::move(plan));
  const auto st = cell->db_status_snapshot();
  EXPECT_EQ(st.phase, state::DbPhase::Failed);
  EXPECT_TRUE(st.keyring_failure);
  ASSERT_TRUE(st.open_error);
  EXPECT_THAT(*st.open_error, ::testing::HasSubstr(path.string()));
  EXPECT_THAT(*st.open_error, ::testing::Not(::testing::HasSubstr("autolaunch")));
  EXPECT_THAT(*st.open_error, ::testing::StartsWith("secret store: "));
}

TEST(FirstPaintGate, HoldsTheWaitingWorkUntilOpenedOrTheLimit) {
  using namespace std::chrono_literals;
  {
    // Not opened: the wait ends at its limit, closed.
    FirstPaintGate gate;
    EXPECT_FALSE(gate.wait_open(20ms));
    EXPECT_FALSE(gate.is_open());
  }
  {
    // Opened from another thread while the work waits: it goes at once.
    FirstPaintGate gate;
    std::promise<bool> result;
    std::thread waiter([&] { result.set_value(gate.wait_open(60s)); });
    auto got = result.get_future();
    EXPECT_EQ(got.wait_for(50ms), std::future_status::timeout) << "the work ran before the first page";
    gate.open();
    ASSERT_EQ(got.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(got.get());
    waiter.join();
  }
  {
    // Opened before the wait, and again: the wait never blocks.
    FirstPaintGate gate;
    gate.open();
    gate.open();
    EXPECT_TRUE(gate.wait_open(0ms));
  }
}

}  // namespace
}  // namespace kelv::test
