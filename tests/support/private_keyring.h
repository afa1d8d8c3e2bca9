// Runs one test of the current program again inside a private session bus
// with an unlocked gnome-keyring (HOME and XDG_RUNTIME_DIR in a temporary
// folder), the Secret Service of a real desktop without touching the
// user's. The test checks `env_flag` to know that it runs inside.
#pragma once

#include <string>

namespace kelv::test {

// Whether the tools are there; the reason when they are not.
bool private_keyring_available(std::string& why);

// Runs the program with --gtest_filter=`filter` and `env_flag`=1 in the
// private session; gives its exit status and its whole output.
struct PrivateRun {
  bool exited = false;
  int status = -1;
  std::string output;
};
PrivateRun run_in_private_keyring(const std::string& filter, const std::string& env_flag);

}  // namespace kelv::test
