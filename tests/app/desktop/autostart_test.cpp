// The start-at-login entry: where it goes, how the command is quoted (the
// result checked by desktop-file-validate), its atomic writing and removal.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/desktop/autostart.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace kelv::app::desktop {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, which the exact comparisons below rely on. A file that
// cannot be opened gives an empty string, not an error.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// desktop-file-validate's verdict: empty when the file is valid.
std::string validate(const fs::path& file) {
  // popen() hands back standard output only, so standard error is joined to it to catch all
  // messages. The single quotes keep a path with spaces in one piece.
  std::string cmd = "desktop-file-validate '" + file.string() + "' 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return "popen";
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  // pclose() returns the wait status, not the exit code: on Linux an exit code of 1 reads "rc 256"
  // here. Output that comes with a status of 0, such as a hint, is returned too, so a test
  // expecting "" also rejects warnings.
  const int rc = ::pclose(p);
  return rc == 0 ? out : "rc " + std::to_string(rc) + ": " + out;
}

TEST(AutostartPath, FollowsXdgConfigHomeOnlyWhenAbsolute) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::optional<std::string> expected;
  };
  // A relative or empty XDG_CONFIG_HOME counts as unset and the path falls back to .config under
  // the home folder. An empty home is no fallback either: the last case expects no path at all,
  // not one starting at /.config.
  const Case cases[] = {
      {"/x/cfg", "/home/ana", "/x/cfg/autostart/app.kelv.mails.desktop"},
      {"cfg", "/home/ana", "/home/ana/.config/autostart/app.kelv.mails.desktop"},
      {"", "/home/ana", "/home/ana/.config/autostart/app.kelv.mails.desktop"},
      {std::nullopt, "/home/ana", "/home/ana/.config/autostart/app.kelv.mails.desktop"},
      {"/x/cfg", std::nullopt, "/x/cfg/autostart/app.kelv.mails.desktop"},
      {std::nullopt, std::nullopt, std::nullopt},
      {"relative", "", std::nullopt},
  };
  for (const auto& c : cases) {
    AutostartEnv env;
    env.xdg_config_home = c.xdg;
    env.home = c.home;
    auto p = autostart_desktop_path(env);
    if (!c.expected) {
      EXPECT_FALSE(p) << c.xdg.value_or("-");
    } else {
      // Fatal, because the next line dereferences the optional.
      ASSERT_TRUE(p) << c.xdg.value_or("-");
      EXPECT_EQ(p->string(), *c.expected);
    }
  }
}

TEST(AutostartExec, QuotesWhatTheLauncherWouldSplitOrExpand) {
  // Two layers of escaping add up. Inside the quotes $ becomes \$, and the file's string rules
  // then double that backslash, so k$1 is written k\\$1; a single backslash ends up as four. A
  // percent sign is doubled instead, as a lone one would start a field code. Letters outside ASCII
  // need no escape but still cause quoting.
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/kelvaran/bin/kelvaran", "/opt/kelvaran/bin/kelvaran"},
      {"/a/b-c_d.e+f:g@h,i=j", "/a/b-c_d.e+f:g@h,i=j"},
      {"/home/ana/My Apps/k$1", "\"/home/ana/My Apps/k\\\\$1\""},
      {"/x/100%/k", "\"/x/100%%/k\""},
      {"/x/a\"b`c", "\"/x/a\\\\\"b\\\\`c\""},
      {"/x/back\\slash", "\"/x/back\\\\\\\\slash\""},
      {"/x/été", "\"/x/été\""},
  };
  for (const auto& [path, quoted] : cases) EXPECT_EQ(desktop_exec_argument(path), quoted) << path;
}

TEST(AutostartExec, PrefersTheAppImageAndDropsTheDeletedMark) {
  test::TempDir dir;
  const auto image = dir / "Kelvaran.AppImage";
  // The file has to exist: a path that leads nowhere is passed over, as the "gone" case below
  // shows.
  std::ofstream(image) << "x";
  AutostartEnv env;
  env.self_exe = "/tmp/.mount_Kelv123/usr/bin/kelvaran";
  env.appimage = image.string();
  // The running file lies in the AppImage's mount folder, which lasts only as long as the program
  // runs. An entry naming it would start nothing at the next login.
  EXPECT_EQ(autostart_executable(env).value(), image);
  env.appimage = (dir / "gone.AppImage").string();  // not there: the running file
  EXPECT_EQ(autostart_executable(env).value(), fs::path("/tmp/.mount_Kelv123/usr/bin/kelvaran"));
  env.appimage = "relative.AppImage";
  // Linux adds this mark to the link of a running program whose file was removed or replaced, for
  // example by an update. It is not part of the path and must not reach the entry.
  env.self_exe = "/usr/bin/kelvaran (deleted)";
  EXPECT_EQ(autostart_executable(env).value(), fs::path("/usr/bin/kelvaran"));
  env.self_exe.reset();
  EXPECT_FALSE(autostart_executable(env));
}

class AutostartFiles : public ::testing::Test {
 protected:
  // The home folder stays unset and the configuration folder lies in the temporary one, so these
  // tests never write into the user's own configuration.
  AutostartEnv env_for(const std::string& exe) {
    AutostartEnv env;
    env.xdg_config_home = (dir_ / "config").string();
    env.self_exe = exe;
    return env;
  }
  test::TempDir dir_;
};

