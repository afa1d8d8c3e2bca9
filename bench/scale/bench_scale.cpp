// Every job's cost per message as the mailbox grows: 10,000, 100,000 and
// 1,000,000 messages of the real list mail of bench/data/mail-corpus,
// replicated with its vocabulary growing (one message in ten brings words
// no other has, corpus_message), in the INBOX of a private Dovecot over TLS
// on loopback, its folder settled as a real server's is. For each size:
//   download_*   the offline download end to end as the address settings
//                page starts it (start_offline_download: summaries,
//                bodies, the index's merge and the conversations, all
//                inside the job), from an empty store, with its closing
//                work (what runs after its last progress event) on its own
//                line; in alternating pairs with mbsync ("FSync no", the
//                program's own durability: its commits do not wait for the
//                disk either) and with mbsync followed by `notmuch new`
//                (a store that can be searched, as the program's is);
//   list_page_*  pages 0, 100, 400 and the last of the folder from the
//                cache the download made, as the list reads them
//                (list_cached_emails) when it scrolls down to them: each
//                right after the page before it (untimed), which it
//                continues; the same page jumped to (no page before it
//                read: counted from the top) on a line of its own; and
//                as its "load more" asks the server for them
//                (refresh_folder, a session a page); then the whole
//                folder scrolled page after page from the top, as the
//                list reads it, each page timed;
//   first_search_* the first search after the cache opens, in a process
//                of its own (a fresh process state and connection), from
//                files dropped from the page cache: the cache opened, the
//                list's first page read, its search pages read ahead,
//                400 ms for typing, then the list's search (messages_search,
//                its account and its limit of 80) for a rare word (one of
//                the words a single message brings), a name and a typo;
//                the time and the resident memory it added; in alternating
//                pairs with notmuch's first query after its own database is
//                dropped alike (notmuch_in_process.py, the database the
//                download's peer made);
//   query_p95_*  the list's search over the labelled queries of
//                bench/search and rare words, by kind (word, name, phrase,
//                misspelling, rare), after one untimed pass, in alternating
//                passes with notmuch in process;
//   summaries_*  the summaries of 400 pages (fewer when the folder has
//                fewer) on a store that holds none of them, as the list's
//                "load more" fetches them, a session a page
//                (refresh_folder), against imaplib doing the same with a
//                session per page, in alternating pairs;
//   startup_*    the real binary started on a copy of the cache
//                (bench/startup/startup_run.py on its private desktop):
//                exec to the first painted list, and its resident size
//                once idle.
// Each job prints its cost per message: per message of the mailbox for the
// download and the first search, per row of the page for the list pages
// and the summaries. Then the goals: the cost per message at the largest
// size at most 1.3 times the cost at 10,000 (the download, the first
// search, the list pages), the download at least 5,000 messages a second
// end to end, the first search within 20 ms adding at most 30 MB, and the
// typos' p95 within 2 ms. A download that does not end done is said on
// the output with its last event, and no goal of its size holds (its
// figures stand for part of the mail).
//
// Sizes: arguments, else KELV_SCALE_SIZES ("10000 100000" unless set).
// Everything the run makes (the server's maildir, the caches, the peers'
// stores) is under KELV_SCALE_DATA, else the build tree's bench/scale-data,
// checked for room before each size and removed at the end.
// KELV_SCALE_PAIRS sets the pairs of the download and the first search (5
// at 10,000, 2 above, 1 at 1,000,000 unless set), KELV_SCALE_NOTMUCH_RUNS
// how many of the download's pairs also run mbsync then `notmuch new` (5 at
// 10,000, 1 above: it takes minutes from 100,000 on),
// KELV_SCALE_SUMMARIES_PAIRS the summaries' pairs (3 at 10,000, 1 above),
// KELV_SCALE_STARTUP_RUNS the binary's starts (3 at 10,000, 2 at 100,000,
// 1 at 1,000,000) and KELV_SCALE_IDLE_S their idle wait (10 s);
// KELV_SCALE_SKIP=startup,summaries,peers leaves those parts out. At
// 1,000,000 the peers run only with KELV_SCALE_PEERS=1 (their stores take
// about 20 GB and `notmuch new` hours), and a part that does not fit in
// the room left is left out and named.
#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

#include "core/commands/shared/mail_routines.h"
#include "core/keyring/keyring.h"
#include "core/search/hashed.h"
#include "core/search/indexer.h"
#include "core/storage/db/bound_exec.h"
#include "core/storage/cache/folder_pages.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/search/search_hybrid.h"
#include "core/sync/folder_refresh.h"
#include "shim/heap.h"
#include "support/bench_checks.h"
#include "support/bench_pairs.h"
#include "support/bench_print.h"
#include "support/mail_download.h"
#include "support/mail_replica.h"
#include "support/page_cache.h"
#include "support/process_memory.h"
#include "support/notmuch_peer.h"
#include "support/run_costs.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace kelv::core;
using Clock = std::chrono::steady_clock;
using kelv::bench::AppPath;
using kelv::bench::NotmuchPeer;
using kelv::bench::median_of;
using kelv::bench::nearest_rank;
using kelv::bench::print;
using kelv::bench::print_spread;
using kelv::bench::RunCost;
using kelv::test::DovecotServer;

namespace {

// The list's search: its limit (kSearchHitLimit of the list) for the
// account it shows.
constexpr std::uint32_t kListLimit = 80;
// The first search a user can make after the first painted list: a word of
// three letters and Enter at 100 ms a key.
constexpr int kTypedSearchMs = 400;
constexpr std::uint32_t kSummaryPages = 400;
constexpr double kGrowthGoal = 1.3;
constexpr double kDownloadRateGoal = 5000;
constexpr double kFirstSearchGoalMs = 20;
constexpr double kFirstSearchAddedGoalMb = 30;
constexpr double kTypoP95GoalMs = 2;
// The room a message takes at most at once, on disk (measured at 100,000):
// the server's maildir with its index and the program's cache, about 16
// KiB; the peers' stores (mbsync's Maildir and notmuch's database), about
// 18 KiB more; the copy of the cache the binary starts on, about 10 KiB.
constexpr double kRoomBase = 17.0 * 1024, kRoomPeers = 20.0 * 1024, kRoomStartup = 10.0 * 1024;
constexpr double kRoomKept = 12.0 * 1024 * 1024 * 1024;

std::set<std::string> g_skip;      // left out by KELV_SCALE_SKIP
std::set<std::string> g_left_out;  // left out at this size for want of room
bool skipped(const std::string& part) { return g_skip.contains(part) || g_left_out.contains(part); }

std::string tag_of(int n) { return std::to_string(n); }

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::max(1, std::atoi(v)) : fallback;
}

