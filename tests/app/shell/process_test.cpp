// The program as a process: its exit status and error line when it cannot
// start.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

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

namespace {

std::string read_all(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) out.append(buf.data(), n);
    std::fclose(f);
  }
  return out;
}

bool wait_for_text(const std::string& path, const std::string& text, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (read_all(path).find(text) != std::string::npos) return true;
    ::usleep(50'000);
  }
  return false;
}

TEST(ProcessTest, ASecondStartHandsALinkAndAFileToTheRunningProgram) {
  char dir[] = "/tmp/kelv-second-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string d = dir;
  const std::string env = "env -i HOME=" + d + " XDG_RUNTIME_DIR=" + d + " QT_QPA_PLATFORM=offscreen ";
  const std::string log = d + "/first.log";
  {
    FILE* f = std::fopen((d + "/saved.eml").c_str(), "w");
    std::fputs("From: Ana <ana@example.org>\r\nSubject: =?UTF-8?Q?Caf=C3=A9?=\r\n\r\nHello\r\n", f);
    std::fclose(f);
  }
  ASSERT_EQ(::system((env + "'" + KELV_APP_BINARY + "' >" + log + " 2>&1 & echo $! >" + d + "/pid").c_str()), 0);
  ASSERT_TRUE(wait_for_text(log, "instance unique : ", 20)) << read_all(log);

  auto second = run_shell(env + "'" + KELV_APP_BINARY + "' 'mailto:ana@example.org?subject=Hi' '" + d + "/saved.eml'");
  EXPECT_EQ(second.status, 0) << second.stderr_text;
  EXPECT_TRUE(wait_for_text(log, "deuxième lancement : 2 demande(s)", 10)) << read_all(log);
  EXPECT_TRUE(wait_for_text(log, "eml ouvert : ", 10)) << read_all(log);
  // Recipients and subjects stay out of the log at the default level.
  EXPECT_EQ(read_all(log).find("ana@example.org"), std::string::npos);

  // The program is no child of ours: its number is signalled only while it
  // still names the program (numbers come round again on a busy machine).
  ::system(("p=$(cat " + d + "/pid); [ \"$(readlink /proc/$p/exe)\" = \"$(readlink -f '" + KELV_APP_BINARY +
            "')\" ] && kill $p; sleep 0.2; rm -rf " + d)
               .c_str());
}

}  // namespace

namespace {

// Two starts on one new data folder, twenty times (four at once, each with
// its own home, session bus and keyring): one store, one running program,
// no error, and SIGTERM runs the orderly shutdown (two_starts.sh checks it).
TEST(ProcessTest, TwoStartsOnOneNewDataFolderMakeOneRunningProgram) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer build of the program reports the toolkit's own allocations at exit and ends with status 1, which this test reads";
#endif
  if (::system("command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null") != 0)
    GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon missing";
  constexpr int kRounds = 20, kAtOnce = 4;
  for (int first = 0; first < kRounds; first += kAtOnce) {
    std::vector<std::string> dirs;
    std::vector<FILE*> runs;
    for (int i = 0; i < kAtOnce; ++i) {
      char dir[] = "/tmp/kelv-twostarts-XXXXXX";
      ASSERT_NE(::mkdtemp(dir), nullptr);
      dirs.emplace_back(dir);
      runs.push_back(::popen(("dbus-run-session -- sh '" KELV_TWO_STARTS "' '" + std::string(KELV_APP_BINARY) + "' '" +
                              dirs.back() + "' 2>&1")
                                 .c_str(),
                             "r"));
      ASSERT_TRUE(runs.back());
    }
    for (int i = 0; i < kAtOnce; ++i) {
      std::string out;
      std::array<char, 4096> buf{};
      std::size_t n;
      while ((n = std::fread(buf.data(), 1, buf.size(), runs[i])) > 0) out.append(buf.data(), n);
      const int rc = ::pclose(runs[i]);
      EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << "round " << first + i << ":\n" << out;
      ::system(("rm -rf '" + dirs[i] + "'").c_str());
    }
  }
}

}  // namespace
