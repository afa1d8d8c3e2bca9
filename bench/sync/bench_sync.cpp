// A first synchronisation of 20,000 real messages (the mailing-list corpus
// replicated with new ids) from a private Dovecot over TLS on loopback,
// into an encrypted cache in a temporary folder, each batch committed on
// the writer's thread while the fetch goes on:
//   sync_summaries_20000_ms   list rows fetched and stored as they stream
//                             in (goal ≤ 2,000 ms)
//   sync_full_20000_ms        whole messages fetched, parsed and stored as
//                             they stream in
//   sync_*_store_part_ms      the time of the batch commits, which overlap
//                             the fetch
//   mbsync_full_20000_ms      the same download by mbsync (isync) into a
//                             Maildir on the same disk, in the same run
//   sync_vs_mbsync            the ratio of the two (goal ≤ 1.0)
//   sync_full_peak_rss_above_idle_mb  peak resident memory of the full
//                             download above the size before it (goal < 64)
// Prints one "name value unit" line per figure.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/mail/imap/connect.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/imap/summary.h"
#include "core/records/account.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/cache/messages_batch.h"
#include "core/storage/cache/streaming_batch.h"
#include "shim/runtime.h"
#include "support/process_memory.h"
#include "support/bench_print.h"
#include "support/temp_dir.h"
#include "settings_sync_part.h"

namespace fs = std::filesystem;
namespace asio = boost::asio;
using namespace kelv::core;
using namespace kelv::core::mail::imap;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMessages = 20000;
const std::string kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_sync: %s\n", what.c_str());
  std::exit(1);
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each id <x> of the Message-ID, In-Reply-To and References fields (and
// their continuation lines) becomes <x.rK>, so that replica K keeps its
// threads whole and shares no id with another replica.
std::string replica(const std::string& message, int k) {
  const auto split = message.find("\n\n");
  const std::string head = message.substr(0, split);
  std::string out;
  bool ids = false;
  std::istringstream lines(head);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || (line[0] != ' ' && line[0] != '\t')) {
      std::string lower = line.substr(0, 12);
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      ids = lower.starts_with("message-id:") || lower.starts_with("in-reply-to:") || lower.starts_with("references:");
    }
    if (ids) {
      std::string rewritten;
      std::size_t p = 0;
      for (;;) {
        const auto lt = line.find('<', p);
        const auto gt = lt == std::string::npos ? std::string::npos : line.find('>', lt + 1);
        const bool id = gt != std::string::npos && line.find_first_of("< \t", lt + 1) > gt;
        if (!id) {
          rewritten += line.substr(p);
          break;
        }
        rewritten += line.substr(p, gt - p) + ".r" + std::to_string(k) + ">";
        p = gt + 1;
      }
      line = rewritten;
    }
    out += line + "\n";
  }
  if (split != std::string::npos) out += message.substr(split + 1);
  return out;
}

void fill(const fs::path& maildir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(KELV_BENCH_CORPUS))
    if (e.path().extension() == ".eml") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  if (files.empty()) die("no corpus in " KELV_BENCH_CORPUS);
  std::vector<std::string> seeds;
  for (const auto& f : files) seeds.push_back(read_file(f));
  for (int i = 0; i < kMessages; ++i) {
    const auto& seed = seeds[static_cast<std::size_t>(i) % seeds.size()];
    const int k = i / static_cast<int>(seeds.size());
    std::ofstream(maildir / "cur" / (std::to_string(1700000000 + i) + ".M" + std::to_string(i) + ".bench:2,"),
                  std::ios::binary)
        << replica(seed, k);
  }
}


int run_mbsync(const fs::path& dir, const kelv::test::DovecotServer& server) {
  const fs::path pass = dir / "pass", store = dir / "mbsync", conf = dir / "mbsyncrc";
  std::ofstream(pass) << kelv::test::DovecotServer::password << "\n";
  fs::create_directories(store);
  std::ofstream(conf) << "IMAPAccount bench\nHost localhost\nPort " << server.imaps_port()
                      << "\nUser " << kelv::test::DovecotServer::user << "\nPassCmd \"head -n1 " << pass.string()
                      << "\"\nSSLType IMAPS\nCertificateFile " << server.cert_file().string()
                      << "\n\nIMAPStore remote\nAccount bench\n\nMaildirStore local\nPath " << store.string()
                      << "/\nInbox " << (store / "INBOX").string()
                      << "\n\nChannel bench\nFar :remote:\nNear :local:\nPatterns INBOX\nSync Pull\nCreate Near\n"
                         "SyncState *\n";
  const std::string cmd = "mbsync -q -c '" + conf.string() + "' bench";
  const int rc = std::system(cmd.c_str());
  if (rc != 0) return -1;
  int n = 0;
  for (const char* sub : {"cur", "new"})
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(store / "INBOX" / sub)) ++n;
  return n;
}

}  // namespace

