/*
 * Runs child programs from argument vectors, either to their end with piped input and output or
 * detached in a session of their own. run_process sets up the pipes, spawns, closes the child's
 * ends, serves all streams from one poll loop and then collects the exit status. Closing those
 * ends before the loop matters, because the loop ends only when each pipe has been closed.
 * start_detached shares the argument and error helpers but uses no pipes.
 */
#include "updater/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shim/spawn_attributes.h"
#include "shim/unique_fd.h"

extern char** environ;

namespace kelv::updater {

namespace {

using Fd = shim::UniqueFd;

// Close-on-exec keeps the child from inheriting the raw ends; only the copies made by dup2 reach
// it. A child that also held the write end of its own input would never see end of file.
bool make_pipe(Fd& r, Fd& w) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return false;
  r.reset(p[0]);
  w.reset(p[1]);
  return true;
}

// Takes the error number as an argument because posix_spawn returns it instead of setting errno.
ProcessFailure failure_of(int err) { return ProcessFailure{err == ENOENT, std::strerror(err)}; }

// The pointers borrow from `argv`, which must stay alive and unchanged until the spawn call
// returns. The closing null pointer marks the end of the list for exec.
std::vector<char*> argv_of(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

// A child killed by a signal answers false for every code: WEXITSTATUS means something only after
// a normal exit.
bool ProcessOutput::exited_with(int code) const { return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == code; }

std::expected<ProcessOutput, ProcessFailure> run_process(const ProcessRequest& request) {
  if (request.argv.empty()) return std::unexpected(ProcessFailure{false, "aucun programme"});
  Fd in_r, in_w, out_r, out_w, err_r, err_w;
  if (request.input && !make_pipe(in_r, in_w)) return std::unexpected(failure_of(errno));
  if (request.capture && (!make_pipe(out_r, out_w) || !make_pipe(err_r, err_w))) {
    return std::unexpected(failure_of(errno));
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (request.input) {
    posix_spawn_file_actions_adddup2(&fa, in_r.get(), 0);
  } else {
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  }
  if (request.capture) {
    posix_spawn_file_actions_adddup2(&fa, out_w.get(), 1);
    posix_spawn_file_actions_adddup2(&fa, err_w.get(), 2);
  }
  shim::SpawnAttributes attr;
  auto args = argv_of(request.argv);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &fa, attr.get(), args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return std::unexpected(failure_of(rc));
  // While we still held these write ends, out_r and err_r would never reach end of file and the
  // loop below would not finish.
  in_r.reset();
  out_w.reset();
  err_w.reset();

  ProcessOutput result;
  std::string_view pending = request.input ? *request.input : std::string_view{};
  if (request.input && pending.empty()) in_w.reset();
  // POLLOUT promises room for some bytes, not for all of `pending`. A blocking write could stall
  // here while the child stalls on its own full output pipe, each waiting for the other.
  if (in_w.get() >= 0) ::fcntl(in_w.get(), F_SETFL, O_NONBLOCK);
  std::optional<ProcessFailure> io_failure;
  // Without input and capture there is nothing to serve and control goes straight to waitpid.
  while (in_w.get() >= 0 || out_r.get() >= 0 || err_r.get() >= 0) {
    pollfd fds[3];
    int n = 0;
    if (in_w.get() >= 0) fds[n++] = {in_w.get(), POLLOUT, 0};
    if (out_r.get() >= 0) fds[n++] = {out_r.get(), POLLIN, 0};
    if (err_r.get() >= 0) fds[n++] = {err_r.get(), POLLIN, 0};
    if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      io_failure = failure_of(errno);
      break;
    }
    for (int i = 0; i < n; ++i) {
      // Any event counts, not just the one asked for: a closed pipe may report POLLHUP alone, and
      // the read below then returns 0 and closes our end.
      if (!fds[i].revents) continue;
      if (fds[i].fd == in_w.get()) {
        const ssize_t w = ::write(in_w.get(), pending.data(), pending.size());
        if (w > 0) pending.remove_prefix(static_cast<std::size_t>(w));
        if (w < 0 && errno != EAGAIN && errno != EINTR) {
          // The child closed its input early: what it read is its business.
          pending = {};
        }
        if (pending.empty()) in_w.reset();
        continue;
      }
      std::string& sink = fds[i].fd == out_r.get() ? result.out : result.err;
      Fd& src = fds[i].fd == out_r.get() ? out_r : err_r;
      char buf[16384];
      const ssize_t r = ::read(src.get(), buf, sizeof buf);
      if (r > 0) {
        // The limit holds for each stream separately. With a limit of 100, 90 bytes stored and 30
        // read, 10 are kept; later reads find room 0 but go on, so that the child never blocks on
        // a full pipe.
        const std::size_t room = request.max_output > sink.size() ? request.max_output - sink.size() : 0;
        sink.append(buf, std::min(room, static_cast<std::size_t>(r)));
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        src.reset();
      }
    }
  }
  // After a failed poll these may still be open; closing them before waitpid keeps the child from
  // waiting on a pipe that is no longer served.
  in_w.reset();
  out_r.reset();
  err_r.reset();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(failure_of(errno));
  }
  // Reported only now, so that the child has been reaped in this case too.
  if (io_failure) return std::unexpected(*io_failure);
  result.wait_status = status;
  return result;
}

// `program` is used as a path, without the PATH search of run_process. Success means that it was
// started, not that it went on running.
std::expected<void, ProcessFailure> start_detached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  auto cargs = argv_of(argv);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own session: the new program must not die with our terminal or
  // process group when we quit.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, cargs[0], nullptr, &attr, cargs.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(failure_of(rc));
  // Reaped by whoever inherits it once we are gone; a quick failure is
  // collected here so no zombie stays while we still run.
  int status = 0;
  (void)::waitpid(pid, &status, WNOHANG);
  return {};
}

}  // namespace kelv::updater
