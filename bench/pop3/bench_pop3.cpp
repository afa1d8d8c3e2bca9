// POP3 figures against a private Dovecot: 200 messages of 100 KB fetched
// into a fresh store (goal: at most 3 s, and faster than Python's poplib
// downloading the same 200), and one 64 MiB RETR with the peak memory it
// adds (goal: at most 2.5 times the message).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/pop3/connect.h"
#include "core/commands/pop3/fetch.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "shim/runtime.h"
#include "support/process_memory.h"
#include "support/python_timing.h"
#include "support/temp_dir.h"

namespace {

namespace asio = boost::asio;
namespace pop3 = kelv::core::mail::pop3;
namespace pop3_store = kelv::core::commands::pop3;
using kelv::test::DovecotServer;
using Clock = std::chrono::steady_clock;

constexpr int kMessages = 200;
constexpr std::size_t kMessageBytes = 100 * 1024;
const std::string kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

void write_message(const std::filesystem::path& maildir, int n, std::size_t bytes) {
  char name[64];
  std::snprintf(name, sizeof name, "1700000000.M%06dP1.kelv", n);
  std::ofstream out(maildir / "new" / name, std::ios::binary);
  out << "From: Sender <sender" << n << "@example.org>\r\nTo: " << DovecotServer::user << "\r\nSubject: Message " << n
      << "\r\nMessage-ID: <m" << n << "@example.org>\r\nDate: Tue, 14 Nov 2023 10:00:00 +0000\r\n\r\n";
  const std::string line = std::string(998, 'a' + n % 26) + "\r\n";
  for (std::size_t written = 0; written + line.size() <= bytes; written += line.size()) out << line;
}


double poplib_ms(const DovecotServer& server) {
  const std::string script =
      "import poplib, ssl, sys, time\n"
      "ctx = ssl.create_default_context(cafile=sys.argv[2])\n"
      "t = time.perf_counter()\n"
      "m = poplib.POP3_SSL('localhost', int(sys.argv[1]), context=ctx)\n"
      "m.user(sys.argv[3]); m.pass_(sys.argv[4])\n"
      "lines = m.uidl()[1]\n"
      "for entry in reversed(lines[-200:]):\n"
      "    m.retr(int(entry.split()[0]))\n"
      "m.quit()\n"
      "print('%.1f' % ((time.perf_counter() - t) * 1000))\n";
  return kelv::bench::python_timing_ms(script, {std::to_string(server.pop3s_port()), server.cert_file().string(),
                                                DovecotServer::user, DovecotServer::password});
}

kelv::core::records::Account account_of(const DovecotServer& server) {
  kelv::core::records::Account a;
  a.id = "pop";
  a.email = DovecotServer::user;
  a.imapHost = "127.0.0.1";
  a.imapPort = server.pop3s_port();
  a.protocol = kelv::core::records::IncomingProtocol::Pop3;
  a.smtpHost = "127.0.0.1";
  return a;
}

// One fetch of the whole mailbox into a fresh store; milliseconds.
double fetch_ms(const DovecotServer& server) {
  kelv::test::TempDir dir;
  auto db = kelv::core::storage::db_open(dir.path() / "bench.sqlite", kKey, {}, {});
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
  const auto t = Clock::now();
  auto r = kelv::shim::block_on([&]() -> asio::awaitable<kelv::core::Result<pop3_store::Pop3FetchSummary>> {
    co_return co_await pop3_store::pop3_fetch(**db, account, cred, options);
  });
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  if (!r || !*r) {
    std::fprintf(stderr, "fetch: %s\n", r && !*r ? (*r).error().text().c_str() : "task failed");
    return -1;
  }
  if ((*r)->new_mail != kMessages) std::fprintf(stderr, "stored %llu\n", static_cast<unsigned long long>((*r)->new_mail));
  return ms;
}

// The download alone, as poplib does it: UIDL, then RETR of the 200
// highest numbers; milliseconds.
double download_ms(const DovecotServer& server) {
  pop3::Pop3Target target{"127.0.0.1", server.pop3s_port(), kelv::core::records::Security::Ssl, server.cert_sha256(),
                          DovecotServer::user};
  const kelv::core::mail::imap::SessionCredential cred{
      kelv::core::mail::imap::SessionCredential::Password{DovecotServer::password}};
  const auto t = Clock::now();
  auto r = kelv::shim::block_on([&]() -> asio::awaitable<kelv::core::Result<std::size_t>> {
    auto s = co_await pop3::pop3_connect(target, cred);
    if (!s) co_return kelv::core::fail(s.error());
    if (auto c = co_await pop3::pop3_command(*s, "UIDL", "UIDL"); !c) co_return kelv::core::fail(c.error());
    auto listing = co_await s->read_multiline(pop3::kMaxListing);
    if (!listing) co_return kelv::core::fail(listing.error());
    const auto entries = pop3::parse_uidl_listing(*listing);
    std::size_t bytes = 0;
    for (auto it = entries.rbegin(); it != entries.rend() && it - entries.rbegin() < kMessages; ++it) {
      const std::string command = "RETR " + std::to_string(it->number);
      if (auto c = co_await pop3::pop3_command(*s, command, "RETR"); !c) co_return kelv::core::fail(c.error());
      auto block = co_await s->read_multiline(pop3::kMaxMessage);
      if (!block) co_return kelv::core::fail(block.error());
      bytes += block->size();
    }
    (void)co_await pop3::pop3_quit(std::move(*s));
    co_return bytes;
  });
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  if (!r || !*r) {
    std::fprintf(stderr, "download: %s\n", r && !*r ? (*r).error().text().c_str() : "task failed");
    return -1;
  }
  return ms;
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
    if (auto c = co_await pop3::pop3_command(*s, "RETR " + std::to_string(kMessages + 1), "RETR"); !c)
      co_return kelv::core::fail(c.error());
    auto block = co_await s->read_multiline(pop3::kMaxMessage);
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
  std::string why;
  auto server = DovecotServer::start(
      why,
      [](const std::filesystem::path& md) {
        for (int i = 1; i <= kMessages; ++i) write_message(md, i, kMessageBytes);
      },
      true);
  if (!server) {
    std::fprintf(stderr, "no Dovecot: %s\n", why.c_str());
    return 0;
  }
  double ours = 1e9, theirs = 1e9, download = 1e9;
  (void)poplib_ms(*server);  // warms Dovecot's index
  for (int i = 0; i < 3; ++i) {
    ours = std::min(ours, fetch_ms(*server));
    theirs = std::min(theirs, poplib_ms(*server));
    download = std::min(download, download_ms(*server));
  }
  std::printf("pop3_fetch_200x100kb_ms %.1f ms\n", ours);
  std::printf("pop3_download_200x100kb_ms %.1f ms\n", download);
  std::printf("poplib_fetch_200x100kb_ms %.1f ms\n", theirs);

  // The big message arrives only now, after the 200-message figures.
  write_message(server->maildir(), kMessages + 1, pop3::kMaxMessage - 64 * 1024);
  kelv::bench::reset_peak();  // peak RSS starts again from here
  const long base = kelv::bench::status_kib("VmRSS:");
  const std::size_t got = retr_last(*server);
  const long peak = kelv::bench::status_kib("VmHWM:");
  std::printf("pop3_retr_64mib_bytes %zu bytes\n", got);
  std::printf("pop3_retr_64mib_peak_rss_mb %.1f MB\n", (peak - base) / 1024.0);
  if (got > 0) std::printf("pop3_retr_64mib_peak_rss_ratio %.2f x\n", (peak - base) * 1024.0 / static_cast<double>(got));
  return 0;
}