double room_left(const fs::path& dir) {
  std::error_code ec;
  const auto space = fs::space(dir, ec);
  return ec ? 0.0 : static_cast<double>(space.available);
}

// ---------------------------------------------------------------- peers

// mbsync into a fresh Maildir store at `store` with "FSync no".
RunCost run_mbsync(const fs::path& dir, const fs::path& store, const DovecotServer& server,
                   kelv::bench::ServerLog& log) {
  const fs::path pass = dir / "pass", conf = dir / "mbsyncrc";
  fs::remove_all(store);
  fs::create_directories(store);
  std::ofstream(pass) << DovecotServer::password << "\n";
  std::ofstream(conf) << "FSync no\n\nIMAPAccount bench\nHost localhost\nPort " << server.imaps_port() << "\nUser "
                      << DovecotServer::user << "\nPassCmd \"head -n1 " << pass.string()
                      << "\"\nSSLType IMAPS\nCertificateFile " << server.cert_file().string()
                      << "\n\nIMAPStore remote\nAccount bench\n\nMaildirStore local\nPath " << store.string()
                      << "/\nInbox " << (store / "INBOX").string()
                      << "\n\nChannel bench\nFar :remote:\nNear :local:\nPatterns *\nSync Pull\nCreate Near\n"
                         "SyncState *\n";
  return kelv::bench::child(&log, {"mbsync", "-q", "-c", conf.string(), "bench"});
}

// `notmuch new` over mbsync's store, with a configuration of its own (no
// tags, no flag synchronisation: it indexes, as the program's download
// does).
RunCost run_notmuch_new(const fs::path& dir, const fs::path& store) {
  const fs::path conf = dir / "notmuch-config";
  std::ofstream(conf) << "[database]\npath=" << store.string()
                      << "\n[user]\nname=Bench\nprimary_email=bench@example.org\n[new]\ntags=\n[search]\n"
                         "exclude_tags=\n[maildir]\nsynchronize_flags=false\n";
  return kelv::bench::child(nullptr, {"notmuch", "--config=" + conf.string(), "new", "--quiet"});
}

int count_mail_files(const fs::path& root) {
  int n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    const auto parent = it->path().parent_path().filename();
    if (it->is_regular_file() && (parent == "cur" || parent == "new")) ++n;
  }
  return n;
}

// The summaries' peer: each page on a session of its own, as the list's
// pages are (TLS, LOGIN, SELECT, the page's FETCH with the list's items,
// LOGOUT), newest page first; prints the messages it received.
constexpr const char* kImaplibPages = R"PY(
import imaplib, re, ssl, sys
port, ca, user, pw, folder, items, pages, size = sys.argv[1:9]
ctx = ssl.create_default_context(cafile=ca)
head = re.compile(rb'^\d+ \(')
got = 0
for page in range(int(pages)):
    m = imaplib.IMAP4_SSL('localhost', int(port), ssl_context=ctx)
    m.login(user, pw)
    typ, exists = m.select(folder)
    n = int(exists[0])
    end = n - page * int(size)
    if end >= 1:
        start = max(1, end - int(size) + 1)
        typ, data = m.fetch('%d:%d' % (start, end), items)
        got += sum(1 for d in data if head.match(d[0] if isinstance(d, tuple) else d))
    m.logout()
print(got)
)PY";

RunCost run_imaplib_pages(const fs::path& dir, const DovecotServer& server, kelv::bench::ServerLog& log,
                          std::uint32_t pages, int& fetched) {
  const fs::path script = dir / "imaplib_pages.py", out = dir / "imaplib_pages.out";
  std::ofstream(script) << kImaplibPages;
  auto cost = kelv::bench::child(&log,
                                 {"python3", script.string(), std::to_string(server.imaps_port()),
                                  server.cert_file().string(), DovecotServer::user, DovecotServer::password, "INBOX",
                                  std::string(sync::kPageItemsWithPreview), std::to_string(pages),
                                  std::to_string(sync::kRefreshPageSize)},
                                 out.string());
  fetched = 0;
  std::ifstream(out) >> fetched;
  return cost;
}


// ---------------------------------------------------------------- queries

struct Query {
  std::string kind;
  std::string text;
};

// The labelled queries of bench/search (word, name, phrase, misspelling)
// and rare words: one word of each of 20 messages spread over the mailbox
// that bring words of their own.
std::vector<Query> queries_for(int n) {
  std::vector<Query> out;
  std::ifstream in(KELV_LABELLED_QUERIES);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto a = line.find('|'), b = line.find('|', a + 1);
    if (a == std::string::npos) continue;
    out.push_back({line.substr(0, a), line.substr(a + 1, b == std::string::npos ? b : b - a - 1)});
  }
  for (int k = 0; k < 20; ++k) {
    int i = static_cast<int>(static_cast<long>(n) * (2 * k + 1) / 40);
    i -= (i + 1) % kelv::bench::kNewWordsEvery;  // the nearest message before it with words of its own
    out.push_back({"rare", kelv::bench::new_word(std::max(i, kelv::bench::kNewWordsEvery - 1), k % 3)});
  }
  return out;
}

// The first searches: a word a single message has (the one in the middle
// of the mailbox), a name and a typo of a common word.
std::vector<Query> first_queries(int n) {
  int i = n / 2;
  i -= (i + 1) % kelv::bench::kNewWordsEvery;
  return {{"rare", kelv::bench::new_word(i, 1)}, {"name", "Mikhail Gusarov"}, {"typo", "supperblock"}};
}

// ------------------------------------------------ the first search's process

// `bench_scale --first-search FILE QUERY`: the first search in this fresh
// process, as bench_scale's own child, printing "search_ms added_kib
// open_ms peak_kib".
int first_search_child(const fs::path& file, const std::string& query) {
  kelv::shim::use_shared_heap_arenas();
  for (const char* suffix : {"", "-wal", "-shm"}) kelv::bench::drop_from_page_cache(file.string() + suffix);
  const auto t0 = Clock::now();
  auto db = kelv::bench::check(storage::db_open(file, kelv::bench::kCacheKey, {}, storage::OpenOptions{}), "open");
  const double open_ms = kelv::bench::ms_since(t0);
  kelv::bench::keep(kelv::bench::check(storage::folder_page_list(*db, "acc", "INBOX", storage::kFolderPageSize, 0),
                                       "list page")
                        .size());
  db->read_ahead_search(std::string(kelv::bench::kCacheKey));
  std::this_thread::sleep_for(std::chrono::milliseconds(kTypedSearchMs));
  const long before = kelv::bench::status_kib("VmRSS:");
  const auto t = Clock::now();
  const auto hits = kelv::bench::check(
      storage::messages_search(*db, {.query = query, .account_id = "acc", .limit = kListLimit},
                               search::embed_text_hashed),
      "search");
  const double ms = kelv::bench::ms_since(t);
  const long after = kelv::bench::status_kib("VmRSS:");
  std::printf("%.3f %ld %.3f %ld %zu\n", ms, after - before, open_ms, kelv::bench::status_kib("VmHWM:"), hits.size());
  std::fflush(stdout);
  std::_Exit(0);  // the cache's threads are not waited for
}