int main() {
  // The settings synchronisation's figures need no mail server.
  const bool settings_ok = kelv::bench::run_settings_sync_figures(kKey);
  std::string why;
  auto server = kelv::test::DovecotServer::start(why, fill);
  if (!server) die("no Dovecot: " + why);
  setenv("SSL_CERT_FILE", server->cert_file().c_str(), 1);
  kelv::test::TempDir dir;

  auto db = storage::db_open(dir.path() / "kelv-mails.sqlite", kKey, {}, storage::OpenOptions{});
  if (!db) die("open: " + db.error().text());
  records::Account account;
  account.id = "acc";
  account.email = kelv::test::DovecotServer::user;
  account.imapHost = account.smtpHost = "localhost";
  account.imapPort = server->imaps_port();
  account.smtpPort = 465;
  if (auto r = storage::account_insert(**db, account); !r) die("account: " + r.error().text());
  const ImapTarget target{"localhost", server->imaps_port(), "ssl", std::nullopt, kelv::test::DovecotServer::user};
  const SessionCredential cred{SessionCredential::Password{kelv::test::DovecotServer::password}};

  // List rows: UID FETCH of the list attributes, each row stored in the
  // batch in flight as it arrives.
  std::vector<std::uint32_t> uids;
  std::size_t rows = 0;
  double summaries_store_ms = 0, full_store_ms = 0;
  auto t = Clock::now();
  auto listed = kelv::shim::block_on([&]() -> asio::awaitable<std::string> {
    auto c = co_await connect_imap(target, cred);
    if (!c) co_return "connect: " + c.error().text();
    if (auto s = co_await c->select("INBOX", std::chrono::seconds(60)); !s) co_return "select";
    auto found = co_await c->uid_search("ALL", std::chrono::seconds(60));
    if (!found) co_return "search";
    uids = *found;
    storage::StreamingWriteBatch<records::MailListItem> batch([&](std::span<const records::MailListItem> part) {
      const auto w = Clock::now();
      auto r = storage::envelopes_upsert_batch_with_rules(**db, account.id, "INBOX", part,
                                                          std::vector<std::optional<std::string>>(part.size()));
      summaries_store_ms += ms_since(w);
      return r;
    });
    std::string failed;
    auto fetched = co_await c->uid_fetch_each(
        uids, kListAttributesPreview,
        [&](FetchOutcome&& o) {
          if (!o || !failed.empty()) return;
          if (auto r = batch.add(list_row_from_fetch("INBOX", *o)); !r) failed = r.error().text();
          ++rows;
        },
        std::chrono::seconds(300));
    if (!fetched) co_return "fetch";
    if (auto r = batch.flush(); !r) co_return r.error().text();
    (void)co_await c->logout(std::chrono::seconds(5));
    co_return failed;
  });
  const double summaries_ms = ms_since(t);
  if (!listed || !listed->empty()) die("summaries: " + (listed ? *listed : std::string("task failed")));
  if (rows != static_cast<std::size_t>(kMessages)) die("summaries: " + std::to_string(rows) + " rows");
  kelv::bench::print("sync_summaries_20000_ms", summaries_ms, "ms");
  kelv::bench::print("sync_summaries_store_part_ms", summaries_store_ms, "ms");

  // Whole messages: parsed (signatures checked) and stored as they arrive.
  kelv::bench::reset_peak();
  const long idle_kb = kelv::bench::status_kib("VmRSS:");
  std::size_t stored = 0;
  t = Clock::now();
  FullBodyOptions options;
  options.fetch = std::chrono::seconds(600);
  auto full = kelv::shim::block_on([&]() -> asio::awaitable<std::string> {
    storage::StreamingWriteBatch<records::MailDetail> batch([&](std::span<const records::MailDetail> part) {
      const auto w = Clock::now();
      auto r = storage::messages_store_full_batch(**db, account.id, "INBOX", part);
      full_store_ms += ms_since(w);
      return r;
    });
    auto r = co_await fetch_full_bodies_each(
        target, cred, "INBOX", uids,
        [&](records::MailDetail&& d) -> Result<void> {
          ++stored;
          return batch.add(std::move(d));
        },
        options);
    if (!r) co_return r.error().text();
    if (auto f = batch.flush(); !f) co_return f.error().text();
    co_return std::string();
  });
  const double full_ms = ms_since(t);
  const long peak_kb = kelv::bench::status_kib("VmHWM:");
  if (!full || !full->empty()) die("full download: " + (full ? *full : std::string("task failed")));
  if (stored != static_cast<std::size_t>(kMessages)) die("full download: " + std::to_string(stored) + " messages");
  kelv::bench::print("sync_full_20000_ms", full_ms, "ms");
  kelv::bench::print("sync_full_store_part_ms", full_store_ms, "ms");

  t = Clock::now();
  const int synced = run_mbsync(dir.path(), *server);
  const double mbsync_ms = ms_since(t);
  if (synced != kMessages) die("mbsync: " + std::to_string(synced) + " messages");
  kelv::bench::print("mbsync_full_20000_ms", mbsync_ms, "ms");
  kelv::bench::print("sync_vs_mbsync", full_ms / mbsync_ms, "ratio");
  kelv::bench::print("sync_full_peak_rss_above_idle_mb", static_cast<double>(peak_kb - idle_kb) / 1024.0, "MB");
  return settings_ok ? 0 : 1;
}
