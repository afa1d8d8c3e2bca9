// Reads of the message cache as the program makes them, on the cache its
// own download wrote: a private Dovecot over TLS on loopback holds the real
// list mail of bench/data/mail-corpus replicated to 100,000 messages in
// INBOX, its folders settled as a real server's are, and
// start_offline_download (summaries, bodies, index and conversations, as
// the address settings page starts it) fills a fresh data folder. Then, in
// alternating pairs, the program and its peer make the same reads: 200
// pages of the list spread over the folder (list_cached_emails, as the
// list reads a page, with its conversation sizes) and after each one the
// opening of one of its messages (get_email, as the reader opens it; the
// server stays up for what the reader would ask it). The peer,
// cache_peer.py, holds the same messages from the server's maildir
// (Python's mailbox and email) in a plain SQLite database of Python's
// sqlite3 with an index on the date, and reads them with the same page
// size, in one process that answers every pass, as the program answers
// from an open cache: SQLite is the engine under the program's cache too,
// so the ratio shows what the program's encryption, rows and conversation
// sizes cost over the bare engine. Prints the median and range of each
// figure over the pairs, the ratio pair by pair and the load average.
// KELV_BENCH_CACHE_MESSAGES=n caches n messages instead of 100,000 (the
// figures keep their names); KELV_BENCH_PAIRS=n makes n pairs (5).
// KELV_BENCH_ONLY=parse times only the message parse over the corpus: on
// one thread, in wall time (gpg's checks of signatures included) and in the
// thread's CPU time, then on the bulk pool in wall time.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/mail/imap/detail.h"
#include "core/mail/imap/ordered_workers.h"
#include "support/bench_checks.h"
#include "support/bench_pairs.h"
#include "support/bench_print.h"
#include "support/mail_download.h"
#include "support/mail_replica.h"
#include "support/python_peer.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace kelv::core;
using Clock = std::chrono::steady_clock;
using kelv::bench::check;
using kelv::bench::die;
using kelv::bench::PythonPeer;
using kelv::test::DovecotServer;

namespace {

constexpr int kReads = 200;
constexpr int kPairsDefault = 5;

int env_count(const char* name, int fallback) {
  if (const char* n = std::getenv(name); n && std::atoi(n) > 0) return std::atoi(n);
  return fallback;
}

const int kParsedMessages = env_count("KELV_BENCH_LIST_MESSAGES", 100000);

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double thread_cpu_s() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// cache_peer.py driven through two pipes: a "pass" line asks for one pass
// over the plan, answered by one line of times.
class Peer {
 public:
  Peer(const fs::path& maildir, const fs::path& database, const fs::path& plan)
      : process_("peer", KELV_CACHE_PEER, {maildir.string(), database.string(), plan.string()}) {
    std::istringstream built(process_.line());
    std::string word;
    built >> word >> built_ms_ >> messages_;
    if (word != "built") die("peer", "it did not write its database");
  }
  double built_ms() const { return built_ms_; }
  long messages() const { return messages_; }
  // The time of all page reads and of all opens of one pass.
  std::pair<double, double> pass() {
    std::istringstream times(process_.ask("pass"));
    std::pair<double, double> out;
    times >> out.first >> out.second;
    return out;
  }