struct FirstSearch {
  double ms = -1, added_mb = 0, open_ms = 0, peak_mb = 0, hits = 0;
};

FirstSearch first_search(const fs::path& self, const fs::path& file, const std::string& query, const fs::path& tmp) {
  const fs::path out = tmp / "first_search.out";
  const auto cost = kelv::bench::child(nullptr, {self.string(), "--first-search", file.string(), query}, out.string());
  FirstSearch f;
  double added_kib = 0, peak_kib = 0;
  std::ifstream in(out);
  if (!cost.ok || !(in >> f.ms >> added_kib >> f.open_ms >> peak_kib >> f.hits)) f.ms = -1;
  f.added_mb = added_kib / 1024.0;
  f.peak_mb = peak_kib / 1024.0;
  return f;
}

// ---------------------------------------------------------------- one size

// The figures the goals compare between sizes.
struct SizeFigures {
  int n = 0;
  bool download_complete = true;
  double download_us_per_message = 0, download_rate = 0, peer_rate = 0;
  std::map<std::string, double> first_ms, first_added_mb, first_peer_ms;
  double list_page_us_per_row = 0;  // the deepest of the pages read, from the cache
  double typo_p95 = 0, typo_peer_p95 = 0;
};

void print_pairs_note(const std::string& job, int pairs, int n) {
  std::printf("# %s at %d: %d pair(s), program then peer\n", job.c_str(), n, pairs);
}

// Closing work: the time from the job's last progress event to its end
// (the index's merge and what else the job runs once every folder is
// stored), read from the events a watcher sees arrive.
struct DownloadRun {
  RunCost cost;
  double closing_ms = 0;
};

