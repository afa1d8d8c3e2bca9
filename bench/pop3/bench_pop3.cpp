// POP3 figures against a private Dovecot over TLS on loopback holding the
// real list mail of bench/data/mail-corpus replicated to 20,000 messages,
// in alternating pairs (KELV_BENCH_POP3_PAIRS, 5 unless set):
//   pop3_download_app_*     the program's own path, pop3_sync run session
//                           after session (at most 200 new messages each)
//                           into a fresh encrypted store until nothing is
//                           left, as the watcher's poll runs it, without
//                           the watcher's 5 s pause between two sessions
//                           (..._with_watcher_pauses_ms adds it back);
//   pop3_download_poplib_one_sync_sessions_of_200_*
//                           the peer: a Python poplib client in sessions of
//                           at most 200 RETR (UIDL again at the start of
//                           each), as the program's fetch must, held to the
//                           program's guarantees: each message handed to
//                           the system before the next RETR (appended to
//                           one mbox file, which a crash of the client
//                           cannot take back), and one sync of that file
//                           before the session's QUIT (the program commits
//                           each message relaxed before the next RETR and
//                           makes the store durable with one sync before
//                           DELE and QUIT);
// each run's wall, CPU, peak resident size, the bytes the server sent and
// the sessions it served, as medians over the runs with their range, and
// the ratio of the two walls and CPU times pair by pair, and the database
// pages the program's store wrote (each one encrypted) and read per message
// stored. The goal line:
// the program's wall at most 1.5 times the peer's. Beside it, once each,
// the same client held to more than the program promises (each message a
// maildir file of its own, every file synced before the QUIT), and with
// the bytes dropped (one session; sessions of 200), which store nothing.
// Then one 64 MiB RETR with the peak memory it adds (goal: at most 2.5
// times the message). KELV_BENCH_POP3_SMALL=1 uses 2,000 messages.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/pop3/connect.h"
#include "core/commands/pop3/fetch.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "shim/heap.h"
#include "shim/runtime.h"
#include "support/bench_pairs.h"
#include "support/mail_replica.h"
#include "support/process_memory.h"
#include "support/run_costs.h"
#include "support/temp_dir.h"

namespace {

namespace asio = boost::asio;
namespace pop3 = kelv::core::mail::pop3;
namespace pop3_store = kelv::core::commands::pop3;
using kelv::test::DovecotServer;

const std::string kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
int g_messages = 20000;

void fill(const std::filesystem::path& maildir) {
  const auto seeds = kelv::bench::corpus_seeds(KELV_BENCH_CORPUS);
  for (int i = 0; i < g_messages; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "1700000000.M%06dP1.kelv", i);
    std::ofstream(maildir / "cur" / (std::string(name) + ":2,"), std::ios::binary)
        << kelv::bench::corpus_message(seeds, i);
  }
}

void write_message(const std::filesystem::path& maildir, int n, std::size_t bytes) {
  char name[64];
  std::snprintf(name, sizeof name, "1800000000.M%06dP1.kelv", n);
  std::ofstream out(maildir / "new" / name, std::ios::binary);
  out << "From: Sender <sender" << n << "@example.org>\r\nTo: " << DovecotServer::user << "\r\nSubject: Message " << n
      << "\r\nMessage-ID: <m" << n << "@example.org>\r\nDate: Tue, 14 Nov 2023 10:00:00 +0000\r\n\r\n";
  const std::string line = std::string(998, 'a' + n % 26) + "\r\n";
  for (std::size_t written = 0; written + line.size() <= bytes; written += line.size()) out << line;
}

// With a fifth argument N, sessions of at most N RETR each (UIDL again at
// the start of every one), the rule the program's fetch follows. With a
// sixth, a folder to store each message in as it comes; with a seventh,
// how: "mbox" appends it to one file, written to the system before the
// next RETR and synced once before the QUIT; "maildir" writes it to a
// file of its own (written, then renamed from tmp/ to new/), every file of
// the session and the folder synced before the QUIT.
constexpr const char* kPoplibClient = R"PY(
import os, poplib, ssl, sys
ctx = ssl.create_default_context(cafile=sys.argv[2])
per = int(sys.argv[5]) if len(sys.argv) > 5 else 0
store = sys.argv[6] if len(sys.argv) > 6 else ''
how = sys.argv[7] if len(sys.argv) > 7 else 'mbox'
box = -1
if store and how == 'maildir':
    for sub in ('tmp', 'new', 'cur'):
        os.makedirs(os.path.join(store, sub), exist_ok=True)
