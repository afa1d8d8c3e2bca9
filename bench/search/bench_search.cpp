// Figures of the search at 100,000 and 1,000,000 cached messages: the seed
// messages of bench/data/mail-corpus replicated (replica k of seed s is
// message k * 263 + s, with its own Message-ID), stored and indexed with
// the store's own row text and the indexer's vectors. Prints, with one
// "name value unit" line per figure and one "goal ..." line per goal:
//  - at 100,000, in a cache made for them and removed after: messages per
//    second stored whole as the download stores them (their cache rows and
//    full-text rows, in the download's writes), their vector by the indexer
//    task, and both; then the same for the rebuild that Settings >
//    Storage asks for (the index emptied, the backfill, the indexer). Each
//    with the CPU seconds per 1,000 messages, and the load average before,
//    between and after, since other work on the machine moves wall times;
//    the same store rate for each size whose cache this run makes, with
//    the full-text index's segments left for the indexer's merges, then
//    those merges, run to their end before the searches as the indexer
//    runs them on its idle turn;
//  - the labelled queries (labelled_queries.txt) on the 263 seeds:
//    precision@10 of the word queries, and the share of expected messages
//    on the first page (50) over all queries;
//  - per size: the first search after the cache opens, from a file that
//    is not in memory (after a reboot, or once other work pushed it out):
//    the cache closed, its files written out and dropped from the page
//    cache (POSIX_FADV_DONTNEED, no privilege needed; mincore() then says
//    what share of their pages is still in memory), opened as the program
//    opens it at start-up, its list's first page read, kTypedSearchMs for
//    typing a short word, then the list's search; and the same search at
//    once after the open. kColdPairs pairs, each with one labelled query,
//    alternating with notmuch's first query after its own database is
//    closed, dropped alike and opened again: the median and the range, with
//    the pages the search read, the bytes of them that came from the disk
//    and what the search added to the process's resident memory (the
//    allocator keeps some memory freed before, so the figure moves from one
//    run to the next; the page reads do not). Then, after one
//    untimed pass over the labelled queries, p50, p95 and max of the
//    message list's call (`messages_search` with its account filter and
//    its limit of 80) over them. The peer, notmuch, answers the same
//    queries on the same replicated corpus in process, through its own
//    library (Python bindings, notmuch_in_process.py: the database opened
//    once, the first 80 messages newest first read for each query). The
//    two alternate,
//    a pass over the queries each, kRepeats pairs: the ratio of the p95s is
//    printed pair by pair (median and range).
// Every store the bench makes (our caches, notmuch's corpora, the labelled
// cache, SQLite's temporary files) is in the folder named by
// KELV_BENCH_SEARCH_DATA, else under the build tree (bench/search-corpus):
// before each is made, the room it needs is checked and the bench stops
// with an error naming the folder when there is not enough. The caches and
// corpora are reused by later runs while their corpus is the same: each
// holds a "ready" file with the identity of what it was made from (the seed
// files, the replicating script and, for our caches, the row texts the
// index makes of the seeds), and one that differs is made again. A folder
// outside the build tree survives a clean build; notmuch takes over an
// hour to index a million files. Arguments: the sizes to run (default
// 100000 1000000); "--ours" leaves notmuch out; "--index" gives the
// indexing figures only, "--no-index" all but them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "core/storage/search/search_merge.h"
#include "core/storage/cache/folder_pages.h"
#include "core/storage/cache/messages_batch.h"
#include "core/sync/offline_download.h"
#include "shim/runtime.h"
#include "support/bench_checks.h"
#include "support/bench_pairs.h"
#include "support/bench_print.h"
#include "support/notmuch_peer.h"

std::string bench_fts_settings_text();  // fts_settings.cpp

namespace fs = std::filesystem;
using namespace kelv::core;
using namespace kelv::core::storage;
using Clock = std::chrono::steady_clock;

