// Figures of the encrypted store: opening a cache of 100,000 messages,
// settings reads per second, and a k = 20 vector search over 100,000
// vectors of 256 floats. Prints one "name value unit" line per figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/storage/db/cache_db.h"
#include "support/bench_checks.h"
#include "support/bench_print.h"
#include "core/storage/db/settings.h"

namespace fs = std::filesystem;
using namespace kelv::core;
using namespace kelv::core::storage;
using Clock = std::chrono::steady_clock;
using kelv::bench::check;
using kelv::bench::kCacheKey;
using kelv::bench::die;
using kelv::bench::ms_since;

namespace {

// Sets the vector count only. The message count is written out separately in the SQL of fill, so
// changing one leaves the other as it is.
constexpr int kVectors = 100000;
constexpr int kDims = 256;

// Sorts its own copy, so the caller's order stays. An even count gives the upper of the two middle
// values: 30 searches give v[15], the 16th smallest. The list must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void fill(const fs::path& path) {
  OpenOptions o;
  auto db = check(db_open(path, kCacheKey, {}, o), "open");
  auto g = db->lock();
  check(g->exec("INSERT INTO accounts (id, email, imap_host, imap_port, imap_security, smtp_host, smtp_port,"
                " smtp_security, created_at) VALUES ('a', 'a@example.org', 'h', 993, 'ssl', 'h', 465, 'ssl', 0)"),
        "account");
  // One transaction spans the messages and the vectors, so SQLite does not commit after each of
  // the 200,000 rows.
  check(g->exec("BEGIN"), "begin");
  check(g->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                "INSERT INTO emails_cache (id, account_id, folder, uid, message_id, from_addr, subject, snippet,"
                " received_at, body_text, body_cached_at) "
                "SELECT 'a:INBOX:' || i, 'a', 'INBOX', i, 'm' || i || '@example.org', 'sender' || (i % 500) ||"
                " '@example.org', 'Subject number ' || i, 'A short preview of message ' || i, 1700000000 + i,"
                " 'Body text of message ' || i, 1700000000 FROM n"),
        "messages");
  std::mt19937 rng(7);
  std::normal_distribution<float> d;
  std::vector<float> v(kDims);
  auto st = check(g->prepare("INSERT INTO emails_vec(rowid, embedding) VALUES (?1, ?2)"), "prepare");
  for (int i = 1; i <= kVectors; ++i) {
    for (auto& x : v) x = d(rng);
    (void)st.reset();
    check(st.bind(1, std::int64_t{i}), "bind");
    // The vector is bound as the raw bytes of its floats, 256 * 4 = 1024 of them.
    check(st.bind_blob(2, {reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(float)}), "bind");
    check(st.run(), "vector");
  }
  // The loop resets before each run, not after the last, so the insert statement is let go here,
  // ahead of COMMIT.
  st = Stmt();
  check(g->exec("COMMIT"), "commit");
  // The keys key0 to key199 must cover the i % 200 that main reads.
  for (int i = 0; i < 200; ++i) check(g->exec("INSERT INTO kvpf_settings VALUES ('key" + std::to_string(i) + "', 'v')"), "kv");
}

}  // namespace

int main() {
  // The open logs its laps at INFO; the figures are what this program prints.
  setenv("KELV_LOG", "warn", 0);
  char tmpl[] = "/tmp/bench_store.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  fs::path dir = tmpl;
  fs::path path = dir / "kelv-mails.sqlite";
  fill(path);

  // Opening an up-to-date file of 100,000 messages.
  std::vector<double> opens;
  std::shared_ptr<CacheDb> db;
  for (int i = 0; i < 5; ++i) {
    // Letting go of the previous handle before the clock starts keeps that work out of the figure.
    // The fifth handle stays open for the reads and searches below.
    db.reset();
    auto t = Clock::now();
    db = check(db_open(path, kCacheKey, {}, {}), "reopen");
    opens.push_back(ms_since(t));
  }
  kelv::bench::print("open_100k_messages", median(opens), "ms");

  // Settings reads.
  constexpr int kReads = 100000;
  auto t = Clock::now();
  for (int i = 0; i < kReads; ++i) {
    auto v = kv_setting_get(*db, "key" + std::to_string(i % 200));
    // The outer test catches a failed read, the inner one a key with no value.
    if (!v || !*v) die("kv_setting_get", v ? CoreError::message("missing") : v.error());
  }
  // Milliseconds become seconds first: 250 ms for 100,000 reads prints 400000.
  kelv::bench::print("kv_setting_get_per_second", kReads / (ms_since(t) / 1000.0), "ops/s");

  // k = 20 search; the first one loads the vectors into memory.
  std::mt19937 rng(11);
  std::normal_distribution<float> d;
  std::vector<float> q(kDims);
  // Each call draws a new query from the shared rng, and the timings include that, the lock and
  // the prepare.
  auto search = [&] {
    for (auto& x : q) x = d(rng);
    auto g = db->lock();
    auto st = check(g->prepare("SELECT rowid, distance FROM emails_vec WHERE embedding MATCH ?1 AND k = ?2 "
                               "ORDER BY distance"),
                    "prepare");
    check(st.bind_blob(1, {reinterpret_cast<const std::uint8_t*>(q.data()), q.size() * sizeof(float)}), "bind");
    check(st.bind(2, std::int64_t{20}), "bind");
    int rows = 0;
    while (check(st.step(), "step")) ++rows;
    // A short result ends the run rather than passing as a fast search.
    if (rows != 20) die("search", CoreError::message("wrong row count"));
  };
  t = Clock::now();
  search();
  kelv::bench::print("vec0_knn_k20_100k_first", ms_since(t), "ms");
  std::vector<double> searches;
  for (int i = 0; i < 30; ++i) {
    t = Clock::now();
    search();
    searches.push_back(ms_since(t));
  }
  kelv::bench::print("vec0_knn_k20_100k", median(searches), "ms");

  // The store is let go before its directory is deleted.
  db.reset();
  fs::remove_all(dir);
  return 0;
}
