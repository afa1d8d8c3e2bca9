// The process runner under gpg: pipes, the status descriptor, the second
// input, time and output limits, reaping. Driven with sh and cat so that
// each property shows on its own.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

#include "core/mail/openpgp/gpg_process.h"

namespace kelv::core::mail::openpgp {
namespace {

GpgRunRequest sh(const std::string& script) {
  GpgRunRequest r;
  r.args = {"-c", script};
  return r;
}

void expect_no_children() {
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD) << "a child was left unreaped";
}

TEST(GpgProcess, StreamsAreKeptApart) {
  auto r = run_gpg_process("sh", sh("echo out; echo err >&2; echo '[GNUPG:] GOODSIG x' >&3; cat <&4; exit 3"));
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->out, "out\n");
  EXPECT_EQ(r->status, "[GNUPG:] GOODSIG x\n");
  EXPECT_TRUE(r->err.starts_with("err\n") && r->err.size() > 4) << "fd 4 stays closed without a second input";

  auto req = sh("cat; echo err >&2; echo '[GNUPG:] GOODSIG x' >&3; cat <&4; exit 3");
  req.input = "in\n";
  req.extra_input = "extra\n";
  auto ok = run_gpg_process("sh", req);
  ASSERT_TRUE(ok) << ok.error().text;
  EXPECT_EQ(ok->out, "in\nextra\n");
  EXPECT_EQ(ok->err, "err\n");
  EXPECT_EQ(ok->status, "[GNUPG:] GOODSIG x\n");
  EXPECT_EQ(ok->exit_code, 3);
  expect_no_children();
}

TEST(GpgProcess, LargeInputBothWaysAndEarlyExit) {
  const std::string big(8 << 20, 'x');
  GpgRunRequest cat;
  cat.input = big;
  auto r = run_gpg_process("cat", cat);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out.size(), big.size());

  // The child stops reading at once: no SIGPIPE ends this process, even
  // with the signal's default action (test programs ignore it otherwise).
  const auto previous = std::signal(SIGPIPE, SIG_DFL);
  auto early = sh("exit 0");
  early.input = big;
  auto e = run_gpg_process("sh", early);
  std::signal(SIGPIPE, previous);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->exit_code, 0);
  expect_no_children();
}

TEST(GpgProcess, LimitsAndMissingProgram) {
  auto slow = sh("sleep 30");
  slow.limits.timeout = std::chrono::milliseconds(200);
  auto start = std::chrono::steady_clock::now();
  auto t = run_gpg_process("sh", slow);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().kind, GpgRunFailure::TimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "hung: waited for the program's end";

  auto flood = sh("head -c 4000000 /dev/zero");
  flood.limits.max_stdout = 1 << 20;
  auto f = run_gpg_process("sh", flood);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().kind, GpgRunFailure::OutputTooLarge);

  // A descendant that keeps the output open does not hold the run.
  auto lingering = sh("(sleep 30 &) ; echo done");
  lingering.limits.timeout = std::chrono::seconds(20);
  start = std::chrono::steady_clock::now();
  auto l = run_gpg_process("sh", lingering);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->out, "done\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "hung: waited for the descendant";

  auto missing = run_gpg_process("kelv-no-such-program", GpgRunRequest{});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, GpgRunFailure::NotInstalled);
  EXPECT_FALSE(gpg_program_starts("kelv-no-such-program"));
  expect_no_children();
}

// A process that is gone or only waits to be reaped by whoever inherited it.
bool process_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(GpgProcess, TimeOutKillsTheGroupAndKeepsTheStatus) {
  kelv::test::TempDir dir;
  const auto pid_file = dir.path() / "helper.pid";
  // gpg waiting on a helper it started (as it waits on a pinentry or an
  // agent it launched), after writing some status lines.
  auto hang = sh("printf '[GNUPG:] NEED_PASSPHRASE A B 1 0\\n[GNUPG:] PINENTRY_LAUNCHED 1 curses\\n' >&3; "
                 "sleep 60 & echo $! > '" + pid_file.string() + "'; wait");
  hang.limits.timeout = std::chrono::milliseconds(300);
  auto r = run_gpg_process("sh", hang);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, GpgRunFailure::TimedOut);
  EXPECT_EQ(r.error().status, "[GNUPG:] NEED_PASSPHRASE A B 1 0\n[GNUPG:] PINENTRY_LAUNCHED 1 curses\n");
  std::ifstream in(pid_file);
  pid_t helper = 0;
  ASSERT_TRUE(in >> helper);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!process_ended(helper) && std::chrono::steady_clock::now() < until) ::usleep(10000);
  EXPECT_TRUE(process_ended(helper)) << "the helper outlived the time-out";
  expect_no_children();
}

}  // namespace
}  // namespace kelv::core::mail::openpgp
