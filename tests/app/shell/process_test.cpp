// The program as a process: its exit status and error line when it cannot
// start.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Run {
  int status = -1;
  std::string stderr_text;
};

Run run_shell(const std::string& cmd) {
  Run r;
  FILE* p = ::popen((cmd + " 2>&1 >/dev/null").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.stderr_text.append(buf.data(), n);
  int rc = ::pclose(p);
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return r;
}

TEST(ProcessTest, WithoutADataDirectoryTheProgramSaysErrorAndExitsOne) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run as a user without a home";
  if (::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv missing";
  // A user id without a passwd entry and no HOME: no base directory at all.
  auto r = run_shell("env -i QT_QPA_PLATFORM=offscreen setpriv --reuid=54321 --regid=54321 --clear-groups '" +
                     std::string(KELV_APP_BINARY) + "'");
  EXPECT_EQ(r.status, 1) << r.stderr_text;
  EXPECT_NE(r.stderr_text.find("Error: app_data_dir : "), std::string::npos) << r.stderr_text;
}

TEST(ProcessTest, WithoutADisplayTheProgramSaysErrorAndExitsOne) {
  char dir[] = "/tmp/kelv-nodisplay-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  auto r = run_shell(std::string("env -i HOME=") + dir + " XDG_RUNTIME_DIR=" + dir + " '" + KELV_APP_BINARY + "'");
  EXPECT_EQ(r.status, 1) << r.stderr_text;
  EXPECT_NE(r.stderr_text.find("Error: "), std::string::npos) << r.stderr_text;
  ::system((std::string("rm -rf ") + dir).c_str());
}

}  // namespace
