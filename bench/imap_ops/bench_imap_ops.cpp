// IMAP operation figures against a local Dovecot (best of three runs):
//   list_status_200_folders_ms     LIST and STATUS of 200 folders, roles and
//                                  order included (goal ≤ 1 s)
//   imaplib_list_status_200_ms     the same LIST and STATUS from Python's
//                                  imaplib in the same run (goal: ours not slower)
//   flag_100_messages_ms           UID STORE of a flag on 100 messages, one
//                                  command each, refusals checked (goal ≤ 1 s)
//   fetch_new_since_2000_ms        fetch_new_since over 2,000 new messages,
//                                  structure pass included (goal ≤ 2 s)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/imap/fetches.h"
#include "core/mail/imap/flags.h"
#include "core/mail/imap/folders.h"
#include "shim/runtime.h"
#include "support/maildir_fill.h"
#include "support/python_timing.h"

using namespace kelv::core::mail::imap;
namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Counts the folders that exist beforehand too: 197 are created below and three are already there.
constexpr int kFolders = 200;
constexpr int kMessages = 2000;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The script starts its clock after login, so only LIST and the STATUS commands are timed. It
// hands names back to STATUS exactly as the server quoted them, which "Folder 1" needs because of
// its space.
double imaplib_list_status(const kelv::test::DovecotServer& server) {
  const std::string script =
      "import imaplib, ssl, time, sys, re\n"
      "ctx = ssl.create_default_context(cafile=sys.argv[2])\n"
      "m = imaplib.IMAP4_SSL('localhost', int(sys.argv[1]), ssl_context=ctx)\n"
      "m.login(sys.argv[3], sys.argv[4])\n"
      "t = time.perf_counter()\n"
      "typ, data = m.list('\"\"', '*')\n"
      "names = []\n"
      "for line in data:\n"
      "    mo = re.match(rb'\\((.*?)\\) (\"[^\"]*\"|NIL) (.*)$', line)\n"
      "    names.append(mo.group(3).decode())\n"
      "for n in names:\n"
      "    m.status(n, '(MESSAGES UNSEEN)')\n"
      "print('%.1f' % ((time.perf_counter() - t) * 1000))\n"
      "m.logout()\n";
  // The order matters: the script reads port, certificate file, user and password by position, as
  // sys.argv[1] to sys.argv[4].
  return kelv::bench::python_timing_ms(script, {std::to_string(server.imaps_port()), server.cert_file().string(),
                                                 kelv::test::DovecotServer::user, kelv::test::DovecotServer::password});
}

}  // namespace

int main() {
  std::string why;
  auto server = kelv::test::DovecotServer::start(
      why, [](const std::filesystem::path& md) { kelv::bench::fill_maildir(md, kMessages); });
  // A machine without Dovecot gets a message and status 0, so the missing server doesn't count as
  // a failed benchmark.
  if (!server) {
    std::fprintf(stderr, "no Dovecot: %s\n", why.c_str());
    return 0;
  }
  // Must precede the connection, since OpenSSL looks here for its default trusted certificates.
  // The Python script gets the same file as an argument instead.
  setenv("SSL_CERT_FILE", server->cert_file().c_str(), 1);
  const ImapTarget target{"localhost", server->imaps_port(), "ssl", std::nullopt, kelv::test::DovecotServer::user};
  const SessionCredential cred{SessionCredential::Password{kelv::test::DovecotServer::password}};

  double list_ms = 1e9, flag_ms = 1e9, fetch_ms = 1e9;
  std::size_t listed = 0, fetched = 0;
  (void)kelv::shim::block_on([&]() -> asio::awaitable<int> {
    auto c = co_await connect_imap(target, cred);
    if (!c) {
      std::fprintf(stderr, "%s\n", c.error().text().c_str());
      co_return 0;
    }
    // INBOX, Sent and Trash exist already.
    for (int i = 1; i <= kFolders - 3; ++i) (void)co_await c->create("Folder " + std::to_string(i), 10s);
    // Folder creation is finished by now and stays untimed. Listing comes before INBOX is
    // selected.
    for (int run = 0; run < 3; ++run) {
      auto t = Clock::now();
      auto folders = co_await list_folders_on(*c);
      list_ms = std::min(list_ms, ms_since(t));
      if (folders) listed = folders->size();
    }
    (void)co_await c->select("INBOX", 10s);
    // The runs set, clear and set the flag again, so each STORE changes something; repeating the
    // same value would time commands with nothing to do. The fastest run may therefore be of
    // either kind.
    for (int run = 0; run < 3; ++run) {
      auto t = Clock::now();
      for (std::uint32_t uid = 1; uid <= 100; ++uid) {
        auto r = co_await store_flag_on(*c, uid, "\\Flagged", run % 2 == 0);
        // A refusal is printed and the loop goes on, so the time still covers 100 commands.
        if (!r) std::fprintf(stderr, "%s\n", r.error().text().c_str());
      }
      flag_ms = std::min(flag_ms, ms_since(t));
    }
    // The same starting point is passed in each run, so the three runs ask for the same messages
    // and their times can be compared.
    for (int run = 0; run < 3; ++run) {
      auto t = Clock::now();
      auto r = co_await fetch_new_since(*c, "INBOX", 1);
      fetch_ms = std::min(fetch_ms, ms_since(t));
      if (r) fetched = r->rows.size();
    }
    (void)co_await c->logout(5s);
    co_return 0;
  });
  // These two checks tell whether the figures cover the full workload. A short count goes to the
  // error output, while the figures are still printed.
  if (listed != kFolders) std::fprintf(stderr, "listed %zu folders\n", listed);
  if (fetched != kMessages) std::fprintf(stderr, "fetched %zu rows\n", fetched);
  double theirs = 1e9;
  // Runs after the client's own session has ended, so the two don't compete for the server, and
  // over the same folders, which remain on it. Both sides keep the best of three.
  for (int run = 0; run < 3; ++run) theirs = std::min(theirs, imaplib_list_status(*server));
  std::printf("list_status_200_folders_ms %.1f ms\n", list_ms);
  std::printf("imaplib_list_status_200_ms %.1f ms\n", theirs);
  std::printf("flag_100_messages_ms %.1f ms\n", flag_ms);
  std::printf("fetch_new_since_2000_ms %.1f ms\n", fetch_ms);
  return 0;
}