DownloadRun timed_download(AppPath& app, kelv::bench::ServerLog& log) {
  DownloadRun run;
  std::vector<std::pair<std::size_t, Clock::time_point>> arrivals;
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    std::size_t seen = app.event_count();
    while (!done.load()) {
      const std::size_t now = app.event_count();
      if (now != seen) arrivals.emplace_back(seen = now, Clock::now());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const auto start = Clock::now();
  run.cost = kelv::bench::in_process(&log, [&] { return app.download(); });
  const auto end = start + std::chrono::microseconds(static_cast<long>(run.cost.wall_ms * 1000));
  done = true;
  watcher.join();
  const std::size_t last = app.last_download_progress();
  if (last != std::string::npos)
    for (const auto& [count, at] : arrivals)
      if (count > last) {
        run.closing_ms = std::chrono::duration<double, std::milli>(end - at).count();
        break;
      }
  return run;
}

struct Stores {
  std::unique_ptr<kelv::test::TempDir> cache_dir;  // the last program run's cache
  std::unique_ptr<AppPath> app;
  fs::path notmuch_store;  // the last peer's store with notmuch's database
};

bool download_job(const DovecotServer& server, kelv::bench::ServerLog& log, int n, int pairs, const fs::path& peers,
                  Stores& kept, SizeFigures& figures) {
  const std::string t = tag_of(n);
  const bool with_peers = !skipped("peers");
  // `notmuch new` takes minutes from 100,000 on: it runs in the first
  // pairs only (KELV_SCALE_NOTMUCH_RUNS).
  const int notmuch_runs = std::min(pairs, env_int("KELV_SCALE_NOTMUCH_RUNS", n <= 10000 ? 5 : 1));
  print_pairs_note("download", pairs, n);
  if (with_peers)
    std::printf("# download at %d: mbsync then notmuch new in the first %d pair(s) of program, mbsync, mbsync then "
                "notmuch new\n",
                n, notmuch_runs);
  std::vector<double> wall, cpu, closing, peak, mb_wall, mb_cpu, nm_wall, nm_cpu, r_mb, r_nm;
  bool ok = true;
  const double load_before = kelv::bench::load_average();
  for (int i = 0; i < pairs; ++i) {
    kept.app.reset();
    kept.cache_dir = std::make_unique<kelv::test::TempDir>();
    kept.app = std::make_unique<AppPath>(server, kept.cache_dir->path());
    const auto run = timed_download(*kept.app, log);
    if (!run.cost.ok) {
      // Its figures stand for part of the mail only: said on the output,
      // and no goal of this size holds.
      std::printf("# download %d at %d did not end done: %s\n", i, n, kept.app->last_download_event().c_str());
      std::fprintf(stderr, "bench_scale: download %d at %d did not end done\n", i, n);
      figures.download_complete = false;
      ok = false;
    }
    wall.push_back(run.cost.wall_ms);
    cpu.push_back(run.cost.cpu_ms);
    closing.push_back(run.closing_ms);
    peak.push_back(run.cost.peak_rss_mb);
    if (!with_peers) continue;
    const fs::path bare = peers / "mbsync-bare";
    const auto mb = run_mbsync(peers, bare, server, log);
    if (!mb.ok || count_mail_files(bare) != n) ok = false;
    fs::remove_all(bare);
    if (i >= notmuch_runs) {
      if (mb.wall_ms > 0) r_mb.push_back(run.cost.wall_ms / mb.wall_ms);
      mb_wall.push_back(mb.wall_ms);
      mb_cpu.push_back(mb.cpu_ms);
      continue;
    }
    const fs::path store = peers / "mbsync-notmuch";
    fs::remove_all(store);
    const auto mb2 = run_mbsync(peers, store, server, log);
    const auto nm = run_notmuch_new(peers, store);
    if (!mb2.ok || !nm.ok || count_mail_files(store) != n) ok = false;
    kept.notmuch_store = store;
    mb_wall.push_back(mb.wall_ms);
    mb_cpu.push_back(mb.cpu_ms);
    nm_wall.push_back(mb2.wall_ms + nm.wall_ms);
    nm_cpu.push_back(mb2.cpu_ms + nm.cpu_ms);
    if (mb.wall_ms > 0) r_mb.push_back(run.cost.wall_ms / mb.wall_ms);
    if (nm_wall.back() > 0) r_nm.push_back(run.cost.wall_ms / nm_wall.back());
  }
  print("download_" + t + "_pairs", pairs, "count");
  if (with_peers) print("download_" + t + "_notmuch_new_runs", notmuch_runs, "count");
  print("load_average_1min_before", load_before, "tasks");
  print_spread("download_" + t + "_wall_ms", wall, "ms");
  print_spread("download_" + t + "_cpu_ms", cpu, "ms");
  print_spread("download_" + t + "_closing_work_ms", closing, "ms");
  print_spread("download_" + t + "_peak_rss_mb", peak, "MB");
  const double w = median_of(wall);
  figures.download_us_per_message = w * 1000.0 / n;
  figures.download_rate = w > 0 ? n / (w / 1000.0) : 0;
  print("download_" + t + "_per_message_us", figures.download_us_per_message, "us");
  print("download_" + t + "_cpu_per_message_us", median_of(cpu) * 1000.0 / n, "us");
  print("download_" + t + "_closing_work_per_message_us", median_of(closing) * 1000.0 / n, "us");
  print("download_" + t + "_messages_per_s", figures.download_rate, "messages/s");
  if (with_peers) {
    print_spread("download_" + t + "_mbsync_fsync_no_wall_ms", mb_wall, "ms");
    print_spread("download_" + t + "_mbsync_fsync_no_cpu_ms", mb_cpu, "ms");
    print_spread("download_" + t + "_mbsync_notmuch_new_wall_ms", nm_wall, "ms");
    print_spread("download_" + t + "_mbsync_notmuch_new_cpu_ms", nm_cpu, "ms");
    print("download_" + t + "_mbsync_notmuch_new_per_message_us", median_of(nm_wall) * 1000.0 / n, "us");
    print_spread("download_" + t + "_vs_mbsync_fsync_no_wall", r_mb, "ratio");
    print_spread("download_" + t + "_vs_mbsync_notmuch_new_wall", r_nm, "ratio");
    const double p = median_of(nm_wall);
    figures.peer_rate = p > 0 ? n / (p / 1000.0) : 0;
  }
  print("load_average_1min_after", kelv::bench::load_average(), "tasks");
  return ok;
}

// Where a cached page's time goes, on this thread: its rows found and read
// (after the last row of the page before it, as the list continues) and
// the sizes of their conversations; with the messages those sizes count.
struct PageParts {
  std::vector<double> rows_ms, sizes_ms;
  std::int64_t counted = 0;
};

PageParts page_parts(AppPath& app, std::uint32_t d) {
  PageParts parts;
  std::optional<storage::FolderPageKey> after;
  if (d > 0) {
    auto before = storage::folder_page(app.db(), app.account_id(), "INBOX", d - 1);
    if (!before || before->empty()) return parts;
    after = storage::folder_page_key(before->back());
  }
  for (int r = 0; r < 5; ++r) {
    const auto t0 = Clock::now();
    auto rows = after ? storage::folder_page_after(app.db(), app.account_id(), "INBOX", *after, storage::kFolderPageSize)
                      : storage::folder_page(app.db(), app.account_id(), "INBOX", 0);
    parts.rows_ms.push_back(kelv::bench::ms_since(t0));
    if (!rows) return parts;
    const auto t1 = Clock::now();
    (void)commands::thread_sizes_for_messages(app.db(), app.account_id(), "INBOX", *rows);
    parts.sizes_ms.push_back(kelv::bench::ms_since(t1));
    std::map<std::string, std::int64_t> sizes;
    for (const auto& row : *rows)
      if (row.threadId) sizes[*row.threadId] = row.threadSize;
    parts.counted = 0;
    for (const auto& [_, n] : sizes) parts.counted += n;
  }
  return parts;
}

// Pages 0, 100, 400 and the last, from the cache and through the server.
bool list_pages_job(AppPath& app, int n, SizeFigures& figures) {
  const std::string t = tag_of(n);
  const auto last = static_cast<std::uint32_t>((n - 1) / static_cast<int>(storage::kFolderPageSize));
  std::vector<std::uint32_t> depths;
  for (std::uint32_t d : {0u, 100u, 400u, last})
    if (d <= last && std::find(depths.begin(), depths.end(), d) == depths.end()) depths.push_back(d);
  bool ok = true;
  for (const auto d : depths) {
    const std::string name = d == last ? "last" : std::to_string(d);
    std::vector<double> cached, cached_cpu, jumped, server;
    std::size_t rows = 0;
    for (int r = 0; r < 5; ++r) {
      // The page before, as the list read it on its way down.
      if (d > 0 && !app.cached_rows("INBOX", d - 1)) ok = false;
      rusage u0{}, u1{};
      getrusage(RUSAGE_THREAD, &u0);
      const auto t0 = Clock::now();
      auto got = app.cached_rows("INBOX", d);
      cached.push_back(kelv::bench::ms_since(t0));
      getrusage(RUSAGE_THREAD, &u1);
      cached_cpu.push_back(kelv::bench::cpu_ms_of(u1) - kelv::bench::cpu_ms_of(u0));
      if (!got || got->empty()) ok = false;
      else rows = got->size();
    }
    for (int r = 0; r < 5 && d > 1; ++r) {
      // The list at its top, then the page asked for out of turn.
      if (!app.cached_rows("INBOX", 0)) ok = false;
      const auto t0 = Clock::now();
      auto got = app.cached_rows("INBOX", d);
      jumped.push_back(kelv::bench::ms_since(t0));
      if (!got || got->empty()) ok = false;
    }
    for (int r = 0; r < 3; ++r) {
      const auto t0 = Clock::now();
      if (app.refresh_page("INBOX", d) <= 0) ok = false;
      server.push_back(kelv::bench::ms_since(t0));
    }
    const double per_row = rows ? median_of(cached) * 1000.0 / static_cast<double>(rows) : 0;
    print("list_page_" + name + "_" + t + "_page_number", d, "page");
    print_spread("list_page_" + name + "_" + t + "_cached_ms", cached, "ms");
    print("list_page_" + name + "_" + t + "_cached_thread_cpu_ms", median_of(cached_cpu), "ms");
    print("list_page_" + name + "_" + t + "_cached_per_row_us", per_row, "us");
    const auto parts = page_parts(app, d);
    print("list_page_" + name + "_" + t + "_rows_ms", median_of(parts.rows_ms), "ms");
    print("list_page_" + name + "_" + t + "_conversation_sizes_ms", median_of(parts.sizes_ms), "ms");
    print("list_page_" + name + "_" + t + "_conversation_sizes_counted", static_cast<double>(parts.counted),
          "messages");
    if (!jumped.empty()) {
      print_spread("list_page_" + name + "_" + t + "_jumped_to_ms", jumped, "ms");
      print("list_page_" + name + "_" + t + "_jumped_to_per_row_us",
            rows ? median_of(jumped) * 1000.0 / static_cast<double>(rows) : 0, "us");
    }
    print_spread("list_page_" + name + "_" + t + "_load_more_ms", server, "ms");
    print("list_page_" + name + "_" + t + "_load_more_per_row_us",
          rows ? median_of(server) * 1000.0 / static_cast<double>(rows) : 0, "us");
    figures.list_page_us_per_row = std::max(figures.list_page_us_per_row, per_row);
  }
  // Every page in turn, top to bottom: what scrolling the folder costs at
  // each depth, and the dearest page (the one whose conversations count
  // the most messages, wherever it lies).
  std::vector<double> scroll;
  std::size_t shown = 0, dearest = 0;
  for (std::uint32_t d = 0; d <= last; ++d) {
    const auto t0 = Clock::now();
    auto got = app.cached_rows("INBOX", d);
    scroll.push_back(kelv::bench::ms_since(t0));
    if (!got || got->empty()) ok = false;
    else shown += got->size();
    if (scroll.back() > scroll[dearest]) dearest = d;
  }
  if (shown != static_cast<std::size_t>(n)) ok = false;
  print("list_scroll_" + t + "_pages", static_cast<double>(scroll.size()), "count");
  print("list_scroll_" + t + "_rows_shown", static_cast<double>(shown), "count");
  print_spread("list_scroll_" + t + "_page_ms", scroll, "ms");
  print("list_scroll_" + t + "_page_p95_ms", nearest_rank(scroll, 0.95), "ms");
  print("list_scroll_" + t + "_dearest_page_number", static_cast<double>(dearest), "page");
  const std::size_t tenth = std::max<std::size_t>(1, scroll.size() / 10);
  print("list_scroll_" + t + "_first_tenth_page_ms",
        median_of(std::vector<double>(scroll.begin(), scroll.begin() + static_cast<std::ptrdiff_t>(tenth))), "ms");
  print("list_scroll_" + t + "_last_tenth_page_ms",
        median_of(std::vector<double>(scroll.end() - static_cast<std::ptrdiff_t>(tenth), scroll.end())), "ms");
  return ok;
}

bool search_jobs(const fs::path& self, const fs::path& cache, const Stores& kept, int n, int pairs,
                 const fs::path& tmp, SizeFigures& figures) {
  const std::string t = tag_of(n);
  const fs::path file = cache / "kelv-mails.sqlite";
  auto set = queries_for(n);
  const auto firsts = first_queries(n);
  const std::size_t first_at = set.size();
  set.insert(set.end(), firsts.begin(), firsts.end());
  std::unique_ptr<NotmuchPeer> peer;
  if (!kept.notmuch_store.empty()) {
    const fs::path queries = tmp / "queries.txt";
    std::ofstream q(queries);
    for (const auto& s : set) {
      std::string text;
      for (char c : s.text) text += (c == '\'' ? ' ' : c);
      q << text << "\n";
    }
    q.close();
    peer = std::make_unique<NotmuchPeer>(KELV_NOTMUCH_IN_PROCESS, kept.notmuch_store, queries, kListLimit);
  }
  bool ok = true;
  // The first search after the open, by kind, alternating with notmuch's.
  print_pairs_note("first search", pairs, n);
  print("load_average_1min_before", kelv::bench::load_average(), "tasks");
  for (std::size_t k = 0; k < firsts.size(); ++k) {
    const auto& q = firsts[k];
    std::vector<double> ms, added, opens, peaks, theirs, ratios;
    double hits = 0;
    for (int r = 0; r < pairs; ++r) {
      const auto f = first_search(self, file, q.text, tmp);
      if (f.ms < 0) {
        ok = false;
        continue;
      }
      ms.push_back(f.ms);
      added.push_back(f.added_mb);
      opens.push_back(f.open_ms);
      peaks.push_back(f.peak_mb);
      hits = f.hits;
      if (peer) {
        theirs.push_back(peer->cold_first(first_at + k, kTypedSearchMs).first);
        if (theirs.back() > 0) ratios.push_back(f.ms / theirs.back());
      }
    }
    const std::string p = "first_search_" + q.kind + "_" + t;
    std::printf("# first search at %d, %s: \"%s\"\n", n, q.kind.c_str(), q.text.c_str());
    print(p + "_hits", hits, "count");
    print_spread(p + "_ms", ms, "ms");
    print_spread(p + "_added_rss_mb", added, "MB");
    print_spread(p + "_process_peak_rss_mb", peaks, "MB");
    print(p + "_cache_open_ms", median_of(opens), "ms");
    print(p + "_per_message_ns", median_of(ms) * 1e6 / n, "ns");
    if (peer) {
      print_spread(p + "_notmuch_ms", theirs, "ms");
      print_spread(p + "_vs_notmuch", ratios, "ratio");
      figures.first_peer_ms[q.kind] = median_of(theirs);
    }
    figures.first_ms[q.kind] = median_of(ms);
    figures.first_added_mb[q.kind] = ms.empty() ? 0 : *std::max_element(added.begin(), added.end());
  }
  // Query p95 by kind, on a cache in memory after one untimed pass.
  {
    auto db = kelv::bench::check(storage::db_open(file, kelv::bench::kCacheKey, {}, storage::OpenOptions{}), "open");
    db->read_ahead_search(std::string(kelv::bench::kCacheKey));
    db->wait_read_ahead();
    const auto pass = [&] {
      std::vector<double> out;
      for (std::size_t i = 0; i < first_at; ++i) {
        const auto t0 = Clock::now();
        auto hits = storage::messages_search(*db, {.query = set[i].text, .account_id = "acc", .limit = kListLimit},
                                             search::embed_text_hashed);
        out.push_back(kelv::bench::ms_since(t0));
        if (!hits) ok = false;
      }
      return out;
    };
    kelv::bench::keep(pass().size());
    if (peer) kelv::bench::keep(peer->pass().size());
    std::map<std::string, std::vector<double>> ours, theirs;
    std::map<std::string, std::vector<double>> ratios;
    const int passes = std::max(pairs, 3);
    for (int r = 0; r < passes; ++r) {
      const auto mine = pass();
      std::map<std::string, std::vector<double>> mine_by, theirs_by;
      for (std::size_t i = 0; i < first_at; ++i) mine_by[set[i].kind].push_back(mine[i]);
      if (peer) {
        const auto other = peer->pass();
        if (other.size() != set.size()) kelv::bench::die("notmuch", "a pass gave too few times");
        for (std::size_t i = 0; i < first_at; ++i) theirs_by[set[i].kind].push_back(other[i]);
      }
      for (auto& [kind, v] : mine_by) {
        ours[kind].insert(ours[kind].end(), v.begin(), v.end());
        if (peer) {
          auto& o = theirs_by[kind];
          theirs[kind].insert(theirs[kind].end(), o.begin(), o.end());
          const double p = nearest_rank(o, 0.95);
          if (p > 0) ratios[kind].push_back(nearest_rank(v, 0.95) / p);
        }
      }
    }
    std::printf("# query p95 at %d: %d passes over the queries, alternating with notmuch's\n", n, passes);
    for (const auto& [kind, v] : ours) {
      const std::string p = "query_" + kind + "_" + t;
      print(p + "_queries", static_cast<double>(v.size()) / passes, "count");
      print(p + "_p50_ms", nearest_rank(v, 0.5), "ms");
      print(p + "_p95_ms", nearest_rank(v, 0.95), "ms");
      if (peer) {
        print(p + "_notmuch_p95_ms", nearest_rank(theirs[kind], 0.95), "ms");
        print_spread(p + "_p95_vs_notmuch", ratios[kind], "ratio");
      }
    }
    figures.typo_p95 = nearest_rank(ours["misspelling"], 0.95);
    figures.typo_peer_p95 = peer ? nearest_rank(theirs["misspelling"], 0.95) : 0;
  }
  print("load_average_1min_after", kelv::bench::load_average(), "tasks");
  return ok;
}

void print_goal(const std::string& name, double program, double peer, double ratio, bool holds);

// The summaries of 400 pages on an empty store against imaplib with a
// session per page.
bool summaries_job(const DovecotServer& server, kelv::bench::ServerLog& log, int n, int pairs, const fs::path& tmp) {
  const std::string t = tag_of(n);
  const auto pages = std::min<std::uint32_t>(
      kSummaryPages, static_cast<std::uint32_t>((n + sync::kRefreshPageSize - 1) / sync::kRefreshPageSize));
  const double rows = std::min<double>(n, pages * static_cast<double>(sync::kRefreshPageSize));
  print_pairs_note("summaries", pairs, n);
  std::vector<double> wall, cpu, peer_wall, ratios, growth;
  bool ok = true;
  const double load_before = kelv::bench::load_average();
  for (int i = 0; i < pairs; ++i) {
    {
      kelv::test::TempDir dir;
      AppPath fresh(server, dir.path());
      std::vector<std::pair<double, double>> per_page;
      const auto cost = kelv::bench::in_process(&log, [&] { return fresh.refresh_every_page("INBOX", pages, &per_page); });
      if (!cost.ok) ok = false;
      wall.push_back(cost.wall_ms);
      cpu.push_back(cost.cpu_ms);
      const std::size_t tenth = std::max<std::size_t>(1, per_page.size() / 10);
      if (per_page.size() >= 2 * tenth) {
        std::vector<double> first, last;
        for (std::size_t k = 0; k < tenth; ++k) first.push_back(per_page[k].first);
        for (std::size_t k = per_page.size() - tenth; k < per_page.size(); ++k) last.push_back(per_page[k].first);
        if (median_of(first) > 0) growth.push_back(median_of(last) / median_of(first));
      }
      // The bodies the pages queued, untimed, before the peer runs.
      const auto t0 = Clock::now();
      while (fresh.bodies_cached("INBOX") < static_cast<std::size_t>(rows) && Clock::now() - t0 < std::chrono::minutes(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    int fetched = 0;
    const auto peer = run_imaplib_pages(tmp, server, log, pages, fetched);
    if (!peer.ok || fetched != static_cast<int>(rows)) {
      std::fprintf(stderr, "bench_scale: imaplib fetched %d of %.0f summaries\n", fetched, rows);
      ok = false;
    }
    peer_wall.push_back(peer.wall_ms);
    if (peer.wall_ms > 0) ratios.push_back(wall.back() / peer.wall_ms);
  }
  const std::string p = "summaries_" + t;
  print(p + "_pages", pages, "count");
  print(p + "_pairs", pairs, "count");
  print("load_average_1min_before", load_before, "tasks");
  print_spread(p + "_wall_ms", wall, "ms");
  print_spread(p + "_cpu_ms", cpu, "ms");
  print(p + "_per_message_us", median_of(wall) * 1000.0 / rows, "us");
  print_spread(p + "_imaplib_session_per_page_wall_ms", peer_wall, "ms");
  print_spread(p + "_vs_imaplib_session_per_page", ratios, "ratio");
  print_spread(p + "_last_vs_first_tenth_page_wall", growth, "ratio");
  // Each run's figures too: the growth's goal holds in every run or not.
  for (std::size_t k = 0; k < ratios.size(); ++k)
    print(p + "_vs_imaplib_session_per_page_run_" + std::to_string(k + 1), ratios[k], "ratio");
  for (std::size_t k = 0; k < growth.size(); ++k)
    print(p + "_last_vs_first_tenth_page_wall_run_" + std::to_string(k + 1), growth[k], "ratio");
  print("load_average_1min_after", kelv::bench::load_average(), "tasks");
  // The goals: the pages within 1.1 times imaplib's (the median of the
  // pairs), and the last tenth's page within 1.2 times the first's in
  // every run, whose worst run is the figure.
  if (!ratios.empty()) {
    const double ratio = median_of(ratios);
    print_goal(p + "_le_1_1x_imaplib_session_per_page", median_of(wall), median_of(peer_wall), ratio, ratio <= 1.1);
  }
  if (!growth.empty()) {
    const double worst = *std::max_element(growth.begin(), growth.end());
    print_goal(p + "_last_tenth_le_1_2x_first_in_every_run", worst, 1.2, worst / 1.2,
               worst <= 1.2 && growth.size() == wall.size());
  }
  return ok;
}

// The real binary started on a copy of the cache, by startup_run.py: its
// figures printed again under this size's name (its own goal lines, named
// for its own benchmark, are left out).
bool startup_job(const DovecotServer& server, const fs::path& data, int n) {
  const std::string t = tag_of(n);
  const fs::path out = data.parent_path() / ("startup-" + t + ".out");
  setenv("KELV_BENCH_STARTUP_RUNS", std::to_string(env_int("KELV_SCALE_STARTUP_RUNS", n <= 10000 ? 3 : n >= 1000000 ? 1 : 2)).c_str(), 1);
  setenv("KELV_BENCH_IDLE_S", std::to_string(env_int("KELV_SCALE_IDLE_S", 10)).c_str(), 1);
  const auto cost = kelv::bench::child(
      nullptr,
      {"/usr/bin/python3", KELV_STARTUP_RUN, "--binary", KELV_APP_BINARY, "--data", data.string(), "--key",
       kelv::bench::kCacheKey, "--key-entry", std::string(keyring::kCacheKeyEntry), "--service",
       std::string(keyring::kService), "--harness", KELV_E2E_DIR, "--account", "acc", "--password",
       DovecotServer::password, "--cert-file", server.cert_file().string()},
      out.string());
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("goal ") || line.starts_with("load_average")) continue;
    if (line.starts_with("#") || line.starts_with("skipped")) {
      std::printf("# startup at %d: %s\n", n, line.c_str());
      continue;
    }
    std::string name = line.substr(0, line.find(' '));
    if (name.starts_with("startup_")) name.erase(0, 8);
    if (const auto at = name.find("_100000"); at != std::string::npos) name.erase(at, 7);
    std::printf("startup_%s_%s%s\n", t.c_str(), name.c_str(), line.substr(line.find(' ')).c_str());
    if (name == "first_painted_list_ms")
      print("startup_" + t + "_first_painted_list_per_message_ns", std::atof(line.c_str() + line.find(' ')) * 1e6 / n,
            "ns");
  }
  std::fflush(stdout);
  if (!cost.ok) std::fprintf(stderr, "bench_scale: the binary's starts at %d failed\n", n);
  return cost.ok;
}

// The vectors the download leaves to the indexer's idle turns, given by
// the program's own indexer task (started, woken, stopped once the queue is
// empty) on the cache reopened: the download's work done later, printed
// beside it.
bool vectors_job(const fs::path& cache, int n) {
  const std::string t = tag_of(n);
  auto db = kelv::bench::check(storage::db_open(cache / "kelv-mails.sqlite", kelv::bench::kCacheKey, {},
                                                storage::OpenOptions{}),
                               "open");
  const auto queued = [&] {
    auto g = db->lock();
    return kelv::bench::check(
        storage::query_int64(g.conn(), "SELECT count(*) FROM emails_search_meta WHERE indexed_at IS NULL"), "queued");
  };
  const auto waiting = queued();
  rusage u0{}, u1{};
  getrusage(RUSAGE_SELF, &u0);
  const auto t0 = Clock::now();
  auto wake = std::make_shared<kelv::shim::WakeSignal>();
  auto task = search::spawn_indexer(db, wake);
  wake->notify_all();
  while (queued() > 0 && Clock::now() - t0 < std::chrono::hours(2))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  task.cancel.fire();
  const bool ok = task.task.wait() && queued() == 0;
  const double ms = kelv::bench::ms_since(t0);
  getrusage(RUSAGE_SELF, &u1);
  print("download_" + t + "_vectors_later_messages", static_cast<double>(waiting), "count");
  print("download_" + t + "_vectors_later_wall_ms", ms, "ms");
  print("download_" + t + "_vectors_later_cpu_ms", kelv::bench::cpu_ms_of(u1) - kelv::bench::cpu_ms_of(u0), "ms");
  print("download_" + t + "_vectors_later_per_message_us", ms * 1000.0 / n, "us");
  return ok;
}

bool run_size(const fs::path& self, const fs::path& root, int n, std::vector<SizeFigures>& all) {
  const std::string t = tag_of(n);
  // The parts that do not fit are left out, the start first, then the
  // peers, with the room kept free for the machine's other work.
  g_left_out.clear();
  if (n >= 1000000 && !std::getenv("KELV_SCALE_PEERS") && !skipped("peers")) {
    g_left_out.insert("peers");
    std::printf("# left out at %d: the peers (KELV_SCALE_PEERS=1 runs them)\n", n);
  }
  const double left = room_left(root) - kRoomKept;
  double need = kRoomBase * n;
  if (left < need) {
    char text[256];
    std::snprintf(text, sizeof text, "%d messages need about %.1f GiB in %s besides the %.0f GiB kept free; it has %.1f",
                  n, need / (1 << 30), root.c_str(), kRoomKept / (1 << 30), room_left(root) / (1 << 30));
    std::printf("# skipped: %s\n", text);
    std::fprintf(stderr, "bench_scale: %s\n", text);
    return false;
  }
  for (const auto& [part, room] : {std::pair<std::string, double>{"peers", kRoomPeers}, {"startup", kRoomStartup}}) {
    if (skipped(part)) continue;
    if (left >= need + room * n) {
      need += room * n;
      continue;
    }
    g_left_out.insert(part);
    std::printf("# left out at %d for want of room (%.1f GiB free): %s\n", n, room_left(root) / (1 << 30),
                part.c_str());
  }
  const int pairs = env_int("KELV_SCALE_PAIRS", n <= 10000 ? 5 : n >= 1000000 ? 1 : 2);
  // The peers' stores at a million take hours of `notmuch new`: there they
  // run only when asked for (KELV_SCALE_PEERS=1).

  std::string why;
  std::uint64_t wire = 0;
  const auto fill_start = Clock::now();
  auto server = DovecotServer::start(
      why,
      [&](const fs::path& maildir) {
        wire = kelv::bench::fill_corpus_maildir(maildir, n, 1, KELV_BENCH_CORPUS, true);
      },
      // The server's own memory bound raised: at a million messages in one
      // folder its list of UIDs outgrows the 256 MB an IMAP process may
      // take by default, and every session ends out of memory.
      false, {}, false, true, "default_vsz_limit = 4G\n");
  if (!server) kelv::bench::die("no Dovecot", why);
  setenv("SSL_CERT_FILE", server->cert_file().c_str(), 1);
  kelv::bench::ServerLog log(server->config_file().parent_path() / "dovecot.log");
  kelv::test::TempDir work;
  if (!kelv::bench::settle_server(work.path(), *server)) kelv::bench::die("settle", "the server's folder");
  std::printf("# size %d: the server's maildir written and settled in %.1f s (not a figure of the program)\n", n,
              kelv::bench::ms_since(fill_start) / 1000.0);
  print("messages_" + t + "_mb", static_cast<double>(wire) / (1024.0 * 1024.0), "MB");
  SizeFigures figures;
  figures.n = n;
  Stores kept;
  bool ok = download_job(*server, log, n, pairs, work.path(), kept, figures);
  ok = list_pages_job(*kept.app, n, figures) && ok;
  const fs::path cache = kept.cache_dir->path();
  kept.app.reset();  // the cache closed, as the program leaves it at its end
  {
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::directory_iterator(cache))
      if (e.is_regular_file()) bytes += e.file_size();
    print("cache_" + t + "_mb", static_cast<double>(bytes) / (1024.0 * 1024.0), "MB");
  }
  ok = vectors_job(cache, n) && ok;
  ok = search_jobs(self, cache, kept, n, pairs, work.path(), figures) && ok;
  if (!kept.notmuch_store.empty()) fs::remove_all(kept.notmuch_store);
  if (!skipped("summaries"))
    ok = summaries_job(*server, log, n, env_int("KELV_SCALE_SUMMARIES_PAIRS", n <= 10000 ? 3 : 1), work.path()) && ok;
  if (!skipped("startup")) ok = startup_job(*server, cache, n) && ok;
  all.push_back(std::move(figures));
  return ok;
}

// A goal line; a peer of 0 or less is one this run did not measure.
void print_goal(const std::string& name, double program, double peer, double ratio, bool holds) {
  if (peer > 0) return kelv::bench::print_goal(name, program, peer, ratio, holds);
  std::printf("goal %s program=%.3f peer=none ratio=none holds=%s\n", name.c_str(), program, holds ? "yes" : "no");
  std::fflush(stdout);
}

// Growth: the cost per message at `big` against that at the smallest size.
void growth_goal(const std::string& job, const SizeFigures& small, const SizeFigures& big, double small_v,
                 double big_v) {
  const double ratio = small_v > 0 ? big_v / small_v : 0;
  print_goal(job + "_per_message_" + tag_of(big.n) + "_le_1_3x_" + tag_of(small.n), big_v, small_v, ratio,
             small.download_complete && big.download_complete && small_v > 0 && ratio <= kGrowthGoal);
}

void print_goals(const std::vector<SizeFigures>& all) {
  if (all.empty()) return;
  const auto& small = all.front();
  std::printf(
      "# goals: in the growth lines, program= is the cost per message at the larger size and peer= the cost at "
      "the smallest (per message of the mailbox for the download and the first search, per row for the list's "
      "deepest page read from the cache)\n");
  for (std::size_t i = 1; i < all.size(); ++i) {
    const auto& big = all[i];
    growth_goal("download", small, big, small.download_us_per_message, big.download_us_per_message);
    for (const auto& [kind, ms] : big.first_ms)
      if (small.first_ms.contains(kind))
        growth_goal("first_search_" + kind, small, big, small.first_ms.at(kind) * 1e6 / small.n, ms * 1e6 / big.n);
    growth_goal("list_page", small, big, small.list_page_us_per_row, big.list_page_us_per_row);
  }
  for (const auto& s : all) {
    const std::string t = tag_of(s.n);
    if (!s.download_complete)
      std::printf("# the download at %d did not end done: its goals do not hold, whatever its figures\n", s.n);
    print_goal("download_" + t + "_ge_5000_messages_per_s", s.download_rate, s.peer_rate,
               s.peer_rate > 0 ? s.download_rate / s.peer_rate : 0,
               s.download_complete && s.download_rate >= kDownloadRateGoal);
    for (const auto& [kind, ms] : s.first_ms) {
      const double peer = s.first_peer_ms.contains(kind) ? s.first_peer_ms.at(kind) : 0;
      print_goal("first_search_" + kind + "_" + t + "_le_20ms", ms, peer, peer > 0 ? ms / peer : 0,
                 s.download_complete && ms >= 0 && ms <= kFirstSearchGoalMs);
      const double added = s.first_added_mb.at(kind);
      print_goal("first_search_" + kind + "_" + t + "_adds_le_30mb", added, kFirstSearchAddedGoalMb,
                 added / kFirstSearchAddedGoalMb, s.download_complete && added <= kFirstSearchAddedGoalMb);
    }
    print_goal("query_misspelling_" + t + "_p95_le_2ms", s.typo_p95, s.typo_peer_p95,
               s.typo_peer_p95 > 0 ? s.typo_p95 / s.typo_peer_p95 : 0,
               s.download_complete && s.typo_p95 <= kTypoP95GoalMs);
  }
}

// The peers' versions, as they name themselves.
void print_peer_versions(const fs::path& dir) {
  std::printf("# peers:");
  for (const auto& argv : {std::vector<std::string>{"mbsync", "--version"}, {"notmuch", "--version"},
                           {"/usr/bin/python3", "--version"}}) {
    const fs::path out = dir / "version.out";
    (void)kelv::bench::child(nullptr, argv, out.string());
    std::string line;
    std::getline(std::ifstream(out) >> std::ws, line);
    std::printf(" %s;", line.empty() ? (argv[0] + " not found").c_str() : line.c_str());
    fs::remove(out);
  }
  // The start-up's runner starts no other client: the start is printed
  // without a peer.
  std::printf(" start-up peer: Thunderbird %s, not driven by the start-up's runner\n",
              ::access("/usr/bin/thunderbird", X_OK) == 0 ? "installed" : "not on this machine");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--first-search") return first_search_child(argv[2], argv[3]);
  kelv::shim::use_shared_heap_arenas();
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) {
    const char* env = std::getenv("KELV_SCALE_SIZES");
    std::istringstream in(env && *env ? env : "10000 100000");
    for (std::string s; std::getline(in >> std::ws, s, ' ');)
      for (std::istringstream part(s); std::getline(part, s, ',');)
        if (!s.empty()) sizes.push_back(std::atoi(s.c_str()));
  }
  std::sort(sizes.begin(), sizes.end());
  if (sizes.empty() || sizes.front() < 1000) kelv::bench::die("sizes", "each size is 1,000 messages or more");
  if (const char* skip = std::getenv("KELV_SCALE_SKIP")) {
    std::istringstream in(skip);
    for (std::string s; std::getline(in, s, ',');) g_skip.insert(s);
  }
  const char* data = std::getenv("KELV_SCALE_DATA");
  const fs::path root = data && *data ? fs::path(data) : fs::path(KELV_SCALE_DATA_DEFAULT);
  // A folder named by the user is kept (only what the run made in it goes);
  // the build tree's own one goes with everything in it.
  const bool own_root = !(data && *data) || !fs::exists(root);
  fs::create_directories(root);
  // Every temporary folder of the run (the server's, the caches, the
  // peers') and SQLite's temporary files under the data folder.
  setenv("TMPDIR", root.c_str(), 1);
  setenv("SQLITE_TMPDIR", root.c_str(), 1);
  const fs::path self = fs::read_symlink("/proc/self/exe");
  std::printf("# bench_scale: sizes");
  for (int n : sizes) std::printf(" %d", n);
  std::printf("; data in %s\n", root.c_str());
  print_peer_versions(root);
  std::vector<SizeFigures> all;
  bool ok = true;
  for (int n : sizes) ok = run_size(self, root, n, all) && ok;
  print_goals(all);
  std::error_code ec;
  if (own_root) fs::remove_all(root, ec);
  return ok ? 0 : 1;
}
