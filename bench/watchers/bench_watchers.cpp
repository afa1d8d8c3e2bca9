// Watcher and refresh figures against a local Dovecot:
//   page0_20000_ms            page 0 (50 newest, previews and headers) of a
//                             20,000-message folder, best of three (goal < 300 ms)
//   imaplib_page0_20000_ms    the same FETCH from Python's imaplib
//   refresh_page0_20000_ms    the whole refresh of that page: listing, one
//                             batched write, decoration, best of three
//   wakeup_to_inbox_changed_ms  an APPEND by another session until the
//                             watcher's mail:inbox_changed, median of five
//                             (goal ≤ 200 ms); the watcher is the one the
//                             start-up gives a stored account once the
//                             cache is open (stored secret, the account's
//                             server, its rows written to the cache)
//   raw_idle_exists_ms        the same APPEND until a bare IDLE connection
//                             sees EXISTS (the server's share of the above)
//   idle_watchers_100_cpu_pct CPU of this process while 100 watchers idle,
//                             in percent of one core (goal ≤ 1 %)
//   watcher_reconnect_40000_* a watcher session on a 40,000-message INBOX
//                             of the replicated corpus with nothing new, the
//                             cache the program's download wrote, after the
//                             account's first one: the bytes the server sent
//                             (goal ≤ 1 MiB), against Python's imaplib signing
//                             in, selecting INBOX and idling a moment
//   watcher_delivery_1000_at_50_per_s_*  the sign-ins the server served
//                             while another session delivered 1,000 messages
//                             at 50 a second, from the watcher's start until
//                             the cache held them all (goal: the watcher's one
//                             session), against a Python client idling on INBOX
//                             and fetching each new message's summary; both in
//                             alternating pairs (KELV_BENCH_WATCHERS_PAIRS, 5;
//                             KELV_BENCH_WATCHERS_ONLY=large runs these alone)
//   offline_mb_per_s          offline download of 400 messages of 128 KiB
//                             into an empty cache (goal ≥ 20 MB/s)
// Every step is bounded: one that fails or does not end in time stops the
// run with its reason on stderr and exit status 1.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "core/keyring/keyring.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/state/app_state.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/settings.h"
#include "core/commands/reports/receipt_scan.h"
#include "core/mail/reports/delivery_status.h"
#include "core/sync/offline_download.h"
#include "core/sync/folder_refresh.h"
#include "core/sync/watch_session.h"
#include "core/sync/watcher_start.h"
#include "shim/app_handle.h"
#include "shim/runtime.h"
#include "support/bench_checks.h"
#include "support/bench_pairs.h"
#include "support/mail_download.h"
#include "support/python_timing.h"
#include "support/run_costs.h"
#include "support/temp_dir.h"
#include "support/maildir_fill.h"

using namespace kelv::core;
namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int kMessages = 20000;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The server of the step that runs, stopped before a failed run ends.
std::unique_ptr<kelv::test::DovecotServer> g_server;

// Ends the run: the step and its reason on stderr, the server stopped,
// exit status 1. Tasks that still run (a step that did not end in time)
// are not waited for.
[[noreturn]] void fail_step(const std::string& step, const std::string& why) {
  std::fflush(stdout);
  std::fprintf(stderr, "bench_watchers: %s: %s\n", step.c_str(), why.c_str());
  // What the server said of the sessions it ended or refused.
  if (g_server) {
    std::ifstream log(g_server->config_file().parent_path() / "dovecot.log");
    std::vector<std::string> said;
    for (std::string line; std::getline(log, line);)
      if (line.find("Disconnected") != std::string::npos || line.find("Error") != std::string::npos ||
          line.find("Fatal") != std::string::npos || line.find("Panic") != std::string::npos)
        said.push_back(line);
    for (std::size_t i = said.size() > 20 ? said.size() - 20 : 0; i < said.size(); ++i)
      std::fprintf(stderr, "server: %s\n", said[i].c_str());
  }
  std::fflush(stderr);
  g_server.reset();
  std::_Exit(1);
}

// Runs `make()` (a callable returning an awaitable) as a task and waits at
// most `limit` for it; its value.
template <class F>
auto run_within(const std::string& step, std::chrono::seconds limit, F make) {
  auto task = kelv::shim::spawn(std::move(make));
  const auto until = Clock::now() + limit;
  while (!task.is_finished()) {
    if (Clock::now() >= until)
      fail_step(step, "not done after " + std::to_string(limit.count()) + " s");
    std::this_thread::sleep_for(200us);
  }
  auto r = task.wait();
  if (!r) fail_step(step, r.error().text());
  return std::move(*r);
}

