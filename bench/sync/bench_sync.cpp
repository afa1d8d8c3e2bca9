// The program's own synchronisation, timed on the path its start-up wires,
// against a private Dovecot over TLS on loopback holding the real list mail
// of bench/data/mail-corpus replicated to the sizes below, side by side in
// the same run with two peers on the same disk:
//   mbsync (isync) with its default configuration, into a Maildir;
//   a Python imaplib client: one session, every folder fetched whole in
//   chunks of 1,000 UIDs and dropped (a raw fetch of the same bytes, no
//   store).
// Two accounts: a 20,000-message INBOX, and a multi-folder account (238
// folders, 50,000 messages). For each:
//   download_*       the full download: start_offline_download, which runs
//                    offline_download (summaries, then bodies, into the
//                    encrypted cache), against mbsync and imaplib; then in
//                    alternating pairs against mbsync with "FSync no"
//                    (download_pairs), and at 50,000 messages its peak
//                    resident size against 150 MB;
//   download_window_write_wait_* a further download with the window's
//                    small writes beside it, one every 20 ms: how long
//                    each waited for the cache lock, during the fetch and
//                    during the work that closes the job (conversations,
//                    full-text merge), longest and 99th percentile;
//   first_page_*     the first page of INBOX from the cache after it
//                    (list_cached_emails), then its server check as the
//                    list runs it (refresh_folder, assign_conversations,
//                    the page read again);
//   summaries_pages_* (one folder) the summaries of the whole folder on a
//                    store that holds none of it, as the list fetches them
//                    for a folder the download leaves out (or scrolled
//                    before its download): every page in turn
//                    (refresh_folder), each page's rows fetched and stored;
//                    the bodies each page queues behind it are waited for
//                    after each run, untimed (the last step: its peak
//                    would stand for the steps after it); against one
//                    imaplib FETCH of the same summaries (the list's item
//                    list) in alternating pairs, with the median page of
//                    the first tenth of the pages and of the last, in wall
//                    and CPU time, and the medians and ranges over the
//                    pairs; then what one page's own session costs, step
//                    by step (print_session_steps);
//   every_page_refresh_* (one folder) every page of INBOX refreshed from
//                    the server in turn (refresh_folder), for its peak;
//   folder_switch_*  (multi-folder) every folder opened once: cached page,
//                    then server check;
//   no_change_*      a second download with nothing new on the server.
// Each step prints wall, CPU (with the children it waited for, like gpg),
// peak resident size, the bytes the server's mail processes wrote and the
// sessions they served, and the ratios to the peers. Before any of them,
// one untimed session settles the server's folders (settle_server). The
// settings synchronisation's own figures come first (no mail server).
// KELV_BENCH_SYNC_SMALL=1 shrinks both accounts tenfold for a quick look;
// KELV_BENCH_SYNC_ONLY=inbox or =account runs one of them, and
// KELV_BENCH_SYNC_DOWNLOAD_ONLY=1 stops each after its download figures;
// KELV_BENCH_SYNC_SKIP_SWITCH=1 leaves out the every-page refresh and the
// folder switch (the longest steps) and goes from the first page to the
// no-change pass; KELV_BENCH_SYNC_SKIP_SUMMARIES=1 leaves out the
// summaries of the whole folder on an empty store, and
// KELV_BENCH_SYNC_SUMMARIES_ONLY=1 runs that step alone (one folder);
// KELV_BENCH_SYNC_SUMMARIES_PAIRS sets its number of pairs (5),
// KELV_BENCH_SYNC_DOWNLOAD_PAIRS those of the download against mbsync
// with "FSync no" (5), and KELV_BENCH_SYNC_SKIP_DOWNLOAD_PAIRS=1 leaves
// those pairs out; KELV_BENCH_SYNC_SKIP_WINDOW_WRITES=1 leaves out the
// download beside the window's writes.
// KELV_BENCH_SYNC_PAGE_WRITES=1 (one folder) and
// KELV_BENCH_SYNC_DOWNLOAD_PAGE_WRITES=1 run, instead, one summaries run or
// one download and print the pages their commits write, by table and index
// (page_writes_step, download_page_writes); the summaries run also prints
// the median wall and CPU time of a page of each tenth alone in the
// process (the bodies queued before it stored first).
// KELV_BENCH_SYNC_ACCOUNT=messages:folders runs one account of that shape.
// KELV_BENCH_SYNC_DOWNLOAD_REPEAT=N runs, instead, N downloads from empty
// stores, each with its closing work (download_repeated).
// KELV_BENCH_SYNC_PROFILE_CTL and KELV_BENCH_SYNC_PROFILE_ACK, two named
// pipes, frame the summaries step (or, with
// KELV_BENCH_SYNC_PROFILE_STEP=download, each account's download) for a
// profiler: "enable" and "disable" are written to the first around it,
// each answered on the second, which
// is what `perf record -D -1 --control=fifo:CTL,ACK` reads and answers (a
// loop running `callgrind_control -i on|off` under valgrind's
// --instr-atstart=no does the same), so that the profile holds that step
// alone.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sys/resource.h>

#include "core/commands/messages/mail_lists.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/imap/folders.h"
#include "core/records/account.h"
#include "core/state/app_state.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/settings.h"
#include "core/storage/search/search_merge.h"
#include "core/storage/cache/message_reads.h"
#include "core/sync/folder_refresh.h"
#include "core/sync/offline_download.h"
#include "shim/heap.h"
#include "shim/runtime.h"
#include "support/bench_pairs.h"
#include "support/bench_print.h"
#include "support/event_recorder.h"
#include "support/mail_download.h"
#include "support/mail_replica.h"
#include "support/run_costs.h"
#include "support/wal_frames.h"
#include "support/temp_dir.h"
#include "settings_sync_part.h"

namespace fs = std::filesystem;
namespace asio = boost::asio;
using namespace kelv::core;
using kelv::bench::load_average;
using kelv::bench::median_of;
using kelv::bench::print_goal;
using kelv::bench::print_spread;
using kelv::bench::AppPath;
using kelv::bench::RunCost;
using kelv::bench::settle_server;
using kelv::test::DovecotServer;

namespace {

const std::string kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_sync: %s\n", what.c_str());
  std::exit(1);
}

struct AccountShape {
  std::string name;  // figure prefix part
  int messages = 0;
  int folders = 1;   // INBOX plus folders-1 others, messages spread evenly
};

