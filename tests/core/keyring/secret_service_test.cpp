// Round trips through a real Secret Service: a private session bus with its
// own gnome-keyring daemon, started by the test itself in temporary HOME and
// XDG_RUNTIME_DIR folders; secret-tool reads and writes the same items.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/keyring/keyring.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace kelv::test {
namespace {

namespace fs = std::filesystem;
using namespace core::keyring;

std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

bool in_private_session() { return std::getenv("KELV_KEYRING_SESSION") != nullptr; }

void round_trips() {
  set_keyring_backend(secret_service_backend());
  // Ours to secret-tool.
  ASSERT_TRUE(keyring_set(kService, "acc-1", "pässwörd with spaces"));
  EXPECT_EQ(run("secret-tool lookup service app.kelv.mails username acc-1"), "pässwörd with spaces");
  // Replacing keeps one item.
  ASSERT_TRUE(keyring_set(kService, "acc-1", "second"));
  EXPECT_EQ(*keyring_get(kService, "acc-1"), "second");
  std::string listed = run("secret-tool search --all service app.kelv.mails username acc-1 2>&1");
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '['), 1) << listed;
  EXPECT_THAT(listed, testing::HasSubstr("attribute.target = default"));
  // secret-tool to ours.
  ASSERT_EQ(std::system("printf from-tool | secret-tool store --label=x service app.kelv.mails username acc-2 "
                        "target default"),
            0);
  EXPECT_EQ(*secret_get("acc-2"), "from-tool");
  // Deletion, and a missing entry.
  ASSERT_TRUE(secret_delete("acc-2"));
  EXPECT_EQ(*keyring_get(kService, "acc-2"), std::nullopt);
  EXPECT_EQ(run("secret-tool lookup service app.kelv.mails username acc-2"), "");
  ASSERT_TRUE(keyring_delete(kService, "never-there"));
  // A secret that is not UTF-8 text is the store's error, not a password.
  ASSERT_EQ(std::system("printf 'ab\\377cd' | secret-tool store --label=x service app.kelv.mails username acc-3 "
                        "target default"),
            0);
  auto bad = keyring_get(kService, "acc-3");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, core::ErrorKind::Keyring);
  EXPECT_FALSE(secret_get("acc-3"));
  // The cache key: made once, then read back unchanged.
  auto key = cache_key_get_or_create(true);
  ASSERT_TRUE(key) << key.error().text();
  EXPECT_EQ(run("secret-tool lookup service app.kelv.mails username __tvpdp_hu_iri_g7__"), *key);
  EXPECT_EQ(*cache_key_get_or_create(false), *key);
}

// Starts a private session and runs this same test in it, where it does the checks.
TEST(SecretServiceTest, InteroperatesWithSecretTool) {
  if (in_private_session()) return round_trips();
  TempDir home;
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all);
  EnvGuard env;
  env.set("HOME", home.path().string());
  env.set("XDG_RUNTIME_DIR", (home / "run").string());
  env.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  env.set("KELV_KEYRING_SESSION", "1");
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string cmd =
      "dbus-run-session -- sh -c 'echo -n test-password | gnome-keyring-daemon --unlock --components=secrets "
      ">/dev/null 2>&1; exec \"$0\" --gtest_filter=SecretServiceTest.InteroperatesWithSecretTool' '" + self + "' > '" +
      (home / "log.txt").string() + "' 2>&1";
  int status = std::system(cmd.c_str());
  std::ifstream log(home / "log.txt");
  std::string text((std::istreambuf_iterator<char>(log)), {});
  ASSERT_TRUE(WIFEXITED(status)) << text;
  EXPECT_EQ(WEXITSTATUS(status), 0) << text;
  EXPECT_THAT(text, testing::HasSubstr("[  PASSED  ] 1 test"));
}

TEST(SecretServiceTest, NoBusIsReportedAsUnavailable) {
  if (in_private_session()) GTEST_SKIP();
  TempDir home;
  EnvGuard env;
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "no-bus").string());
  auto backend = secret_service_backend();
  auto r = backend->get(kService, "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, core::ErrorKind::Keyring);
  EXPECT_TRUE(keyring_unavailable(r.error())) << r.error().text();
}

}  // namespace
}  // namespace kelv::test