namespace {

using kelv::bench::check;
using kelv::bench::die;
using kelv::bench::NotmuchPeer;
using kelv::bench::ms_since;
using kelv::bench::nearest_rank;

constexpr int kRepeats = 5;
// Pairs of first searches after the open from a file dropped from memory.
constexpr int kColdPairs = 7;
// The first search a user can make after the first painted list: a word
// of three letters and Enter, typed at 100 ms a key (a fast typist), with
// no time counted for the paint or for reaching the search field.
constexpr int kTypedSearchMs = 400;
// The message list's search: its limit, for the account it shows.
constexpr std::uint32_t kListLimit = 80;
constexpr const char* kAccount = "a";
// The mailbox size of the indexing figures.
constexpr int kIndexSize = 100000;

// Stops the bench, naming the folder, when `dir` has less than `bytes` free
// for `what`.
void require_room(const fs::path& dir, double bytes, const std::string& what) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  const auto space = fs::space(dir, ec);
  if (ec) die("room", "cannot read the free space of " + dir.string() + ": " + ec.message());
  const double gib = 1024.0 * 1024.0 * 1024.0;
  if (static_cast<double>(space.available) < bytes) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "%s needs about %.1f GiB in %s, which has %.1f GiB free: free some room or name another folder "
                  "in KELV_BENCH_SEARCH_DATA",
                  what.c_str(), bytes / gib, dir.string().c_str(), static_cast<double>(space.available) / gib);
    die("room", text);
  }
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

// The room a cache of `n` replicas of the seeds takes, with a margin: the
// stored texts and their full-text entries, the vector and the small rows
// (a cache of 20,000 took 7 KiB a message).
double cache_bytes(const std::vector<records::MailDetail>& seeds, int n) {
  double texts = 0;
  for (const auto& m : seeds)
    texts += static_cast<double>(m.subject.value_or("").size() + m.bodyText.value_or("").size() +
                                 m.bodyHtml.value_or("").size() + 1024);
  return (1.5 * texts / static_cast<double>(seeds.size()) + 2048.0) * n;
}

