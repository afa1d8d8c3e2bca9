// The APT repository's status and the root script that adds it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/http_stand_in.h"
#include "updater/apt.h"
#include "updater/fixtures.h"

namespace kelv::updater {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// The settings these tests vary are the data folder, where a refusal is remembered, and the
// endpoint, from which the repository's address is derived.
UpdaterDefaults config_in(const fs::path& data, std::vector<std::string> endpoints = {"https://maj.example/v1"}) {
  UpdaterDefaults c;
  c.data_dir = data;
  c.base_urls = std::move(endpoints);
  c.version = "0.3.3";
  return c;
}

TEST(AptStatus, RepositoryFoundInListFiles) {
  const std::string url = "https://maj.example/apt";
  struct Case {
    std::string what, file, content;
    bool present;
  };
  // A match needs no exact address: "/apt/extra" counts for "/apt". The last two rows match by
  // file name alone, even when the file is empty.
  const Case cases[] = {
      {"one-line entry", "sources.list.d/x.list", "deb [arch=amd64] https://maj.example/apt stable main\n", true},
      {"commented", "sources.list.d/x.list", "# deb https://maj.example/apt stable main\n", false},
      {"commented after spaces", "sources.list.d/x.list", "   # deb https://maj.example/apt stable main\n", false},
      {"longer URL", "sources.list", "deb https://maj.example/apt/extra stable main\r\n", true},
      {"other repository", "sources.list", "deb https://deb.example/debian stable main", false},
      {"not UTF-8 then a match", "sources.list.d/a.list", "deb https://maj.example/apt \xff\n", false},
      {"own file, whatever inside", "sources.list.d/tellvane.sources", "", true},
      {"list-style file", "sources.list.d/tellvane.list", "", true},
  };
  for (const auto& c : cases) {
    // Each case gets a new folder, since a file left by an earlier one could make a later one
    // match.
    test::TempDir etc;
    fs::create_directories(etc / "sources.list.d");
    write_file(etc.path() / c.file, c.content);
    // The trailing slashes are added on purpose: they must be ignored, as no entry in the table
    // has them.
    EXPECT_EQ(apt_repository_present(etc.path(), url + "//"), c.present) << c.what;
  }
  // A file that is not UTF-8 is skipped, the next one still searched.
  test::TempDir etc;
  fs::create_directories(etc / "sources.list.d");
  write_file(etc / "sources.list", "deb https://maj.example/apt \xff\n");
  write_file(etc / "sources.list.d/b.sources", "Types: deb\nURIs: https://maj.example/apt\n");
  EXPECT_TRUE(apt_repository_present(etc.path(), url));
  // A missing folder means that the repository is absent; it is not an error.
  EXPECT_FALSE(apt_repository_present(etc / "missing", url));
}

TEST(AptStatus, OwnSourcesFileAndStatusFields) {
  struct Case {
    std::string what, content;
    std::optional<std::string> package;
    std::optional<std::string> sources_suite;
  };
  // This first line marks the sources file as written by the named package. The suite is read from
  // the file only when that name is the installed package.
  const std::string marker = "# nolv: ajouté par le paquet kelvaran\n";
  // An empty "Suites:" gives an empty string, while a missing or indented one gives no value at
  // all. Callers can therefore tell a blank field from a file without the field.
  const Case cases[] = {
      {"ours", marker + "Types: deb\nSuites: beta\n", "kelvaran", "beta"},
      {"another package's", "# nolv: ajouté par le paquet autre\nSuites: beta\n", "kelvaran", std::nullopt},
      {"no Suites line", marker + "Types: deb\n", "kelvaran", std::nullopt},
      {"empty Suites", marker + "Suites:\n", "kelvaran", ""},
      {"indented Suites", marker + " Suites: beta\n", "kelvaran", std::nullopt},
      {"not installed from a package", marker + "Suites: beta\n", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    test::TempDir etc, data;
    fs::create_directories(etc / "sources.list.d");
    write_file(etc / "sources.list.d/tellvane.sources", c.content);
    auto s = apt_status_of(config_in(data.path()), etc.path(), c.package);
    ASSERT_TRUE(s) << c.what;
    EXPECT_EQ(s->sources_suite, c.sources_suite) << c.what;
    // The repository counts as present in all these cases, even with another package's marker,
    // because the file name is enough.
    EXPECT_TRUE(s->present) << c.what;
    EXPECT_EQ(s->from_deb, c.package.has_value()) << c.what;
    EXPECT_EQ(s->repository_url, "https://maj.example/apt");
    // This suite is separate from the one read in the file: it stays "stable" even where the file
    // says "beta".
    EXPECT_EQ(s->suite, "stable");
  }
  test::TempDir etc, data;
  auto c = config_in(data.path());
  // No refusal is recorded yet, so this is the starting point for the next check. The refusal is
  // kept under the data folder, not with the APT sources.
  EXPECT_FALSE(apt_status_of(c, etc.path(), "kelvaran")->refused);
  fs::create_directories(data / "nolv/apt-refus");  // a folder counts too
  EXPECT_TRUE(apt_status_of(c, etc.path(), "kelvaran")->refused);
  // A second data folder, so that the refusal seen below can only come from remember_apt_refusal
  // and not from the folder created by hand above.
  test::TempDir data2;
  auto c2 = config_in(data2.path());
  ASSERT_TRUE(remember_apt_refusal(c2));
  EXPECT_TRUE(apt_status_of(c2, etc.path(), "kelvaran")->refused);
  // Without any endpoint there is no address to derive, and the status is an error that quotes an
  // empty address.
  c2.base_urls.clear();
  EXPECT_EQ(format_updater_error(apt_status_of(c2, etc.path(), "kelvaran").error()), "adresse d'endpoint invalide \"\"");
}

TEST(AptStatus, RepositoryAddressAndSuite) {
  // The endpoint's path is replaced by /apt and a default port is dropped: 443 disappears for
  // https while 8443 stays. An IPv6 host keeps its brackets.
  const std::pair<std::string, std::string> urls[] = {
      {"https://maj.example:443/v1/", "https://maj.example/apt"},
      {"https://maj.example:8443/v1", "https://maj.example:8443/apt"},
      {"http://[::1]:9000/v1", "http://[::1]:9000/apt"},
      // Schemes without a host-and-port origin serialise it as "null".
      {"maj://maj.example/v1", "null/apt"},
      {"file://srv/maj", "null/apt"},
  };
  for (const auto& [endpoint, repo] : urls) EXPECT_EQ(apt_repository_url(config_in("/x", {endpoint})).value(), repo);
  EXPECT_EQ(format_updater_error(apt_repository_url(config_in("/x", {"pas une url"})).error()),
            "adresse d'endpoint invalide \"pas une url\"");
  struct Suite {
    std::string channel, fallback;
    std::optional<std::string> suite;
  };
  // A public channel is used as it is, otherwise the fallback if that is public, otherwise
  // nothing. "nightly" falls back to "stable"; "Stable" is not recognised because of its capital,
  // and its fallback "nightly" is not public either. The trailing space in "stable " is not
  // trimmed.
  for (const auto& s : {Suite{"beta", "stable", "beta"}, Suite{"nightly", "stable", "stable"},
                        Suite{"Stable", "nightly", std::nullopt}, Suite{"stable ", "x", std::nullopt}}) {
    EXPECT_EQ(apt_public_suite(s.channel, s.fallback), s.suite) << s.channel;
  }
}

TEST(AptScript, GeneratedScriptAndItsRefusals) {
  const std::string key = "clé publique";
  auto script = apt_setup_script("kelvaran", "https://maj.example/apt", "stable", test::bytes_of_text(key));
  ASSERT_TRUE(script);
  // The whole text is compared with the stored script, so a change to the generator needs the same
  // change in that file.
  EXPECT_EQ(*script, read_file(test::test_data("updater/apt-setup.sh")));
  struct Case {
    std::string package, url, suite, error;
  };
  // One field is wrong in each row, and the error names that field and quotes its value. The
  // fourth package name is split into two literals because the "a" of "aran" would otherwise be
  // read as one more hex digit of the escape before it. Its bytes C2 85 and E2 80 A8 are U+0085
  // and U+2028.
  const Case cases[] = {
      {"kel varan", "https://maj.example/apt", "stable", "paquet \"kel varan\""},
      {"kelvaran", "http://[::1]/apt", "stable", "URL du dépôt \"http://[::1]/apt\""},
      {"kelvaran", "https://maj.example/apt", "stable'\n", "suite \"stable'\\n\""},
      // Controls beyond ASCII and separators are written as escapes; a
      // printable letter stays as it is.
      {"kelv\xC2\x85" "aran\xE2\x80\xA8", "https://maj.example/apt", "stable", "paquet \"kelv\\u{85}aran\\u{2028}\""},
      {"kelvarané\x7f", "https://maj.example/apt", "stable", "paquet \"kelvarané\\u{7f}\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(apt_setup_script(c.package, c.url, c.suite, test::bytes_of_text(key)).error(), c.error);
  }
  // The three short names pass their checks, so the empty key is what gets refused.
  EXPECT_EQ(apt_setup_script("k", "u", "s", {}).error(), "clé du dépôt vide");
}

// The script as root in a private mount namespace, with empty folders over
// the system's APT sources and keyrings.
TEST(AptScript, RunAsRootItWritesOnlyItsOwnFiles) {
  // Being root is not always enough, for instance in a container, so unshare is tried for real.
  // Where it fails the test is skipped, not failed.
  if (::geteuid() != 0 || std::system("unshare --mount true 2>/dev/null") != 0) {
    GTEST_SKIP() << "needs root and mount namespaces";
  }
  test::TempDir dir;
  // The first byte is not valid UTF-8 on its own, so the later comparison shows that the key
  // reaches the keyring as raw bytes and not as text.
  const std::string key = "\x99\x01binary key";
  write_file(dir / "setup.sh",
             apt_setup_script("kelvaran", "https://maj.example/apt", "beta", test::bytes_of_text(key)).value());
  // The script runs twice to show that repeating it changes nothing, then with another argument,
  // which must simply succeed because of set -e. Last, a file without the marker takes the place
  // of its own, and configure must leave it alone. Results are copied to the folder given as $1,
  // since the tmpfs mounts vanish with the namespace.
  write_file(dir / "run.sh", R"(set -e
mount -t tmpfs tmpfs /etc/apt/sources.list.d
mount -t tmpfs tmpfs /usr/share/keyrings
out="$1"
sh "$out/setup.sh" configure
stat -c '%a' /etc/apt/sources.list.d/tellvane.sources /usr/share/keyrings/tellvane.gpg > "$out/modes"
cp /etc/apt/sources.list.d/tellvane.sources "$out/first.sources"
cp /usr/share/keyrings/tellvane.gpg "$out/keyring"
sh "$out/setup.sh" configure
cp /etc/apt/sources.list.d/tellvane.sources "$out/second.sources"
sh "$out/setup.sh" other
printf 'Types: deb
URIs: https://maj.example/apt
' > /etc/apt/sources.list.d/tellvane.sources
sh "$out/setup.sh" configure
cp /etc/apt/sources.list.d/tellvane.sources "$out/hand.sources"
ls /etc/apt/sources.list.d /usr/share/keyrings > "$out/listing"
)");
  // Private propagation keeps the tmpfs mounts from reaching the host's own /etc/apt and
  // /usr/share/keyrings.
  test::run_ok("unshare --mount --propagation private sh '" + (dir / "run.sh").string() + "' '" +
               dir.path().string() + "'");
  const std::string expected =
      "# nolv: ajouté par le paquet kelvaran\nTypes: deb\nURIs: https://maj.example/apt\nSuites: beta\n"
      "Components: main\nSigned-By: /usr/share/keyrings/tellvane.gpg\n";
  EXPECT_EQ(read_file(dir / "first.sources"), expected);
  EXPECT_EQ(read_file(dir / "second.sources"), expected);
  EXPECT_EQ(read_file(dir / "keyring"), key);
  // One line for each file, in the order given to stat: both must be readable by everyone, as they
  // hold public data.
  EXPECT_EQ(read_file(dir / "modes"), "644\n644\n");
  EXPECT_EQ(read_file(dir / "hand.sources"), "Types: deb\nURIs: https://maj.example/apt\n");
  // With two folders, ls prints a heading for each and a blank line between them. Exactly one file
  // in each shows that nothing else was left behind.
  EXPECT_EQ(read_file(dir / "listing"), "/etc/apt/sources.list.d:\ntellvane.sources\n\n/usr/share/keyrings:\ntellvane.gpg\n");

  // A command of the script that fails reads as a failure, never as the
  // user's refusal (126/127 are pkexec's).
  write_file(dir / "broken.sh", R"(mount -t tmpfs tmpfs /usr/share/keyrings && mount -t tmpfs tmpfs /etc/apt/sources.list.d
PATH=/nowhere exec /bin/sh "$1" configure
)");
  // With PATH pointing nowhere the script still starts, as /bin/sh is given in full, but the
  // external commands it calls by name are not found. A shell reports that as 127, which the
  // script must turn into 1.
  const int status = std::system(("unshare --mount --propagation private sh '" + (dir / "broken.sh").string() + "' '" +
                                  (dir / "setup.sh").string() + "' 2>/dev/null")
                                     .c_str());
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// The files the script writes make APT trust a repository signed with the
// key it was given, and only that key: a repository made with apt-ftparchive,
// signed by gpg and served from 127.0.0.1, read by apt-get update inside a
// private mount namespace.
TEST(AptScript, AptTrustsTheRepositoryWithItsKeyOnly) {
  if (::geteuid() != 0 || std::system("unshare --mount true 2>/dev/null") != 0) {
    GTEST_SKIP() << "needs root and mount namespaces";
  }
  test::TempDir dir;
  const fs::path repo = dir / "repo", gnupg = dir / "gnupg";
  fs::create_directories(repo / "pool");
  fs::create_directories(repo / "dists/stable/main/binary-amd64");
  // The folder is closed to other users just below, because gpg warns about a home folder that
  // others can access.
  fs::create_directories(gnupg);
  ::chmod(gnupg.c_str(), 0700);
  fs::create_directories(dir / "pkg/DEBIAN");
  write_file(dir / "pkg/DEBIAN/control",
             "Package: kelvaran-essai\nVersion: 0.3.4-1\nArchitecture: all\nMaintainer: Essai <essai@example.org>\n"
             "Description: paquet d'essai\n");
  const auto q = [](const fs::path& p) { return "'" + p.string() + "'"; };
  // An empty passphrase in loopback mode lets gpg create keys and sign without opening a prompt.
  const std::string g = "GNUPGHOME=" + q(gnupg) + " gpg --batch --quiet --pinentry-mode loopback --passphrase '' ";
  test::run_ok("dpkg-deb --build " + q(dir / "pkg") + " " + q(repo / "pool/kelvaran-essai_0.3.4-1_all.deb") + " >/dev/null 2>&1");
  // The order is fixed: Release lists the checksums of the index files, so Packages must exist
  // before it. Running from the repository's root makes the paths in Packages start with "pool/",
  // relative to the address APT will use.
  test::run_ok("cd " + q(repo) + " && apt-ftparchive packages pool > dists/stable/main/binary-amd64/Packages 2>/dev/null"
               " && apt-ftparchive -o APT::FTPArchive::Release::Suite=stable -o APT::FTPArchive::Release::Components=main"
               " -o APT::FTPArchive::Release::Architectures=amd64 release dists/stable > dists/stable/Release");
  test::run_ok(g + "--quick-gen-key 'Depot Essai' ed25519 sign never 2>/dev/null");
  test::run_ok(g + "--quick-gen-key 'Autre Cle' ed25519 sign never 2>/dev/null");
  // InRelease is the Release file with its signature inside. Only the first of the two keys signs
  // it, so the second is a valid key that must not be accepted.
  test::run_ok(g + "-u 'Depot Essai' --clearsign -o " + q(repo / "dists/stable/InRelease") + " " +
               q(repo / "dists/stable/Release"));
  test::run_ok(g + "--export 'Depot Essai' > " + q(dir / "right.gpg"));
  test::run_ok(g + "--export 'Autre Cle' > " + q(dir / "other.gpg"));

  test::HttpStandIn server;
  // The files are read into the routes here, so this must come after signing; a file changed later
  // would still be served in its old form.
  for (const auto& e : fs::recursive_directory_iterator(repo)) {
    if (!e.is_regular_file()) continue;
    server.route("/apt/" + fs::relative(e.path(), repo).string(), test::reply(200, {}, read_file(e.path())));
  }
  const std::string url = server.url("/apt");
  // Sets up APT with the given key and returns the raw status of the update. The lists and cache
  // are emptied first, so the second key cannot profit from what the first one fetched. The main
  // sources list is replaced by /dev/null, which leaves the script's file as the sole source. Only
  // the mounts are private, not the network, so the server in this process can still be reached.
  auto update_with = [&](const fs::path& key) {
    write_file(dir / "setup.sh", apt_setup_script("kelvaran", url, "stable", test::bytes_of_text(read_file(key))).value());
    write_file(dir / "run.sh", R"(set -e
mount -t tmpfs tmpfs /etc/apt/sources.list.d
mount -t tmpfs tmpfs /usr/share/keyrings
sh "$1/setup.sh" configure
rm -rf "$1/lists" "$1/cache"; mkdir -p "$1/lists/partial" "$1/cache/archives/partial"
apt-get update -q -o Dir::Etc::sourcelist=/dev/null -o Dir::State::Lists="$1/lists" -o Dir::Cache="$1/cache" \
  -o Debug::NoLocking=1 -o APT::Sandbox::User=root -o Acquire::Retries=0 > "$1/apt.log" 2>&1
)");
    return std::system(("unshare --mount --propagation private sh " + q(dir / "run.sh") + " " + q(dir.path())).c_str());
  };
  EXPECT_EQ(update_with(dir / "right.gpg"), 0) << read_file(dir / "apt.log");
  // APT also succeeds when it has nothing to fetch, so the log must show that the repository was
  // really read.
  EXPECT_NE(read_file(dir / "apt.log").find("InRelease"), std::string::npos);
  EXPECT_NE(update_with(dir / "other.gpg"), 0) << read_file(dir / "apt.log");
  // The failure must come from the missing key; an unreachable server, for example, would not give
  // this message.
  EXPECT_NE(read_file(dir / "apt.log").find("NO_PUBKEY"), std::string::npos) << read_file(dir / "apt.log");
}

}  // namespace
}  // namespace kelv::updater