template <class T>
T checked(Result<T> r, const std::string& step) {
  if (!r) fail_step(step, r.error().text());
  return std::move(*r);
}
void checked(Result<void> r, const std::string& step) {
  if (!r) fail_step(step, r.error().text());
}

double python_figure(const std::string& step, double ms) {
  if (ms < 0) fail_step(step, "the Python script failed or ran past its limit");
  return ms;
}

struct TimedSink : kelv::shim::EventSink {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t inbox = 0;
  void dispatch(std::string_view name, kelv::shim::EventPayload) override {
    if (name != "mail:inbox_changed") return;
    std::lock_guard lock(mutex);
    ++inbox;
    changed.notify_all();
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return inbox;
  }
  // Whether `n` mail:inbox_changed came within `limit`.
  bool wait_for(std::size_t n, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return inbox >= n; });
  }
};

double imaplib_page0(const kelv::test::DovecotServer& server) {
  const std::string script =
      "import imaplib, ssl, time, sys\n"
      "ctx = ssl.create_default_context(cafile=sys.argv[2])\n"
      "m = imaplib.IMAP4_SSL('localhost', int(sys.argv[1]), ssl_context=ctx, timeout=60)\n"
      "m.login(sys.argv[3], sys.argv[4])\n"
      "best = 1e9\n"
      "for _ in range(3):\n"
      "    t = time.perf_counter()\n"
      "    typ, d = m.select('INBOX')\n"
      "    n = int(d[0])\n"
      "    m.fetch('%d:%d' % (n - 49, n), sys.argv[5])\n"
      "    best = min(best, (time.perf_counter() - t) * 1000)\n"
      "print('%.1f' % best)\n"
      "m.logout()\n";
  return kelv::bench::python_timing_ms(script,
                                       {std::to_string(server.imaps_port()), server.cert_file().string(),
                                        kelv::test::DovecotServer::user, kelv::test::DovecotServer::password,
                                        std::string(sync::kPageItemsWithPreview)},
                                       120);
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// An application handle as the start-up leaves it: its state managed, the
// cache open and published, and the bench account stored with its secret
// (kept by the in-memory secret store the run installs).
struct BenchApp {
  std::shared_ptr<TimedSink> sink = std::make_shared<TimedSink>();
  kelv::shim::AppHandle handle = kelv::shim::AppHandle::create(sink);
  std::shared_ptr<storage::CacheDb> db;
  records::Account account;

  // With `id`, the account of that id the cache in `dir` already stores
  // (a cache the program's own download wrote), given its secret.
  BenchApp(const std::filesystem::path& dir, std::uint16_t port, const std::string& id = {}) {
    auto state = std::make_shared<state::AppState>(dir);
    handle.manage(state);
    db = checked(storage::db_open(state->db_path, kelv::bench::kCacheKey, {}, {}), "cache");
    state->db->publish(db);
    if (!id.empty()) {
      account = checked(storage::account_get(*db, id), "the downloaded account");
    } else {
      account.id = "bench";
      account.email = kelv::test::DovecotServer::user;
      account.imapHost = "localhost";
      account.imapPort = port;
      checked(storage::account_insert(*db, account), "bench account");
    }
    checked(keyring::secret_set(account.id, kelv::test::DovecotServer::password), "bench account's secret");
  }

  state::AppState& state() { return handle.state<state::AppState>(); }

  // Steady state: the inbox scans of the account went through the folder
  // once already.
  void scans_done(const std::string& id) {
    checked(storage::kv_setting_set(*db, commands::reports::mdn_uid_key(id), "100000"), "scan mark");
    checked(storage::kv_setting_set(*db, mail::reports::dsn_uid_key(id), "100000"), "scan mark");
  }

  // What the start-up does once the cache is open: the stored accounts,
  // one watcher each, in the order of the list.
  void start_watchers(const std::string& step) {
    auto accounts = checked(storage::account_list(*db), step);
    auto h = handle;
    auto started = run_within(step, 60s, [h, accounts]() mutable {
      return sync::start_account_watchers(h, std::move(accounts));
    });
    (void)checked(std::move(started), step);
  }

  void stop_watchers(const std::string& step) {
    auto accounts = checked(storage::account_list(*db), step);
    auto* s = &state();
    run_within(step, 60s, [s, accounts]() -> asio::awaitable<int> {
      for (const auto& a : accounts) co_await state::stop_account_watcher(*s, a.id);
      co_return 0;
    });
  }
};

// Messages of about `bytes` each, straight into the maildir.
void fill_large(const std::filesystem::path& maildir, int count, std::size_t bytes) {
  std::string line(76, 'x');
  line += "\r\n";
  for (int i = 1; i <= count; ++i) {
    std::ofstream f(maildir / "cur" / (std::to_string(1700000000 + i) + ".L" + std::to_string(i) + ".bench:2,"),
                    std::ios::binary);
    f << "From: Sender <s" << i << "@example.org>\r\nTo: alice@example.test\r\nSubject: Large " << i
      << "\r\nDate: Tue, 1 Jul 2025 10:00:00 +0200\r\nMessage-ID: <l" << i
      << "@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    for (std::size_t n = 0; n < bytes; n += line.size()) f << line;
  }
}

std::uintmax_t maildir_bytes(const std::filesystem::path& maildir) {
  std::uintmax_t total = 0;
  for (const auto& e : std::filesystem::directory_iterator(maildir / "cur"))
    if (e.is_regular_file()) total += e.file_size();
  return total;
}

// The server's own delay: an APPEND on one connection until the untagged
// EXISTS reaches another connection idling on INBOX, median of five, in
// plain Python (no client library logic in between). A closed connection
// or a read that waits 30 s fails the script.
double raw_idle_notice_ms(const kelv::test::DovecotServer& server) {
  const std::string script =
      "import socket, ssl, sys, time\n"
      "ctx = ssl.create_default_context(cafile=sys.argv[2])\n"
      "def conn():\n"
      "    s = ctx.wrap_socket(socket.create_connection(('localhost', int(sys.argv[1])), timeout=30), server_hostname='localhost')\n"
      "    f = s.makefile('rb')\n"
      "    f.readline()\n"
      "    return s, f\n"
      "def line(f):\n"
      "    l = f.readline()\n"
      "    if not l:\n"
      "        sys.exit('connection closed')\n"
      "    return l\n"
      "def cmd(s, f, tag, text):\n"
      "    s.sendall((tag + ' ' + text + '\\r\\n').encode())\n"
      "    while not line(f).startswith(tag.encode() + b' '):\n"
      "        pass\n"
      "def quoted(t):\n"
      "    return '\"' + t.replace('\\\\', '\\\\\\\\').replace('\"', '\\\\\"') + '\"'\n"
      "a, af = conn()\n"
      "b, bf = conn()\n"
      "for s, f in ((a, af), (b, bf)):\n"
      "    cmd(s, f, 'l', 'LOGIN ' + quoted(sys.argv[3]) + ' ' + quoted(sys.argv[4]))\n"
      "cmd(a, af, 's', 'SELECT INBOX')\n"
      "times = []\n"
      "for i in range(5):\n"
      "    a.sendall(b'i IDLE\\r\\n')\n"
      "    while not line(af).startswith(b'+'):\n"
      "        pass\n"
      "    time.sleep(0.2)\n"
      "    msg = 'From: a@example.org\\r\\nSubject: raw %d\\r\\n\\r\\nbody\\r\\n' % i\n"
      "    t = time.perf_counter()\n"
      "    b.sendall(('p APPEND INBOX {%d+}\\r\\n' % len(msg) + msg + '\\r\\n').encode())\n"
      "    while b'EXISTS' not in line(af):\n"
      "        pass\n"
      "    times.append((time.perf_counter() - t) * 1000)\n"
      "    a.sendall(b'DONE\\r\\n')\n"
      "    while not line(af).startswith(b'i '):\n"
      "        pass\n"
      "    while not line(bf).startswith(b'p '):\n"
      "        pass\n"
      "times.sort()\n"
      "print('%.1f' % times[2])\n";
  return kelv::bench::python_timing_ms(script,
                                       {std::to_string(server.imaps_port()), server.cert_file().string(),
                                        kelv::test::DovecotServer::user, kelv::test::DovecotServer::password},
                                       120);
}

// Five APPENDs by a session of its own, each timed until the watcher's next
// mail:inbox_changed (at most 10 s each); empty when all came, else why not.
std::string time_wakeups(const mail::imap::ImapTarget& target, const mail::imap::SessionCredential& cred,
                         TimedSink& sink, std::vector<double>& wakeups) {
  return run_within("wake-up", 120s, [&]() -> asio::awaitable<std::string> {
    auto session = co_await mail::imap::connect_imap(target, cred);
    if (!session) co_return "the appending session: " + session.error().text();
    std::string why;
    for (int i = 0; i < 5 && why.empty(); ++i) {
      const std::size_t before = sink.count();
      const std::string msg = "From: a@example.org\r\nSubject: wake " + std::to_string(i) + "\r\n\r\nbody\r\n";
      auto t = Clock::now();
      auto appended = co_await session->append("INBOX", "()", std::nullopt, msg, 5s);
      if (!appended) {
        why = "APPEND " + std::to_string(i + 1) + ": " + appended.error().text();
        break;
      }
      while (sink.count() <= before && Clock::now() - t < 10s) co_await kelv::shim::clock().sleep_for(1ms);
      if (sink.count() <= before) {
        why = "no mail:inbox_changed within 10 s of APPEND " + std::to_string(i + 1);
        break;
      }
      wakeups.push_back(ms_since(t));
      co_await kelv::shim::clock().sleep_for(200ms);
    }
    (void)co_await session->logout(5s);
    co_return why;
  });
}


// The watcher on a large INBOX of the replicated corpus, the cache the
// program's own download wrote: what a reconnect with nothing new costs
// the server, and the sign-ins while mail comes in at 50 a second, each
// in alternating pairs with a peer on the same server
// (KELV_BENCH_WATCHERS_PAIRS, 5 unless set).
constexpr int kLargeInbox = 40000;
constexpr int kDelivered = 1000;
constexpr auto kDeliveryGap = 20ms;

// The peer of a reconnect: an IDLE client's least, in Python's imaplib
// (sign-in, SELECT, a moment of IDLE, LOGOUT), which learns the folder's
// state from SELECT's answer alone.
constexpr const char* kReconnectPeer = R"PY(
import imaplib, ssl, sys, time
ctx = ssl.create_default_context(cafile=sys.argv[2])
m = imaplib.IMAP4_SSL('localhost', int(sys.argv[1]), ssl_context=ctx, timeout=60)
m.login(sys.argv[3], sys.argv[4])
m.select('INBOX')
tag = m._new_tag()
m.send(tag + b' IDLE\r\n')
if not m.readline().startswith(b'+'):
    sys.exit('no IDLE')
time.sleep(0.3)
m.send(b'DONE\r\n')
while not m.readline().startswith(tag):
    pass
m.logout()
)PY";