 private:
  PythonPeer process_;
  double built_ms_ = 0;
  long messages_ = 0;
};

struct Read {
  std::uint32_t page;
  std::uint32_t uid;
};

// One pass of the program over the plan: each page read's and each
// opening's time.
struct ProgramPass {
  std::vector<double> page_ms, open_ms;
};

ProgramPass program_pass(kelv::bench::AppPath& app, const std::vector<Read>& plan) {
  ProgramPass out;
  for (const auto& r : plan) {
    auto t = Clock::now();
    auto rows = check(app.cached_rows("INBOX", r.page), "page");
    out.page_ms.push_back(kelv::bench::ms_since(t));
    if (rows.empty()) die("page", "empty page " + std::to_string(r.page));
    t = Clock::now();
    auto d = check(app.open_message("INBOX", r.uid), "open");
    out.open_ms.push_back(kelv::bench::ms_since(t));
    kelv::bench::keep(d.uid);
  }
  return out;
}

double sum(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return s;
}

int cached_reads() {
  const int messages = env_count("KELV_BENCH_CACHE_MESSAGES", 100000);
  const int pairs = env_count("KELV_BENCH_PAIRS", kPairsDefault);
  std::string why;
  auto server = DovecotServer::start(
      why, [&](const fs::path& maildir) { kelv::bench::fill_corpus_maildir(maildir, messages, 1); }, false, {}, false,
      true);
  if (!server) die("no Dovecot", why);
  setenv("SSL_CERT_FILE", server->cert_file().c_str(), 1);
  kelv::test::TempDir work;
  if (!kelv::bench::settle_server(work.path(), *server)) die("settle", "the server's folders");
  const fs::path data = work.path() / "data";
  fs::create_directories(data);
  kelv::bench::AppPath app(*server, data);
  {
    const auto t = Clock::now();
    if (!app.download()) die("download", "the download did not end done");
    kelv::bench::print("cache_download_wall_ms", kelv::bench::ms_since(t), "ms");
  }
  // The plan: pages spread over the folder, and on each a message to open.
  const std::uint32_t pages = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(messages / 50));
  std::vector<Read> plan;
  std::uint64_t x = 12345;
  for (int i = 0; i < kReads; ++i) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    const auto page = static_cast<std::uint32_t>((x >> 33) % pages);
    auto rows = check(app.cached_rows("INBOX", page), "page");
    if (rows.empty()) die("page", "empty page " + std::to_string(page));
    plan.push_back({page, rows[static_cast<std::size_t>(i) % rows.size()].uid});
  }
  const fs::path plan_file = work.path() / "plan.txt";
  {
    std::ofstream out(plan_file);
    for (const auto& r : plan) out << r.page << ' ' << r.uid << '\n';
  }
  Peer peer(server->maildir(), work.path() / "peer.sqlite", plan_file);
  kelv::bench::print("peer_messages", static_cast<double>(peer.messages()), "count");
  kelv::bench::print("peer_database_build_ms", peer.built_ms(), "ms");
  // One untimed pass of each, so that both start from a warm page cache.
  (void)program_pass(app, plan);
  (void)peer.pass();
  kelv::bench::print("load_average_1min_before", kelv::bench::load_average(), "tasks");
  std::vector<double> pages_ms, opens_ms, peer_pages_ms, peer_opens_ms, page_ratio, open_ratio, page_p95, open_p95;
  for (int k = 0; k < pairs; ++k) {
    const auto ours = program_pass(app, plan);
    const auto theirs = peer.pass();
    pages_ms.push_back(sum(ours.page_ms));
    opens_ms.push_back(sum(ours.open_ms));
    page_p95.push_back(kelv::bench::percentile_at(ours.page_ms, 95));
    open_p95.push_back(kelv::bench::percentile_at(ours.open_ms, 95));
    peer_pages_ms.push_back(theirs.first);
    peer_opens_ms.push_back(theirs.second);
    page_ratio.push_back(pages_ms.back() / theirs.first);
    open_ratio.push_back(opens_ms.back() / theirs.second);
  }
  kelv::bench::print("cache_pairs", pairs, "count");
  const std::string n = std::to_string(kReads);
  kelv::bench::print_spread("list_pages_" + n + "_ms", pages_ms, "ms");
  kelv::bench::print_spread("list_page_p95_ms", page_p95, "ms");
  kelv::bench::print_spread("peer_list_pages_" + n + "_ms", peer_pages_ms, "ms");
  kelv::bench::print_spread("list_pages_vs_peer", page_ratio, "ratio");
  kelv::bench::print_spread("message_opens_" + n + "_ms", opens_ms, "ms");
  kelv::bench::print_spread("message_open_p95_ms", open_p95, "ms");
  kelv::bench::print_spread("peer_message_opens_" + n + "_ms", peer_opens_ms, "ms");
  kelv::bench::print_spread("message_opens_vs_peer", open_ratio, "ratio");
  kelv::bench::print("load_average_1min_after", kelv::bench::load_average(), "tasks");
  return 0;
}

// The parse alone over the replicated corpus, without a store.
void parse_only() {
  const auto seeds = kelv::bench::corpus_seeds(KELV_BENCH_CORPUS);
  std::size_t bytes = 0;
  double parse_s = 0, parse_cpu_s = 0;
  for (int i = 0; i < kParsedMessages; ++i) {
    const std::string raw = kelv::bench::corpus_message(seeds, i);
    bytes += raw.size();
    const double c0 = thread_cpu_s();
    const auto p0 = Clock::now();
    auto d = check(mail::imap::parse_email_detail(static_cast<std::uint32_t>(i + 1), "INBOX", raw, false, false),
                   "parse");
    parse_s += seconds_since(p0);
    parse_cpu_s += thread_cpu_s() - c0;
    kelv::bench::keep(d.attachments.size());
  }
  kelv::bench::print("parse_email_detail", static_cast<double>(bytes) / (1024.0 * 1024.0) / parse_s, "MB_per_s");
  // The same in the thread's CPU time, a figure that a busy machine moves
  // less (the checks of signatures that gpg runs are not in it).
  kelv::bench::print("parse_email_detail_thread_cpu", static_cast<double>(bytes) / (1024.0 * 1024.0) / parse_cpu_s,
                     "MB_per_s");
  // The same messages parsed on the bulk pool, handed back in order, as a
  // download parses them: the rate the download's reader sees.
  const std::size_t threads = mail::imap::bulk_worker_count();
  std::size_t parsed = 0;
  mail::imap::OrderedWorkers<Result<records::MailDetail>> workers(
      {.threads = threads, .max_items = 2 * threads, .max_bytes = 32u << 20},
      [&](Result<records::MailDetail>&& d) -> Result<void> {
        parsed += check(std::move(d), "parse").uid != 0;
        return {};
      });
  const auto t = Clock::now();
  for (int i = 0; i < kParsedMessages; ++i) {
    std::string raw = kelv::bench::corpus_message(seeds, i);
    const std::size_t size = raw.size();
    check(workers.push(size,
                       [i, raw = std::move(raw)] {
                         return mail::imap::parse_email_detail(static_cast<std::uint32_t>(i + 1), "INBOX", raw, false,
                                                               false);
                       }),
          "parse");
  }
  check(workers.finish(), "parse");
  kelv::bench::keep(parsed);
  kelv::bench::print("parse_email_detail_bulk_pool", static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds_since(t),
                     "MB_per_s");
}

}  // namespace

int main() {
  // KELV_BENCH_ONLY=parse runs only the parse.
  const char* only = std::getenv("KELV_BENCH_ONLY");
  if (only && std::string_view(only) == "parse") {
    parse_only();
    return 0;
  }
  return cached_reads();
}