elif store:
    os.makedirs(store, exist_ok=True)
    box = os.open(os.path.join(store, 'inbox.mbox'), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
    fd = os.open(store, os.O_RDONLY)
    os.fsync(fd)
    os.close(fd)
got = 0
while True:
    m = poplib.POP3_SSL('localhost', int(sys.argv[1]), context=ctx)
    m.user(sys.argv[3]); m.pass_(sys.argv[4])
    lines = m.uidl()[1]
    todo = list(reversed(lines))[got:]
    if per: todo = todo[:per]
    written = []
    for entry in todo:
        number, uid = entry.split()
        body = m.retr(int(number))[1]
        if box >= 0:
            quoted = [b'>' + l if l.lstrip(b'>').startswith(b'From ') else l for l in body]
            os.write(box, b'From peer ' + uid + b'\n' + b'\n'.join(quoted) + b'\n\n')
        elif store:
            name = '%d.%s.peer' % (got, uid.decode())
            tmp = os.path.join(store, 'tmp', name)
            with open(tmp, 'wb') as f:
                f.write(b'\n'.join(body) + b'\n')
            dest = os.path.join(store, 'new', name)
            os.rename(tmp, dest)
            written.append(dest)
        got += 1
    if box >= 0 and todo:
        os.fsync(box)
    if written:
        for path in written:
            fd = os.open(path, os.O_RDONLY)
            os.fsync(fd)
            os.close(fd)
        fd = os.open(os.path.join(store, 'new'), os.O_RDONLY)
        os.fsync(fd)
        os.close(fd)
    m.quit()
    if not per or not todo or got >= len(lines):
        break
print(got)
)PY";

kelv::core::records::Account account_of(const DovecotServer& server) {
  kelv::core::records::Account a;
  a.id = "pop";
  a.email = DovecotServer::user;
  a.imapHost = "127.0.0.1";
  a.imapPort = server.pop3s_port();
  a.protocol = kelv::core::records::IncomingProtocol::Pop3;
  a.smtpHost = "127.0.0.1";
  a.pop3.leaveOnServer = true;
  return a;
}

// The database pages the store's connection wrote to the log and read from
// the file (each one encrypted or decrypted) over one download.
struct PageCounts {
  double written = 0, read = 0;
};

// Sessions of pop3_sync until none says more is waiting; the messages
// stored, or -1.
long fetch_all(const DovecotServer& server, const std::filesystem::path& dir, int& sessions, PageCounts& pages) {
  auto db = kelv::core::storage::db_open(dir / "bench.sqlite", kKey, {}, {});
  if (!db) {
    std::fprintf(stderr, "open: %s\n", db.error().text().c_str());
    return -1;
  }
  const auto account = account_of(server);
  (void)kelv::core::storage::account_insert(**db, account);
  pop3_store::Pop3FetchOptions options;
  options.pinned_cert_sha256 = server.cert_sha256();
  const kelv::core::mail::imap::SessionCredential cred{
      kelv::core::mail::imap::SessionCredential::Password{DovecotServer::password}};
  long stored = 0;
  sessions = 0;
  for (;;) {
    auto r = kelv::shim::block_on([&]() -> asio::awaitable<kelv::core::Result<pop3_store::Pop3SyncStats>> {
      co_return co_await pop3_store::pop3_sync(**db, account, cred, options);
    });
    ++sessions;
    if (!r || !*r) {
      std::fprintf(stderr, "fetch: %s\n", r && !*r ? (*r).error().text().c_str() : "task failed");
      return -1;
    }
    stored += static_cast<long>((*r)->new_messages + (*r)->special_messages);
    if (!(*r)->more_waiting) break;
  }
  auto g = (*db)->lock();
  int now = 0, high = 0;
  if (sqlite3_db_status(g->raw(), SQLITE_DBSTATUS_CACHE_WRITE, &now, &high, 0) == SQLITE_OK) pages.written = now;
  if (sqlite3_db_status(g->raw(), SQLITE_DBSTATUS_CACHE_MISS, &now, &high, 0) == SQLITE_OK) pages.read = now;
  return stored;
}

// RETR of the last message alone; the bytes read.
std::size_t retr_last(const DovecotServer& server) {
  pop3::Pop3Target target{"127.0.0.1", server.pop3s_port(), kelv::core::records::Security::Ssl, server.cert_sha256(),
                          DovecotServer::user};
  const kelv::core::mail::imap::SessionCredential cred{
      kelv::core::mail::imap::SessionCredential::Password{DovecotServer::password}};
  auto r = kelv::shim::block_on([&]() -> asio::awaitable<kelv::core::Result<std::size_t>> {
    auto s = co_await pop3::pop3_connect(target, cred);
    if (!s) co_return kelv::core::fail(s.error());
    if (auto c = co_await pop3::pop3_command(*s, "RETR " + std::to_string(g_messages + 1), "RETR"); !c)
      co_return kelv::core::fail(c.error());
    auto block = co_await s->pop3_read_multiline(pop3::kMaxMessage);
    if (!block) co_return kelv::core::fail(block.error());
    const std::size_t n = block->size();
    (void)co_await pop3::pop3_quit(std::move(*s));
    co_return n;
  });
  if (!r || !*r) {
    std::fprintf(stderr, "retr: %s\n", r && !*r ? (*r).error().text().c_str() : "task failed");
    return 0;
  }
  return **r;
}

}  // namespace