// Bytes of the messages as the server sends them (CRLF line ends).
std::uint64_t g_wire_bytes = 0;

void fill(const fs::path& maildir, const AccountShape& shape) {
  g_wire_bytes = kelv::bench::fill_corpus_maildir(maildir, shape.messages, shape.folders);
}

int count_files(const fs::path& root) {
  int n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto parent = it->path().parent_path().filename();
    if (it->is_regular_file() && (parent == "cur" || parent == "new")) ++n;
  }
  return n;
}

// `fresh` starts from an empty store; otherwise mbsync finds what its
// previous run left (a pass with nothing new).
// `fsync` false writes "FSync no": mbsync then stores without waiting for
// the disk, as the program's download commits.
RunCost run_mbsync(const fs::path& dir, const DovecotServer& server, kelv::bench::ServerLog& log, bool fresh,
                   int& synced, bool fsync = true) {
  const fs::path pass = dir / "pass", store = dir / "mbsync", conf = dir / "mbsyncrc";
  if (fresh) fs::remove_all(store);
  fs::create_directories(store);
  std::ofstream(pass) << DovecotServer::password << "\n";
  std::ofstream(conf) << (fsync ? "" : "FSync no\n\n") << "IMAPAccount bench\nHost localhost\nPort " << server.imaps_port() << "\nUser "
                      << DovecotServer::user << "\nPassCmd \"head -n1 " << pass.string()
                      << "\"\nSSLType IMAPS\nCertificateFile " << server.cert_file().string()
                      << "\n\nIMAPStore remote\nAccount bench\n\nMaildirStore local\nPath " << store.string()
                      << "/\nInbox " << (store / "INBOX").string()
                      << "\n\nChannel bench\nFar :remote:\nNear :local:\nPatterns *\nSync Pull\nCreate Near\n"
                         "SyncState *\n";
  auto cost = kelv::bench::child(&log, {"mbsync", "-q", "-c", conf.string(), "bench"});
  synced = count_files(store);
  return cost;
}

// One session; each folder selected and fetched whole, the bytes dropped.
// Prints the number of messages it received.
constexpr const char* kImaplibClient = R"PY(
import imaplib, re, ssl, sys
ctx = ssl.create_default_context(cafile=sys.argv[2])
m = imaplib.IMAP4_SSL('localhost', int(sys.argv[1]), ssl_context=ctx)
m.login(sys.argv[3], sys.argv[4])
names = []
for line in m.list()[1]:
    names.append(line.decode().rsplit(' ', 1)[-1].strip('"'))
got = 0
for name in names:
    if m.select('"%s"' % name, readonly=True)[0] != 'OK':
        continue
    uids = m.uid('SEARCH', None, 'ALL')[1][0].split()
    for at in range(0, len(uids), 1000):
        chunk = b','.join(uids[at:at + 1000]).decode()
        typ, data = m.uid('FETCH', chunk, '(UID FLAGS BODY.PEEK[])')
        got += sum(1 for d in data if isinstance(d, tuple))
m.logout()
print(got)
)PY";

RunCost run_imaplib(const fs::path& dir, const DovecotServer& server, kelv::bench::ServerLog& log, int& fetched) {
  const fs::path script = dir / "imaplib_client.py", out = dir / "imaplib.out";
  std::ofstream(script) << kImaplibClient;
  auto cost = kelv::bench::child(&log,
                                 {"python3", script.string(), std::to_string(server.imaps_port()),
                                  server.cert_file().string(), DovecotServer::user, DovecotServer::password},
                                 out.string());
  std::ifstream in(out);
  fetched = 0;
  in >> fetched;
  return cost;
}

// A step on the server: the server's log counts the step's bytes and
// sign-ins.
template <class F>
kelv::bench::RunCost server_step(kelv::bench::ServerLog& log, F step) {
  return kelv::bench::in_process(&log, [&] { return step(); });
}

// The download against mbsync held to the same durability ("FSync no"), in
// alternating pairs (program, mbsync, program...; KELV_BENCH_SYNC_DOWNLOAD_PAIRS,
// 5 unless set), each from an empty store: the program's download is the
// whole job (conversations assigned and the full-text index merged inside
// it). Printed: the medians and ranges, the ratios pair by pair, the load
// average, and the two goals (wall at most 1.0 times mbsync's, CPU at most
// 2.0 times).
// The download alone, again and again, each from an empty store
// (KELV_BENCH_SYNC_DOWNLOAD_REPEAT=N, instead of the account's figures): its
// wall and CPU time, its closing work and the segments it leaves, run by
// run, to catch a run far slower than the others.
bool download_repeated(const DovecotServer& server, kelv::bench::ServerLog& log, const std::string& p, int runs) {
  bool ok = true;
  kelv::bench::print("load_average_1min_before", load_average(), "tasks");
  for (int i = 0; i < runs; ++i) {
    kelv::test::TempDir fresh_dir;
    AppPath fresh(server, fresh_dir.path());
    const auto run = server_step(log, [&] { return fresh.download(); });
    if (!run.ok) ok = false;
    const std::string r = p + "_download_run" + std::to_string(i + 1);
    kelv::bench::print(r + "_wall_ms", run.wall_ms, "ms");
    kelv::bench::print(r + "_cpu_ms", run.cpu_ms, "ms");
    kelv::bench::print(r + "_closing_ms", fresh.closing_ms(), "ms");
    kelv::bench::print(r + "_peak_rss_mb", run.peak_rss_mb, "MB");
    auto g = fresh.db().lock();
    if (auto segments = storage::search_segment_count(g.conn()))
      kelv::bench::print(r + "_index_segments_left", static_cast<double>(*segments), "count");
    std::error_code ec;
    kelv::bench::print(r + "_file_mb",
                       static_cast<double>(fs::file_size(fresh_dir.path() / "kelv-mails.sqlite", ec)) / (1024.0 * 1024.0),
                       "MB");
  }
  kelv::bench::print("load_average_1min_after", load_average(), "tasks");
  return ok;
}

