// What one step of a benchmark cost, measured the same way for this process
// and for a peer program run beside it: wall time, CPU time (user and
// system, with the children the step waited for, such as gpg), peak
// resident memory, and, from a private Dovecot's log, the bytes its IMAP or
// POP3 processes wrote to the client and the sessions they served.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bench_print.h"
#include "support/process_memory.h"

namespace kelv::bench {

struct RunCost {
  double wall_ms = 0;
  double cpu_ms = 0;
  double peak_rss_mb = 0;
  std::uint64_t server_bytes = 0;  // written by the server's mail processes
  int sessions = 0;                // sign-ins the server served
  bool ok = true;
};

// The server's side of a step: the bytes of the sessions that ended (IMAP's
// "out=" figure; for POP3, the "retr=count/bytes" of its logout line) and
// the "Login:" lines of the sessions that began after mark(). Dovecot's log
// process writes a little after the fact, so since() waits a moment.
class ServerLog {
 public:
  explicit ServerLog(std::filesystem::path log) : log_(std::move(log)) {}
  void mark() {
    std::error_code ec;
    offset_ = std::filesystem::file_size(log_, ec);
    if (ec) offset_ = 0;
  }
  void since(RunCost& cost) const {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    std::ifstream in(log_);
    in.seekg(static_cast<std::streamoff>(offset_));
    for (std::string line; std::getline(in, line);) {
      if (line.find("-login: Info: Login: ") != std::string::npos) ++cost.sessions;
      const auto out = line.find(" out=");
      if (out != std::string::npos && line.find("imap(") != std::string::npos)
        cost.server_bytes += std::strtoull(line.c_str() + out + 5, nullptr, 10);
      const auto retr = line.find("retr=");
      const auto slash = retr == std::string::npos ? std::string::npos : line.find('/', retr);
      if (slash != std::string::npos && line.find("pop3(") != std::string::npos)
        cost.server_bytes += std::strtoull(line.c_str() + slash + 1, nullptr, 10);
    }
  }

 private:
  std::filesystem::path log_;
  std::uintmax_t offset_ = 0;
};

inline double cpu_ms_of(const rusage& u) {
  return (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Runs `step` in this process. Its peak is this process's peak during the
// step (the peak counter is reset before it).
template <class F>
RunCost in_process(ServerLog* log, F step) {
  RunCost cost;
  if (log) log->mark();
  reset_peak();
  rusage self0{}, kids0{}, self1{}, kids1{};
  getrusage(RUSAGE_SELF, &self0);
  getrusage(RUSAGE_CHILDREN, &kids0);
  const auto t = std::chrono::steady_clock::now();
  cost.ok = step();
  cost.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
  getrusage(RUSAGE_SELF, &self1);
  getrusage(RUSAGE_CHILDREN, &kids1);
  cost.cpu_ms = cpu_ms_of(self1) - cpu_ms_of(self0) + cpu_ms_of(kids1) - cpu_ms_of(kids0);
  cost.peak_rss_mb = static_cast<double>(status_kib("VmHWM:")) / 1024.0;
  if (log) log->since(cost);
  return cost;
}

// Runs a peer program (argv[0] looked up on PATH) and waits for it; its own
// CPU time and peak. Its standard output goes to `out_file` when given.
// The peer runs under GNU time, whose own small process starts it: a
// process this one started directly would count this process's peak as its
// own (Linux carries the peak over an exec).
inline RunCost child(ServerLog* log, std::vector<std::string> argv, const std::string& out_file = {}) {
  RunCost cost;
  const auto figures = std::filesystem::temp_directory_path() / ("kelv-bench-time-" + std::to_string(::getpid()));
  const bool timed = ::access("/usr/bin/time", X_OK) == 0;
  if (timed) argv.insert(argv.begin(), {"/usr/bin/time", "-q", "-f", "%U %S %M", "-o", figures.string()});
  if (log) log->mark();
  const auto t = std::chrono::steady_clock::now();
  // posix_spawn, not fork: a forked child would count this process's pages
  // in its own peak before it runs the peer.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!out_file.empty())
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage u{};
  if (pid < 0 || wait4(pid, &status, 0, &u) != pid) {
    cost.ok = false;
    return cost;
  }
  cost.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
  cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  cost.cpu_ms = cpu_ms_of(u);
  cost.peak_rss_mb = static_cast<double>(u.ru_maxrss) / 1024.0;
  if (timed) {
    std::ifstream in(figures);
    double user = 0, sys = 0, kib = 0;
    if (in >> user >> sys >> kib) {
      cost.cpu_ms = (user + sys) * 1000.0;
      cost.peak_rss_mb = kib / 1024.0;
    }
    std::error_code ec;
    std::filesystem::remove(figures, ec);
  }
  if (log) log->since(cost);
  return cost;
}

// One line per figure: <name>_wall_ms, _cpu_ms, _peak_rss_mb, and, when a
// server log was read, _server_mb and _sessions.
inline void print_cost(const std::string& name, const RunCost& c, bool server = true) {
  print(name + "_wall_ms", c.wall_ms, "ms");
  print(name + "_cpu_ms", c.cpu_ms, "ms");
  print(name + "_peak_rss_mb", c.peak_rss_mb, "MB");
  if (!server) return;
  print(name + "_server_mb", static_cast<double>(c.server_bytes) / (1024.0 * 1024.0), "MB");
  print(name + "_sessions", c.sessions, "count");
}

}  // namespace kelv::bench
