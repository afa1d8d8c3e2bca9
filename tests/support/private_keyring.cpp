/*
 * Starts the running test program a second time through the shell, inside its own session bus, and
 * collects the exit status and log. The environment is changed in this process because the child
 * of std::system inherits it.
 */
#include "support/private_keyring.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace kelv::test {

namespace fs = std::filesystem;

bool private_keyring_available(std::string& why) {
  if (std::system("command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null && "
                  "command -v secret-tool >/dev/null") == 0)
    return true;
  why = "dbus-run-session, gnome-keyring-daemon or secret-tool missing";
  return false;
}

PrivateRun run_in_private_keyring(const std::string& filter, const std::string& env_flag) {
  TempDir home;
  fs::create_directories(home.path() / "run");
  // The XDG rules want the runtime directory open to its owner alone.
  fs::permissions(home.path() / "run", fs::perms::owner_all);
  EnvGuard env;
  env.set("HOME", home.path().string());
  env.set("XDG_RUNTIME_DIR", (home.path() / "run").string());
  env.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  env.set(env_flag, "1");
  // Resolved here, since in the child the same link would name the shell.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  // The path arrives as $0, and exec puts the test program in the shell's place so that its exit
  // status comes back. The filter stands within single quotes and must not contain one.
  const std::string cmd =
      "dbus-run-session -- sh -c 'echo -n test-password | gnome-keyring-daemon --unlock --components=secrets "
      ">/dev/null 2>&1; exec \"$0\" --gtest_filter=" + filter + "' '" + self + "' > '" +
      (home.path() / "log.txt").string() + "' 2>&1";
  const int status = std::system(cmd.c_str());
  std::ifstream log(home.path() / "log.txt");
  PrivateRun out;
  out.output.assign(std::istreambuf_iterator<char>(log), {});
  out.exited = WIFEXITED(status);
  // Stays -1 when the command did not exit normally or could not be started.
  out.status = out.exited ? WEXITSTATUS(status) : -1;
  return out;
}

}  // namespace kelv::test