// The peer of a delivery: one session that idles on INBOX and, at each
// EXISTS, fetches the new messages' summaries with their first kilobyte
// (on the same session) until it has every one of `argv[5]` new
// messages; it writes `argv[6]` once it idles, and prints the monotonic
// clock's time when it had the last one.
constexpr const char* kDeliveryPeer = R"PY(
import socket, ssl, sys, time
ctx = ssl.create_default_context(cafile=sys.argv[2])
s = ctx.wrap_socket(socket.create_connection(('localhost', int(sys.argv[1])), timeout=60), server_hostname='localhost')
f = s.makefile('rb')
def line():
    l = f.readline()
    if not l:
        sys.exit('connection closed')
    if l.endswith(b'}\r\n'):
        n = int(l[l.rindex(b'{') + 1:-3])
        f.read(n)
        return l + line()
    return l
exists = [0]
def note(l):
    p = l.split()
    if len(p) >= 3 and p[0] == b'*' and p[2] == b'EXISTS':
        exists[0] = max(exists[0], int(p[1]))
def until(prefix):
    while True:
        l = line()
        note(l)
        if l.startswith(prefix):
            return l
def cmd(tag, text):
    s.sendall((tag + ' ' + text + '\r\n').encode())
    if not until(tag.encode() + b' ').startswith(tag.encode() + b' OK'):
        sys.exit('%s failed' % text.split()[0])
