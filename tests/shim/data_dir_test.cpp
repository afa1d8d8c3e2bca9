#include <sys/stat.h>

#include <gtest/gtest.h>

#include "shim/data_dir.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace kelv::shim {
namespace {

using Env = std::optional<std::string>;

TEST(DataDir, LookupTable) {
  struct Case {
    Env xdg;
    Env home;
    std::optional<std::string> override_dir;
    std::string expected;  // "" means: the user database's home directory is used
  };
  const Case cases[] = {
      {"/data", "/home/u", std::nullopt, "/data/app.kelv.mails"},
      {"relative/dir", "/home/u", std::nullopt, "/home/u/.local/share/app.kelv.mails"},
      {std::nullopt, "/home/u", std::nullopt, "/home/u/.local/share/app.kelv.mails"},
      {std::nullopt, "/home/u/", std::nullopt, "/home/u/.local/share/app.kelv.mails"},
      {"/data/", "/home/u", std::nullopt, "/data/app.kelv.mails"},
      {"", "/home/u", std::nullopt, "/home/u/.local/share/app.kelv.mails"},
      {"/data", "/home/u", "/tmp/x", "/tmp/x"},
      {std::nullopt, std::nullopt, "/tmp/x", "/tmp/x"},
  };
  for (const auto& c : cases) {
    test::EnvGuard env;
    env.set("XDG_DATA_HOME", c.xdg);
    env.set("HOME", c.home);
    PathSettings paths{"app.kelv.mails", c.override_dir};
    auto got = app_data_dir(paths);
    ASSERT_TRUE(got) << c.expected;
    EXPECT_EQ(got->string(), c.expected);
  }
}

TEST(DataDir, WithoutHomeTheUserDatabaseIsAsked) {
  for (Env home : {Env(std::nullopt), Env("")}) {
    test::EnvGuard env;
    env.set("XDG_DATA_HOME", std::nullopt);
    env.set("HOME", home);
    auto h = home_dir();
    // Root and test users have a home directory in the user database.
    ASSERT_TRUE(h.has_value());
    EXPECT_FALSE(h->empty());
    auto dir = app_data_dir(PathSettings{"app.kelv.mails", std::nullopt});
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir->string(), join_path(*h, ".local/share/app.kelv.mails"));
  }
}

TEST(DataDir, JoinPath) {
  EXPECT_EQ(join_path("/a", "b"), "/a/b");
  EXPECT_EQ(join_path("/a/", "b"), "/a/b");
  EXPECT_EQ(join_path("", "b"), "b");
  EXPECT_EQ(join_path("/a", "/b"), "/b");
}

TEST(DataDir, CreatedOwnerOnlyAndFailuresReported) {
  test::TempDir tmp;
  auto dir = tmp.path() / "share" / "app.kelv.mails";
  ASSERT_TRUE(ensure_data_dir(dir));
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((tmp.path() / "share").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(ensure_data_dir(dir)) << "an existing directory is fine";
  // A folder widened since is narrowed again at the next start; its
  // parents are not ours to change.
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((tmp.path() / "share").c_str(), 0755), 0);
  ASSERT_TRUE(ensure_data_dir(dir));
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((tmp.path() / "share").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // A regular file in the way is a clear error, not a silent success.
  auto blocked = tmp.path() / "file";
  { FILE* f = std::fopen(blocked.c_str(), "w"); std::fclose(f); }
  auto r = ensure_data_dir(blocked / "app.kelv.mails");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("file"), std::string::npos) << r.error();
}

// The lock is per data folder: a second holder is refused while the first
// lives, and the folder is free again as soon as the first lets go.
TEST(DataDir, OneLockHolderPerFolder) {
  test::TempDir tmp;
  auto first = lock_data_dir(tmp.path());
  ASSERT_TRUE(first) << first.error().text;
  auto second = lock_data_dir(tmp.path());
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().held);
  struct stat st {};
  ASSERT_EQ(::stat((tmp.path() / kDataDirLockName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  { auto gone = std::move(*first); }
  EXPECT_TRUE(lock_data_dir(tmp.path()));

  auto missing = lock_data_dir(tmp.path() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().held);
  EXPECT_NE(missing.error().text.find("missing"), std::string::npos) << missing.error().text;
}

}  // namespace
}  // namespace kelv::shim
