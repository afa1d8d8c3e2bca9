// Report figures: 10,000 notices parsed (a mix of delivery reports, read
// receipts and plain bounces; goal < 1 s) and the first delivery-notice scan
// of a 20,000-message INBOX on a private Dovecot (goal < 5 s), and 1,000
// newsletter copies through the SMTP sink with no pause between copies
// (goal < 20 s).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/lists/newsletter_delivery.h"
#include "core/lists/newsletter_sender.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/reports/delivery_status.h"
#include "core/mail/reports/mdn_reader.h"
#include "core/commands/reports/notice_scan.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/features/newsletter_jobs.h"
#include "shim/runtime.h"
#include "support/http_stand_in.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"

namespace {

namespace asio = boost::asio;
namespace reports = kelv::core::mail::reports;
namespace scans = kelv::core::commands::reports;
using kelv::test::DovecotServer;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Three timings run in turn: parsing generated notices, sending a newsletter through a local SMTP
// sink, and scanning the INBOX of a Dovecot server that main fills. The notice builders feed both
// the parser run and that INBOX. Each clock starts once its input and servers are ready, so
// preparation is left out of the figures. The newsletter and scan functions return -1 when they
// could not measure.
const std::string kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
constexpr int kInbox = 20000;

std::string dsn(int n) {
  return "From: MAILER-DAEMON@mx.example.net\r\nTo: me@example.org\r\nSubject: Delivery Status Notification\r\n"
         "Message-ID: <d" + std::to_string(n) + "@mx>\r\nDate: Tue, 01 Jul 2025 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/report; report-type=delivery-status; boundary=\"N\"\r\n\r\n"
         "--N\r\nContent-Type: text/plain\r\n\r\nThe message could not be delivered.\r\n\r\n"
         "--N\r\nContent-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; mx\r\n\r\n"
         "Final-Recipient: rfc822; user" + std::to_string(n) + "@example.com\r\nAction: failed\r\nStatus: 5.1.1\r\n"
         "Diagnostic-Code: smtp; 550 5.1.1 User unknown\r\n\r\n"
         "--N\r\nContent-Type: text/rfc822-headers\r\n\r\nMessage-ID: <s" + std::to_string(n) + "@example.org>\r\n\r\n--N--\r\n";
}

std::string mdn(int n) {
  return "From: reader@example.com\r\nTo: me@example.org\r\nSubject: Read\r\nDate: Tue, 01 Jul 2025 10:00:00 +0000\r\n"
         "MIME-Version: 1.0\r\nContent-Type: multipart/report; report-type=disposition-notification; boundary=\"R\"\r\n\r\n"
         "--R\r\nContent-Type: message/disposition-notification\r\n\r\nFinal-Recipient: rfc822; reader@example.com\r\n"
         "Original-Message-ID: <s" + std::to_string(n) + "@example.org>\r\nDisposition: manual-action/MDN-sent-manually; displayed\r\n\r\n--R--\r\n";
}

// A bounce without any MIME structure: the failed address and the 550 reply stand only in the body
// text, and In-Reply-To names the message concerned.
std::string bounce(int n) {
  return "From: mailer-daemon@relay.example.net\r\nTo: me@example.org\r\nSubject: failure notice\r\n"
         "In-Reply-To: <s" + std::to_string(n) + "@example.org>\r\n\r\n"
         "I wasn't able to deliver your message to the following addresses.\r\n\r\n<user" + std::to_string(n) +
         "@example.net>:\r\n550 sorry, no mailbox here by that name\r\n";
}

double parse_ms() {
  std::vector<std::string> notices;
  // The remainder by 3 picks the kind: 0 a delivery report, 1 a read receipt, 2 a plain bounce,
  // which makes 3,334, 3,333 and 3,333 of them. All are built before the clock starts.
  for (int i = 0; i < 10000; ++i) notices.push_back(i % 3 == 0 ? dsn(i) : i % 3 == 1 ? mdn(i) : bounce(i));
  std::size_t read = 0;
  const auto t0 = Clock::now();
  for (int i = 0; i < 10000; ++i) {
    // The test must match the one that built the list, or a receipt would go to the delivery
    // parser. has_value() adds 1 for a notice that was read and 0 otherwise.
    if (i % 3 == 1) read += reports::parse_mdn_report(notices[i]).has_value();
    else read += reports::parse_delivery_status(notices[i]).has_value();
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  // A shortfall is only reported on stderr; the time is returned all the same.
  if (read != notices.size()) std::fprintf(stderr, "only %zu of %zu notices read\n", read, notices.size());
  return ms;
}

void write_message(const std::filesystem::path& maildir, int n, const std::string& text) {
  char name[64];
  // The padded number gives each message a file name of its own, such as 1700000000.M000050P1.kelv
  // for 50. A repeated name would overwrite the earlier message.
  std::snprintf(name, sizeof name, "1700000000.M%06dP1.kelv", n);
  std::ofstream(maildir / "new" / name, std::ios::binary) << text;
}

// The database is created in a new temporary folder, so each call scans with no record of an
// earlier scan.
double scan_ms(const DovecotServer& server) {
  kelv::test::TempDir dir;
  auto db = kelv::core::storage::db_open(dir.path() / "kelv-mails.sqlite", kKey, {}, {});
  if (!db) return -1;
  const kelv::core::mail::imap::ImapTarget target{"localhost", server.imaps_port(), "ssl", std::nullopt,
                                                  DovecotServer::user};
  const kelv::core::mail::imap::SessionCredential cred{
      kelv::core::mail::imap::SessionCredential::Password{DovecotServer::password}};
  // Stays -1 when the connection or the SELECT fails, because the coroutine then returns before
  // setting it.
  double ms = -1;
  (void)kelv::shim::block_on([&]() -> asio::awaitable<void> {
    auto c = co_await kelv::core::mail::imap::connect_imap(target, cred);
    if (!c || !co_await c->select("INBOX", 30s)) co_return;
    const scans::ScanAccount account{"a1", "me@example.org"};  // not a temporary inside co_await (g++ 12)
    // Connecting, logging in and selecting are already done here, and the logout comes after the
    // clock is read, so only the scan is timed.
    const auto t0 = Clock::now();
    (void)co_await scans::scan_delivery_notices(**db, account, *c);
    ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    (void)co_await c->logout(5s);
  });
  return ms;
}

double newsletter_ms() {
  namespace fs = std::filesystem;
  namespace lists = kelv::core::lists;
  constexpr int kCopies = 1000;
  kelv::test::TempDir dir;
  fs::create_directories(dir.path() / "pki");
  fs::create_directories(dir.path() / "sink");
  const auto pki = kelv::test::make_test_pki(dir.path() / "pki");
  if (pki.self_signed_cert.empty()) return -1;
  // The user and password given to the sink have to match the account's email and the credential
  // built further down.
  kelv::test::ScriptPeer sink({"/usr/bin/python3", KELV_SMTP_SINK, (dir.path() / "sink").string(), "--user",
                               "me@example.org", "--password", "pw", "--tls", "implicit", "--cert",
                               pki.self_signed_cert.string(), "--key", pki.self_signed_key.string()});
  // Port 0 means the sink did not come up, so there is nothing to send to.
  if (sink.port() == 0) return -1;
  kelv::test::HttpStandIn service;
  service.route("/v1/lists/l1", kelv::test::reply(200, {}, R"({"name":"News","listId":"<news.example>"})"));
  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; i < kCopies; ++i) {
    items.push_back({{"id", "s" + std::to_string(i)},
                     {"email", "user" + std::to_string(i) + "@example.net"},
                     {"unsubscribeUrl", "https://lists.example/u/" + std::to_string(i)}});
  }
  // One reply holds the whole list: total equals the number of items, 1,000.
  service.route("/v1/lists/l1/subscribers",
                kelv::test::reply(200, {}, nlohmann::json{{"items", items}, {"total", kCopies}}.dump()));
  auto db = kelv::core::storage::db_open(dir.path() / "kelv-mails.sqlite", kKey, {}, {});
  if (!db) return -1;
  kelv::core::records::NewsletterJob job;
  job.id = "bench";
  job.accountId = "a1";
  job.listId = "l1";
  job.listName = "News";
  job.subject = "Bulletin";
  job.body_text = "Hello.";
  job.status = "running";
  // The send loop is given only the id "bench", so the job must be in the database before it
  // starts.
  if (!kelv::core::storage::newsletter_job_insert(**db, job)) return -1;
  kelv::core::records::Account account;
  account.id = "a1";
  account.email = "me@example.org";
  account.smtpHost = "localhost";
  account.smtpPort = sink.port();
  const kelv::core::mail::imap::SessionCredential cred{kelv::core::mail::imap::SessionCredential::Password{"pw"}};
  lists::NewsletterEnv env;
  // A borrowed pointer: db keeps ownership and has to outlive the send loop.
  env.db = db->get();
  env.account = [&](std::string_view) -> kelv::core::Result<kelv::core::records::Account> { return account; };
  env.lists = [&]() -> kelv::core::Result<lists::ListsSession> {
    return lists::ListsSession{{service.url(""), "tok"}, kelv::core::api::build_lists_http_client(), 1};
  };
  env.open_sender = [&](const kelv::core::records::Account& a)
      -> asio::awaitable<kelv::core::Result<lists::CopySender>> {
    // The sink's certificate is self-signed, so its SHA-256 is passed along. SSL_CERT_FILE is no
    // help here, as main sets it only after this run.
    co_return lists::smtp_copy_sender(a, cred, {}, pki.self_signed_sha256);
  };
  env.pause_between = std::chrono::milliseconds(0);
  const auto t0 = Clock::now();
  auto r = kelv::shim::block_on([&]() -> asio::awaitable<kelv::core::Result<void>> {
    co_return co_await lists::newsletter_send_loop(env, "bench");
  });
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  auto done = kelv::core::storage::newsletter_job_get(**db, "bench");
  // The order matters: r is tested before *r is read, and done before its count. A run that sent
  // 999 copies returns -1, since its time would not stand for 1,000.
  if (!r || !*r || !done || done->sent != kCopies) {
    std::fprintf(stderr, "newsletter run incomplete: %lld sent\n", done ? static_cast<long long>(done->sent) : -1LL);
    return -1;
  }
  return ms;
}

}  // namespace

