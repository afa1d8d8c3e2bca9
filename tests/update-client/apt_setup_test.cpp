// Adding the package repository, with pkexec replaced by a script that
// keeps what it was fed and answers with a chosen status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "shim/runtime.h"
#include "support/env_guard.h"
#include "support/http_stand_in.h"
#include "update-client/apt_setup.h"
#include "updater/artifact.h"
#include "updater/fixtures.h"

namespace kelv::update_client {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Puts together a scripted server that hands out the repository key, a temporary tree in place of
// /etc and a shell script in place of pkexec. SetUp only names that script; fake_pkexec has to
// write it before a run that gets as far as calling it.
struct AptSetup : ::testing::Test {
  test::HttpStandIn server;
  test::TempDir dir;
  test::EnvGuard env;
  // The first byte is not valid UTF-8 here, so a step that handled the key as text and altered it
  // would show in the digest or in the script fed to pkexec.
  const std::string key = "\x99\x01 la clé du dépôt";
  AptSetupSystem system;
  updater::UpdaterDefaults config;

  // Also called from within the table test to put back what a case changed; folders that already
  // exist are left as they are.
  void SetUp() override {
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "etc/sources.list.d");
    server.route("/apt/tellvane.gpg", test::reply(200, {}, key));
    config.data_dir = dir / "data";
    // The base address ends in /v1 while the key is routed under /apt: the code under test has to
    // find the repository beside the update service.
    config.base_urls = {server.url("/v1")};
    config.apt_key_sha256 = updater::artifact_digest(updater::bytes_of(key));
    system.etc_dir = dir / "etc";
    system.package = "kelvaran";
    system.pkexec = (dir / "bin/pkexec").string();
  }

  // The stand-in pkexec: keeps its arguments and input, writes the sources
  // file when asked to succeed, exits with `code`.
  void fake_pkexec(int code, bool writes = true) {
    // `cat` reads the input to its end, so the whole script is kept before the exit status is
    // given. With `writes` false the script can report success without leaving a sources file,
    // which the "still not seen" case needs.
    write_file(dir / "bin/pkexec", "#!/bin/sh\necho \"$@\" > '" + (dir / "args").string() + "'\ncat > '" +
                                      (dir / "fed").string() + "'\n" +
                                      (writes ? "touch '" + (dir / "etc/sources.list.d/tellvane.sources").string() + "'\n"
                                              : std::string()) +
                                      "exit " + std::to_string(code) + "\n");
    ::chmod((dir / "bin/pkexec").c_str(), 0755);
  }

  AptSetupOutcome run() {
    auto r = shim::block_on([this]() { return setup_apt_repository(config, system); });
    EXPECT_TRUE(r);
    return *r;
  }
};

TEST_F(AptSetup, AddedAfterTheScriptRan) {
  fake_pkexec(0);
  auto out = run();
  ASSERT_EQ(out.kind, AptSetupOutcome::Kind::Added) << out.text;
  EXPECT_TRUE(out.status.present);
  // The script travels on standard input because of `-s`, and `configure` is its one argument.
  EXPECT_EQ(read_file(dir / "args"), "/bin/sh -s configure\n");
  EXPECT_EQ(read_file(dir / "fed"), updater::apt_setup_script("kelvaran", server.url("/apt"), "stable", updater::bytes_of(key))
                                        .value());
}

// Runs each way the setup can end through one table. The message is compared in full, and it is
// empty for both Refused and Added.
TEST_F(AptSetup, EveryOutcomeOfPkexecAndTheKey) {
  struct Case {
    std::string what;
    std::function<void()> prepare;
    AptSetupOutcome::Kind kind;
    std::string text;
  };
  const std::string repo = server.url("/apt");
  // pkexec itself exits with 126 when the user dismisses the dialog and 127 when authorization is
  // not obtained, so both count as a refusal; status 1 comes from the script and is a failure.
  const Case cases[] = {
      {"refused", [&] { fake_pkexec(126); }, AptSetupOutcome::Kind::Refused, ""},
      {"not allowed", [&] { fake_pkexec(127); }, AptSetupOutcome::Kind::Refused, ""},
      {"script failed", [&] { fake_pkexec(1); }, AptSetupOutcome::Kind::Failed, "installation : ajout échoué (exit status: 1)"},
      {"still not seen", [&] { fake_pkexec(0, false); }, AptSetupOutcome::Kind::Failed,
       "installation : le dépôt n'apparaît pas dans les sources APT"},
      {"no pkexec", [&] { system.pkexec = (dir / "bin/none").string(); }, AptSetupOutcome::Kind::Failed,
       "installation : pkexec introuvable : ajouter le dépôt à la main (" + repo + "/)"},
      {"key 404", [&] { server.route("/apt/tellvane.gpg", test::reply(404)); }, AptSetupOutcome::Kind::Failed,
       "installation : clé du dépôt : HTTP 404"},
      {"empty key", [&] { server.route("/apt/tellvane.gpg", test::reply(200)); }, AptSetupOutcome::Kind::Failed,
       "installation : clé du dépôt vide"},
      {"another key", [&] { server.route("/apt/tellvane.gpg", test::reply(200, {}, "une autre clé")); },
       AptSetupOutcome::Kind::Failed, "installation : clé du dépôt : empreinte inattendue"},
      {"no digest known: the key as served", [&] {
         config.apt_key_sha256.clear();
         fake_pkexec(0);
       }, AptSetupOutcome::Kind::Added, ""},
      {"not from a package", [&] { system.package = std::nullopt; }, AptSetupOutcome::Kind::Failed,
       "installation : application non installée depuis un paquet .deb"},
  };
  for (const auto& c : cases) {
    // Restores the key route, the digest, the package and the pkexec path. The script written by
    // an earlier case stays in place, so in the key cases a missing `fed` shows that pkexec was
    // not run, not that it was absent.
    SetUp();
    fs::remove(dir / "etc/sources.list.d/tellvane.sources");
    fs::remove(dir / "fed");
    c.prepare();
    auto out = run();
    EXPECT_EQ(out.kind, c.kind) << c.what << ": " << out.text;
    EXPECT_EQ(out.text, c.text) << c.what;
    // Picks cases by their label: "key 404", "empty key" and "another key" match, while "no digest
    // known: the key as served" does not. Renaming a case can switch this check off.
    if (c.what.starts_with("key") || c.what.ends_with("key")) {
      EXPECT_FALSE(fs::exists(dir / "fed")) << c.what;  // nothing reaches root without the right key
    }
  }
  // No data directory, and a key that would not come over https.
  auto none = shim::block_on([this]() { return setup_apt_repository(std::nullopt, system); });
  EXPECT_EQ(none->text, "dossier d'état introuvable");
  SetUp();
  // A plain http address on another host is refused for its scheme, so the expected error is about
  // https and not about a host that can't be reached.
  config.base_urls = {"http://maj.example/v1"};
  EXPECT_EQ(run().text, "installation : clé du dépôt : https requis");
}

}  // namespace
}  // namespace kelv::update_client
