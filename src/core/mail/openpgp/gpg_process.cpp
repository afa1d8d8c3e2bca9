#include "core/mail/openpgp/gpg_process.h"

#include "shim/log.h"
#include "shim/spawn_attributes.h"
#include "shim/unique_fd.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>

extern char** environ;

namespace kelv::core::mail::openpgp {
namespace {

using Clock = std::chrono::steady_clock;

std::string errno_text(int err) { return std::strerror(err); }

using Fd = shim::UniqueFd;

// Our pipe ends are moved to descriptors of 10 and above so that the child's
// dup2 onto 0..4 never meets a source that is itself one of those numbers.
bool lift(Fd& fd) {
  int high = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 10);
  if (high < 0) return false;
  fd = Fd(high);
  return true;
}

struct Pipe {
  Fd read, write;
};

std::expected<Pipe, int> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
  Pipe p{Fd(fds[0]), Fd(fds[1])};
  if (!lift(p.read) || !lift(p.write)) return std::unexpected(errno);
  return p;
}

bool set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Writing into a pipe whose reader has gone raises SIGPIPE; the signal is
// held back on this thread for the run and a SIGPIPE raised by our own writes
// is consumed afterwards, so the process-wide disposition stays untouched.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SigpipeBlock() {
    if (!was_pending_) {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGPIPE);
      timespec zero{0, 0};
      while (::sigtimedwait(&set, nullptr, &zero) == SIGPIPE) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t old_{};
  bool was_pending_ = false;
};

// The started child; killed and reaped on every path that leaves it running.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) pidfd_ = Fd(static_cast<int>(fd));
  }
  ~Child() { kill_and_reap(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int pidfd() const { return pidfd_.get(); }
  bool reaped() const { return reaped_; }
  int exit_code() const { return exit_code_; }

  // Non-blocking check; true once the child has ended (and is reaped).
  bool poll_exit() {
    if (reaped_) return true;
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      record(st);
      return true;
    }
    return false;
  }
  // The group is signalled while its leader is not yet reaped, so its id
  // cannot have been handed to another process.
  void kill_and_reap() {
    if (reaped_) return;
    if (::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
    int st = 0;
    pid_t r;
    while ((r = ::waitpid(pid_, &st, 0)) < 0 && errno == EINTR) {
    }
    if (r == pid_) record(st);
    reaped_ = true;
  }

 private:
  void record(int st) {
    reaped_ = true;
    exit_code_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  pid_t pid_;
  Fd pidfd_;
  bool reaped_ = false;
  int exit_code_ = -1;
};

struct Source {
  Fd fd;
  std::string_view data;
  std::size_t done = 0;
};

struct Sink {
  Fd fd;
  std::string* into = nullptr;
  std::size_t limit = 0;
};

std::expected<pid_t, GpgRunError> spawn(std::string_view program, const std::vector<std::string>& args,
                                        int in_fd, int out_fd, int err_fd, int status_fd,
                                        int extra_fd) {
  posix_spawn_file_actions_t fa;
  shim::SpawnAttributes attr(POSIX_SPAWN_SETPGROUP);
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in_fd, 0);
  posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
  if (err_fd >= 0) {
    posix_spawn_file_actions_adddup2(&fa, err_fd, 2);
  } else {
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&fa, status_fd, kStatusFd);
  int first_closed = kStatusFd + 1;
  if (extra_fd >= 0) {
    posix_spawn_file_actions_adddup2(&fa, extra_fd, kExtraInputFd);
    first_closed = kExtraInputFd + 1;
  }
  // Descriptors some other part of the process opened without O_CLOEXEC must
  // not leak into gpg.
  posix_spawn_file_actions_addclosefrom_np(&fa, first_closed);

  posix_spawnattr_setpgroup(attr.get(), 0);

  std::string prog(program);
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(prog.data());
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, prog.c_str(), &fa, attr.get(), argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    GpgRunFailure kind = (rc == ENOENT || rc == ENOTDIR) ? GpgRunFailure::NotInstalled
                                                          : GpgRunFailure::StartFailed;
    return std::unexpected(GpgRunError{kind, errno_text(rc), {}});
  }
  return pid;
}