bool download_pairs(const DovecotServer& server, kelv::bench::ServerLog& log, const std::string& p,
                    const AccountShape& shape) {
  int pairs = 5;
  if (const char* n = std::getenv("KELV_BENCH_SYNC_DOWNLOAD_PAIRS")) pairs = std::max(1, std::atoi(n));
  bool ok = true;
  const double load_before = load_average();
  std::vector<double> wall, cpu, peer_wall, peer_cpu, ratio_wall, ratio_cpu;
  kelv::test::TempDir peer_dir;
  for (int i = 0; i < pairs; ++i) {
    kelv::test::TempDir fresh_dir;
    AppPath fresh(server, fresh_dir.path());
    const auto app = server_step(log, [&] { return fresh.download(); });
    int synced = 0;
    const auto peer = run_mbsync(peer_dir.path(), server, log, true, synced, false);
    if (!app.ok || !peer.ok || synced != shape.messages) {
      std::fprintf(stderr, "bench_sync: pair %d: download %s, mbsync stored %d of %d\n", i, app.ok ? "done" : "failed",
                   synced, shape.messages);
      ok = false;
    }
    wall.push_back(app.wall_ms);
    cpu.push_back(app.cpu_ms);
    peer_wall.push_back(peer.wall_ms);
    peer_cpu.push_back(peer.cpu_ms);
    if (peer.wall_ms > 0) ratio_wall.push_back(app.wall_ms / peer.wall_ms);
    if (peer.cpu_ms > 0) ratio_cpu.push_back(app.cpu_ms / peer.cpu_ms);
  }
  kelv::bench::print(p + "_download_pairs", pairs, "count");
  kelv::bench::print("load_average_1min_before", load_before, "tasks");
  print_spread(p + "_download_app_pairs_wall_ms", wall, "ms");
  print_spread(p + "_download_app_pairs_cpu_ms", cpu, "ms");
  print_spread(p + "_download_mbsync_fsync_no_wall_ms", peer_wall, "ms");
  print_spread(p + "_download_mbsync_fsync_no_cpu_ms", peer_cpu, "ms");
  print_spread(p + "_download_vs_mbsync_fsync_no_wall", ratio_wall, "ratio");
  print_spread(p + "_download_vs_mbsync_fsync_no_cpu", ratio_cpu, "ratio");
  kelv::bench::print("load_average_1min_after", load_average(), "tasks");
  const double rw = median_of(ratio_wall), rc = median_of(ratio_cpu);
  print_goal(p + "_download_le_1_0x_mbsync_fsync_no_wall", median_of(wall), median_of(peer_wall), rw,
             !ratio_wall.empty() && rw <= 1.0);
  print_goal(p + "_download_le_2_0x_mbsync_fsync_no_cpu", median_of(cpu), median_of(peer_cpu), rc,
             !ratio_cpu.empty() && rc <= 2.0);
  return ok;
}

// The window's small writes while a download runs: every 20 ms a thread
// takes the cache lock and stores one setting, as a mark or a move from the
// window does. Each wait for the lock is kept with the number of events the
// job had sent before it, so that the waits during the fetch (behind the
// batch writes) and those after its last progress event (behind the
// conversations and the full-text merge that close the job) are told apart.
class WindowWrites {
 public:
  explicit WindowWrites(AppPath& app) : app_(app), thread_([this] { run(); }) {}
  ~WindowWrites() { stop(); }
  WindowWrites(const WindowWrites&) = delete;
  WindowWrites& operator=(const WindowWrites&) = delete;

  void stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }

  // Count, longest and 99th percentile of the waits in each of the two
  // parts of the job.
  void print(const std::string& p) {
    const std::size_t last = app_.last_download_progress();
    std::vector<double> fetch, closing;
    for (const auto& [events, wait] : samples_) (last != std::string::npos && events > last ? closing : fetch).push_back(wait);
    const auto part = [&](const std::string& name, const std::vector<double>& v) {
      kelv::bench::print(name + "_count", static_cast<double>(v.size()), "count");
      if (v.empty()) return;
      kelv::bench::print(name + "_max_ms", *std::max_element(v.begin(), v.end()), "ms");
      kelv::bench::print(name + "_p99_ms", kelv::bench::percentile_at(v, 99), "ms");
    };
    part(p + "_download_window_write_wait_fetch", fetch);
    part(p + "_download_window_write_wait_closing", closing);
  }

 private:
  void run() {
    using clock = std::chrono::steady_clock;
    auto next = clock::now();
    for (std::int64_t n = 0; !done_; ++n) {
      const std::size_t events = app_.event_count();
      const auto asked = clock::now();
      {
        auto g = app_.db().lock();
        const auto got = clock::now();
        (void)storage::kv_setting_write(g.conn(), "bench:window_write", std::to_string(n));
        samples_.emplace_back(events, std::chrono::duration<double, std::milli>(got - asked).count());
      }
      next = std::max(next + std::chrono::milliseconds(20), clock::now());
      std::this_thread::sleep_until(next);
    }
  }

  AppPath& app_;
  std::atomic<bool> done_{false};
  std::vector<std::pair<std::size_t, double>> samples_;
  std::thread thread_;
};

// A download from an empty store with the window's writes beside it
// (WindowWrites); its own time is not a figure (the writes slow it).
bool window_writes_step(const DovecotServer& server, kelv::bench::ServerLog& log, const std::string& p) {
  kelv::test::TempDir dir;
  AppPath app(server, dir.path());
  bool ok = false;
  {
    WindowWrites writes(app);
    ok = server_step(log, [&] { return app.download(); }).ok;
    writes.stop();
    writes.print(p);
  }
  if (!ok) std::fprintf(stderr, "bench_sync: the download beside the window's writes failed\n");
  return ok;
}

void print_ratio(const std::string& name, double a, double b) {
  if (b > 0) kelv::bench::print(name, a / b, "ratio");
}

// Tells a profiler waiting on KELV_BENCH_SYNC_PROFILE_CTL (a named pipe)
// where the step starts and ends, and waits for its answer on
// KELV_BENCH_SYNC_PROFILE_ACK when set; see the head of the file.
// `step` is the step that calls it; KELV_BENCH_SYNC_PROFILE_STEP names the
// one the profile holds (the summaries when unset).
void profiler_control(const char* what, std::string_view step) {
  const char* ctl = std::getenv("KELV_BENCH_SYNC_PROFILE_CTL");
  if (!ctl) return;
  const char* wanted = std::getenv("KELV_BENCH_SYNC_PROFILE_STEP");
  if (step != (wanted ? std::string_view(wanted) : std::string_view("summaries"))) return;
  { std::ofstream(ctl) << what << "\n"; }
  if (const char* ack = std::getenv("KELV_BENCH_SYNC_PROFILE_ACK")) {
    std::ifstream answer(ack);
    std::string line;
    std::getline(answer, line);
  }
}