int main() {
  // The program's own heap setting, made as its main makes it, so that the
  // resident sizes below are the ones the program would reach.
  kelv::shim::use_shared_heap_arenas();
  if (std::getenv("KELV_BENCH_POP3_SMALL")) g_messages = 2000;
  std::string why;
  auto server = DovecotServer::start(why, fill, true);
  if (!server) {
    std::fprintf(stderr, "no Dovecot: %s\n", why.c_str());
    return 1;
  }
  kelv::bench::ServerLog log(server->config_file().parent_path() / "dovecot.log");
  kelv::test::TempDir dir;
  bool ok = true;
  const std::string n = std::to_string(g_messages);
  const std::string per_session = std::to_string(pop3_store::kMaxRetrPerSession);
  const auto script = dir.path() / "poplib_client.py", out = dir.path() / "poplib.out";
  std::ofstream(script) << kPoplibClient;
  // One poplib run: `per_session` RETR per session (all in one when
  // empty), each message stored under `store` when given, as `how` says.
  auto poplib = [&](const std::string& what, const std::string& per, const std::filesystem::path& store,
                    const std::string& how = "mbox") {
    std::vector<std::string> argv{"python3", script.string(), std::to_string(server->pop3s_port()),
                                  server->cert_file().string(), DovecotServer::user, DovecotServer::password};
    if (!per.empty()) argv.push_back(per);
    if (!store.empty()) {
      argv.push_back(store.string());
      argv.push_back(how);
    }
    const auto cost = kelv::bench::child(&log, argv, out.string());
    int fetched = 0;
    std::ifstream(out) >> fetched;
    if (!cost.ok || fetched != g_messages) {
      std::fprintf(stderr, "bench_pop3: poplib %s fetched %d of %d messages\n", what.c_str(), fetched, g_messages);
      ok = false;
    }
    return cost;
  };

  int pairs = 5;
  if (const char* p = std::getenv("KELV_BENCH_POP3_PAIRS")) pairs = std::max(1, std::atoi(p));
  const double load_before = kelv::bench::load_average();
  struct Figures {
    std::vector<double> wall, cpu, peak, server_mb, sessions;
    void add(const kelv::bench::RunCost& c) {
      wall.push_back(c.wall_ms);
      cpu.push_back(c.cpu_ms);
      peak.push_back(c.peak_rss_mb);
      server_mb.push_back(static_cast<double>(c.server_bytes) / (1024.0 * 1024.0));
      sessions.push_back(c.sessions);
    }
    void print(const std::string& name) const {
      kelv::bench::print_spread(name + "_wall_ms", wall, "ms");
      kelv::bench::print_spread(name + "_cpu_ms", cpu, "ms");
      kelv::bench::print_spread(name + "_peak_rss_mb", peak, "MB");
      kelv::bench::print_spread(name + "_server_mb", server_mb, "MB");
      kelv::bench::print_spread(name + "_sessions", sessions, "count");
    }
  } app, peer;
  std::vector<double> ratio_wall, ratio_cpu, app_sessions, pages_written, pages_read;
  for (int i = 0; i < pairs; ++i) {
    kelv::test::TempDir store;
    int sessions = 0;
    long stored = 0;
    PageCounts pages;
    const auto a = kelv::bench::in_process(&log, [&] {
      stored = fetch_all(*server, store.path(), sessions, pages);
      return stored == g_messages;
    });
    if (!a.ok) {
      std::fprintf(stderr, "bench_pop3: stored %ld of %d messages\n", stored, g_messages);
      ok = false;
    }
    app.add(a);
    app_sessions.push_back(sessions);
    if (stored > 0) {
      pages_written.push_back(pages.written / static_cast<double>(stored));
      pages_read.push_back(pages.read / static_cast<double>(stored));
    }
    kelv::test::TempDir maildir;
    const auto b = poplib("synced once in sessions of " + per_session, per_session, maildir.path() / "Mail");
    peer.add(b);
    if (b.wall_ms > 0) ratio_wall.push_back(a.wall_ms / b.wall_ms);
    if (b.cpu_ms > 0) ratio_cpu.push_back(a.cpu_ms / b.cpu_ms);
  }
  const std::string app_name = "pop3_download_" + n + "_app";
  const std::string peer_name = "pop3_download_" + n + "_poplib_one_sync_sessions_of_" + per_session;
  kelv::bench::print("pop3_download_" + n + "_pairs", pairs, "count");
  {
    // The peer's Python, as major.minor.
    (void)kelv::bench::child(nullptr, {"python3", "-c", "import sys; print('%d.%02d' % sys.version_info[:2])"},
                             out.string());
    double version = 0;
    std::ifstream(out) >> version;
    kelv::bench::print("pop3_download_poplib_python_version", version, "version");
  }
  kelv::bench::print("load_average_1min_before", load_before, "tasks");
  app.print(app_name);
  kelv::bench::print(app_name + "_with_watcher_pauses_ms",
                     kelv::bench::median_of(app.wall) + (kelv::bench::median_of(app_sessions) - 1) * 5000.0, "ms");
  peer.print(peer_name);
  kelv::bench::print_spread(app_name + "_vs_poplib_one_sync_sessions_of_" + per_session + "_wall", ratio_wall, "ratio");
  kelv::bench::print_spread(app_name + "_vs_poplib_one_sync_sessions_of_" + per_session + "_cpu", ratio_cpu, "ratio");
  if (!app.cpu.empty())
    kelv::bench::print(app_name + "_cpu_us_per_message", kelv::bench::median_of(app.cpu) * 1000.0 / g_messages, "us");
  kelv::bench::print_spread(app_name + "_pages_written_per_message", pages_written, "pages");
  kelv::bench::print_spread(app_name + "_pages_read_per_message", pages_read, "pages");
  if (!peer.cpu.empty())
    kelv::bench::print(peer_name + "_cpu_us_per_message", kelv::bench::median_of(peer.cpu) * 1000.0 / g_messages,
                       "us");

  // Once each: the same client syncing every file it stores (more than the
  // program promises), and storing nothing in one session and in sessions
  // of 200 (what the rule of 200 per session costs the plain client).
  {
    kelv::test::TempDir maildir;
    const auto each = poplib("synced file by file in sessions of " + per_session, per_session,
                             maildir.path() / "Maildir", "maildir");
    kelv::bench::print_cost("pop3_download_" + n + "_poplib_file_syncs_sessions_of_" + per_session, each);
    if (each.wall_ms > 0)
      kelv::bench::print(app_name + "_vs_poplib_file_syncs_sessions_of_" + per_session + "_wall",
                         kelv::bench::median_of(app.wall) / each.wall_ms, "ratio");
  }
  const auto one = poplib("in one session", "", {});
  kelv::bench::print_cost("pop3_download_" + n + "_poplib_dropped", one);
  const auto by200 = poplib("in sessions of " + per_session, per_session, {});
  kelv::bench::print_cost("pop3_download_" + n + "_poplib_dropped_sessions_of_" + per_session, by200);
  const double app_wall = kelv::bench::median_of(app.wall);
  if (one.wall_ms > 0) kelv::bench::print(app_name + "_vs_poplib_dropped_wall", app_wall / one.wall_ms, "ratio");
  if (by200.wall_ms > 0)
    kelv::bench::print(app_name + "_vs_poplib_dropped_sessions_of_" + per_session + "_wall", app_wall / by200.wall_ms,
                       "ratio");
  kelv::bench::print("load_average_1min_after", kelv::bench::load_average(), "tasks");
  const double ratio = kelv::bench::median_of(ratio_wall);
  kelv::bench::print_goal("pop3_download_" + n + "_le_1_5x_poplib_one_sync_sessions_of_" + per_session, app_wall,
                          kelv::bench::median_of(peer.wall), ratio, !ratio_wall.empty() && ratio <= 1.5);

  // The big message arrives only now, after the download figures.
  write_message(server->maildir(), 1, pop3::kMaxMessage - 64 * 1024);
  kelv::bench::reset_peak();  // peak RSS starts again from here
  const long base = kelv::bench::status_kib("VmRSS:");
  const std::size_t got = retr_last(*server);
  const long peak = kelv::bench::status_kib("VmHWM:");
  kelv::bench::print("pop3_retr_64mib_bytes", static_cast<double>(got), "bytes");
  kelv::bench::print("pop3_retr_64mib_peak_rss_mb", (peak - base) / 1024.0, "MB");
  if (got > 0) kelv::bench::print("pop3_retr_64mib_peak_rss_ratio", (peak - base) * 1024.0 / static_cast<double>(got), "x");
  return ok && got > 0 ? 0 : 1;
}
