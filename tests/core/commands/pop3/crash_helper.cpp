// Runs one POP3 fetch and kills its own process (SIGKILL, no clean-up at
// all) once `kill_after` messages are stored: the crash-safety test checks
// what a crash in the middle of a session leaves behind. With "delete" as
// the last argument the account leaves no mail on the server.
//   pop3_crash_helper DB KEY PORT PIN USER PASSWORD KILL_AFTER [delete]
#include <csignal>
#include <cstdio>
#include <string>

#include "core/commands/pop3/fetch.h"
#include "core/storage/db/cache_db.h"
#include "shim/runtime.h"

int main(int argc, char** argv) {
  namespace pop3 = kelv::core::commands::pop3;
  if (argc != 8 && !(argc == 9 && std::string(argv[8]) == "delete")) {
    std::fprintf(stderr, "usage: %s DB KEY PORT PIN USER PASSWORD KILL_AFTER [delete]\n", argv[0]);
    return 2;
  }
  auto db = kelv::core::storage::db_open(argv[1], argv[2], {}, {});
  if (!db) {
    std::fprintf(stderr, "open: %s\n", db.error().text().c_str());
    return 3;
  }
  kelv::core::records::Account account;
  account.id = "pop";
  account.email = argv[5];
  account.imapHost = "127.0.0.1";
  account.imapPort = static_cast<std::uint16_t>(std::stoi(argv[3]));
  account.protocol = kelv::core::records::IncomingProtocol::Pop3;
  account.pop3.leaveOnServer = argc != 9;
  pop3::Pop3FetchOptions options;
  options.pinned_cert_sha256 = argv[4];
  const std::size_t kill_after = std::stoul(argv[7]);
  options.on_progress = [&](std::size_t done, std::size_t) {
    if (done == kill_after) std::raise(SIGKILL);
  };
  kelv::core::mail::imap::SessionCredential cred{kelv::core::mail::imap::SessionCredential::Password{argv[6]}};
  auto r = kelv::shim::block_on([&]() -> boost::asio::awaitable<kelv::core::Result<pop3::Pop3SyncStats>> {
    co_return co_await pop3::pop3_sync(**db, account, cred, options);
  });
  std::fprintf(stderr, "fetch ended without the kill: %s\n",
               r && *r ? "ok" : (r ? r->error().text().c_str() : "task failed"));
  return 4;
}
