// Figures of the search at 100,000 and 1,000,000 cached messages: the seed
// messages of bench/data/mail-corpus replicated (replica k of seed s is
// message k * 263 + s, with its own Message-ID), stored and indexed with
// the store's own row text and the indexer's vectors. Prints, with one
// "name value unit" line per figure:
//  - at 100,000, in a cache made for them and removed after: messages per
//    second given their full-text row as the store writes it (the full-text
//    index's writing of its gathered entries included), their vector by the
//    indexer task, and both; then the same for the rebuild that Settings >
//    Storage asks for (the index emptied, the backfill, the indexer). Each
//    with the CPU seconds per 1,000 messages, and the load average before,
//    between and after, since other work on the machine moves wall times;
//  - the labelled queries (labelled_queries.txt) on the 263 seeds:
//    precision@10 of the word queries, and the share of expected messages
//    on the first page (50) over all queries;
//  - per size: the first search after the cache opens, then, after one
//    untimed pass over the labelled queries, p50, p95 and max of
//    `messages_search` (limit 50, as the list asks) over them, and the same queries through `notmuch search --limit=50` on the
//    same replicated corpus in the same run, with the ratio of the p95s.
// The generated caches and notmuch's corpora are kept in the folder named
// by KELV_BENCH_SEARCH_DATA, else under the build tree (bench/search-corpus),
// and reused by later runs while their corpus is the same: each holds a
// "ready" file with the identity of what it was made from (the seed files,
// the replicating script and, for our caches, the row texts the index makes
// of the seeds), and one that differs is made again. A folder outside the
// build tree survives a clean build; notmuch takes over an hour to index a
// million files. Arguments: the sizes to run (default 100000 1000000);
// "--ours" leaves notmuch out; "--index" gives the indexing figures only.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "core/mail/imap/detail.h"
#include "core/search/hashed.h"
#include "core/search/indexer.h"
#include "core/storage/db/message_index_row.h"
#include "core/storage/cache/row_readers.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/search/search_hybrid.h"
#include "core/storage/db/bound_exec.h"
#include "core/storage/cache/search_backfill.h"
#include "core/storage/db/search_index.h"
#include "core/storage/search/search_queue.h"
#include "shim/runtime.h"
#include "support/bench_checks.h"
#include "support/bench_print.h"

std::string bench_fts_settings_text();  // fts_settings.cpp

namespace fs = std::filesystem;
using namespace kelv::core;
using namespace kelv::core::storage;
using Clock = std::chrono::steady_clock;

namespace {

using kelv::bench::check;
using kelv::bench::die;
using kelv::bench::ms_since;

constexpr int kRepeats = 5;
// The mailbox size of the indexing figures.
constexpr int kIndexSize = 100000;

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  auto i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Labelled {
  std::string kind;
  std::string query;
  std::set<int> expected;
};

std::vector<Labelled> read_labelled(const fs::path& p) {
  std::vector<Labelled> out;
  std::istringstream in(read_file(p));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto a = line.find('|'), b = line.find('|', a + 1);
    Labelled l{line.substr(0, a), line.substr(a + 1, b - a - 1), {}};
    std::istringstream ids(line.substr(b + 1));
    for (int i; ids >> i;) l.expected.insert(i);
    out.push_back(std::move(l));
  }
  return out;
}

std::vector<records::MailDetail> read_seeds(const fs::path& corpus) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(corpus))
    if (e.path().extension() == ".eml") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<records::MailDetail> out;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto d = mail::imap::parse_email_detail(static_cast<std::uint32_t>(i + 1), "INBOX", read_file(files[i]), true,
                                            false);
    if (!d) die("parse " + files[i].string(), d.error().text());
    for (auto& a : d->attachments) a.contentBase64.reset();
    out.push_back(std::move(*d));
  }
  return out;
}

// FNV-1a, 64 bits, as 16 hex digits: the identity of a generated corpus.
struct Identity {
  std::uint64_t h = 1469598103934665603ull;
  void add(std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xff) * 1099511628211ull;  // a separator between pieces
  }
  std::string text() const {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
  }
};

