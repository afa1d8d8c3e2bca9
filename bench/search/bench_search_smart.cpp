// Figures of the smart categories on 100,000 generated cached messages: the
// embedders, the indexer, the nearest-neighbour pass of the vector table
// (beside NumPy's brute force) and a refresh of the learned categories
// (bench_smart.cpp). The corpus is generated from a fixed seed: texts drawn
// from a vocabulary with a skewed word frequency, and 256-float unit vectors
// from the index's hashed embedding of those texts, so that the vectors have
// realistic neighbours. (The search itself is timed by bench_search on the
// replicated mail corpus.) Prints one "name value unit" line per figure.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_smart.h"
#include "core/search/hashed.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/cache/row_readers.h"
#include "core/storage/db/search_index.h"
#include "support/bench_checks.h"
#include "support/bench_print.h"

namespace fs = std::filesystem;
using namespace kelv::core;
using namespace kelv::core::storage;
using Clock = std::chrono::steady_clock;

namespace {

using kelv::bench::check;
using kelv::bench::ms_since;

constexpr int kMessages = 100000;
constexpr int kVocabulary = 20000;

// Pronounceable made-up words, a few with accents.
std::vector<std::string> make_vocabulary(std::mt19937_64& rng) {
  static const char* syllables[] = {"ba", "ce", "di", "fo", "gu", "la", "me", "ni", "po", "ru", "sa", "te",
                                    "vi", "zo", "ké", "rè", "an", "on", "ir", "ul", "tra", "spe", "gro", "ble"};
  std::vector<std::string> out;
  out.reserve(kVocabulary);
  std::uniform_int_distribution<int> n(2, 4), s(0, 23);
  for (int i = 0; i < kVocabulary; ++i) {
    std::string w;
    for (int k = n(rng); k > 0; --k) w += syllables[s(rng)];
    out.push_back(w);
  }
  return out;
}

// Word ranks drawn with a Zipf-like skew: a few words are very common.
struct WordPicker {
  std::discrete_distribution<int> dist;
  explicit WordPicker(int n) {
    std::vector<double> w(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) w[static_cast<std::size_t>(i)] = 1.0 / (i + 1.0);
    dist = std::discrete_distribution<int>(w.begin(), w.end());
  }
};

std::string sentence(std::mt19937_64& rng, WordPicker& p, const std::vector<std::string>& vocab, int words) {
  std::string out;
  for (int i = 0; i < words; ++i) {
    if (i) out += ' ';
    out += vocab[static_cast<std::size_t>(p.dist(rng))];
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kelv-bench-search";
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto db = check(db_open(dir / "kelv-mails.sqlite", kelv::bench::kCacheKey, {}, OpenOptions{}), "open");

  std::mt19937_64 rng(20261217);
  const auto vocab = make_vocabulary(rng);
  WordPicker picker(kVocabulary);
  std::uniform_int_distribution<int> body_len(20, 120), subject_len(2, 7);

  double upsert_ms = 0;
  {
    auto g = db->lock();
    check(g->exec("INSERT INTO accounts (id, email, imap_host, imap_port, imap_security, smtp_host, smtp_port,"
                  " smtp_security, created_at) VALUES ('a', 'a@example.org', 'h', 993, 'ssl', 'h', 465, 'ssl', 0)"),
          "account");
    check(g->exec("BEGIN IMMEDIATE"), "begin");
    auto ins = check(g->prepare("INSERT INTO emails_cache (id, account_id, folder, uid, subject, from_name, from_addr,"
                                " body_text, received_at, body_cached_at) VALUES (?1, 'a', ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)"),
                     "prepare");
    auto vec = check(g->prepare("INSERT INTO emails_vec(rowid, embedding) VALUES (?1, ?2)"), "prepare vec");
    for (int i = 1; i <= kMessages; ++i) {
      const std::string id = "a:" + std::string(i % 10 == 0 ? "Archive" : "INBOX") + ":" + std::to_string(i);
      const std::string subject = sentence(rng, picker, vocab, subject_len(rng));
      const std::string name = vocab[static_cast<std::size_t>(i % 500)];
      const std::string addr = name + "@example.org";
      const std::string body = sentence(rng, picker, vocab, body_len(rng));
      check(ins.bind_all(id, i % 10 == 0 ? "Archive" : "INBOX", static_cast<std::int64_t>(i), subject, name, addr,
                         body, static_cast<std::int64_t>(1700000000 + i)),
            "bind");
      check(ins.run(), "insert");
      check(ins.reset(), "reset");
      const auto t = Clock::now();
      check(search_index_upsert(g.conn(), id, SearchRowText{subject, body, name + " " + addr}, 1700000000 + i),
            "upsert");
      upsert_ms += ms_since(t);
      const auto blob = rows::floats_to_le_bytes(search::embed_text_hashed(subject + "\n" + subject + "\n" + name + " " + addr + "\n" + body));
      check(vec.bind(1, g->last_insert_rowid()), "bind vec");
      check(vec.bind_blob(2, std::span(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size())), "blob");
      check(vec.run(), "vec");
      check(vec.reset(), "reset vec");
    }
    check(g->exec("UPDATE emails_search_meta SET indexed_at = queued_at"), "indexed");
    check(transaction_commit(g.conn()), "commit");
  }
  kelv::bench::print("search_index_upsert", kMessages / (upsert_ms / 1000.0), "rows/s");

  run_smart_figures(db, dir, vocab);
  db.reset();
  fs::remove_all(dir);
  return 0;
}
