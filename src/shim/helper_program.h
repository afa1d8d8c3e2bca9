// The program's helper programs (the page renderer, the picture drawer:
// installed under libexec/kelvaran, started by the program alone): where
// one is, the processor time it has spent, and its end.
//
// Where: a process run from the build tree (the tests, the benchmarks, the
// program before it is installed) takes the one built there, `in_tree`; an
// installed one looks at `from_bin`, relative to the folder of its own
// binary. Empty when neither applies. The build gives the three paths to
// the library that starts the helper (kelv_helper_program in
// cmake/KelvTargets.cmake).
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace kelv::shim {

inline std::string helper_program_path(std::string_view build_tree, std::string_view in_tree,
                                       std::string_view from_bin) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path exe = fs::canonical("/proc/self/exe", ec);
  if (exe.empty()) return {};
  if (!build_tree.empty() && !in_tree.empty()) {
    const fs::path tree = fs::weakly_canonical(fs::path(build_tree), ec);
    if (!tree.empty()) {
      const auto rel = exe.lexically_relative(tree);
      if (!rel.empty() && *rel.begin() != "..") return std::string(in_tree);
    }
  }
  if (!from_bin.empty()) return (exe.parent_path() / fs::path(from_bin)).lexically_normal().string();
  return {};
}

// The processor time a running helper has spent so far; zero when it can
// no longer be read (the process has ended).
inline std::chrono::nanoseconds process_cpu_time(pid_t pid) {
  clockid_t clock{};
  timespec ts{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0) return std::chrono::nanoseconds::zero();
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// Ends a helper at once and waits for it, so that no zombie is left.
inline void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace kelv::shim

// The helper program of the library being compiled, from the paths the
// build gave it; empty where it was built without them (the fuzzing tree).
#if defined(KELV_BUILD_TREE) && defined(KELV_HELPER_IN_TREE) && defined(KELV_HELPER_FROM_BIN)
#define KELV_HELPER_PROGRAM() ::kelv::shim::helper_program_path(KELV_BUILD_TREE, KELV_HELPER_IN_TREE, KELV_HELPER_FROM_BIN)
#else
#define KELV_HELPER_PROGRAM() std::string()
#endif
