/*
 * Measures the embedders, the nearest-neighbour query, the indexer and a category refresh,
 * printing one figure for each measurement. The first three work on the database that the caller
 * has already filled, while the refresh builds its own beside it. Setup is kept outside the timed
 * spans, and random data comes from fixed seeds so that runs are comparable. Any failed check ends
 * the process. The models root set during the embedder figures stays set for the figures that
 * follow.
 */
#include "bench_smart.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/search/category_model.h"
#include "core/search/hashed.h"
#include "core/search/indexer.h"
#include "core/search/model.h"
#include "core/storage/cache/row_readers.h"
#include "support/bench_pairs.h"
#include "support/bench_print.h"
#include "support/python_timing.h"

namespace fs = std::filesystem;
using namespace kelv::core;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Exits without unwinding, so the caller's removal of the bench directory doesn't happen after a
// failure.
void must(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what);
  std::exit(1);
}

// Reads the first column of the first row, so the query must return one. The lock is held only for
// the call, which leaves the database free between two polls in indexer_figure.
std::int64_t scalar(storage::CacheDb& db, const std::string& sql) {
  auto g = db.lock();
  auto st = g->prepare(sql);
  must(st && *st->step(), "scalar");
  return *st->int64(0);
}

// A model in the installed format: the bench vocabulary as whole words and
// its syllables as word pieces, padded to the installed size, and a table of
// seeded signed bytes.
void write_model(const fs::path& dir, const std::vector<std::string>& vocab) {
  fs::create_directories(dir);
  nlohmann::json v = nlohmann::json::object();
  v["[UNK]"] = 0;
  v["[PAD]"] = 1;
  std::uint32_t next = 2;
  // Each of the 24 syllables takes two ids, one as a word start and one as a "##" continuation:
  // "ba" is 2 and "##ba" is 3. They fill ids 2 to 49, so whole words start at 50.
  for (const char* syl : {"ba", "ce", "di", "fo", "gu", "la", "me", "ni", "po", "ru", "sa", "te", "vi", "zo", "ké",
                          "rè", "an", "on", "ir", "ul", "tra", "spe", "gro", "ble"}) {
    v[syl] = next++;
    v[std::string("##") + syl] = next++;
  }
  // The random vocabulary can repeat a word. Skipping known ones keeps the ids contiguous, and the
  // bound keeps every id below the table's row count.
  for (const auto& w : vocab)
    if (!v.contains(w) && next < search::kTableRows) v[w] = next++;
  nlohmann::json j = {{"normalizer", {{"type", "BertNormalizer"}, {"lowercase", true}}},
                      {"pre_tokenizer", {{"type", "BertPreTokenizer"}}},
                      {"model", {{"type", "WordPiece"}, {"unk_token", "[UNK]"}, {"vocab", v}}}};
  std::string text = j.dump();
  // Must come before the resize, which would cut a longer text and leave broken JSON. Padding with
  // spaces is harmless because JSON allows trailing whitespace.
  must(text.size() <= search::kTokenizerBytes, "tokenizer too large");
  text.resize(search::kTokenizerBytes, ' ');
  std::ofstream(dir / std::string(search::kTokenizerFile), std::ios::binary) << text;
  std::string table(search::kTableBytes, '\0');
  std::mt19937 rng(7);
  // The remainder is 0 to 254, so the bytes range from -127 to 127 and -128 does not occur.
  for (char& b : table) b = static_cast<char>(static_cast<int>(rng() % 255) - 127);
  std::ofstream(dir / std::string(search::kTableFile), std::ios::binary).write(table.data(),
                                                                             static_cast<std::streamsize>(table.size()));
}

std::vector<std::string> texts_of(storage::CacheDb& db, int n) {
  auto g = db.lock();
  auto st = g->prepare("SELECT subject || ' ' || from_name || ' ' || substr(body_text, 1, 400) FROM emails_cache "
                       "ORDER BY uid LIMIT ?1");
  must(st && st->bind(1, static_cast<std::int64_t>(n)), "texts");
  std::vector<std::string> out;
  while (*st->step()) out.push_back(*st->text(0));
  return out;
}