// The room notmuch's corpus of `n` messages takes: the files, and its
// database (a corpus of 20,000 took 2.4 times the files' size).
double notmuch_bytes(const fs::path& corpus, int n) {
  double raw = 0;
  int files = 0;
  for (const auto& e : fs::directory_iterator(corpus))
    if (e.path().extension() == ".eml") raw += static_cast<double>(fs::file_size(e.path())), ++files;
  return 3.0 * raw / std::max(files, 1) * n;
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
  id.add("stored by messages_store_full_batch");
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

// The read-ahead of the search's pages, which the program starts once the
// list's first page is on screen.
void start_read_ahead(CacheDb& db) { db.read_ahead_search(std::string(kelv::bench::kCacheKey)); }

// The cache's files: the database, its log and the log's index.
std::vector<fs::path> cache_files(const fs::path& db) {
  return {db, fs::path(db.string() + "-wal"), fs::path(db.string() + "-shm")};
}

// Drops a closed file's pages from the page cache, as after a reboot or
// once other work has pushed them out: its dirty pages written first (the
// kernel keeps those), then POSIX_FADV_DONTNEED, which needs no privilege.
void drop_from_memory(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;  // the log and its index are gone once the cache is closed
  (void)::fdatasync(fd);
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// Pages of the files in memory, and all their pages, as mincore() sees
// them (it maps the file without reading it): the check that a drop took.
std::pair<std::uint64_t, std::uint64_t> resident_pages(const std::vector<fs::path>& files) {
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  std::uint64_t in = 0, all = 0;
  for (const auto& f : files) {
    const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size > 0) {
      void* map = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
      if (map != MAP_FAILED) {
        const std::uint64_t n = (static_cast<std::uint64_t>(size) + page - 1) / page;
        std::vector<unsigned char> vec(n);
        if (::mincore(map, static_cast<std::size_t>(size), vec.data()) == 0)
          for (unsigned char v : vec) in += v & 1;
        all += n;
        ::munmap(map, static_cast<std::size_t>(size));
      }
    }
    ::close(fd);
  }
  return {in, all};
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
  Cost store;    // the messages stored whole, full-text rows included
  Cost vectors;  // vector rows by the indexer task
};

// Replica `i` of the seeds: its own uid, Message-ID and date.
records::MailDetail replica(const std::vector<records::MailDetail>& seeds, int i) {
  records::MailDetail m = seeds[static_cast<std::size_t>(i) % seeds.size()];
  const int k = i / static_cast<int>(seeds.size());
  m.uid = static_cast<std::uint32_t>(i + 1);
  if (m.messageId) {
    std::string& id = *m.messageId;
    const auto at = id.rfind('>');
    id.insert(at == std::string::npos ? id.size() : at, ".r" + std::to_string(k));
  }
  m.date = 1600000000 + i;
  return m;
}

std::uint64_t message_bytes(const records::MailDetail& m) {
  return m.bodyText.value_or("").size() + m.bodyHtml.value_or("").size() + m.subject.value_or("").size();
}

// Stores `n` messages (replicas of the seeds) as the download stores them:
// messages_store_full_batch (each message's rows, then the batch's
// full-text rows, in one transaction) in writes of as many messages as the
// download's writer joins (kWriteMergedMessages, or kWriteMergedBytes of
// message text), then lets the indexer give them their vectors.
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
  }
  std::vector<records::MailDetail> batch;
  std::uint64_t bytes = 0;
  auto write = [&] {
    const Meter m;
    check(messages_store_full_batch(*db, kAccount, "INBOX", batch), "store");
    m.add_to(costs.store);
    batch.clear();
    bytes = 0;
  };
  for (int i = 0; i < n; ++i) {
    batch.push_back(replica(seeds, i));
    bytes += message_bytes(batch.back());
    if (batch.size() >= sync::kWriteMergedMessages || bytes >= sync::kWriteMergedBytes) write();
  }
  if (!batch.empty()) write();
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
  require_room(dir, cache_bytes(seeds, n), "the indexing figures' cache of " + std::to_string(n) + " messages");
  const std::string tag = std::to_string(n);
  {
    auto db = open_db(dir / "kelv-mails.sqlite");
    print_load();
    const auto stored = fill(db, seeds, n);
    print_rate("store_whole_messages_" + tag, stored.store, n);
    print_rate("index_vector_rows_" + tag, stored.vectors, n);
    print_rate("store_and_vector_rows_" + tag, {stored.store.wall_s + stored.vectors.wall_s,
                                                stored.store.cpu_s + stored.vectors.cpu_s}, n);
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

// The message list's call: its account and its limit.
std::vector<SearchHit> run_search(CacheDb& db, const std::string& q, std::uint32_t limit = kListLimit) {
  return check(messages_search(db, {.query = q, .account_id = kAccount, .limit = limit}, search::embed_text_hashed),
               "search");
}

// Pages the cache's main connection has read from its file so far (the
// search runs on it).
double page_reads(CacheDb& db) {
  auto g = db.lock();
  int now = 0, high = 0;
  sqlite3_db_status(g.conn().raw(), SQLITE_DBSTATUS_CACHE_MISS, &now, &high, 0);
  return now;
}

// Bytes this thread has had read from the disk so far (the kernel's count,
// /proc/thread-self/io): a page found in the system's cache costs none.
double disk_read_bytes() {
  std::ifstream in("/proc/thread-self/io");
  for (std::string key; in >> key;) {
    double v = 0;
    in >> v;
    if (key == "read_bytes:") return v;
  }
  return 0;
}

struct ColdFirst {
  double open_ms = 0;
  double list_ms = 0;  // the list's first page, when read
  double first_ms = 0;
  double page_reads = 0;
  double disk_kib = 0;  // of those, what came from the disk
  double resident = 0;  // the share of the files' pages in memory after the drop
  double added_mib = 0;  // what the search added to the process's resident memory
};

// The process's resident memory, in MiB (/proc/self/statm).
double resident_mib() {
  std::ifstream in("/proc/self/statm");
  double size = 0, resident = 0;
  in >> size >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The cache's files dropped from memory, the cache opened as the program
// opens it at start-up, then the list's search for `query`: at once, or
// (`after_list`) once the list's first page is read and a word typed.
ColdFirst our_cold_first(const fs::path& file, const std::string& query, bool after_list) {
  ColdFirst out;
  for (const auto& f : cache_files(file)) drop_from_memory(f);
  const auto [in, all] = resident_pages(cache_files(file));
  out.resident = all ? static_cast<double>(in) / static_cast<double>(all) : 0.0;
  const auto t0 = Clock::now();
  auto db = open_db(file);
  out.open_ms = ms_since(t0);
  if (after_list) {
    const auto t1 = Clock::now();
    kelv::bench::keep(check(folder_page_list(*db, kAccount, "INBOX", kFolderPageSize, 0), "list page").size());
    out.list_ms = ms_since(t1);
    start_read_ahead(*db);
    std::this_thread::sleep_for(std::chrono::milliseconds(kTypedSearchMs));
  } else {
    // No list read: the read-ahead starts with the search, as early as the
    // program could start it.
    start_read_ahead(*db);
  }
  const double before = page_reads(*db), disk = disk_read_bytes(), memory = resident_mib();
  const auto t = Clock::now();
  kelv::bench::keep(run_search(*db, query).size());
  out.first_ms = ms_since(t);
  out.added_mib = resident_mib() - memory;
  out.page_reads = page_reads(*db) - before;
  out.disk_kib = (disk_read_bytes() - disk) / 1024.0;
  return out;
}

// The vector pass's answers, read through the vector table's index, against
// the exact pass, the table's own distance measured for every vector
// (nearest first, ties by row id), for each labelled query at the message
// list's pool: the share of queries answered alike row for row and
// distance for distance, and the recall of the exact pass's rows.
void vector_pass_exactness(CacheDb& db, const std::vector<Labelled>& set, const std::string& tag) {
  const std::int64_t k = search_pool_size(80);
  auto g = db.lock();
  auto read = [&](const char* sql, const std::string& blob) {
    std::vector<std::pair<std::int64_t, double>> out;
    auto st = check(g.conn().prepare(sql), "vector pass");
    check(st.bind_blob(1, std::span(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size())), "bind");
    check(st.bind(2, k), "bind");
    while (check(st.step(), "vector pass")) out.emplace_back(check(st.int64(0), "row"), check(st.real(1), "row"));
    return out;
  };
  double alike = 0, recall = 0;
  int queries = 0;
  for (const auto& l : set) {
    const auto q = search::embed_text_hashed(l.query);
    if (std::all_of(q.begin(), q.end(), [](float x) { return x == 0.0f; })) continue;
    const std::string blob = rows::floats_to_le_bytes(q);
    const auto indexed =
        read("SELECT rowid, distance FROM emails_vec WHERE embedding MATCH ?1 AND k = ?2 ORDER BY distance", blob);
    const auto exact =
        read("SELECT rowid, vec_distance_l2(embedding, ?1) AS d FROM emails_vec ORDER BY d, rowid LIMIT ?2", blob);
    std::set<std::int64_t> got;
    for (const auto& r : indexed) got.insert(r.first);
    std::size_t shared = 0;
    for (const auto& r : exact) shared += got.contains(r.first);
    recall += exact.empty() ? 1.0 : static_cast<double>(shared) / static_cast<double>(exact.size());
    if (indexed == exact) alike += 1;
    else std::fprintf(stderr, "vector pass at %s: \"%s\" differs from the exact pass\n", tag.c_str(), l.query.c_str());
    ++queries;
  }
  kelv::bench::print("vector_pass_alike_to_exact_" + tag, alike / queries, "share");
  kelv::bench::print("vector_pass_recall_of_exact_" + tag, recall / queries, "ratio");
}

void labelled_figures(const std::vector<records::MailDetail>& seeds, const std::vector<Labelled>& set,
                      const fs::path& dir) {
  fs::remove_all(dir);
  require_room(dir, cache_bytes(seeds, static_cast<int>(seeds.size())), "the labelled queries' cache");
  auto db = open_db(dir / "kelv-mails.sqlite");
  fill(db, seeds, static_cast<int>(seeds.size()));
  double precision = 0, found = 0, expected = 0;
  std::map<std::string, std::pair<double, double>> kind_found;  // found, expected
  int words = 0;
  for (const auto& l : set) {
    const auto hits = run_search(*db, l.query, 50);
    std::set<int> page;
    for (const auto& h : hits) page.insert(static_cast<int>(h.item.uid) - 1);
    for (int e : l.expected) {
      expected += 1;
      kind_found[l.kind].second += 1;
      if (page.contains(e)) {
        found += 1;
        kind_found[l.kind].first += 1;
      } else {
        std::fprintf(stderr, "labelled: \"%s\" misses message %d\n", l.query.c_str(), e);
      }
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
  for (const auto& [kind, f] : kind_found)
    kelv::bench::print("labelled_" + kind + "_expected_on_first_page", f.first / f.second, "ratio");
  db.reset();
  fs::remove_all(dir);
}


// One pass of our search over the queries: each query's time.
std::vector<double> our_pass(CacheDb& db, const std::vector<Labelled>& set, std::size_t& hits) {
  std::vector<double> out;
  for (const auto& l : set) {
    const auto t = Clock::now();
    hits += run_search(db, l.query).size();
    out.push_back(ms_since(t));
  }
  return out;
}

void print_goal(const std::string& name, double program, std::optional<double> peer, bool holds) {
  if (peer)
    std::printf("goal %s program=%.3f peer=%.3f ratio=%.4f holds=%s\n", name.c_str(), program, *peer,
                *peer > 0 ? program / *peer : 0.0, holds ? "yes" : "no");
  else
    std::printf("goal %s program=%.3f peer=none ratio=none holds=%s\n", name.c_str(), program, holds ? "yes" : "no");
  std::fflush(stdout);
}

void size_figures(const std::vector<records::MailDetail>& seeds, const std::vector<Labelled>& set, int n,
                  const fs::path& cache, const fs::path& corpus, bool with_peer) {
  const std::string tag = std::to_string(n);
  const fs::path dir = cache / ("kelv-" + tag);
  const std::string identity = cache_identity(corpus, seeds, n);
  std::optional<double> our_rate;
  if (!ready_for(dir, identity)) {
    fs::remove_all(dir);
    require_room(dir, cache_bytes(seeds, n), "our cache of " + tag + " messages");
    auto db = open_db(dir / "kelv-mails.sqlite");
    print_load();
    const auto stored = fill(db, seeds, n);
    print_rate("store_whole_messages_" + tag, stored.store, n);
    print_rate("index_vector_rows_" + tag, stored.vectors, n);
    {
      auto g = db->lock();
      kelv::bench::print("fulltext_segments_after_store_" + tag,
                         static_cast<double>(check(search_segment_count(g.conn()), "segments")), "segments");
    }
    our_rate = n / stored.store.wall_s;
    db.reset();
    std::ofstream(dir / "ready") << identity << "\n";
  }
  std::optional<double> their_rate;
  std::unique_ptr<NotmuchPeer> peer;
  const fs::path queries = cache / "queries.txt";
  if (with_peer) {
    const fs::path nm = cache / ("notmuch-" + tag);
    if (!ready_for(nm, corpus_identity(corpus, n)))
      require_room(cache, notmuch_bytes(corpus, n), "notmuch's corpus of " + tag + " messages");
    const std::string make = (fs::path(KELV_BENCH_SOURCE) / "notmuch_corpus.sh").string() + " '" +
                             corpus.string() + "' " + tag + " '" + nm.string() + "' " + corpus_identity(corpus, n);
    const auto t = Clock::now();
    const bool made = !ready_for(nm, corpus_identity(corpus, n));
    if (std::system(make.c_str()) != 0) die("notmuch corpus", make);
    // The peer's store rate, when its corpus is made in this run: the files
    // written and `notmuch new` reading and indexing them.
    if (made) their_rate = n / (ms_since(t) / 1000.0);
    // The queries as notmuch reads them: a quote is no operator of ours.
    std::ofstream q(queries);
    for (const auto& l : set) {
      std::string text;
      for (char c : l.query) text += (c == '\'' ? ' ' : c);
      q << text << "\n";
    }
    q.close();
    peer = std::make_unique<NotmuchPeer>((fs::path(KELV_BENCH_SOURCE) / "notmuch_in_process.py").string(), nm / "maildir",
                                         queries, kListLimit);
  }
  if (our_rate)
    print_goal("store_whole_messages_" + tag, *our_rate, their_rate, *our_rate >= 5000);

  // The merges of the full-text index that the indexer runs on its idle
  // turn once no mail has come for a while, run to their end here as the
  // program runs them before the user comes back: timed beside the store
  // (nothing is left of them in a cache made by an earlier run).
  {
    auto db = open_db(dir / "kelv-mails.sqlite");
    Cost merges;
    const Meter m;
    int steps = 0;
    while (check(search_merge_step(*db), "merge")) ++steps;
    m.add_to(merges);
    // The vector table's index, built as the indexer builds it on its idle
    // turns: the blocks closed while the vectors were stored have it
    // already, a cache made before the index gets it here.
    // KELV_BENCH_SEARCH_REINDEX=1: the vector index emptied first and built
    // again whole, for comparing two forms of it on the same cache.
    if (const char* re = std::getenv("KELV_BENCH_SEARCH_REINDEX"); re && *re == '1') {
      auto g = db->lock();
      check(g->exec("DELETE FROM emails_vec_heads; DELETE FROM emails_vec_cols"), "vector index emptied");
    }
    Cost vectors;
    const Meter mv;
    int vector_steps = 0;
    while (check(search_vector_index_step(*db), "vector index")) ++vector_steps;
    mv.add_to(vectors);
    kelv::bench::print("vector_index_steps_" + tag, vector_steps + 1, "steps");
    kelv::bench::print("vector_index_" + tag + "_cpu", vectors.cpu_s, "s");
    auto g = db->lock();
    kelv::bench::print("index_merges_" + tag, merges.wall_s, "s");
    kelv::bench::print("index_merges_" + tag + "_cpu", merges.cpu_s, "s");
    kelv::bench::print("index_merge_steps_" + tag, steps, "steps");
    kelv::bench::print("fulltext_segments_searched_" + tag,
                       static_cast<double>(check(search_segment_count(g.conn()), "segments")), "segments");
  }
  // The first search after the cache opens, from a file no longer in
  // memory (after a reboot, or once other work has pushed it out), in
  // alternating pairs with notmuch's first query after its own database is
  // dropped alike: each pair one labelled query, spread over the set.
  struct Form {
    std::string name;
    bool after_list;
    std::vector<double> ours, theirs, ratios, opens, lists, reads, disk, left_ours, left_theirs, added;
  };
  std::printf(
      "# first search after the open, from files dropped from the page cache before each open (the share of their "
      "pages left in memory is printed); %d ms pass between the list's first page and the search (a three-letter "
      "word and Enter at 100 ms a key); left out: the drive's and the host's caches under this virtual disk, the "
      "file system's own records, the program's code (in memory), the window's paint and the way to the search "
      "field; the peer reads its newest 50 messages where we read the list's first page\n",
      kTypedSearchMs);
  Form forms[] = {{"search_first_after_open_", true, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}},
                  {"search_first_right_after_open_", false, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}};
  print_load();
  for (int r = 0; r < kColdPairs; ++r) {
    const std::size_t q = static_cast<std::size_t>(r) * set.size() / kColdPairs;
    for (auto& f : forms) {
      const auto cold = our_cold_first(dir / "kelv-mails.sqlite", set[q].query, f.after_list);
      f.ours.push_back(cold.first_ms);
      f.opens.push_back(cold.open_ms);
      f.lists.push_back(cold.list_ms);
      f.reads.push_back(cold.page_reads);
      f.disk.push_back(cold.disk_kib);
      f.left_ours.push_back(cold.resident);
      f.added.push_back(cold.added_mib);
      std::fprintf(stderr, "%s%s, pair %d, \"%s\": %.1f ms, %.0f page reads, %.0f KiB from the disk, %.1f MiB added",
                   f.name.c_str(), tag.c_str(), r, set[q].query.c_str(), cold.first_ms, cold.page_reads, cold.disk_kib,
                   cold.added_mib);
      if (peer) {
        const auto [ms, resident] = peer->cold_first(q, f.after_list ? kTypedSearchMs : -1);
        f.theirs.push_back(ms);
        f.left_theirs.push_back(resident);
        f.ratios.push_back(cold.first_ms / ms);
        std::fprintf(stderr, "; notmuch %.1f ms", ms);
      }
      std::fprintf(stderr, "\n");
    }
  }
  print_load();
  for (const auto& f : forms) {
    kelv::bench::print_spread(f.name + tag, f.ours, "ms");
    kelv::bench::print_spread(f.name + "page_reads_" + tag, f.reads, "pages");
    kelv::bench::print_spread(f.name + "disk_reads_" + tag, f.disk, "KiB");
    kelv::bench::print_spread(f.name + "memory_added_" + tag, f.added, "MiB");
    kelv::bench::print("cache_pages_in_memory_after_drop_" + tag,
                       *std::max_element(f.left_ours.begin(), f.left_ours.end()), "share");
    if (peer) {
      kelv::bench::print_spread("notmuch_" + f.name.substr(7) + tag, f.theirs, "ms");
      kelv::bench::print_spread(f.name + "ratio_to_notmuch_" + tag, f.ratios, "ratio");
      kelv::bench::print("notmuch_pages_in_memory_after_drop_" + tag,
                         *std::max_element(f.left_theirs.begin(), f.left_theirs.end()), "share");
    }
  }
  kelv::bench::print_spread("cache_open_" + tag, forms[0].opens, "ms");
  kelv::bench::print_spread("list_first_page_after_open_" + tag, forms[0].lists, "ms");
  const auto& firsts = forms[0].ours;
  const auto& their_firsts = forms[0].theirs;
  const double first = kelv::bench::median_of(firsts);
  // The repeated searches come once the read-ahead of the search's
  // pages is over (it takes a fraction of a second, the first search meets
  // it above): its time from the open, from a file in memory, is printed.
  const auto opened = Clock::now();
  auto db = open_db(dir / "kelv-mails.sqlite");
  start_read_ahead(*db);
  db->wait_read_ahead();
  kelv::bench::print("search_read_ahead_in_memory_" + tag, ms_since(opened), "ms");
  // KELV_BENCH_SEARCH_HITS=FILE: every labelled query's whole hit list
  // (uid, kind, score), for comparing two builds on the same cache.
  if (const char* dump = std::getenv("KELV_BENCH_SEARCH_HITS"); dump && *dump) {
    std::ofstream out(std::string(dump) + "." + tag);
    for (const auto& l : set) {
      out << l.query << ":";
      for (const auto& h : run_search(*db, l.query))
        out << " " << h.item.uid << "/" << match_kind_text(h.matched_by) << "/" << h.score;
      out << "\n";
    }
  }
  // Warm: one pass over the queries first, untimed, so that the pages they
  // read are in memory as they are for a user's repeated searches (the
  // peer made its own pass when its corpus was read at its start).
  std::size_t hits = 0;
  kelv::bench::keep(our_pass(*db, set, hits).size());
  if (peer) kelv::bench::keep(peer->pass().size());
  std::vector<double> times, theirs, ratios;
  print_load();
  for (int r = 0; r < kRepeats; ++r) {
    const auto mine = our_pass(*db, set, hits);
    times.insert(times.end(), mine.begin(), mine.end());
    if (!peer) continue;
    const auto other = peer->pass();
    if (other.size() != set.size()) die("notmuch", "a pass gave " + std::to_string(other.size()) + " times");
    theirs.insert(theirs.end(), other.begin(), other.end());
    ratios.push_back(nearest_rank(mine, 0.95) / nearest_rank(other, 0.95));
  }
  print_load();
  kelv::bench::keep(hits);
  // The slowest queries (their median over the repeats), for the record.
  std::vector<std::pair<double, std::string>> per_query;
  for (std::size_t q = 0; q < set.size(); ++q) {
    std::vector<double> mine;
    for (int r = 0; r < kRepeats; ++r) mine.push_back(times[static_cast<std::size_t>(r) * set.size() + q]);
    per_query.emplace_back(nearest_rank(mine, 0.5), set[q].query);
  }
  std::sort(per_query.rbegin(), per_query.rend());
  for (std::size_t i = 0; i < 6 && i < per_query.size(); ++i)
    std::fprintf(stderr, "slowest at %s: \"%s\" %.1f ms\n", tag.c_str(), per_query[i].second.c_str(),
                 per_query[i].first);
  const double p95 = nearest_rank(times, 0.95);
  kelv::bench::print("search_p50_" + tag, nearest_rank(times, 0.50), "ms");
  kelv::bench::print("search_p95_" + tag, p95, "ms");
  kelv::bench::print("search_max_" + tag, *std::max_element(times.begin(), times.end()), "ms");
  // The same per kind of query (misspelt words reach their messages through
  // the vector pass alone).
  std::map<std::string, std::vector<double>> by_kind;
  for (std::size_t i = 0; i < times.size(); ++i) by_kind[set[i % set.size()].kind].push_back(times[i]);
  for (const auto& [kind, t] : by_kind) {
    kelv::bench::print("search_p50_" + kind + "_" + tag, nearest_rank(t, 0.50), "ms");
    kelv::bench::print("search_p95_" + kind + "_" + tag, nearest_rank(t, 0.95), "ms");
  }
  vector_pass_exactness(*db, set, tag);
  std::optional<double> their_p95, their_first;
  if (peer) {
    their_p95 = nearest_rank(theirs, 0.95);
    their_first = kelv::bench::median_of(their_firsts);
    kelv::bench::print("notmuch_search_p50_" + tag, nearest_rank(theirs, 0.50), "ms");
    kelv::bench::print("notmuch_search_p95_" + tag, *their_p95, "ms");
    kelv::bench::print("search_p95_ratio_to_notmuch_" + tag + "_median", nearest_rank(ratios, 0.5), "ratio");
    kelv::bench::print("search_p95_ratio_to_notmuch_" + tag + "_min", *std::min_element(ratios.begin(), ratios.end()),
                       "ratio");
    kelv::bench::print("search_p95_ratio_to_notmuch_" + tag + "_max", *std::max_element(ratios.begin(), ratios.end()),
                       "ratio");
  }
  // The goals: a search within a millisecond at 95 %, the first after the
  // open within 20 ms, with the peer's figures beside them.
  print_goal("search_p95_" + tag, p95, their_p95, p95 <= 1.0);
  print_goal("search_first_after_open_" + tag, first, their_first, first <= 20.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  bool with_peer = true, index_only = false, with_index = true;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--ours") with_peer = false;
    else if (std::string_view(argv[i]) == "--index") index_only = true;
    else if (std::string_view(argv[i]) == "--no-index") with_index = false;
    else sizes.push_back(std::atoi(argv[i]));
  }
  if (sizes.empty()) sizes = {100000, 1000000};
  const fs::path corpus = KELV_BENCH_CORPUS;
  const char* data = std::getenv("KELV_BENCH_SEARCH_DATA");
  const fs::path cache = data && *data ? fs::path(data) : fs::path(KELV_BENCH_CACHE);
  fs::create_directories(cache);
  // SQLite's temporary files (the full-text index's merges sort in them)
  // go with the stores, not to a temporary folder other work may fill.
  if (!std::getenv("SQLITE_TMPDIR")) setenv("SQLITE_TMPDIR", cache.c_str(), 1);
  std::fprintf(stderr, "stores and temporary files in %s\n", std::getenv("SQLITE_TMPDIR"));
  // KELV_BENCH_SEARCH_PROBE="size|query": the hits of one query, then exit.
  if (const char* probe = std::getenv("KELV_BENCH_SEARCH_PROBE")) {
    const std::string p = probe;
    const fs::path file = cache / ("kelv-" + p.substr(0, p.find('|'))) / "kelv-mails.sqlite";
    // The first of the three from the file dropped from memory.
    for (const auto& f : cache_files(file)) drop_from_memory(f);
    auto db = open_db(file);
    start_read_ahead(*db);
    // KELV_BENCH_SEARCH_PROBE_WAIT=1: once the read-ahead is over.
    if (const char* w = std::getenv("KELV_BENCH_SEARCH_PROBE_WAIT"); w && *w == '1') {
      const auto t = Clock::now();
      db->wait_read_ahead();
      std::fprintf(stderr, "read-ahead over %.1f ms after the open\n", ms_since(t));
    }
    // KELV_BENCH_SEARCH_PROBE_RUNS=N: N searches instead of three.
    const char* runs_text = std::getenv("KELV_BENCH_SEARCH_PROBE_RUNS");
    const int runs = runs_text ? std::max(1, std::atoi(runs_text)) : 3;
    // The query "*": passes over the labelled queries instead, each pass's
    // median and p95 printed (for a profiler run over the usual mix).
    if (p.substr(p.find('|') + 1) == "*") {
      const auto set = read_labelled(fs::path(KELV_BENCH_SOURCE) / "labelled_queries.txt");
      std::size_t hits = 0;
      for (int r = 0; r < runs; ++r) {
        const auto times = our_pass(*db, set, hits);
        std::fprintf(stderr, "pass %d: p50 %.1f ms, p95 %.1f ms\n", r, nearest_rank(times, 0.5),
                     nearest_rank(times, 0.95));
      }
      kelv::bench::keep(hits);
      return 0;
    }
    for (int r = 0; r < runs; ++r) {
      const double before = page_reads(*db);
      ::access("probe-query-starts", F_OK);
      const auto t = Clock::now();
      const auto hits = run_search(*db, p.substr(p.find('|') + 1));
      int exact = 0;
      for (const auto& h : hits) exact += h.matched_by == MatchKind::Fts;
      std::fprintf(stderr, "%zu hits, %d exact, %.1f ms, %.0f page reads\n", hits.size(), exact, ms_since(t),
                   page_reads(*db) - before);
    }
    return 0;
  }
  const auto seeds = read_seeds(corpus);
  if (with_index) index_figures(seeds, kIndexSize, cache / ("index-" + std::to_string(kIndexSize)));
  if (index_only) return 0;
  const auto set = read_labelled(fs::path(KELV_BENCH_SOURCE) / "labelled_queries.txt");
  labelled_figures(seeds, set, cache / "labelled");
  for (int n : sizes) size_figures(seeds, set, n, cache, corpus, with_peer);
  return 0;
}