// The peer of the summaries: one session, the folder examined and the
// summaries of every message fetched at once with the item list the list's
// pages ask for (the one with the preview), the answers dropped. Prints the
// number of messages it received (an answer with several literals comes in
// several parts; only its first starts with its sequence number).
constexpr const char* kImaplibSummaries = R"PY(
import imaplib, re, ssl, sys
ctx = ssl.create_default_context(cafile=sys.argv[2])
m = imaplib.IMAP4_SSL('localhost', int(sys.argv[1]), ssl_context=ctx)
m.login(sys.argv[3], sys.argv[4])
typ, exists = m.select(sys.argv[5], readonly=True)
got = 0
if typ == 'OK' and int(exists[0]) > 0:
    typ, data = m.fetch('1:*', sys.argv[6])
    head = re.compile(rb'^\d+ \(')
    got = sum(1 for d in data if head.match(d[0] if isinstance(d, tuple) else d))
m.logout()
print(got)
)PY";

RunCost run_imaplib_summaries(const fs::path& dir, const DovecotServer& server, kelv::bench::ServerLog& log,
                              const std::string& folder, int& fetched) {
  const fs::path script = dir / "imaplib_summaries.py", out = dir / "imaplib_summaries.out";
  std::ofstream(script) << kImaplibSummaries;
  auto cost = kelv::bench::child(&log,
                                 {"python3", script.string(), std::to_string(server.imaps_port()),
                                  server.cert_file().string(), DovecotServer::user, DovecotServer::password, folder,
                                  std::string(sync::kPageItemsWithPreview)},
                                 out.string());
  std::ifstream in(out);
  fetched = 0;
  in >> fetched;
  return cost;
}

// What one page's session costs the server and the wire, step by step, on
// the same server and folder: a Python client opens a session as a page
// does (TCP, TLS with the session of the previous one offered, the
// greeting, LOGIN, EXAMINE, one page's UID FETCH with the list's items,
// LOGOUT), 40 times; printed are the median of each step and how many
// handshakes the server let resume. The steps before the FETCH are what
// every page pays again while each page signs in on its own.
constexpr const char* kSessionSteps = R"PY(
import socket, ssl, sys, time, statistics
port, ca, user, pw, items, n = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], int(sys.argv[6])
ctx = ssl.create_default_context(cafile=ca)
names = ['tcp', 'tls', 'greeting', 'login', 'examine', 'fetch', 'logout']
steps = {k: [] for k in names}
reused, sess = 0, None
def answer(f, tag):
    while True:
        line = f.readline()
        if not line:
            raise SystemExit('the server closed the session')
        if line.startswith(tag + b' '):
            return line
        if line.rstrip().endswith(b'}'):
            f.read(int(line.rstrip().rsplit(b'{', 1)[1][:-1]))
quoted = '"' + pw.replace('\\', '\\\\').replace('"', '\\"') + '"'
for i in range(n):
    t = [time.perf_counter()]
    s = socket.create_connection(('127.0.0.1', port)); t.append(time.perf_counter())
    ss = ctx.wrap_socket(s, server_hostname='localhost', session=sess); t.append(time.perf_counter())
    reused += 1 if ss.session_reused else 0
    f = ss.makefile('rb')
    f.readline(); t.append(time.perf_counter())
    ss.sendall(b'a LOGIN ' + user.encode() + b' ' + quoted.encode() + b'\r\n'); answer(f, b'a'); t.append(time.perf_counter())
    ss.sendall(b'b EXAMINE INBOX\r\n'); answer(f, b'b'); t.append(time.perf_counter())
    lo = 1 + (i * 50) % 19000
    ss.sendall(b'c UID FETCH %d:%d %s\r\n' % (lo, lo + 49, items.encode())); answer(f, b'c'); t.append(time.perf_counter())
    sess = ss.session
    ss.sendall(b'd LOGOUT\r\n'); answer(f, b'd'); t.append(time.perf_counter())
    ss.close()
    for k, a, b in zip(names, t, t[1:]):
        steps[k].append((b - a) * 1000)
for k in names:
    print(k, statistics.median(steps[k]))
print('resumed', reused)
print('sessions', n)
)PY";

void print_session_steps(const DovecotServer& server, const fs::path& dir, const std::string& p) {
  const fs::path script = dir / "session_steps.py", out = dir / "session_steps.out";
  std::ofstream(script) << kSessionSteps;
  const auto cost = kelv::bench::child(nullptr,
                                       {"python3", script.string(), std::to_string(server.imaps_port()),
                                        server.cert_file().string(), DovecotServer::user, DovecotServer::password,
                                        std::string(sync::kPageItemsWithPreview), "40"},
                                       out.string());
  if (!cost.ok) {
    std::fprintf(stderr, "bench_sync: the session steps could not be measured\n");
    return;
  }
  std::ifstream in(out);
  double before_fetch = 0;
  for (std::string name; in >> name;) {
    double v = 0;
    in >> v;
    if (name == "resumed" || name == "sessions") {
      kelv::bench::print(p + "_summaries_session_tls_" + name, v, "count");
      continue;
    }
    kelv::bench::print(p + "_summaries_session_" + name + "_ms", v, "ms");
    if (name != "fetch") before_fetch += v;
  }
  kelv::bench::print(p + "_summaries_session_without_fetch_ms", before_fetch, "ms");
}

// One run of the program's summaries: the whole folder on a store that
// holds none of it, every page in turn as the list's "load more" asks for
// them (refresh_folder, pages 0 to the last), each page's own wall and CPU
// time kept; then the bodies the pages queued, untimed, so that they are
// stored before the peer's run that follows.
struct SummariesRun {
  RunCost cost;
  std::vector<std::pair<double, double>> per_page;  // wall, CPU (ms)
  double queued_bodies_ms = 0;
};