// Reads what is available; false when the limit was passed.
bool drain(Sink& s) {
  std::array<char, 65536> buf;
  for (;;) {
    ssize_t n = ::read(s.fd.get(), buf.data(), buf.size());
    if (n > 0) {
      if (s.into->size() + static_cast<std::size_t>(n) > s.limit) return false;
      s.into->append(buf.data(), static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    s.fd.reset();  // end of data, or an error we cannot recover from
    return true;
  }
}

void feed(Source& s) {
  while (s.done < s.data.size()) {
    std::size_t chunk = std::min<std::size_t>(s.data.size() - s.done, 65536);
    ssize_t n = ::write(s.fd.get(), s.data.data() + s.done, chunk);
    if (n > 0) {
      s.done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // The reader has gone (EPIPE) or the pipe broke: the outcome is judged
    // from gpg's outputs alone.
    s.fd.reset();
    return;
  }
  s.fd.reset();
}

// The run went past its time limit: the whole group is killed and the
// status lines written so far are kept, since they tell what gpg was
// waiting for (a passphrase, a card).
std::unexpected<GpgRunError> timed_out(Child& child, GpgRunOutput& partial) {
  child.kill_and_reap();
  kelv::log::get("openpgp")->warn("gpg arrêté : délai dépassé");
  return std::unexpected(GpgRunError{GpgRunFailure::TimedOut, "délai dépassé", std::move(partial.status)});
}

}  // namespace

std::expected<GpgRunOutput, GpgRunError> run_gpg_process(std::string_view program,
                                                         const GpgRunRequest& req) {
  auto io_fail = [](int err) {
    return std::unexpected(GpgRunError{GpgRunFailure::Io, errno_text(err), {}});
  };
  auto in = make_pipe();
  if (!in) return io_fail(in.error());
  auto out = make_pipe();
  if (!out) return io_fail(out.error());
  auto status = make_pipe();
  if (!status) return io_fail(status.error());
  std::optional<Pipe> err, extra;
  if (req.keep_stderr) {
    auto p = make_pipe();
    if (!p) return io_fail(p.error());
    err = std::move(*p);
  }
  if (req.extra_input) {
    auto p = make_pipe();
    if (!p) return io_fail(p.error());
    extra = std::move(*p);
  }

  SigpipeBlock sigpipe_guard;
  auto pid = spawn(program, req.args, in->read.get(), out->write.get(),
                   err ? err->write.get() : -1, status->write.get(),
                   extra ? extra->read.get() : -1);
  if (!pid) return std::unexpected(pid.error());
  Child child(*pid);

  // The child's ends are closed here so that end-of-file reaches us.
  in->read.reset();
  out->write.reset();
  status->write.reset();
  if (err) err->write.reset();
  if (extra) extra->read.reset();

  GpgRunOutput result;
  std::vector<Source> sources;
  sources.push_back({std::move(in->write), req.input});
  // The extra pipe is made only for an extra input.
  if (extra && req.extra_input) sources.push_back({std::move(extra->write), *req.extra_input});
  std::vector<Sink> sinks;
  sinks.push_back({std::move(out->read), &result.out, req.limits.max_stdout});
  sinks.push_back({std::move(status->read), &result.status, req.limits.max_status});
  if (err) sinks.push_back({std::move(err->read), &result.err, req.limits.max_stderr});
  for (auto& s : sources) {
    if (!set_nonblocking(s.fd.get())) return io_fail(errno);
    if (s.data.empty()) s.fd.reset();
  }
  for (auto& s : sinks) {
    if (!set_nonblocking(s.fd.get())) return io_fail(errno);
  }

  const auto deadline = Clock::now() + req.limits.timeout;
  bool exited = false;
  for (;;) {
    std::vector<pollfd> pfds;
    std::vector<std::pair<bool, std::size_t>> owner;  // (is_source, index)
    for (std::size_t i = 0; i < sources.size(); ++i) {
      if (sources[i].fd.valid()) {
        pfds.push_back({sources[i].fd.get(), POLLOUT, 0});
        owner.emplace_back(true, i);
      }
    }
    for (std::size_t i = 0; i < sinks.size(); ++i) {
      if (sinks[i].fd.valid()) {
        pfds.push_back({sinks[i].fd.get(), POLLIN, 0});
        owner.emplace_back(false, i);
      }
    }
    const bool outputs_open = std::any_of(sinks.begin(), sinks.end(),
                                          [](const Sink& s) { return s.fd.valid(); });
    if (!outputs_open) break;
    if (exited) {
      // The child has ended: whatever it wrote is in the pipes now. A
      // descendant still holding a pipe open (an agent it started) must not
      // keep us waiting.
      for (auto& s : sinks) {
        if (s.fd.valid() && !drain(s)) {
          return std::unexpected(GpgRunError{GpgRunFailure::OutputTooLarge,
                                             "sortie de gpg trop volumineuse", {}});
        }
        s.fd.reset();
      }
      break;
    }
    const bool have_pidfd = child.pidfd() >= 0;
    if (have_pidfd) {
      pfds.push_back({child.pidfd(), POLLIN, 0});
    }
    auto now = Clock::now();
    if (now >= deadline) return timed_out(child, result);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    int wait_ms = static_cast<int>(std::min<long long>(left, have_pidfd ? 60000 : 20));
    int n = ::poll(pfds.data(), pfds.size(), wait_ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_fail(errno);
    }
    for (std::size_t k = 0; k < owner.size(); ++k) {
      if (pfds[k].revents == 0) continue;
      auto [is_source, i] = owner[k];
      if (is_source) {
        if (pfds[k].revents & (POLLERR | POLLHUP)) {
          sources[i].fd.reset();
        } else {
          feed(sources[i]);
        }
      } else if (!drain(sinks[i])) {
        child.kill_and_reap();
        kelv::log::get("openpgp")->warn("gpg arrêté : sortie trop volumineuse");
        return std::unexpected(
            GpgRunError{GpgRunFailure::OutputTooLarge, "sortie de gpg trop volumineuse", {}});
      }
    }
    if (child.poll_exit()) exited = true;
  }
  for (auto& s : sources) s.fd.reset();

  // Every output reached its end: the child is ending or has ended.
  while (!child.reaped()) {
    if (child.poll_exit()) break;
    if (Clock::now() >= deadline) return timed_out(child, result);
    ::usleep(1000);
  }
  result.exit_code = child.exit_code();
  return result;
}

bool gpg_program_starts(std::string_view program) {
  GpgRunRequest req;
  req.args = {"--version"};
  req.keep_stderr = false;
  req.limits.timeout = std::chrono::seconds(30);
  return run_gpg_process(program, req).has_value();
}

}  // namespace kelv::core::mail::openpgp
