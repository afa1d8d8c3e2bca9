// Watcher and refresh figures against a local Dovecot:
//   page0_20000_ms            page 0 (50 newest, previews and headers) of a
//                             20,000-message folder, best of three (goal < 300 ms)
//   imaplib_page0_20000_ms    the same FETCH from Python's imaplib
//   refresh_page0_20000_ms    the whole refresh of that page: listing, one
//                             batched write, decoration, best of three
//   wakeup_to_inbox_changed_ms  an APPEND by another session until the
//                             watcher's mail:inbox_changed, median of five
//                             (goal ≤ 200 ms)
//   raw_idle_exists_ms        the same APPEND until a bare IDLE connection
//                             sees EXISTS (the server's share of the above)
//   idle_watchers_100_cpu_pct CPU of this process while 100 watchers idle,
//                             in percent of one core (goal ≤ 1 %)
//   offline_mb_per_s          offline download of 400 messages of 128 KiB
//                             into an empty cache (goal ≥ 20 MB/s)
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "core/mail/imap/connect.h"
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

struct TimedSink : kelv::shim::EventSink {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t inbox = 0;
  Clock::time_point last;
  void dispatch(std::string_view name, kelv::shim::EventPayload) override {
    if (name != "mail:inbox_changed") return;
    std::lock_guard lock(mutex);
    ++inbox;
    last = Clock::now();
    changed.notify_all();
  }
};