void embedder_figures(storage::CacheDb& db, const fs::path& dir, const std::vector<std::string>& vocab) {
  const auto texts = texts_of(db, 20000);
  auto t = Clock::now();
  // Collects something from every embedding and is handed to keep() at the end, so that the timed
  // calls have a used result.
  std::size_t sink = 0;
  for (const auto& text : texts) sink += search::embed_text_hashed(text).size();
  kelv::bench::print("embed_text_hashed", static_cast<double>(texts.size()) / (ms_since(t) / 1000.0), "texts/s");

  // The root has to be set before local_model_dir() is asked for the path, and the files written
  // before the load. The clock restarts after writing, so generating the model is not counted.
  search::set_models_root(dir / "data");
  write_model(*search::local_model_dir(), vocab);
  t = Clock::now();
  auto model = search::load_local_model();
  must(model != nullptr, "model load");
  kelv::bench::print("local_model_load", ms_since(t), "ms");
  t = Clock::now();
  for (const auto& text : texts) sink += search::embed_text(*model, text).has_value();
  kelv::bench::print("embed_text", static_cast<double>(texts.size()) / (ms_since(t) / 1000.0), "texts/s");
  kelv::bench::keep(sink);
}

void indexer_figure(const std::shared_ptr<storage::CacheDb>& db) {
  constexpr int kQueued = 20000;
  {
    // The scope releases the lock before the indexer starts on the same database.
    auto g = db->lock();
    must(g->exec("UPDATE emails_search_meta SET indexed_at = NULL WHERE rowid <= " + std::to_string(kQueued)).has_value(),
         "requeue");
  }
  const auto t = Clock::now();
  auto task = search::spawn_indexer(db, std::make_shared<kelv::shim::WakeSignal>());
  // The queue counts as drained when no row has a null indexed_at. Polling every 5 ms can add
  // about that much to the measured time.
  while (scalar(*db, "SELECT COUNT(*) FROM emails_search_meta WHERE indexed_at IS NULL") > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kelv::bench::print("indexer_throughput", kQueued / (ms_since(t) / 1000.0), "messages/s");
  task.cancel.fire();
  (void)task.task.wait();
}

// Ranks by squared distance, |v|² - 2v·x + |x|², which gives the same order as the distance
// itself. The norms are computed once, outside the timing. With 60 queries the printed value is
// index 56 of the sorted times, the 57th smallest.
const char* kNumpyKnn = R"PY(
import sys, time
import numpy as np
v = np.fromfile(sys.argv[1], dtype='<f4').reshape(-1, 256)
q = np.fromfile(sys.argv[2], dtype='<f4').reshape(-1, 256)
norms = (v * v).sum(axis=1)
times = []
for x in q:
    t = time.perf_counter()
    d = norms - 2.0 * (v @ x) + float(x @ x)
    top = np.argpartition(d, 50)[:50]
    top = top[np.argsort(d[top])]
    times.append((time.perf_counter() - t) * 1000.0)
times.sort()
print(times[int(len(times) * 0.95) - 1])
)PY";

void knn_figures(storage::CacheDb& db, const fs::path& dir, const std::vector<std::string>& vocab) {
  std::mt19937_64 rng(99);
  // Starts at rank 50 to leave out the words that the corpus generator draws most often.
  std::uniform_int_distribution<std::size_t> pick(50, vocab.size() - 1);
  std::vector<std::vector<float>> queries;
  for (int i = 0; i < 60; ++i) queries.push_back(search::embed_text_hashed(vocab[pick(rng)] + " " + vocab[pick(rng)]));
  std::vector<double> times;
  {
    auto g = db.lock();
    auto st = g->prepare("SELECT rowid, distance FROM emails_vec WHERE embedding MATCH ?1 AND k = 50");
    must(st.has_value(), "knn prepare");
    for (const auto& q : queries) {
      const auto blob = storage::rows::floats_to_le_bytes(q);
      // Covers the bind and the reading of all rows, but not the conversion of the query to bytes.
      const auto t = Clock::now();
      must(st->bind_blob(1, std::span(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size())).has_value(),
           "knn bind");
      int rows = 0;
      while (*st->step()) ++rows;
      times.push_back(ms_since(t));
      must(rows == 50 && st->reset().has_value(), "knn rows");
    }
    // The same vectors and queries for NumPy.
    std::ofstream vf(dir / "vectors.f32", std::ios::binary), qf(dir / "queries.f32", std::ios::binary);
    // Blobs are written back to back without a header, so each must hold exactly 256 floats for
    // the script's reshape. Both streams close with this scope, which flushes them before Python
    // opens the files.
    auto all = g->prepare("SELECT embedding FROM emails_vec ORDER BY rowid");
    must(all.has_value(), "vectors");
    while (*all->step()) vf << *all->blob(0);
    for (const auto& q : queries) qf << storage::rows::floats_to_le_bytes(q);
  }
  kelv::bench::print("knn50_of_100k_p50", kelv::bench::nearest_rank(times, 0.50), "ms");
  kelv::bench::print("knn50_of_100k_p95", kelv::bench::nearest_rank(times, 0.95), "ms");
  const double numpy =
      kelv::bench::python_timing_ms(kNumpyKnn, {(dir / "vectors.f32").string(), (dir / "queries.f32").string()});
  // A negative result means no timing was obtained. The notice goes to stderr, so stdout keeps
  // only figures.
  if (numpy >= 0) kelv::bench::print("numpy_knn50_of_100k_p95", numpy, "ms");
  else std::fprintf(stderr, "numpy_knn50_of_100k_p95: python3 with NumPy is not available\n");
}