TEST_F(AutostartFiles, WrittenEntryIsValidForAwkwardPaths) {
  for (const std::string exe : {"/opt/kelvaran/bin/kelvaran", "/home/ana/My Apps/k$1", "/x/100%/k e", "/x/a\"b\\c`d"}) {
    const auto env = env_for(exe);
    ASSERT_TRUE(set_autostart(env, true)) << exe;
    const auto path = *autostart_desktop_path(env);
    ASSERT_TRUE(autostart_present(env));
    const std::string text = read_all(path);
    // The expected argument comes from the program's own quoting function, so this only shows that
    // the entry uses it. Whether the quoting is right is left to the validator below.
    EXPECT_NE(text.find("Exec=" + desktop_exec_argument(exe) + " --masque\n"), std::string::npos) << text;
    EXPECT_EQ(validate(path), "") << exe << "\n" << text;
  }
}

// The entry is UTF-8 text whatever bytes name the executable: ill-formed
// sequences become U+FFFD, well-formed ones stay.
TEST_F(AutostartFiles, AnExecutablePathThatIsNotUtf8IsWrittenAsText) {
  // A lone E9 opens a three-byte sequence and a lone C3 a two-byte one, but a slash follows in
  // both cases. Each stray byte becomes one U+FFFD (EF BF BD) and the slash is kept. C3 A9 is a
  // complete é and passes unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"/x/caf\xe9/k", "Exec=\"/x/caf\xef\xbf\xbd/k\" --masque\n"},
      {"/x/\xc3/k", "Exec=\"/x/\xef\xbf\xbd/k\" --masque\n"},
      {"/x/caf\xc3\xa9/k", "Exec=\"/x/caf\xc3\xa9/k\" --masque\n"},
  };
  for (const auto& [exe, line] : cases) {
    const auto env = env_for(exe);
    ASSERT_TRUE(set_autostart(env, true)) << exe;
    const std::string text = read_all(*autostart_desktop_path(env));
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(validate(*autostart_desktop_path(env)), "") << text;
  }
}

TEST_F(AutostartFiles, EntryTextIsExactlyTheEightLines) {
  const auto env = env_for("/opt/kelvaran/bin/kelvaran");
  ASSERT_TRUE(set_autostart(env, true));
  // Compared byte for byte, so the order of the keys and the final newline count as well.
  EXPECT_EQ(read_all(*autostart_desktop_path(env)),
            "[Desktop Entry]\nType=Application\nName=Kelvaran\nComment=Client mail Kelvaran\n"
            "Exec=/opt/kelvaran/bin/kelvaran --masque\nIcon=kelvaran\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  // Rewriting replaces the content and leaves no temporary file behind.
  ASSERT_TRUE(set_autostart(env_for("/usr/bin/kelvaran"), true));
  int files = 0;
  // The iterator also lists hidden files, so a leftover temporary file in this folder would raise
  // the count whatever its name.
  for (const auto& e : fs::directory_iterator(autostart_desktop_path(env)->parent_path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
  // Both environments share one configuration folder, so the first one's path leads to the
  // rewritten entry.
  EXPECT_NE(read_all(*autostart_desktop_path(env)).find("Exec=/usr/bin/kelvaran --masque"), std::string::npos);
}

TEST_F(AutostartFiles, RemovingTwiceSucceedsAndLogsOnce) {
  const auto env = env_for("/opt/kelvaran/bin/kelvaran");
  ASSERT_TRUE(set_autostart(env, true));
  // Capturing starts after the entry is written, so only the lines of the two removals are
  // searched.
  test::LogCapture logs("app", spdlog::level::info);
  EXPECT_TRUE(set_autostart(env, false));
  EXPECT_TRUE(set_autostart(env, false));
  EXPECT_FALSE(autostart_present(env));
  int removed = 0;
  // Each line holding the message adds one. A total of 1 for two calls means that the second found
  // nothing to remove, succeeded and stayed silent.
  for (const auto& l : logs.lines()) removed += l.find("lancement à l'ouverture de session retiré") != std::string::npos;
  EXPECT_EQ(removed, 1);
}

TEST_F(AutostartFiles, NoConfigurationFolderIsAnError) {
  AutostartEnv env;
  env.self_exe = "/usr/bin/kelvaran";
  // Neither a configuration folder nor a home folder is given, so there is no path to write to.
  // Asking whether the entry is present then answers no.
  auto r = set_autostart(env, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "dossier de configuration introuvable");
  EXPECT_FALSE(autostart_present(env));
}

TEST_F(AutostartFiles, ALinkInPlaceOfTheFolderIsRefused) {
  const auto env = env_for("/usr/bin/kelvaran");
  fs::create_directories(dir_ / "config");
  fs::create_directories(dir_ / "elsewhere");
  // The link leads to a folder that exists and could be written, so a write that followed it would
  // succeed.
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "config" / "autostart");
  EXPECT_FALSE(set_autostart(env, true));
  // Nothing may be left behind the link, not even a temporary file.
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
}

}  // namespace
}  // namespace kelv::app::desktop