double imaplib_page0(const kelv::test::DovecotServer& server) {
  const std::string script =
      "import imaplib, ssl, time, sys\n"
      "ctx = ssl.create_default_context(cafile=sys.argv[2])\n"
      "m = imaplib.IMAP4_SSL('localhost', int(sys.argv[1]), ssl_context=ctx)\n"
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
  return kelv::bench::python_timing_ms(script, {std::to_string(server.imaps_port()), server.cert_file().string(),
                                                 kelv::test::DovecotServer::user, kelv::test::DovecotServer::password,
                                                 std::string(sync::kPageItemsWithPreview)});
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// An application handle with an open cache and the bench account in it.
struct BenchApp {
  std::shared_ptr<TimedSink> sink = std::make_shared<TimedSink>();
  kelv::shim::AppHandle handle = kelv::shim::AppHandle::create(sink);
  std::shared_ptr<storage::CacheDb> db;
  records::Account account;

  BenchApp(const std::filesystem::path& dir, std::uint16_t port) {
    auto state = std::make_shared<state::AppState>(dir);
    handle.manage(state);
    auto opened = storage::db_open(dir / "kelv-mails.sqlite", std::string(64, 'a'), {}, {});
    if (!opened) return;
    db = *opened;
    state->db->publish(db);
    account.id = "bench";
    account.email = kelv::test::DovecotServer::user;
    account.imapHost = "localhost";
    account.imapPort = port;
    (void)storage::account_insert(*db, account);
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
// plain Python (no client library logic in between).
double raw_idle_notice_ms(const kelv::test::DovecotServer& server) {
  const std::string script =
      "import socket, ssl, sys, time\n"
      "ctx = ssl.create_default_context(cafile=sys.argv[2])\n"
      "def conn():\n"
      "    s = ctx.wrap_socket(socket.create_connection(('localhost', int(sys.argv[1]))), server_hostname='localhost')\n"
      "    f = s.makefile('rb')\n"
      "    f.readline()\n"
      "    return s, f\n"
      "def cmd(s, f, tag, text):\n"
      "    s.sendall((tag + ' ' + text + '\\r\\n').encode())\n"
      "    while True:\n"
      "        l = f.readline()\n"
      "        if not l or l.startswith(tag.encode() + b' '):\n"
      "            return\n"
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
      "    while not af.readline().startswith(b'+'):\n"
      "        pass\n"
      "    time.sleep(0.2)\n"
      "    msg = 'From: a@example.org\\r\\nSubject: raw %d\\r\\n\\r\\nbody\\r\\n' % i\n"
      "    t = time.perf_counter()\n"
      "    b.sendall(('p APPEND INBOX {%d+}\\r\\n' % len(msg) + msg + '\\r\\n').encode())\n"
      "    while True:\n"
      "        l = af.readline()\n"
      "        if not l or b'EXISTS' in l:\n"
      "            break\n"
      "    times.append((time.perf_counter() - t) * 1000)\n"
      "    a.sendall(b'DONE\\r\\n')\n"
      "    while not af.readline().startswith(b'i '):\n"
      "        pass\n"
      "    while not bf.readline().startswith(b'p '):\n"
      "        pass\n"
      "times.sort()\n"
      "print('%.1f' % times[2])\n";
  return kelv::bench::python_timing_ms(script, {std::to_string(server.imaps_port()), server.cert_file().string(),
                                                 kelv::test::DovecotServer::user, kelv::test::DovecotServer::password});
}

}  // namespace

int main() {
  std::string why;
  // Only Dovecot writes the folder once it runs, as on a server that keeps
  // its own index: opening it does not list 20,000 files each time.
  auto server = kelv::test::DovecotServer::start(
      why, [](const std::filesystem::path& md) { kelv::bench::fill_maildir(md, kMessages); }, false, {}, false,
      /*sole_writer=*/true);
  if (!server) {
    std::fprintf(stderr, "no Dovecot: %s\n", why.c_str());
    return 0;
  }
  setenv("SSL_CERT_FILE", server->cert_file().c_str(), 1);
  const mail::imap::ImapTarget target{"localhost", server->imaps_port(), "ssl", std::nullopt,
                                      kelv::test::DovecotServer::user};
  const mail::imap::SessionCredential cred{mail::imap::SessionCredential::Password{kelv::test::DovecotServer::password}};

  double page_ms = 1e9;
  std::size_t items = 0;
  for (int run = 0; run < 3; ++run) {
    auto t = Clock::now();
    auto r = kelv::shim::block_on([&]() { return sync::imap_list_page(target, cred, "INBOX", 0); });
    page_ms = std::min(page_ms, ms_since(t));
    if (r && *r) items = (*r)->items.size();
  }
  std::printf("page0_20000_ms %.1f ms\n", page_ms);
  std::printf("page0_items %zu count\n", items);
  std::printf("imaplib_page0_20000_ms %.1f ms\n", imaplib_page0(*server));

  {
    kelv::test::TempDir dir;
    BenchApp app(dir.path(), server->imaps_port());
    sync::RefreshOptions ropts;
    ropts.target = target;
    ropts.credentials = [cred](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
      co_return cred;
    };
    double refresh_ms = 1e9;
    for (int run = 0; run < 3 && app.db; ++run) {
      auto t = Clock::now();
      auto* state = app.handle.state_lookup<state::AppState>();
      auto r = kelv::shim::block_on([&]() { return sync::refresh_folder(*state, "bench", "INBOX", 0, ropts); });
      if (r && *r) refresh_ms = std::min(refresh_ms, ms_since(t));
      std::this_thread::sleep_for(300ms);  // the body prefetch of the first run
    }
    std::printf("refresh_page0_20000_ms %.1f ms\n", refresh_ms);
  }

  // Wake-up latency: a watcher on INBOX, then five APPENDs.
  auto sink = std::make_shared<TimedSink>();
  auto handle = kelv::shim::AppHandle::create(sink);
  handle.manage(std::make_shared<state::AppState>(std::filesystem::temp_directory_path()));
  sync::WatchSessionOptions opts;
  opts.target = target;
  opts.credentials = [cred](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return cred;
  };
  records::Account account;
  account.id = "bench";
  account.email = kelv::test::DovecotServer::user;
  auto watcher = sync::watcher_supervisor_spawn(handle, account, sync::imap_watch_session(std::move(opts)));
  auto wait_events = [&](std::size_t n) {
    std::unique_lock lock(sink->mutex);
    sink->changed.wait_for(lock, 10s, [&] { return sink->inbox >= n; });
    return sink->inbox >= n;
  };
  std::vector<double> wakeups;
  if (wait_events(1)) {
    std::this_thread::sleep_for(300ms);
    (void)kelv::shim::block_on([&]() -> asio::awaitable<int> {
      auto session = co_await mail::imap::connect_imap(target, cred);
      if (!session) co_return 0;
      for (int i = 0; i < 5; ++i) {
        std::size_t before;
        {
          std::lock_guard lock(sink->mutex);
          before = sink->inbox;
        }
        const std::string msg = "From: a@example.org\r\nSubject: wake " + std::to_string(i) + "\r\n\r\nbody\r\n";
        auto t = Clock::now();
        (void)co_await session->append("INBOX", "()", std::nullopt, msg, 5s);
        bool seen = false;
        for (int k = 0; k < 10000 && !seen; ++k) {
          {
            std::lock_guard lock(sink->mutex);
            seen = sink->inbox > before;
          }
          if (!seen) co_await kelv::shim::clock().sleep_for(1ms);
        }
        if (!seen) break;
        wakeups.push_back(ms_since(t));
        co_await kelv::shim::clock().sleep_for(200ms);
      }
      (void)co_await session->logout(5s);
      co_return 0;
    });
  }
  std::sort(wakeups.begin(), wakeups.end());
  std::printf("wakeup_to_inbox_changed_ms %.1f ms\n", wakeups.empty() ? -1.0 : wakeups[wakeups.size() / 2]);
  std::printf("raw_idle_exists_ms %.1f ms\n", raw_idle_notice_ms(*server));
  watcher.cancel.fire();
  (void)watcher.task.wait();

  // A hundred watchers in IDLE: the process should sleep.
  {
    kelv::test::TempDir dir;
    BenchApp app(dir.path(), server->imaps_port());
    std::vector<state::WatcherHandle> watchers;
    for (int i = 0; i < 100; ++i) {
      sync::WatchSessionOptions o;
      o.target = target;
      o.credentials = [cred](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
        co_return cred;
      };
      records::Account a = app.account;
      a.id = "idle-" + std::to_string(i);
      // Steady state: the inbox scans already went through the folder once.
      (void)storage::kv_setting_set(*app.db, commands::reports::mdn_uid_key(a.id), "100000");
      (void)storage::kv_setting_set(*app.db, mail::reports::dsn_uid_key(a.id), "100000");
      watchers.push_back(sync::watcher_supervisor_spawn(app.handle, a, sync::imap_watch_session(std::move(o))));
    }
    {
      std::unique_lock lock(app.sink->mutex);
      app.sink->changed.wait_for(lock, 60s, [&] { return app.sink->inbox >= 100; });
    }
    std::this_thread::sleep_for(1s);
    const double c0 = cpu_seconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(5s);
    const double pct = (cpu_seconds() - c0) / (ms_since(t0) / 1000.0) * 100.0;
    std::printf("idle_watchers_100_cpu_pct %.2f %%\n", app.sink->inbox >= 100 ? pct : -1.0);
    for (auto& w : watchers) w.cancel.fire();
    for (auto& w : watchers) (void)w.task.wait();
  }
  server.reset();

  // Offline download into an empty cache.
  auto large = kelv::test::DovecotServer::start(
      why, [](const std::filesystem::path& md) { fill_large(md, 400, 128 * 1024); });
  if (!large) {
    std::fprintf(stderr, "no Dovecot: %s\n", why.c_str());
    return 0;
  }
  setenv("SSL_CERT_FILE", large->cert_file().c_str(), 1);
  const auto bytes = maildir_bytes(large->maildir());
  const mail::imap::ImapTarget large_target{"localhost", large->imaps_port(), "ssl", std::nullopt,
                                            kelv::test::DovecotServer::user};
  kelv::test::TempDir dir;
  BenchApp app(dir.path(), large->imaps_port());
  auto t = Clock::now();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto done = kelv::shim::block_on([&]() {
    return sync::offline_download(*app.db, app.account, large_target, cred, cancel, app.handle);
  });
  const double secs = ms_since(t) / 1000.0;
  const bool ok = done && *done && (*done)->completed && (*done)->skipped == 0;
  std::printf("offline_mb_per_s %.1f MB/s\n", ok ? static_cast<double>(bytes) / 1e6 / secs : -1.0);
  return 0;
}
