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
#include "support/python_timing.h"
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

  BenchApp(const std::filesystem::path& dir, std::uint16_t port) {
    auto state = std::make_shared<state::AppState>(dir);
    handle.manage(state);
    db = checked(storage::db_open(state->db_path, std::string(64, 'a'), {}, {}), "cache");
    state->db->publish(db);
    account.id = "bench";
    account.email = kelv::test::DovecotServer::user;
    account.imapHost = "localhost";
    account.imapPort = port;
    checked(storage::account_insert(*db, account), "bench account");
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

}  // namespace

int main() {
  std::string why;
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
