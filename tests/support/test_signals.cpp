// Linked into every test program: the tests run the program's code under the
// program's own signal dispositions. The program ignores SIGPIPE (see
// src/app/main.cpp): a write to a peer that has gone fails with EPIPE instead
// of ending the process. Without the same here, a test whose peer closes
// first is killed by the signal and reported only as "Subprocess killed".
#include <csignal>

namespace {
const bool sigpipe_ignored = [] {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();
}  // namespace