SummariesRun summaries_run(const DovecotServer& server, kelv::bench::ServerLog& log, std::uint32_t pages,
                           const AccountShape& shape, bool profiled) {
  SummariesRun run;
  kelv::test::TempDir fresh_dir;
  AppPath fresh(server, fresh_dir.path());
  if (profiled) profiler_control("enable", "summaries");
  run.cost = server_step(log, [&] { return fresh.refresh_every_page("INBOX", pages, &run.per_page); });
  if (profiled) profiler_control("disable", "summaries");
  const auto t = std::chrono::steady_clock::now();
  while (fresh.bodies_cached("INBOX") < static_cast<std::size_t>(shape.messages) &&
         std::chrono::steady_clock::now() - t < std::chrono::minutes(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  run.queued_bodies_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
  return run;
}

// The median page of the tenth of the pages that starts at `from`.
double tenth_median(const std::vector<std::pair<double, double>>& per_page, std::size_t from, std::size_t tenth,
                    bool cpu) {
  std::vector<double> v;
  for (std::size_t i = from; i < from + tenth && i < per_page.size(); ++i)
    v.push_back(cpu ? per_page[i].second : per_page[i].first);
  return median_of(std::move(v));
}

// The summaries of the whole folder through the list's path against one
// imaplib FETCH of the same summaries, in alternating pairs (program, peer,
// program, peer...; KELV_BENCH_SYNC_SUMMARIES_PAIRS, 5 unless set). For each
// program run, the median page of the first tenth of the pages (the newest
// mail, the store still empty) and of the last tenth (the store holding the
// rest): a cost that grows with the folder shows as the second above the
// first. Printed: the medians over the runs with their range, the ratios
// pair by pair, the load average, and the two goals (the whole folder in at
// most 2 s; the last tenth's page at most 1.2 times the first's).
bool summaries_step(const DovecotServer& server, kelv::bench::ServerLog& log, const std::string& p,
                    std::uint32_t pages, const AccountShape& shape) {
  int pairs = 5;
  if (const char* n = std::getenv("KELV_BENCH_SYNC_SUMMARIES_PAIRS")) pairs = std::max(1, std::atoi(n));
  kelv::test::TempDir peer_dir;
  bool ok = true;
  const double load_before = load_average();
  std::vector<double> wall, cpu, peak, server_mb, sessions, queued, first_wall, last_wall, first_cpu, last_cpu;
  std::vector<double> peer_wall, peer_cpu, ratio_wall, ratio_cpu, growth;
  for (int i = 0; i < pairs; ++i) {
    auto run = summaries_run(server, log, pages, shape, i == 0);
    if (!run.cost.ok || run.per_page.size() != pages) ok = false;
    int fetched = 0;
    const auto peer = run_imaplib_summaries(peer_dir.path(), server, log, "INBOX", fetched);
    if (!peer.ok || fetched != shape.messages) {
      std::fprintf(stderr, "bench_sync: imaplib fetched %d of %d summaries\n", fetched, shape.messages);
      ok = false;
    }
    wall.push_back(run.cost.wall_ms);
    cpu.push_back(run.cost.cpu_ms);
    peak.push_back(run.cost.peak_rss_mb);
    server_mb.push_back(static_cast<double>(run.cost.server_bytes) / (1024.0 * 1024.0));
    sessions.push_back(run.cost.sessions);
    queued.push_back(run.queued_bodies_ms);
    peer_wall.push_back(peer.wall_ms);
    peer_cpu.push_back(peer.cpu_ms);
    if (peer.wall_ms > 0) ratio_wall.push_back(run.cost.wall_ms / peer.wall_ms);
    if (peer.cpu_ms > 0) ratio_cpu.push_back(run.cost.cpu_ms / peer.cpu_ms);
    const std::size_t tenth = std::max<std::size_t>(1, run.per_page.size() / 10);
    if (run.per_page.size() >= 2 * tenth) {
      const std::size_t last = run.per_page.size() - tenth;
      first_wall.push_back(tenth_median(run.per_page, 0, tenth, false));
      first_cpu.push_back(tenth_median(run.per_page, 0, tenth, true));
      last_wall.push_back(tenth_median(run.per_page, last, tenth, false));
      last_cpu.push_back(tenth_median(run.per_page, last, tenth, true));
      if (first_wall.back() > 0) growth.push_back(last_wall.back() / first_wall.back());
    }
  }
  kelv::bench::print(p + "_summaries_pairs", pairs, "count");
  {
    // The peer's Python, as major.minor.
    const fs::path out = peer_dir.path() / "python_version.out";
    (void)kelv::bench::child(nullptr,
                             {"python3", "-c", "import sys; print('%d.%02d' % sys.version_info[:2])"}, out.string());
    double version = 0;
    std::ifstream(out) >> version;
    kelv::bench::print(p + "_summaries_imaplib_python_version", version, "version");
  }
  kelv::bench::print(p + "_summaries_pages", pages, "count");
  kelv::bench::print("load_average_1min_before", load_before, "tasks");
  print_spread(p + "_summaries_pages_wall_ms", wall, "ms");
  print_spread(p + "_summaries_pages_cpu_ms", cpu, "ms");
  print_spread(p + "_summaries_pages_peak_rss_mb", peak, "MB");
  print_spread(p + "_summaries_pages_server_mb", server_mb, "MB");
  print_spread(p + "_summaries_pages_sessions", sessions, "count");
  print_spread(p + "_summaries_page_first_tenth_wall_ms", first_wall, "ms");
  print_spread(p + "_summaries_page_first_tenth_cpu_ms", first_cpu, "ms");
  print_spread(p + "_summaries_page_last_tenth_wall_ms", last_wall, "ms");
  print_spread(p + "_summaries_page_last_tenth_cpu_ms", last_cpu, "ms");
  print_spread(p + "_summaries_page_last_vs_first_tenth_wall", growth, "ratio");
  print_spread(p + "_summaries_pages_queued_bodies_ms", queued, "ms");
  print_spread(p + "_summaries_imaplib_wall_ms", peer_wall, "ms");
  print_spread(p + "_summaries_imaplib_cpu_ms", peer_cpu, "ms");
  print_spread(p + "_summaries_vs_imaplib_wall", ratio_wall, "ratio");
  print_spread(p + "_summaries_vs_imaplib_cpu", ratio_cpu, "ratio");
  print_session_steps(server, peer_dir.path(), p);
  kelv::bench::print("load_average_1min_after", load_average(), "tasks");
  const double total = median_of(wall);
  print_goal(p + "_summaries_total_le_2s", total, median_of(peer_wall), median_of(ratio_wall), total <= 2000.0);
  // Here the peer is the first tenth's page: the same path before the
  // store holds the folder.
  const double g = median_of(growth);
  print_goal(p + "_summaries_last_tenth_le_1_2x_first", median_of(last_wall), median_of(first_wall), g,
             !growth.empty() && g <= 1.2);
  return ok;
}

// The table or index each page of the cache in `dir` belongs to, from a
// copy of the file and its log: the library the program links has no
// `dbstat` table, the sqlcipher shell has it.
std::unordered_map<std::uint32_t, std::string> page_owners(const fs::path& dir) {
  std::unordered_map<std::uint32_t, std::string> owner;
  kelv::test::TempDir copy;
  fs::copy_file(dir / "kelv-mails.sqlite", copy.path() / "c.sqlite");
  if (fs::exists(dir / "kelv-mails.sqlite-wal"))
    fs::copy_file(dir / "kelv-mails.sqlite-wal", copy.path() / "c.sqlite-wal");
  std::ofstream(copy.path() / "q.sql") << "PRAGMA key = \"x'" << kelv::bench::kCacheKey
                                       << "'\";\n.mode tabs\nSELECT pageno, name FROM dbstat;\n";
  const std::string cmd = "sqlcipher " + (copy.path() / "c.sqlite").string() + " < " +
                          (copy.path() / "q.sql").string() + " > " + (copy.path() / "pages.tsv").string();
  if (std::system(cmd.c_str()) != 0) die("sqlcipher dbstat failed");
  std::ifstream in(copy.path() / "pages.tsv");
  std::string line;
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    owner[static_cast<std::uint32_t>(std::stoul(line.substr(0, tab)))] = line.substr(tab + 1);
  }
  return owner;
}

// The b-tree page `n` belonged to at the end, from page_owners: a page
// written and then freed (or past the file's end) has none.
std::string tree_of(const std::unordered_map<std::uint32_t, std::string>& owner, std::uint32_t n) {
  const auto it = owner.find(n);
  return it == owner.end() ? std::string("free_or_gone") : it->second;
}

// The pages the download's commits write, by table and index
// (KELV_BENCH_SYNC_DOWNLOAD_PAGE_WRITES=1, one download instead of the
// download's figures): the log read every millisecond while it runs, each
// commit's distinct pages kept once, and their b-trees named at the end.
// Printed: the commits that wrote message rows (the batches) and the
// others, and per b-tree the mean pages of a batch's commit and the pages
// of all the others.
bool download_page_writes(const DovecotServer& server, const std::string& p) {
  kelv::test::TempDir fresh_dir;
  AppPath fresh(server, fresh_dir.path());
  const fs::path wal = fresh_dir.path() / "kelv-mails.sqlite-wal";
  std::vector<std::vector<std::uint32_t>> commits;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    kelv::bench::WalFrames seen;
    auto take = [&] {
      auto now = kelv::bench::wal_frames_read(wal);
      for (auto& c : kelv::bench::wal_commits_between(seen, now)) commits.push_back(std::move(c));
      seen = std::move(now);
    };
    while (!done.load()) {
      take();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    take();
  });
  // What the process hands the kernel to write (the log's frames and the
  // checkpoints' copies into the file alike).
  const auto written_bytes = [] {
    std::ifstream io("/proc/self/io");
    std::string key;
    for (std::uint64_t v = 0; io >> key >> v;)
      if (key == "wchar:") return static_cast<double>(v);
    return 0.0;
  };
  const double written_before = written_bytes();
  const bool ok = fresh.download();
  const double written = written_bytes() - written_before;
  done = true;
  reader.join();
  const auto owner = page_owners(fresh_dir.path());
  std::map<std::string, double> batch_tree, other_tree;
  double batches = 0, others = 0, batch_pages = 0, other_pages = 0;
  for (const auto& c : commits) {
    const bool batch =
        std::any_of(c.begin(), c.end(), [&](std::uint32_t n) { return tree_of(owner, n) == "emails_cache"; });
    (batch ? batches : others) += 1;
    for (auto n : c) {
      (batch ? batch_tree : other_tree)[tree_of(owner, n)] += 1;
      (batch ? batch_pages : other_pages) += 1;
    }
  }
  std::error_code ec;
  const double file_pages =
      static_cast<double>(fs::file_size(fresh_dir.path() / "kelv-mails.sqlite", ec)) / 4096.0;
  kelv::bench::print(p + "_download_page_writes_log_frames", batch_pages + other_pages, "pages");
  kelv::bench::print(p + "_download_page_writes_file_pages", file_pages, "pages");
  kelv::bench::print(p + "_download_page_writes_log_frames_per_file_page", (batch_pages + other_pages) / std::max(1.0, file_pages), "ratio");
  kelv::bench::print(p + "_download_page_writes_process_written_per_file_page", written / 4096.0 / std::max(1.0, file_pages), "ratio");
  kelv::bench::print(p + "_download_page_writes_batch_commits", batches, "count");
  kelv::bench::print(p + "_download_page_writes_other_commits", others, "count");
  kelv::bench::print(p + "_download_page_writes_per_batch", batch_pages / std::max(1.0, batches), "pages");
  kelv::bench::print(p + "_download_page_writes_other_total", other_pages, "pages");
  for (const auto& [tree, n] : batch_tree)
    kelv::bench::print(p + "_download_page_writes_per_batch_" + tree, n / std::max(1.0, batches), "pages");
  for (const auto& [tree, n] : other_tree)
    kelv::bench::print(p + "_download_page_writes_other_" + tree, n, "pages");
  kelv::bench::print("load_average_1min_after", load_average(), "tasks");
  return ok;
}