// The identity of the replicated corpus of `n` messages: the seed files in
// name order and the script that replicates them.
std::string corpus_identity(const fs::path& corpus, int n) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(corpus))
    if (e.path().extension() == ".eml" || e.path().filename() == "replicate.py") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  Identity id;
  id.add(std::to_string(n));
  for (const auto& f : files) {
    id.add(f.filename().string());
    id.add(read_file(f));
  }
  return id.text();
}

// The identity of our cache of `n` messages: the corpus's, the full-text
// table's settings (they shape its segments) and what the index makes of
// each seed.
std::string cache_identity(const fs::path& corpus, const std::vector<records::MailDetail>& seeds, int n) {
  Identity id;
  id.add(corpus_identity(corpus, n));
  id.add(bench_fts_settings_text());
  for (const auto& m : seeds) {
    const auto row = search_row_text(index_source_of(m));
    for (const auto* part : {&row.subject, &row.body, &row.people}) id.add(*part);
  }
  return id.text();
}

bool ready_for(const fs::path& dir, const std::string& identity) {
  std::ifstream in(dir / "ready");
  std::string line;
  return in && std::getline(in, line) && line == identity;
}

std::shared_ptr<CacheDb> open_db(const fs::path& p) {
  return check(db_open(p, kelv::bench::kCacheKey, {}, OpenOptions{}), "open");
}

// Wall and CPU time of one phase. CPU time is the process's (every thread:
// the indexer runs on the background runtime), so the figures hold while
// other work shares the machine; the load average is printed with them.
struct Cost {
  double wall_s = 0;
  double cpu_s = 0;
};

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Meter {
  Clock::time_point t = Clock::now();
  double c = cpu_seconds();
  void add_to(Cost& cost) const {
    cost.wall_s += ms_since(t) / 1000.0;
    cost.cpu_s += cpu_seconds() - c;
  }
};

std::int64_t queued_count(CacheDb& db) {
  auto g = db.lock();
  return check(query_int64(g.conn(), "SELECT count(*) FROM emails_search_meta WHERE indexed_at IS NULL"), "queued");
}