def quoted(t):
    return '"' + t.replace('\\', '\\\\').replace('"', '\\"') + '"'
line()
cmd('l', 'LOGIN ' + quoted(sys.argv[3]) + ' ' + quoted(sys.argv[4]))
cmd('s', 'SELECT INBOX')
seen = exists[0]
target = seen + int(sys.argv[5])
ready = False
while seen < target:
    s.sendall(b'i IDLE\r\n')
    until(b'+')
    if not ready:
        open(sys.argv[6], 'w').close()
        ready = True
    while exists[0] <= seen:
        note(line())
    s.sendall(b'DONE\r\n')
    until(b'i ')
    top = exists[0]
    cmd('f', 'FETCH %d:%d (UID FLAGS ENVELOPE RFC822.SIZE BODY.PEEK[1]<0.1024>)' % (seen + 1, top))
    seen = top
print('%.6f' % time.monotonic())
cmd('o', 'LOGOUT')
)PY";

double steady_seconds(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// `kDelivered` messages of the corpus APPENDed to INBOX, one every 20 ms,
// by a session of its own once `ready()` holds (at most 60 s); the time of
// the last APPEND's answer.
Clock::time_point deliver(const mail::imap::ImapTarget& target, const mail::imap::SessionCredential& cred,
                          const std::vector<std::string>& seeds, int first, const std::function<bool()>& ready) {
  const auto until = Clock::now() + 60s;
  while (!ready()) {
    if (Clock::now() >= until) fail_step("delivery", "the watcher was not idling within 60 s");
    std::this_thread::sleep_for(5ms);
  }
  return run_within("delivery", 300s, [&]() -> asio::awaitable<Clock::time_point> {
    auto session = co_await mail::imap::connect_imap(target, cred);
    if (!session) fail_step("delivery", "the delivering session: " + session.error().text());
    asio::steady_timer pace(co_await asio::this_coro::executor);
    auto next = Clock::now();
    Clock::time_point last{};
    for (int i = 0; i < kDelivered; ++i) {
      std::string text;
      for (char c : kelv::bench::corpus_message(seeds, first + i)) {
        if (c == '\n' && (text.empty() || text.back() != '\r')) text += '\r';
        text += c;
      }
      auto appended = co_await session->append("INBOX", "()", std::nullopt, text, 10s);
      if (!appended) fail_step("delivery", "APPEND " + std::to_string(i + 1) + ": " + appended.error().text());
      last = Clock::now();
      next += kDeliveryGap;
      pace.expires_at(next);
      co_await pace.async_wait(asio::use_awaitable);
    }
    (void)co_await session->logout(5s);
    co_return last;
  });
}

std::size_t cached_inbox(BenchApp& app) {
  auto uids = storage::cached_uids(*app.db, app.account.id, "INBOX");
  return uids ? uids->size() : 0;
}

// One session of the watcher the start-up gives the stored account: from
// its start through the catch-up after SELECT into IDLE, then stopped.
void watch_once(BenchApp& app, const std::string& step) {
  const auto before = app.sink->count();
  app.start_watchers(step + ": watcher start");
  if (!app.sink->wait_for(before + 1, 60s)) fail_step(step, "no catch-up within 60 s of the watcher's start");
  std::this_thread::sleep_for(300ms);  // into IDLE
  app.stop_watchers(step + ": watcher stop");
}

void large_inbox_figures() {
  int pairs = 5;
  if (const char* n = std::getenv("KELV_BENCH_WATCHERS_PAIRS")) pairs = std::max(1, std::atoi(n));
  std::string why;
  // The server's process that idles on a maildir of 40,000 messages while
  // another session delivers grows past Dovecot's default address-space
  // limit of 256 MB within a few hundred messages and is killed, whoever
  // the client (the program's watcher and the peer alike): the limit is
  // raised, as a server holding such a folder would have it.
  g_server = kelv::test::DovecotServer::start(
      why, [](const std::filesystem::path& md) { kelv::bench::fill_corpus_maildir(md, kLargeInbox, 1); }, false, {},
      false, /*sole_writer=*/true, "service imap {\n  vsz_limit = 2G\n}\n");
  if (!g_server) fail_step("large INBOX", "no Dovecot: " + why);
  const auto& server = *g_server;
  setenv("SSL_CERT_FILE", server.cert_file().c_str(), 1);
  kelv::test::TempDir dir;
  if (!kelv::bench::settle_server(dir.path(), server)) fail_step("large INBOX", "the server's folders not settled");
  kelv::bench::ServerLog log(server.config_file().parent_path() / "dovecot.log");
  const auto seeds = kelv::bench::corpus_seeds(KELV_BENCH_CORPUS);
  const mail::imap::ImapTarget target{"localhost", server.imaps_port(), "ssl", std::nullopt,
                                      kelv::test::DovecotServer::user};
  const mail::imap::SessionCredential cred{mail::imap::SessionCredential::Password{kelv::test::DovecotServer::password}};
  const std::vector<std::string> login{std::to_string(server.imaps_port()), server.cert_file().string(),
                                       kelv::test::DovecotServer::user, kelv::test::DovecotServer::password};
  const auto peer = [&](const char* script, std::vector<std::string> extra, const std::string& out) {
    const auto py = dir.path() / "peer.py";
    std::ofstream(py) << script;
    std::vector<std::string> argv{"python3", py.string()};
    argv.insert(argv.end(), login.begin(), login.end());
    argv.insert(argv.end(), extra.begin(), extra.end());
    return kelv::bench::child(&log, argv, out);
  };

  // The cache the program's own download writes of that INBOX.
  const auto data = dir.path() / "data";
  std::filesystem::create_directories(data);
  std::string account_id;
  {
    kelv::bench::AppPath path(server, data);
    if (!path.download()) fail_step("large INBOX", "the program's download did not end with every message stored");
    account_id = path.account_id();
  }
  BenchApp app(data, server.imaps_port(), account_id);
  const double load_before = kelv::bench::load_average();

  // The account's first watcher session on that cache, and then the
  // reconnects with nothing new, each against the peer's.
  {
    kelv::bench::RunCost first;
    log.mark();
    watch_once(app, "first session");
    log.since(first);
    kelv::bench::print("watcher_first_session_40000_server_kb", static_cast<double>(first.server_bytes) / 1024.0, "KB");
  }
  std::vector<double> program_kb, peer_kb, ratio, sign_ins;
  for (int i = 0; i < pairs; ++i) {
    kelv::bench::RunCost run;
    log.mark();
    watch_once(app, "reconnect");
    log.since(run);
    const auto other = peer(kReconnectPeer, {}, {});
    if (!other.ok) fail_step("reconnect", "the imaplib peer failed");
    program_kb.push_back(static_cast<double>(run.server_bytes) / 1024.0);
    peer_kb.push_back(static_cast<double>(other.server_bytes) / 1024.0);
    sign_ins.push_back(run.sessions);
    if (other.server_bytes > 0) ratio.push_back(program_kb.back() / peer_kb.back());
  }
  kelv::bench::print("watcher_reconnect_pairs", pairs, "count");
  kelv::bench::print("load_average_1min_before", load_before, "tasks");
  kelv::bench::print_spread("watcher_reconnect_40000_nothing_new_server_kb", program_kb, "KB");
  kelv::bench::print_spread("watcher_reconnect_40000_nothing_new_sign_ins", sign_ins, "count");
  kelv::bench::print_spread("watcher_reconnect_40000_imaplib_server_kb", peer_kb, "KB");
  kelv::bench::print_spread("watcher_reconnect_40000_vs_imaplib_server_bytes", ratio, "ratio");
  const double kb = kelv::bench::median_of(program_kb);
  kelv::bench::print_goal("watcher_reconnect_40000_nothing_new_server_le_1024kb", kb,
                          kelv::bench::median_of(peer_kb), kelv::bench::median_of(ratio),
                          *std::max_element(program_kb.begin(), program_kb.end()) <= 1024.0);

  // Mail at 50 a second: the program's watcher, then the peer, each
  // while a session of its own delivers 1,000 messages. The sign-ins
  // counted are those the server served from the watcher's (or the
  // peer's) start to the last message stored, the delivering session's
  // left out.
  std::vector<double> program_sign_ins, peer_sign_ins, program_lag, peer_lag, sign_in_ratio;
  int delivered = 0;
  for (int i = 0; i < pairs; ++i) {
    {
      const std::size_t before = cached_inbox(app);
      const auto events = app.sink->count();
      kelv::bench::RunCost run;
      log.mark();
      app.start_watchers("delivery: watcher start");
      if (!app.sink->wait_for(events + 1, 60s)) fail_step("delivery", "no catch-up within 60 s of the watcher's start");
      std::this_thread::sleep_for(300ms);  // into IDLE
      const auto last = deliver(target, cred, seeds, kLargeInbox + delivered, [] { return true; });
      delivered += kDelivered;
      const auto until = Clock::now() + 120s;
      while (cached_inbox(app) < before + kDelivered && Clock::now() < until) std::this_thread::sleep_for(10ms);
      const double lag = ms_since(last);
      if (cached_inbox(app) != before + kDelivered)
        fail_step("delivery", std::to_string(cached_inbox(app) - before) + " of " + std::to_string(kDelivered) +
                                  " delivered messages in the cache 120 s after the last");
      app.stop_watchers("delivery: watcher stop");
      log.since(run);
      program_sign_ins.push_back(run.sessions - 1);
      program_lag.push_back(lag);
    }
    {
      const auto ready = dir.path() / "peer.ready";
      const auto out = dir.path() / "peer.out";
      std::filesystem::remove(ready);
      Clock::time_point last{};
      std::thread delivery([&] {
        last = deliver(target, cred, seeds, kLargeInbox + delivered, [&] { return std::filesystem::exists(ready); });
      });
      const auto other = peer(kDeliveryPeer, {std::to_string(kDelivered), ready.string()}, out.string());
      delivery.join();
      delivered += kDelivered;
      if (!other.ok) fail_step("delivery", "the peer did not see every delivered message");
      double done = 0;
      std::ifstream(out) >> done;
      peer_sign_ins.push_back(other.sessions - 1);
      peer_lag.push_back((done - steady_seconds(last)) * 1000.0);
    }
    if (peer_sign_ins.back() > 0) sign_in_ratio.push_back(program_sign_ins.back() / peer_sign_ins.back());
  }
  kelv::bench::print("watcher_delivery_pairs", pairs, "count");
  kelv::bench::print_spread("watcher_delivery_1000_at_50_per_s_sign_ins", program_sign_ins, "count");
  kelv::bench::print_spread("watcher_delivery_1000_at_50_per_s_stored_after_last_ms", program_lag, "ms");
  kelv::bench::print_spread("watcher_delivery_1000_at_50_per_s_peer_sign_ins", peer_sign_ins, "count");
  kelv::bench::print_spread("watcher_delivery_1000_at_50_per_s_peer_fetched_after_last_ms", peer_lag, "ms");
  kelv::bench::print("load_average_1min_after", kelv::bench::load_average(), "tasks");
  // The watcher keeps one session per account, which every wake uses:
  // one sign-in.
  const double most = *std::max_element(program_sign_ins.begin(), program_sign_ins.end());
  kelv::bench::print_goal("watcher_delivery_1000_at_50_per_s_sign_ins_le_1",
                          kelv::bench::median_of(program_sign_ins), kelv::bench::median_of(peer_sign_ins),
                          kelv::bench::median_of(sign_in_ratio), most <= 1.0);
  g_server.reset();
}
}  // namespace