// The pages the commits of one page of the summaries write, by table and
// index (KELV_BENCH_SYNC_PAGE_WRITES=1, one run, instead of the summaries'
// pairs): for each page of the first tenth and of the last, the log's
// frames before and after it, read once the bodies the earlier pages
// queued are stored (so that the page's own commits are alone in the log),
// and the b-tree of each page written named from the file's `dbstat` table
// at the end of that tenth (page_owners). Printed: the mean pages a page's commits write
// in each tenth, per b-tree, and the commits a page makes.
bool page_writes_step(const DovecotServer& server, std::uint32_t pages, const AccountShape& shape,
                      const std::string& p) {
  kelv::test::TempDir fresh_dir;
  AppPath fresh(server, fresh_dir.path());
  const fs::path wal = fresh_dir.path() / "kelv-mails.sqlite-wal";
  const std::uint32_t tenth = std::max<std::uint32_t>(1, pages / 10);
  struct Tenth {
    std::string name;
    std::uint32_t from, to;
    std::vector<std::vector<std::vector<std::uint32_t>>> commits;  // per page, per commit
    std::vector<std::pair<double, double>> costs;                  // per page: wall, CPU (ms)
  };
  std::vector<Tenth> tenths = {{"first_tenth", 0, tenth, {}, {}}, {"last_tenth", pages - tenth, pages, {}, {}}};
  kelv::bench::WalFrames before;
  rusage page_cpu_start{};
  std::chrono::steady_clock::time_point page_wall_start;
  auto in_tenth = [&](std::uint32_t page) -> Tenth* {
    for (auto& t : tenths)
      if (page >= t.from && page < t.to) return &t;
    return nullptr;
  };
  auto name_pages = [&](const Tenth& t) {
    const auto owner = page_owners(fresh_dir.path());
    std::map<std::string, double> per_tree;
    double total = 0, commits = 0;
    for (const auto& page : t.commits) {
      commits += static_cast<double>(page.size());
      for (const auto& commit : page)
        for (auto n : commit) {
          per_tree[tree_of(owner, n)] += 1;
          total += 1;
        }
    }
    const double n = std::max<std::size_t>(1, t.commits.size());
    kelv::bench::print(p + "_page_writes_" + t.name + "_pages_per_page", total / n, "pages");
    kelv::bench::print(p + "_page_writes_" + t.name + "_commits_per_page", commits / n, "count");
    // The page's own cost, alone in the process (the bodies queued before
    // it were stored first), median of the tenth.
    std::vector<double> wall, cpu;
    for (const auto& [w, c] : t.costs) wall.push_back(w), cpu.push_back(c);
    if (!wall.empty()) {
      kelv::bench::print(p + "_page_writes_" + t.name + "_alone_wall_ms", kelv::bench::percentile_at(wall, 50), "ms");
      kelv::bench::print(p + "_page_writes_" + t.name + "_alone_cpu_ms", kelv::bench::percentile_at(cpu, 50), "ms");
    }
    for (const auto& [tree, count] : per_tree)
      kelv::bench::print(p + "_page_writes_" + t.name + "_" + tree, count / n, "pages");
  };
  const bool ok = fresh.refresh_every_page("INBOX", pages, nullptr, [&](std::uint32_t page, bool done) {
    Tenth* t = in_tenth(page);
    if (!t) return;
    if (!done) {
      const auto want = std::min<std::size_t>(static_cast<std::size_t>(page) * sync::kRefreshPageSize,
                                              static_cast<std::size_t>(shape.messages));
      const auto start = std::chrono::steady_clock::now();
      while (fresh.bodies_cached("INBOX") < want && std::chrono::steady_clock::now() - start < std::chrono::minutes(1))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      before = kelv::bench::wal_frames_read(wal);
      getrusage(RUSAGE_SELF, &page_cpu_start);
      page_wall_start = std::chrono::steady_clock::now();
      return;
    }
    {
      rusage u{};
      getrusage(RUSAGE_SELF, &u);
      t->costs.emplace_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - page_wall_start).count(),
          kelv::bench::cpu_ms_of(u) - kelv::bench::cpu_ms_of(page_cpu_start));
    }
    t->commits.push_back(kelv::bench::wal_commits_between(before, kelv::bench::wal_frames_read(wal)));
    if (page + 1 == t->to) name_pages(*t);
  });
  // KELV_BENCH_SYNC_PAGE_WRITES_KEEP=DIR keeps a copy of the cache there
  // (its key is the benchmark's), to read its plans and rows afterwards.
  if (const char* keep = std::getenv("KELV_BENCH_SYNC_PAGE_WRITES_KEEP")) {
    fs::create_directories(keep);
    for (const char* f : {"kelv-mails.sqlite", "kelv-mails.sqlite-wal"})
      if (fs::exists(fresh_dir.path() / f))
        fs::copy_file(fresh_dir.path() / f, fs::path(keep) / f, fs::copy_options::overwrite_existing);
  }
  kelv::bench::print("load_average_1min_after", load_average(), "tasks");
  return ok;
}

