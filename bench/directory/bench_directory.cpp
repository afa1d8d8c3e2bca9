// Figures of the maker-account client:
//   auth_derivation_ms          goal <= 400 ms
//   openssl_scrypt_ms           the same scrypt (N 65,536, r 8, p 1) straight through OpenSSL
//   auth_derivation_vs_openssl  goal <= 1.3
//   sign_in_round_trip_ms       auth parameters and login, derivation excluded; goal <= 50 ms
//   autoverify_scan_3x5000_ms   one full scan pass over 3 folders of 5,000 messages each on a
//                               private Dovecot, nothing to find (every step runs); goal <= 300 ms
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>

#include "core/api/autoverify/scan.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/api/directory/account_auth.h"
#include "core/api/directory/account_endpoints.h"
#include "core/api/directory/directory_request.h"
#include "shim/runtime.h"
#include "support/bench_print.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "support/directory_stand_in.h"

namespace dir = kelv::core::api::directory;

namespace {

// Both timings run on the same password in one process, so the printed ratio depends far less on
// the speed of the machine than the two millisecond figures do.
void bench_derivation() {
  const std::string password = "correct horse battery";
  const std::string salt = "0123456789abcdef0123456789abcdef";
  const double ours = kelv::bench::median_ms(5, [&] {
    auto r = dir::compute_account_auth(password, salt);
    // A failed derivation ends the whole program with status 1 before a figure is printed, so a
    // timing of the error path can't pass for a result.
    if (!r) {
      std::fprintf(stderr, "derivation failed: %s\n", r.error().text().c_str());
      std::exit(1);
    }
    kelv::bench::keep(*r);
  });
  // The label and the salt are joined without a separator, and the salt goes in as its 32 text
  // characters, not as 16 decoded bytes. Changing either would make OpenSSL work on another input
  // than the one meant for comparison.
  const std::string full = std::string(dir::kAccountAuthLabel) + salt;
  const double theirs = kelv::bench::median_ms(5, [&] {
    unsigned char out[32];
    // Scrypt needs about 128 * N * r bytes: 128 * 65,536 * 8 is 64 MiB. The limit of 80 MiB leaves
    // room above that; OpenSSL's default limit of 32 MiB would refuse these parameters.
    EVP_PBE_scrypt(password.data(), password.size(), reinterpret_cast<const unsigned char*>(full.data()), full.size(),
                   65536, 8, 1, 80ull * 1024 * 1024, out, sizeof out);
    kelv::bench::keep(out[0]);
  });
  kelv::bench::print("auth_derivation_ms", ours, "ms");
  kelv::bench::print("openssl_scrypt_ms", theirs, "ms");
  // Below 1 the client's derivation is the faster one; 260 ms against 200 ms gives 1.3, just
  // within the goal.
  kelv::bench::print("auth_derivation_vs_openssl", ours / theirs, "ratio");
}

void bench_sign_in_round_trip() {
  kelv::test::DirectoryStandIn stand_in;
  const std::string account = stand_in.add_account("alice@example.com", "correct horse");
  // The login below posts this same string of 64 characters as its auth value, which is how the
  // round trip avoids the cost of scrypt.
  stand_in.set_auth_value(account, std::string(64, 'a'));
  kelv::core::api::DirectoryConfig config;
  config.base_url = stand_in.directory_url();
  config.api_base_url = stand_in.api_url();
  const std::string login_url = stand_in.api_url() + "/v1/account/login";
  // One sample is two requests in sequence: login is sent only once auth-params has answered 200,
  // so the figure is the sum of both waits and not the longer of them.
  auto round_trip = [&] {
    auto r = kelv::shim::block_on([&]() -> boost::asio::awaitable<bool> {
      auto params = dir::email_post_request(stand_in.api_url() + "/v1/account/auth-params", "alice@example.com",
                                            dir::Json::object());
      auto p = co_await dir::send_directory_request(std::move(params));
      if (!p || p->status != 200) co_return false;
      auto login = dir::email_post_request(login_url, "alice@example.com", dir::Json{{"auth", std::string(64, 'a')}});
      auto l = co_await dir::send_directory_request(std::move(login));
      co_return l && l->status == 200;
    });
    // The outer test catches a failure of block_on itself, the inner one a request that failed or
    // answered something other than 200. Either ends the program, so a broken exchange is never
    // counted as a fast one.
    if (!r || !*r) {
      std::fprintf(stderr, "sign-in round trip failed\n");
      std::exit(1);
    }
  };
  // The first trip carries one-off setup costs and stays out of the 21 timed ones.
  round_trip();  // warm up
  kelv::bench::print("sign_in_round_trip_ms", kelv::bench::median_ms(21, round_trip), "ms");
}

}  // namespace

