// g++ 12 reports asio's coroutine frame allocator as mismatched once frames
// are inlined; a known false positive of that compiler with coroutines.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Watcher and refresh figures against a local Dovecot:
//   page0_20000_ms            page 0 (50 newest, previews and headers) of a
//                             20,000-message folder, best of three (goal < 300 ms)
//   imaplib_page0_20000_ms    the same FETCH from Python's imaplib
//   wakeup_to_inbox_changed_ms  an APPEND by another session until the
//                             watcher's mail:inbox_changed, median of five
//                             (goal ≤ 200 ms)
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/mail/imap/connect.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/state/app_state.h"
#include "core/sync/folder_refresh.h"
#include "core/sync/watch_session.h"
#include "shim/app_handle.h"
#include "shim/runtime.h"
#include "support/python_timing.h"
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

}  // namespace

int main() {
  std::string why;
  auto server = kelv::test::DovecotServer::start(
      why, [](const std::filesystem::path& md) { kelv::bench::fill_maildir(md, kMessages); });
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
  watcher.cancel.fire();
  (void)watcher.task.wait();
  return 0;
}