bool run_account(const AccountShape& shape) {
  std::string why;
  auto server = DovecotServer::start(why, [&](const fs::path& maildir) { fill(maildir, shape); }, false, {}, false, true);
  if (!server) die("no Dovecot: " + why);
  setenv("SSL_CERT_FILE", server->cert_file().c_str(), 1);
  kelv::bench::ServerLog log(server->config_file().parent_path() / "dovecot.log");
  kelv::test::TempDir dir;
  const std::string p = shape.name;
  kelv::bench::print(p + "_message_mb", static_cast<double>(g_wire_bytes) / (1024.0 * 1024.0), "MB");
  bool ok = true;

  if (!settle_server(dir.path(), *server)) die("the server's folders could not be settled");
  const auto pages = static_cast<std::uint32_t>((shape.messages + sync::kRefreshPageSize - 1) / sync::kRefreshPageSize);
  if (std::getenv("KELV_BENCH_SYNC_DOWNLOAD_PAGE_WRITES")) return download_page_writes(*server, p);
  if (const char* n = std::getenv("KELV_BENCH_SYNC_DOWNLOAD_REPEAT"))
    return download_repeated(*server, log, p, std::max(1, std::atoi(n)));
  if (shape.folders == 1 && std::getenv("KELV_BENCH_SYNC_PAGE_WRITES")) return page_writes_step(*server, pages, shape, p);
  if (shape.folders == 1 && std::getenv("KELV_BENCH_SYNC_SUMMARIES_ONLY")) return summaries_step(*server, log, p, pages, shape);
  AppPath app(*server, dir.path());
  const long idle_kb = kelv::bench::status_kib("VmRSS:");
  profiler_control("enable", "download");
  const auto download = server_step(log, [&] { return app.download(); });
  profiler_control("disable", "download");
  if (!download.ok) die(p + ": the download did not end done");
  kelv::bench::print_cost(p + "_download_app", download);
  kelv::bench::print(p + "_download_closing_ms", app.closing_ms(), "ms");
  kelv::bench::print(p + "_download_app_peak_above_idle_mb", download.peak_rss_mb - idle_kb / 1024.0, "MB");
  {
    // What the job's closing merge leaves of the full-text index.
    auto g = app.db().lock();
    if (auto segments = storage::search_segment_count(g.conn()))
      kelv::bench::print(p + "_download_index_segments_left", static_cast<double>(*segments), "count");
  }
  print_ratio(p + "_download_app_server_vs_message_bytes", static_cast<double>(download.server_bytes),
              static_cast<double>(g_wire_bytes));

  int synced = 0;
  const auto mbsync = run_mbsync(dir.path(), *server, log, true, synced);
  if (!mbsync.ok || synced != shape.messages) {
    std::fprintf(stderr, "bench_sync: mbsync stored %d of %d messages\n", synced, shape.messages);
    ok = false;
  }
  kelv::bench::print_cost(p + "_download_mbsync", mbsync);
  int fetched = 0;
  const auto imaplib = run_imaplib(dir.path(), *server, log, fetched);
  if (!imaplib.ok || fetched != shape.messages) {
    std::fprintf(stderr, "bench_sync: imaplib fetched %d of %d messages\n", fetched, shape.messages);
    ok = false;
  }
  kelv::bench::print_cost(p + "_download_imaplib", imaplib);
  print_ratio(p + "_download_app_vs_mbsync_wall", download.wall_ms, mbsync.wall_ms);
  print_ratio(p + "_download_app_vs_mbsync_cpu", download.cpu_ms, mbsync.cpu_ms);
  print_ratio(p + "_download_app_vs_imaplib_wall", download.wall_ms, imaplib.wall_ms);
  if (shape.messages >= 50000)
    print_goal(p + "_download_peak_rss_le_150mb", download.peak_rss_mb, 150.0, download.peak_rss_mb / 150.0,
               download.peak_rss_mb <= 150.0);
  if (!std::getenv("KELV_BENCH_SYNC_SKIP_WINDOW_WRITES")) ok = window_writes_step(*server, log, p) && ok;
  if (!std::getenv("KELV_BENCH_SYNC_SKIP_DOWNLOAD_PAIRS")) ok = download_pairs(*server, log, p, shape) && ok;
  if (std::getenv("KELV_BENCH_SYNC_DOWNLOAD_ONLY")) return ok;

  const bool skip_switch = std::getenv("KELV_BENCH_SYNC_SKIP_SWITCH") != nullptr;

  // The first page after the download, then its server check behind it.
  std::size_t rows = 0;
  const auto first = kelv::bench::in_process(nullptr, [&] { return (rows = app.cached_page("INBOX")) > 0; });
  kelv::bench::print(p + "_first_page_cached_ms", first.wall_ms, "ms");
  const auto check = server_step(log, [&] { return app.server_check("INBOX"); });
  if (!check.ok) ok = false;
  kelv::bench::print_cost(p + "_first_page_server_check", check);

  if (shape.folders == 1 && !skip_switch) {
    // Peak memory while every page of the folder is refreshed.
    const auto every = server_step(log, [&] { return app.refresh_every_page("INBOX", pages); });
    if (!every.ok) ok = false;
    kelv::bench::print(p + "_every_page_refresh_pages", static_cast<double>(pages), "count");
    kelv::bench::print_cost(p + "_every_page_refresh", every);
  }

  if (shape.folders > 1 && !skip_switch) {
    const auto folders = app.folders();
    std::vector<double> cached_ms;
    const auto all = server_step(log, [&] {
      for (const auto& f : folders) {
        const auto t = std::chrono::steady_clock::now();
        (void)app.cached_page(f);
        cached_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
        if (!app.server_check(f)) return false;
      }
      return true;
    });
    if (!all.ok) ok = false;
    std::sort(cached_ms.begin(), cached_ms.end());
    kelv::bench::print(p + "_folder_switch_folders", static_cast<double>(folders.size()), "count");
    if (!cached_ms.empty()) {
      kelv::bench::print(p + "_folder_switch_cached_page_median_ms", cached_ms[cached_ms.size() / 2], "ms");
      kelv::bench::print(p + "_folder_switch_cached_page_max_ms", cached_ms.back(), "ms");
    }
    kelv::bench::print_cost(p + "_folder_switch_all", all);
  }

  const auto again = server_step(log, [&] { return app.download(); });
  if (!again.ok) ok = false;
  kelv::bench::print_cost(p + "_no_change_app", again);
  int again_synced = 0;
  const auto mbsync_again = run_mbsync(dir.path(), *server, log, false, again_synced);
  kelv::bench::print_cost(p + "_no_change_mbsync", mbsync_again);
  print_ratio(p + "_no_change_app_vs_mbsync_wall", again.wall_ms, mbsync_again.wall_ms);
  // Last: its peak (the bodies it queues are parsed and stored while it
  // runs) would stand for the steps after it too.
  if (shape.folders == 1 && !std::getenv("KELV_BENCH_SYNC_SKIP_SUMMARIES"))
    ok = summaries_step(*server, log, p, pages, shape) && ok;
  return ok;
}

}  // namespace

