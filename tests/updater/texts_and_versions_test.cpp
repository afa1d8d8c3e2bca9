// The updater's error texts, version orders and package-database answers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/env_guard.h"
#include "updater/dpkg.h"
#include "updater/errors.h"
#include "updater/fixtures.h"
#include "updater/versions.h"

namespace kelv::updater {
namespace {

TEST(UpdaterTexts, EveryKindReadsAsTheBannerShowsIt) {
  struct Case {
    UpdaterError error;
    std::string text;
  };
  // Texts are compared whole, so an empty server message still leaves the blank after "503". An
  // endpoint is quoted with its quotes, backslashes and line ends escaped, which keeps the text on
  // one line. Client errors wrapped by of() get no prefix from the updater, and size_mismatch
  // takes the announced size first, then the received one.
  const Case cases[] = {
      {UpdaterError::server_status(503, "maintenance"), "serveur de mises à jour : HTTP 503 maintenance"},
      {UpdaterError::server_status(503, ""), "serveur de mises à jour : HTTP 503 "},
      {UpdaterError::invalid_endpoint("aucun endpoint"), "adresse d'endpoint invalide \"aucun endpoint\""},
      {UpdaterError::invalid_endpoint("a\"b\\c\nd"), "adresse d'endpoint invalide \"a\\\"b\\\\c\\nd\""},
      {UpdaterError::of(ClientError::digest_mismatch()),
       "empreinte de l'artefact reconstruit différente de celle annoncée"},
      {UpdaterError::of(ClientError::size_mismatch(100, 120)), "taille annoncée 100 octets, reçue 120"},
      {UpdaterError::of(ClientError::http_status(404)), "statut HTTP 404"},
      {UpdaterError::of(ClientError::bad_signature("x")), "signature invalide : x"},
      {UpdaterError::of(ClientError::patch_failed("p")), "patch inapplicable : p"},
      {UpdaterError::of(ClientError::decompression_failed("d")), "décompression : d"},
      {UpdaterError::of(ClientError::cache("c")), "cache : c"},
      {UpdaterError::of(ClientError::download_failed("t")), "téléchargement : t"},
      {UpdaterError::network("délai dépassé"), "réseau : délai dépassé"},
      {UpdaterError::unreadable("u"), "réponse du serveur illisible : u"},
      {UpdaterError::local_state("No space"), "état local : No space"},
      {UpdaterError::simple(UpdaterError::Kind::NoPendingUpdate), "aucune mise à jour en attente : appeler check() d'abord"},
      {UpdaterError::simple(UpdaterError::Kind::NoVerifiedFile), "aucun fichier vérifié : appeler download() d'abord"},
      {UpdaterError::simple(UpdaterError::Kind::AlreadyInstalledByApt),
       "la version proposée est déjà installée par apt : redémarrer suffit"},
      {UpdaterError::unsupported("x"), "installation non prise en charge : x"},
      {UpdaterError::installation("apt-get introuvable"), "installation : apt-get introuvable"},
      {UpdaterError::simple(UpdaterError::Kind::InstallationRefused), "installation : autorisation refusée"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_updater_error(c.error), c.text);
}

TEST(UpdaterVersions, SemanticVersionsParseAndOrder) {
  struct Case {
    std::string a, b;
    int order;  // sign of compare(a, b); 2: a does not parse
  };
  // Numeric parts compare as numbers, so beta.2 comes before beta.11, and a number comes before a
  // word. Build metadata takes part in the order, unlike in SemVer precedence: 1.2.0+git.5 ranks
  // above 1.2.0. A small "v" in front is accepted but a capital one is not, and leading zeros or
  // an empty part after "-" or "+" make the text unreadable.
  const Case cases[] = {
      {"0.3.3", "0.3.3", 0},       {"v0.3.3", "0.3.3", 0},        {"0.3.4-beta.1", "0.3.3", 1},
      {"0.3.3-rc.1", "0.3.3", -1}, {"1.2.10", "1.2.9", 1},        {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},                 {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-rc.1", "1.0.0", -1}, {"1.2.0+git.5", "1.2.0", 1},   {"1.2.0+git.5", "1.2.0+git.10", -1},
      {"V1.2.3", "1.2.3", 2},      {"1.2", "1.2.0", 2},           {"01.2.3", "1.2.3", 2},
      {"1.2.3-01", "1.2.3", 2},    {"1.2.3-", "1.2.3", 2},        {"1.2.3+", "1.2.3", 2},
      {"x1.2.3", "1.2.3", 2},      {"1.2.3.4", "1.2.3", 2},
  };
  for (const auto& c : cases) {
    auto a = parse_version(c.a);
    if (c.order == 2) {
      EXPECT_FALSE(a) << c.a;
      continue;
    }
    auto b = parse_version(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    const int got = compare_versions(*a, *b);
    // Reduces the result to its sign, since compare_versions need not return exactly 1 or -1: 7
    // would give 1 - 0 = 1, and -3 would give 0 - 1 = -1.
    EXPECT_EQ((got > 0) - (got < 0), c.order) << c.a << " vs " << c.b;
  }
}

// The package manager's own answer is the reference.
TEST(UpdaterVersions, AtLeastAgreesWithDpkg) {
  // The pairs cover the Debian rules that plain text comparison gets wrong. A tilde sorts before
  // even the end of the text, so 0.3.4~beta.1 is below 0.3.4, and an epoch outweighs all that
  // follows, so 1:0.1 is above 0.9.
  const std::pair<std::string, std::string> pairs[] = {
      {"0.3.4", "0.3.4-1"},   {"0.3.4-1", "0.3.4"},       {"0.3.4-1", "0.3.4-2"},   {"0.3.4~beta.1", "0.3.4"},
      {"0.3.4~beta.1-1", "0.3.4~beta.1"},                 {"1:0.1", "0.9"},         {"0.3.10", "0.3.9"},
      {"1.0+git.5", "1.0"},   {"1.0.0", "1.0.0"},         {"1.0a", "1.0"},          {"1.0", "1.0.0"},
      {"2.0-1+deb12u1", "2.0-1"},                         {"1.0~rc1", "1.0~~"},     {"0.3.3", "0.3.4"},
  };
  for (const auto& [a, b] : pairs) {
    // dpkg exits with 0 when the relation holds, and system() then returns 0.
    const int status = std::system(("dpkg --compare-versions '" + a + "' ge '" + b + "'").c_str());
    EXPECT_EQ(version_at_least(a, b), status == 0) << a << " >= " << b;
  }
  // These inputs are checked without dpkg: a small "v" is ignored, while a capital one, an empty
  // text or a trailing blank gives false.
  EXPECT_TRUE(version_at_least("v1.2.3", "1.2.3"));
  EXPECT_FALSE(version_at_least("V1.2.3", "1.2.3"));
  EXPECT_FALSE(version_at_least("", "1.2.3"));
  EXPECT_FALSE(version_at_least("1.2.3 ", "1.2.3"));
}

TEST(UpdaterVersions, OffersTakeTheirDebianForm) {
  // The first hyphen becomes a tilde so that a pre-release sorts below its release. A later one
  // becomes a dot, as in rc-1 to rc.1, because Debian would read a remaining hyphen as the start
  // of the package revision.
  const std::pair<std::string, std::string> cases[] = {
      {"0.3.4", "0.3.4"}, {"0.3.4-beta.1", "0.3.4~beta.1"}, {"1.2.0+git.5", "1.2.0+git.5"}, {"1.0.0-rc-1", "1.0.0~rc.1"}};
  for (const auto& [semver, debian] : cases) EXPECT_EQ(debian_form_of(*parse_version(semver)), debian);
  // A package built from the offer counts as having it.
  EXPECT_TRUE(version_at_least("0.3.4-1", debian_form_of(*parse_version("0.3.4"))));
  EXPECT_TRUE(version_at_least("0.3.4~beta.1-1", debian_form_of(*parse_version("0.3.4-beta.1"))));
  // A beta package must not count as the final release, or the final one would look already
  // installed.
  EXPECT_FALSE(version_at_least("0.3.4~beta.1-1", debian_form_of(*parse_version("0.3.4"))));
}

TEST(UpdaterDpkg, OwnerLinesOfDpkgQuery) {
  struct Case {
    std::string output;
    std::optional<std::string> package;
  };
  const std::string exe = "/usr/bin/kelvaran";
  // The path has to match as a whole, so kelvaran-helper is no match, though a blank after it is
  // tolerated. Among several owners the first is taken, an architecture suffix stays on the name,
  // and diversion lines are passed over even when they end in the same path.
  const Case cases[] = {
      {"kelvaran: /usr/bin/kelvaran\n", "kelvaran"},
      {"kelvaran, kelvaran-extra: /usr/bin/kelvaran\n", "kelvaran"},
      {"kelvaran:amd64: /usr/bin/kelvaran\n", "kelvaran:amd64"},
      {"diversion by other from: /usr/bin/kelvaran\ndiversion by other to: /usr/bin/kelvaran.real\n"
       "kelvaran: /usr/bin/kelvaran\n",
       "kelvaran"},
      {"kelvaran: /usr/bin/kelvaran \n", "kelvaran"},
      {"kelvaran: /usr/bin/kelvaran-helper\n", std::nullopt},
      {": /usr/bin/kelvaran\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dpkg_owner_package(c.output, exe), c.package) << c.output;
  // Line and path agree byte for byte, but 0xff is never valid in UTF-8, and such a path gets no
  // owner.
  EXPECT_EQ(dpkg_owner_package("x: /bad\xff\n", "/bad\xff"), std::nullopt);
}

TEST(UpdaterDpkg, InstallCommandAndTheRealPackageDatabase) {
  using V = std::vector<std::string>;
  EXPECT_EQ(apt_install_command("/tmp/nolv/k_1.deb"),
            (V{"pkexec", "env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "install", "-y", "/tmp/nolv/k_1.deb"}));
  // A bare file name gets "./" in front, because apt-get would otherwise take it for the name of a
  // package.
  EXPECT_EQ(apt_install_command("k_1.deb").back(), "./k_1.deb");

  // Needs a system where dpkg manages its own binary, since the real database is queried.
  auto dpkg = installed_deb("/usr/bin/dpkg");
  ASSERT_TRUE(dpkg);
  EXPECT_EQ(dpkg->package, "dpkg");
  EXPECT_FALSE(dpkg->version.empty());
  // Linux adds " (deleted)" to the link of a running program whose file was removed or replaced,
  // as happens in an upgrade, and the owner must still be found.
  EXPECT_TRUE(installed_deb("/usr/bin/dpkg (deleted)"));
  EXPECT_FALSE(installed_deb("/nowhere/at/all"));
  {
    test::EnvGuard env;
    // Even an empty APPIMAGE counts as set, so a path that dpkg does own is no longer reported as
    // a package installation.
    env.set("APPIMAGE", "");
    EXPECT_FALSE(installed_deb("/usr/bin/dpkg"));
  }
}

}  // namespace
}  // namespace kelv::updater