int main() {
  double parse = 1e9;
  // The fastest of three runs is kept, which leaves out slowdowns from other load on the machine.
  for (int i = 0; i < 3; ++i) parse = std::min(parse, parse_ms());
  std::printf("notices_parsed_10000_ms %.1f ms\n", parse);
  std::printf("newsletter_copies_1000_ms %.1f ms\n", newsletter_ms());

  std::string why;
  // The callback writes 20,000 messages into the server's maildir, numbered from 1; those
  // divisible by 50 are delivery reports, 400 in all.
  auto server = DovecotServer::start(why, [](const std::filesystem::path& md) {
    // One notice in fifty; the rest ordinary mail.
    for (int i = 1; i <= kInbox; ++i)
      write_message(md, i, i % 50 == 0 ? dsn(i)
                                       : "From: friend@example.com\r\nTo: me@example.org\r\nSubject: note " +
                                             std::to_string(i) + "\r\nMessage-ID: <n" + std::to_string(i) +
                                             "@example.com>\r\n\r\nHello\r\n");
  });
  if (!server) {
    std::fprintf(stderr, "no Dovecot: %s\n", why.c_str());
    // Without Dovecot the program still ends with success, having printed the first two figures.
    return 0;
  }
  // Must precede scan_ms, whose TLS connection has to accept this server's own certificate;
  // OpenSSL takes its default CA file from this variable.
  setenv("SSL_CERT_FILE", server->cert_file().string().c_str(), 1);
  std::printf("first_notice_scan_20000_ms %.1f ms\n", scan_ms(*server));
  return 0;
}
