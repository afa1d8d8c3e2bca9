// POP3 figures against a private Dovecot over TLS on loopback holding the
// real list mail of bench/data/mail-corpus replicated to 20,000 messages:
//   pop3_download_app_*     the program's own path, pop3_sync run session
//                           after session (at most 200 new messages each)
//                           into a fresh encrypted store until nothing is
//                           left, as the watcher's poll runs it, without
//                           the watcher's 5 s pause between two sessions
//                           (..._with_watcher_pauses_ms adds it back);
//   pop3_download_poplib_*  a Python poplib client in the same run: one
//                           session, UIDL then RETR of every message, the
//                           bytes dropped; ..._sessions_of_200 the same
//                           client in sessions of at most 200 RETR, as the
//                           program's fetch must;
// each with wall, CPU, peak resident size, the bytes the server sent and
// the sessions it served, and the program's wall over each poplib wall:
// ..._app_vs_poplib_wall against the one session (goal ≤ 2),
// ..._app_vs_poplib_sessions_of_200_wall against sessions of the same size;
// ..._poplib_sessions_of_200_vs_one_session_wall is what the rule of 200
// per session costs the plain client itself. Then
// one 64 MiB RETR with the peak memory it adds (goal: at most 2.5 times the
// message). KELV_BENCH_POP3_SMALL=1 uses 2,000 messages.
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
// the start of every one), the rule the program's fetch follows.
constexpr const char* kPoplibClient = R"PY(
import poplib, ssl, sys
ctx = ssl.create_default_context(cafile=sys.argv[2])
per = int(sys.argv[5]) if len(sys.argv) > 5 else 0
got = 0
while True:
    m = poplib.POP3_SSL('localhost', int(sys.argv[1]), context=ctx)
    m.user(sys.argv[3]); m.pass_(sys.argv[4])
    lines = m.uidl()[1]
    todo = list(reversed(lines))[got:]
    if per: todo = todo[:per]
    for entry in todo:
        m.retr(int(entry.split()[0]))
        got += 1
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

// Sessions of pop3_sync until none says more is waiting; the messages
// stored, or -1.
long fetch_all(const DovecotServer& server, const std::filesystem::path& dir, int& sessions) {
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
    if (!(*r)->more_waiting) return stored;
  }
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
  int sessions = 0;
  long stored = 0;
  const auto app = kelv::bench::in_process(&log, [&] {
    stored = fetch_all(*server, dir.path(), sessions);
    return stored == g_messages;
  });
  if (!app.ok) {
    std::fprintf(stderr, "bench_pop3: stored %ld of %d messages\n", stored, g_messages);
    ok = false;
  }
  const std::string n = std::to_string(g_messages);
  kelv::bench::print_cost("pop3_download_" + n + "_app", app);
  kelv::bench::print("pop3_download_" + n + "_app_with_watcher_pauses_ms", app.wall_ms + (sessions - 1) * 5000.0, "ms");

  const auto script = dir.path() / "poplib_client.py", out = dir.path() / "poplib.out";
  std::ofstream(script) << kPoplibClient;
  // One poplib run (`per_session` RETR per session, or all in one) and its
  // figures beside the program's.
  double one_session_ms = 0;
  auto poplib = [&](const std::string& suffix, const std::string& per_session) {
    std::vector<std::string> argv{"python3", script.string(), std::to_string(server->pop3s_port()),
                                  server->cert_file().string(), DovecotServer::user, DovecotServer::password};
    if (!per_session.empty()) argv.push_back(per_session);
    const auto cost = kelv::bench::child(&log, argv, out.string());
    int fetched = 0;
    std::ifstream(out) >> fetched;
    if (!cost.ok || fetched != g_messages) {
      std::fprintf(stderr, "bench_pop3: poplib%s fetched %d of %d messages\n", suffix.c_str(), fetched, g_messages);
      ok = false;
    }
    kelv::bench::print_cost("pop3_download_" + n + "_poplib" + suffix, cost);
    if (cost.wall_ms > 0)
      kelv::bench::print("pop3_download_" + n + "_app_vs_poplib" + suffix + "_wall", app.wall_ms / cost.wall_ms, "ratio");
    if (per_session.empty()) one_session_ms = cost.wall_ms;
    else if (one_session_ms > 0)
      kelv::bench::print("pop3_download_" + n + "_poplib" + suffix + "_vs_one_session_wall", cost.wall_ms / one_session_ms,
                         "ratio");
  };
  poplib("", "");
  // The same client held to the program's rule of at most 200 RETR per
  // session: what the server's session start (sign-in, UIDL of the whole
  // mailbox) costs under that rule, whoever the client.
  const std::string per_session = std::to_string(pop3_store::kMaxRetrPerSession);
  poplib("_sessions_of_" + per_session, per_session);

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
