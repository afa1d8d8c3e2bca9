// The program's start with 100,000 cached messages, as a user meets it:
// from exec of the real kelvaran binary to the first painted page of the
// list, then its resident size and thread count after 60 s idle. Goals:
// first painted list at most 0.7 s (the time set for where Thunderbird, the
// peer, is not installed; see startup_run.py), idle resident size at most
// 150 MB.
//
// The cache is the one the program's own download writes: a private
// Dovecot over TLS on loopback holds the real list mail of
// bench/data/mail-corpus replicated to 100,000 messages in INBOX, its
// folders settled as a real server's are, and start_offline_download
// (summaries, bodies, index and conversations, as the address settings
// page starts it) fills a fresh data folder. The server stays up for the
// starts, each of which copies that folder, so that the program's first
// server check meets a live server with the same mail. The starts run in
// startup_run.py, on the end-to-end harness's private X server, session bus
// and keyring, with the binary's default renderer, whose name it prints.
// KELV_BENCH_BINARY times another build of the program; KELV_BENCH_DETAIL=1
// lists the threads by name and the memory by kind; KELV_BENCH_KEEP_LOG=path
// keeps the program's last log; KELV_BENCH_IDLE_S shortens the idle wait;
// KELV_BENCH_STARTUP_RUNS sets the number of starts (5); a "{}" in
// KELV_BENCH_KEEP_LOG keeps every start's log under its number;
// KELV_BENCH_STARTUP_MESSAGES=n caches n messages instead of 100,000 (the
// figures keep their names); KELV_BENCH_RENDERERS=opengl,software
// alternates the starts between the two renderers and prints each one's
// figures and their ratios pair by pair; KELV_BENCH_SCREENSHOT=path keeps
// the screen after the last start's reading; KELV_BENCH_SMAPS=path keeps
// the memory map of the last start after its idle wait.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/keyring/keyring.h"
#include "support/bench_checks.h"
#include "support/bench_print.h"
#include "support/mail_download.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using kelv::test::DovecotServer;

namespace {

std::uintmax_t folder_bytes(const fs::path& dir) {
  std::uintmax_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) n += e.file_size();
  return n;
}

}  // namespace

int main() {
  int messages = 100000;
  if (const char* n = std::getenv("KELV_BENCH_STARTUP_MESSAGES")) messages = std::max(1, std::atoi(n));
  std::string why;
  std::uint64_t wire = 0;
  auto server = DovecotServer::start(
      why, [&](const fs::path& maildir) { wire = kelv::bench::fill_corpus_maildir(maildir, messages, 1); }, false, {},
      false, true);
  if (!server) kelv::bench::die("no Dovecot", why);
  // The server's certificate trusted as a real server's is, here and in the
  // program started below.
  setenv("SSL_CERT_FILE", server->cert_file().c_str(), 1);
  kelv::test::TempDir work;
  if (!kelv::bench::settle_server(work.path(), *server)) kelv::bench::die("settle", "the server's folders");
  kelv::bench::print("startup_server_message_mb", static_cast<double>(wire) / (1024.0 * 1024.0), "MB");

  const fs::path data = work.path() / "data";
  fs::create_directories(data);
  std::string account;
  {
    const auto t = std::chrono::steady_clock::now();
    kelv::bench::AppPath app(*server, data);
    if (!app.download()) kelv::bench::die("download", "the download did not end done");
    kelv::bench::print("startup_cache_download_wall_ms", kelv::bench::ms_since(t), "ms");
    account = app.account_id();
  }
  kelv::bench::print("startup_cache_mb", static_cast<double>(folder_bytes(data)) / (1024.0 * 1024.0), "MB");

  const char* binary = std::getenv("KELV_BENCH_BINARY");
  std::vector<std::string> args{"/usr/bin/python3",
                                KELV_STARTUP_RUN,
                                "--binary",
                                binary && *binary ? binary : KELV_APP_BINARY,
                                "--data",
                                data.string(),
                                "--key",
                                kelv::bench::kCacheKey,
                                "--key-entry",
                                std::string(kelv::core::keyring::kCacheKeyEntry),
                                "--service",
                                std::string(kelv::core::keyring::kService),
                                "--harness",
                                KELV_E2E_DIR,
                                "--account",
                                account,
                                "--password",
                                DovecotServer::password,
                                "--cert-file",
                                server->cert_file().string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::perror("python3");
    return 1;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