// Gives every queued message its vector with the program's own indexer task
// (started, woken, stopped once the queue is empty).
Cost run_indexer(const std::shared_ptr<CacheDb>& db) {
  Cost cost;
  const Meter m;
  auto wake = std::make_shared<kelv::shim::WakeSignal>();
  auto task = search::spawn_indexer(db, wake);
  wake->notify_all();
  while (queued_count(*db) > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  task.cancel.fire();
  if (!task.task.wait()) die("indexer", "the task failed");
  m.add_to(cost);
  return cost;
}

struct IndexCosts {
  Cost fts;      // full-text rows as the store writes them
  Cost vectors;  // vector rows by the indexer task
};

// Stores `n` messages (replicas of the seeds) with their full-text rows as
// the store writes them, in transactions of 5,000 as a sync stores its
// batches, then lets the indexer give them their vectors.
IndexCosts fill(const std::shared_ptr<CacheDb>& db, const std::vector<records::MailDetail>& seeds, int n) {
  IndexCosts costs;
  // The start-up catch-up runs on every opening, the new cache's first
  // included: it marks the empty index as holding the current row text, so
  // that the indexer has no older rows to rewrite once the queue is empty.
  check(search_index_backfill(*db), "start-up backfill");
  {
    auto g = db->lock();
    check(g->exec("INSERT INTO accounts (id, email, imap_host, imap_port, imap_security, smtp_host, smtp_port,"
                  " smtp_security, created_at) VALUES ('a', 'a@example.org', 'h', 993, 'ssl', 'h', 465, 'ssl', 0)"),
          "account");
    auto ins = check(g->prepare("INSERT INTO emails_cache (id, account_id, folder, uid, message_id, subject,"
                                " from_name, from_addr, body_text, body_html, to_json, cc_json, attachments_json,"
                                " received_at, body_cached_at) VALUES (?1, 'a', 'INBOX', ?2, ?3, ?4, ?5, ?6, ?7, ?8,"
                                " ?9, ?10, ?11, ?12, ?12)"),
                     "prepare");
    std::vector<std::string> to_json, cc_json, att_json;
    for (const auto& m : seeds) {
      to_json.push_back(records::write_json(m.to));
      cc_json.push_back(records::write_json(m.cc));
      att_json.push_back(records::write_json(m.attachments));
    }
    check(g->exec("BEGIN IMMEDIATE"), "begin");
    for (int i = 0; i < n; ++i) {
      const std::size_t s = static_cast<std::size_t>(i) % seeds.size();
      const int k = i / static_cast<int>(seeds.size());
      const auto& m = seeds[s];
      const std::string id = "a:INBOX:" + std::to_string(i + 1);
      check(ins.bind_all(id, static_cast<std::int64_t>(i + 1), m.messageId.value_or("") + ".r" + std::to_string(k),
                         m.subject, m.from ? m.from->name : std::nullopt,
                         m.from ? std::optional<std::string>(m.from->addr) : std::nullopt, m.bodyText, m.bodyHtml,
                         to_json[s], cc_json[s], att_json[s], static_cast<std::int64_t>(1600000000 + i)),
            "bind");
      check(ins.run(), "insert");
      check(ins.reset(), "reset");
      // What the store does per message: the row text is made from the
      // message, then the row is written and the message queued.
      const Meter m1;
      check(search_index_upsert(g.conn(), id, search_row_text(index_source_of(m)), 1600000000 + i), "upsert");
      m1.add_to(costs.fts);
      if ((i + 1) % 5000 == 0 || i + 1 == n) {
        // The full-text index gathers its entries in memory and writes them
        // when the transaction commits: that writing is counted as its own.
        const Meter m2;
        check(g->exec("INSERT INTO emails_fts(emails_fts) VALUES ('flush')"), "flush");
        m2.add_to(costs.fts);
        check(transaction_commit(g.conn()), "commit");
        if (i + 1 < n) check(g->exec("BEGIN IMMEDIATE"), "begin");
      }
    }
  }
  costs.vectors = run_indexer(db);
  return costs;
}

void print_rate(const std::string& name, const Cost& c, int n) {
  kelv::bench::print(name, n / c.wall_s, "messages/s");
  kelv::bench::print(name + "_cpu_per_1000", c.cpu_s * 1000.0 / n, "s");
}

void print_load() {
  double one = 0, five = 0, fifteen = 0;
  std::ifstream("/proc/loadavg") >> one >> five >> fifteen;
  kelv::bench::print("load_average_1min", one, "tasks");
}

// The indexing figures at `n` messages, in a cache of their own (removed
// after): the store's full-text rows, then the indexer's vector rows, then
// the same after the index is emptied and rebuilt as Settings > Storage
// asks it (the backfill writes the full-text rows, the indexer the vectors).
void index_figures(const std::vector<records::MailDetail>& seeds, int n, const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string tag = std::to_string(n);
  {
    auto db = open_db(dir / "kelv-mails.sqlite");
    print_load();
    const auto stored = fill(db, seeds, n);
    print_rate("index_fulltext_rows_" + tag, stored.fts, n);
    print_rate("index_vector_rows_" + tag, stored.vectors, n);
    print_rate("index_search_rows_" + tag, {stored.fts.wall_s + stored.vectors.wall_s,
                                            stored.fts.cpu_s + stored.vectors.cpu_s}, n);
    print_load();
    Cost rebuild;
    const Meter m;
    const auto indexed = check(search_index_reset(*db, [](CacheDb& d) -> Result<std::int64_t> {
                                 auto r = search_index_backfill(d);
                                 if (!r) return std::unexpected(r.error());
                                 return static_cast<std::int64_t>(*r);
                               }),
                               "rebuild");
    m.add_to(rebuild);
    if (indexed != n) die("rebuild", "indexed " + std::to_string(indexed));
    const auto vectors = run_indexer(db);
    print_rate("index_rebuild_fulltext_rows_" + tag, rebuild, n);
    print_rate("index_rebuild_vector_rows_" + tag, vectors, n);
    print_rate("index_rebuild_search_rows_" + tag, {rebuild.wall_s + vectors.wall_s, rebuild.cpu_s + vectors.cpu_s}, n);
    print_load();
  }
  fs::remove_all(dir);
}

std::vector<SearchHit> run_search(CacheDb& db, const std::string& q, std::uint32_t limit = 50) {
  return check(messages_search(db, {.query = q, .limit = limit}, search::embed_text_hashed), "search");
}

void labelled_figures(const std::vector<records::MailDetail>& seeds, const std::vector<Labelled>& set,
                      const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto db = open_db(dir / "kelv-mails.sqlite");
  fill(db, seeds, static_cast<int>(seeds.size()));
  double precision = 0, found = 0, expected = 0;
  int words = 0;
  for (const auto& l : set) {
    const auto hits = run_search(*db, l.query);
    std::set<int> page;
    for (const auto& h : hits) page.insert(static_cast<int>(h.item.uid) - 1);
    for (int e : l.expected) {
      expected += 1;
      if (page.contains(e)) found += 1;
      else std::fprintf(stderr, "labelled: \"%s\" misses message %d\n", l.query.c_str(), e);
    }
    if (l.kind == "word") {
      const std::size_t top = std::min<std::size_t>(10, hits.size());
      int good = 0;
      for (std::size_t i = 0; i < top; ++i) good += l.expected.contains(static_cast<int>(hits[i].item.uid) - 1);
      precision += top ? static_cast<double>(good) / static_cast<double>(top) : 0.0;
      ++words;
    }
  }
  kelv::bench::print("labelled_queries", static_cast<double>(set.size()), "queries");
  kelv::bench::print("labelled_word_precision_at_10", precision / words, "ratio");
  kelv::bench::print("labelled_expected_on_first_page", found / expected, "ratio");
  db.reset();
  fs::remove_all(dir);
}

// The times of `notmuch search` for each query, the process's start included
// (as a user or a program calling it pays it), after one untimed pass as
// for our search.
std::vector<double> notmuch_times(const fs::path& config, const std::vector<Labelled>& set) {
  std::vector<double> out;
  for (int r = -1; r < kRepeats; ++r) {
    for (const auto& l : set) {
      std::string q;
      for (char c : l.query) q += (c == '\'' ? ' ' : c);
      const std::string cmd = "NOTMUCH_CONFIG='" + config.string() + "' notmuch search --limit=50 '" + q + "' >/dev/null 2>&1";
      const auto t = Clock::now();
      if (std::system(cmd.c_str()) != 0) die("notmuch", q);
      if (r >= 0) out.push_back(ms_since(t));
    }
  }
  return out;
}

void size_figures(const std::vector<records::MailDetail>& seeds, const std::vector<Labelled>& set, int n,
                  const fs::path& cache, const fs::path& corpus, bool with_peer) {
  const std::string tag = std::to_string(n);
  const fs::path dir = cache / ("kelv-" + tag);
  const std::string identity = cache_identity(corpus, seeds, n);
  if (!ready_for(dir, identity)) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto db = open_db(dir / "kelv-mails.sqlite");
    fill(db, seeds, n);
    db.reset();
    std::ofstream(dir / "ready") << identity << "\n";
  }
  // The first search after the cache opens.
  auto db = open_db(dir / "kelv-mails.sqlite");
  auto t = Clock::now();
  kelv::bench::keep(run_search(*db, set.front().query).size());
  kelv::bench::print("search_first_after_open_" + tag, ms_since(t), "ms");
  // Warm: one pass over the queries first, untimed, so that the pages they
  // read are in memory as they are for a user's repeated searches.
  std::size_t hits = 0;
  for (const auto& l : set) hits += run_search(*db, l.query).size();
  std::vector<double> times;
  for (int r = 0; r < kRepeats; ++r) {
    for (const auto& l : set) {
      t = Clock::now();
      hits += run_search(*db, l.query).size();
      times.push_back(ms_since(t));
    }
  }
  kelv::bench::keep(hits);
  // The slowest queries (their median over the repeats), for the record.
  std::vector<std::pair<double, std::string>> per_query;
  for (std::size_t q = 0; q < set.size(); ++q) {
    std::vector<double> mine;
    for (int r = 0; r < kRepeats; ++r) mine.push_back(times[static_cast<std::size_t>(r) * set.size() + q]);
    per_query.emplace_back(percentile(mine, 0.5), set[q].query);
  }
  std::sort(per_query.rbegin(), per_query.rend());
  for (std::size_t i = 0; i < 6 && i < per_query.size(); ++i)
    std::fprintf(stderr, "slowest at %s: \"%s\" %.1f ms\n", tag.c_str(), per_query[i].second.c_str(),
                 per_query[i].first);
  const double p95 = percentile(times, 0.95);
  kelv::bench::print("search_p50_" + tag, percentile(times, 0.50), "ms");
  kelv::bench::print("search_p95_" + tag, p95, "ms");
  kelv::bench::print("search_max_" + tag, *std::max_element(times.begin(), times.end()), "ms");
  db.reset();
  if (!with_peer) return;

  const fs::path nm = cache / ("notmuch-" + tag);
  const std::string make = (fs::path(KELV_BENCH_SOURCE) / "notmuch_corpus.sh").string() + " '" + corpus.string() +
                           "' " + tag + " '" + nm.string() + "' " + corpus_identity(corpus, n);
  if (std::system(make.c_str()) != 0) die("notmuch corpus", make);
  const auto theirs = notmuch_times(nm / "notmuch-config", set);
  const double their_p95 = percentile(theirs, 0.95);
  kelv::bench::print("notmuch_search_p50_" + tag, percentile(theirs, 0.50), "ms");
  kelv::bench::print("notmuch_search_p95_" + tag, their_p95, "ms");
  kelv::bench::print("search_p95_ratio_to_notmuch_" + tag, p95 / their_p95, "ratio");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  bool with_peer = true, index_only = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--ours") with_peer = false;
    else if (std::string_view(argv[i]) == "--index") index_only = true;
    else sizes.push_back(std::atoi(argv[i]));
  }
  if (sizes.empty()) sizes = {100000, 1000000};
  const fs::path corpus = KELV_BENCH_CORPUS;
  const char* data = std::getenv("KELV_BENCH_SEARCH_DATA");
  const fs::path cache = data && *data ? fs::path(data) : fs::path(KELV_BENCH_CACHE);
  fs::create_directories(cache);
  // KELV_BENCH_SEARCH_PROBE="size|query": the hits of one query, then exit.
  if (const char* probe = std::getenv("KELV_BENCH_SEARCH_PROBE")) {
    const std::string p = probe;
    auto db = open_db(cache / ("kelv-" + p.substr(0, p.find('|'))) / "kelv-mails.sqlite");
    for (int r = 0; r < 3; ++r) {
      const auto t = Clock::now();
      const auto hits = run_search(*db, p.substr(p.find('|') + 1));
      int exact = 0;
      for (const auto& h : hits) exact += h.matched_by == MatchKind::Fts;
      std::fprintf(stderr, "%zu hits, %d exact, %.1f ms\n", hits.size(), exact, ms_since(t));
    }
    return 0;
  }
  const auto seeds = read_seeds(corpus);
  index_figures(seeds, kIndexSize, cache / ("index-" + std::to_string(kIndexSize)));
  if (index_only) return 0;
  const auto set = read_labelled(fs::path(KELV_BENCH_SOURCE) / "labelled_queries.txt");
  labelled_figures(seeds, set, fs::temp_directory_path() / "kelv-bench-search-labelled");
  for (int n : sizes) size_figures(seeds, set, n, cache, corpus, with_peer);
  return 0;
}