// Maildir++ folders written before the server starts: INBOX and two junk
// folders, mostly other senders, one in fifty from the directory's sender
// with a subject the rules turn down (so the date search finds them).
void bench_autoverify_scan() {
  namespace av = kelv::core::api::autoverify;
  namespace imap = kelv::core::mail::imap;
  // Three folders make 15,000 messages. One in fifty is 100 per folder, so 300 messages get past a
  // search by sender and have to be turned down later.
  constexpr int kPerFolder = 5000;
  const std::vector<std::string> folders = {"INBOX", "Spam", "Junk"};
  std::string why;
  auto server = kelv::test::DovecotServer::start(
      why,
      [&](const std::filesystem::path& md) {
        for (const auto& folder : folders) {
          // In Maildir++ the root directory is INBOX itself and other folders are subdirectories
          // with a leading dot, so "Spam" is written to ".Spam".
          const auto root = folder == "INBOX" ? md : md / ("." + folder);
          for (const char* sub : {"cur", "new", "tmp"}) std::filesystem::create_directories(root / sub);
          for (int i = 1; i <= kPerFolder; ++i) {
            // The counter keeps names unique within a folder: message 1 becomes
            // "1700000001.M1.scan:2,S". The suffix ":2,S" marks it as seen, and such names belong
            // in cur.
            std::ofstream f(root / "cur" / (std::to_string(1700000000 + i) + ".M" + std::to_string(i) + ".scan:2,S"),
                            std::ios::binary);
            const bool directory = i % 50 == 0;
            f << "From: " << (directory ? "Kelvaran <verify@dir.test>" : "Sender <s" + std::to_string(i) + "@example.org>")
              << "\r\nAuthentication-Results: mx.example.test; dmarc=pass header.from="
              << (directory ? "dir.test" : "example.org") << "\r\nTo: alice@example.test\r\nSubject: " << (directory ? "Re: Kelvaran " : "Message ") << i
              << "\r\nDate: Tue, 1 Jul 2025 10:00:00 +0000\r\nMessage-ID: <" << folder << i
              << "@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBody of message " << i << ".\r\n";
          }
        }
      },
      false, {}, false, true);
  if (!server) {
    std::fprintf(stderr, "no Dovecot: %s\n", why.c_str());
    return;
  }
  // OpenSSL takes its default trusted certificates from this variable, so it has to be set before
  // the connection below is opened.
  setenv("SSL_CERT_FILE", server->cert_file().c_str(), 1);
  const imap::ImapTarget target{"localhost", server->imaps_port(), "ssl", std::nullopt, kelv::test::DovecotServer::user};
  const imap::SessionCredential cred{imap::SessionCredential::Password{kelv::test::DovecotServer::password}};
  // Requested on the messages' date, nonce absent from every message.
  const av::VerificationRequest request{"alice@example.test", "verify@dir.test", 1751364000, std::string(64, 'f')};
  const av::ScanFolders scan_folders{folders, {}};
  auto tried = std::make_shared<av::TriedCodes>();
  // Stays negative when no session opens, and then no figure is printed.
  double best = -1;
  (void)kelv::shim::block_on([&]() -> boost::asio::awaitable<int> {
    // All seven passes share this session, so connecting and logging in are not part of the
    // figure.
    auto c = co_await imap::connect_imap(target, cred);
    if (!c) {
      std::fprintf(stderr, "no session: %s\n", c.error().text().c_str());
      co_return 0;
    }
    std::vector<double> runs;
    for (int k = 0; k < 7; ++k) {
      const auto t = std::chrono::steady_clock::now();
      // The time passed in is 120 seconds after the request: 10:02:00 UTC for messages dated
      // 10:00:00.
      auto r = co_await av::scan_autoverify_mails(*c, request, tried, scan_folders, request.requested_at + 120, true, "imap.example.test");
      runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
      // With the nonce absent, a pass should succeed and find nothing. An error or a find is
      // reported, but its time still counts among the runs.
      if (!r || *r) std::fprintf(stderr, "scan: unexpected result\n");
    }
    std::sort(runs.begin(), runs.end());
    // Despite the variable's name this is the median: index 7 / 2 = 3, the fourth of seven sorted
    // times.
    best = runs[runs.size() / 2];
    (void)co_await c->logout(std::chrono::seconds(5));
    co_return 0;
  });
  if (best >= 0) kelv::bench::print("autoverify_scan_3x5000_ms", best, "ms");
}

int main() {
  bench_derivation();
  bench_sign_in_round_trip();
  bench_autoverify_scan();
  return 0;
}