int main() {
  // The program's own heap setting, made as its main makes it, so that the
  // resident sizes below are the ones the program would reach.
  kelv::shim::use_shared_heap_arenas();
  // KELV_BENCH_SYNC_ACCOUNT=messages:folders runs that one account alone,
  // for a look at one step between the two sizes.
  if (const char* one = std::getenv("KELV_BENCH_SYNC_ACCOUNT")) {
    AccountShape shape;
    if (std::sscanf(one, "%d:%d", &shape.messages, &shape.folders) != 2 || shape.messages < 1 || shape.folders < 1)
      die("KELV_BENCH_SYNC_ACCOUNT is messages:folders");
    shape.name = "account_" + std::to_string(shape.messages);
    return run_account(shape) ? 0 : 1;
  }
  const bool small = std::getenv("KELV_BENCH_SYNC_SMALL") != nullptr;
  bool ok = kelv::bench::run_settings_sync_figures(kKey);
  const AccountShape shapes[] = {
      {small ? "inbox_2000" : "inbox_20000", small ? 2000 : 20000, 1},
      {small ? "account_5000" : "account_50000", small ? 5000 : 50000, small ? 24 : 238},
  };
  // KELV_BENCH_SYNC_ONLY=inbox (or account) runs that account alone.
  const char* only = std::getenv("KELV_BENCH_SYNC_ONLY");
  for (const auto& shape : shapes)
    if (!only || shape.name.starts_with(only)) ok = run_account(shape) && ok;
  return ok ? 0 : 1;
}