// A refresh at the caps: 3,000 provider and 1,500 heuristic examples, 600
// decisions, 30,000 messages with vectors to predict.
void refresh_figure(const fs::path& dir) {
  auto opened = storage::db_open(dir / "refresh.sqlite", kKey, {}, storage::OpenOptions{});
  must(opened.has_value(), "refresh db");
  auto db = *opened;
  std::mt19937 rng(5);
  std::normal_distribution<float> noise(0.0f, 0.06f);
  constexpr const char* kNames[] = {"primary", "newsletters", "promotions", "notifications"};
  {
    auto g = db->lock();
    must(g->exec("INSERT INTO accounts (id, email, imap_host, imap_port, imap_security, smtp_host, smtp_port,"
                 " smtp_security, created_at) VALUES ('a', 'a@example.org', 'h', 993, 'ssl', 'h', 465, 'ssl', 0)")
             .has_value(),
         "account");
    // One transaction spans all the inserts, avoiding a commit per row.
    must(g->exec("BEGIN IMMEDIATE").has_value(), "begin");
    auto ins = g->prepare("INSERT INTO emails_cache (id, account_id, folder, uid, received_at, category_auto, "
                          "category_user, category_gmail) VALUES (?1, 'a', 'INBOX', ?2, ?2, ?3, ?4, ?5)");
    auto sem = g->prepare("INSERT INTO email_sem (cache_id, vec) VALUES (?1, ?2)");
    must(ins && sem, "prepare");
    for (int i = 1; i <= 30000; ++i) {
      const int c = static_cast<int>(rng() % 4);
      std::vector<float> v(256);
      for (auto& x : v) x = noise(rng);
      // Gives each class its own block of eight raised dimensions: class 2 raises 16 to 23. The
      // shift has length 0.3·√8, about 0.85, against noise of about 0.06·√256 = 0.96, so classes
      // are separable but not trivially.
      for (int k = 0; k < 8; ++k) v[static_cast<std::size_t>(c * 8 + k)] += 0.3f;
      const std::string id = "a:INBOX:" + std::to_string(i);
      std::optional<std::string> user, gmail;
      // Rows 1 to 600 carry a user decision and rows 601 to 4600 a provider label, more than the
      // 3,000 cap. Classes 1 and 3 share "updates", so that label alone does not tell them apart.
      if (i <= 600) user = kNames[c];
      else if (i <= 4600) gmail = c == 0 ? "primary" : c == 2 ? "promotions" : "updates";
      // The automatic category follows the true class in a third of the draws and is otherwise
      // "primary", so about three quarters of the rows end up "primary" and each other class gets
      // about 2,500.
      must(ins->bind_all(id, static_cast<std::int64_t>(i), std::string(kNames[rng() % 3 == 0 ? c : 0]), user, gmail)
               .has_value(),
           "bind");
      must(ins->run().has_value() && ins->reset().has_value(), "insert");
      const auto blob = storage::rows::floats_to_le_bytes(v);
      must(sem->bind(1, id).has_value(), "sem id");
      must(sem->bind_blob(2, std::span(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size())).has_value(),
           "sem vec");
      must(sem->run().has_value() && sem->reset().has_value(), "sem");
    }
    must(g->exec("COMMIT").has_value(), "commit");
  }
  // The clock starts once the rows are committed and the lock is released.
  const auto t = Clock::now();
  auto stats = search::refresh_category_model(*db);
  must(stats.has_value(), "refresh");
  kelv::bench::print("category_refresh_at_caps", ms_since(t) / 1000.0, "s");
}

}  // namespace

// The nearest-neighbour figures run before the indexer, so they read the vectors as the caller
// inserted them.
void run_smart_figures(const std::shared_ptr<storage::CacheDb>& db, const fs::path& dir,
                       const std::vector<std::string>& vocab) {
  embedder_figures(*db, dir, vocab);
  knn_figures(*db, dir, vocab);
  indexer_figure(db);
  refresh_figure(dir);
}