int main() {
  std::string why;
  if (const char* only = std::getenv("KELV_BENCH_WATCHERS_ONLY"); only && std::string(only) == "large") {
    keyring::set_keyring_backend(std::make_shared<keyring::MemorySecretBackend>());
    large_inbox_figures();
    return 0;
  }
  // Only Dovecot writes the folder once it runs, as on a server that keeps
  // its own index: opening it does not list 20,000 files each time.
  g_server = kelv::test::DovecotServer::start(
      why, [](const std::filesystem::path& md) { kelv::bench::fill_maildir(md, kMessages); }, false, {}, false,
      /*sole_writer=*/true);
  if (!g_server) {
    std::fprintf(stderr, "no Dovecot: %s\n", why.c_str());
    return 0;
  }
  const auto& server = *g_server;
  setenv("SSL_CERT_FILE", server.cert_file().c_str(), 1);
  // The accounts' secrets, as the program reads them from the keyring.
  keyring::set_keyring_backend(std::make_shared<keyring::MemorySecretBackend>());
  const mail::imap::ImapTarget target{"localhost", server.imaps_port(), "ssl", std::nullopt,
                                      kelv::test::DovecotServer::user};
  const mail::imap::SessionCredential cred{mail::imap::SessionCredential::Password{kelv::test::DovecotServer::password}};

  double page_ms = 1e300;
  std::size_t items = 0;
  for (int run = 0; run < 3; ++run) {
    auto t = Clock::now();
    auto r = run_within("page 0", 60s, [&]() { return sync::imap_list_page(target, cred, "INBOX", 0); });
    const double took = ms_since(t);
    const auto page = checked(std::move(r), "page 0");
    page_ms = std::min(page_ms, took);
    items = page.items.size();
  }
  std::printf("page0_20000_ms %.1f ms\n", page_ms);
  std::printf("page0_items %zu count\n", items);
  std::printf("imaplib_page0_20000_ms %.1f ms\n", python_figure("imaplib page 0", imaplib_page0(server)));

  {
    // The list's own refresh: the account's server and stored secret.
    kelv::test::TempDir dir;
    BenchApp app(dir.path(), server.imaps_port());
    double refresh_ms = 1e300;
    for (int run = 0; run < 3; ++run) {
      auto* state = &app.state();
      auto t = Clock::now();
      auto r = run_within("refresh", 60s, [state]() { return sync::refresh_folder(*state, "bench", "INBOX", 0); });
      const double took = ms_since(t);
      if (!r) fail_step("refresh", r.error().text());
      refresh_ms = std::min(refresh_ms, took);
      std::this_thread::sleep_for(300ms);  // the body prefetch of the first run
    }
    std::printf("refresh_page0_20000_ms %.1f ms\n", refresh_ms);
  }

  // Wake-up latency: the watcher the start-up gives the stored account,
  // then five APPENDs.
  {
    kelv::test::TempDir dir;
    BenchApp app(dir.path(), server.imaps_port());
    app.scans_done(app.account.id);
    app.start_watchers("wake-up: watcher start");
    if (!app.sink->wait_for(1, 60s)) fail_step("wake-up", "the watcher sent no mail:inbox_changed within 60 s of its start");
    std::this_thread::sleep_for(300ms);  // into IDLE
    std::vector<double> wakeups;
    if (auto failed = time_wakeups(target, cred, *app.sink, wakeups); !failed.empty()) fail_step("wake-up", failed);
    std::sort(wakeups.begin(), wakeups.end());
    std::printf("wakeup_to_inbox_changed_ms %.1f ms\n", wakeups[wakeups.size() / 2]);
    std::printf("raw_idle_exists_ms %.1f ms\n", python_figure("raw IDLE", raw_idle_notice_ms(server)));
    app.stop_watchers("wake-up: watcher stop");
  }

  // A hundred watchers in IDLE on the open cache: the process should sleep.
  // The accounts share the server's one login, which the cache stores once,
  // so these sessions are handed it instead of reading a stored secret.
  {
    kelv::test::TempDir dir;
    BenchApp app(dir.path(), server.imaps_port());
    std::vector<state::WatcherHandle> watchers;
    for (int i = 0; i < 100; ++i) {
      sync::WatchSessionOptions o;
      o.target = target;
      o.credentials = [cred](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
        co_return cred;
      };
      records::Account a = app.account;
      a.id = "idle-" + std::to_string(i);
      app.scans_done(a.id);
      watchers.push_back(sync::watcher_supervisor_spawn(app.handle, a, sync::imap_watch_session(std::move(o))));
    }
    if (!app.sink->wait_for(100, 120s))
      fail_step("idle watchers", std::to_string(app.sink->count()) + " of 100 watchers reached IDLE within 120 s");
    std::this_thread::sleep_for(1s);
    const double c0 = cpu_seconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(5s);
    const double pct = (cpu_seconds() - c0) / (ms_since(t0) / 1000.0) * 100.0;
    std::printf("idle_watchers_100_cpu_pct %.2f %%\n", pct);
    for (auto& w : watchers) w.cancel.fire();
    const auto until = Clock::now() + 60s;
    for (auto& w : watchers)
      while (!w.task.is_finished()) {
        if (Clock::now() >= until) fail_step("idle watchers", "not all stopped within 60 s of their token");
        std::this_thread::sleep_for(10ms);
      }
  }
  g_server.reset();

  large_inbox_figures();

  // Offline download into an empty cache.
  g_server = kelv::test::DovecotServer::start(
      why, [](const std::filesystem::path& md) { fill_large(md, 400, 128 * 1024); });
  if (!g_server) {
    std::fprintf(stderr, "no Dovecot: %s\n", why.c_str());
    return 0;
  }
  const auto& large = *g_server;
  setenv("SSL_CERT_FILE", large.cert_file().c_str(), 1);
  const auto bytes = maildir_bytes(large.maildir());
  const mail::imap::ImapTarget large_target{"localhost", large.imaps_port(), "ssl", std::nullopt,
                                            kelv::test::DovecotServer::user};
  kelv::test::TempDir dir;
  BenchApp app(dir.path(), large.imaps_port());
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto t = Clock::now();
  auto done = run_within("offline download", 300s, [&]() {
    return sync::offline_download(*app.db, app.account, large_target, cred, cancel, app.handle);
  });
  const double secs = ms_since(t) / 1000.0;
  const auto outcome = checked(std::move(done), "offline download");
  if (!outcome.completed) fail_step("offline download", "it did not go through to its end");
  if (outcome.skipped > 0) fail_step("offline download", std::to_string(outcome.skipped) + " batch(es) skipped");
  std::printf("offline_mb_per_s %.1f MB/s\n", static_cast<double>(bytes) / 1e6 / secs);
  g_server.reset();
  return 0;
}
