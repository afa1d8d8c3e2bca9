// The rules of a received package that need no window: the trust level of
// its signer, the verdict of its card, what may be done with content that
// did not arrive intact or authenticated, the preview kinds, and writing
// the files under plain base names without replacing anything.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/transfer/received_rules.h"
#include "support/temp_dir.h"

namespace {

using namespace kelv;
using app::transfer::ContentGate;
using core::kelvpass::PackageInfo;
using core::kelvpass::SignerInfo;
namespace tr = app::transfer;

std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

SignerInfo signer(std::string trust, bool valid, std::string address = "claire@example.org",
                  std::string fp = "ab12cd34ef56") {
  return SignerInfo{std::move(fp), std::move(trust), std::move(address), std::nullopt, valid};
}

TEST(ReceivedRules, SignerLevels) {
  const std::set<std::string> own{"0wn"};
  struct Case {
    std::optional<SignerInfo> s;
    int level;
  } cases[] = {
      {std::nullopt, 0},
      {signer("full", false), 1},
      {signer("self", true), 2},
      {signer("tofu", true, "me@example.org", "0wn"), 2},
      {signer("full", true), 3},
      {signer("ultimate", true), 3},
      {signer("directory", true), 3},
      {signer("tofu", true), 4},
      {signer("marginal", true), 4},
  };
  for (const auto& c : cases) EXPECT_EQ(tr::signer_level(c.s, own), c.level) << (c.s ? c.s->trust : "none");
}

TEST(ReceivedRules, SignerLabelIsTheAddressElseTheGroupedFingerprint) {
  EXPECT_EQ(tr::signer_label(signer("tofu", true)), "claire@example.org");
  EXPECT_EQ(tr::signer_label(signer("tofu", true, "", "ab12cd34ef56")), "AB12 CD34 EF56");
  EXPECT_EQ(tr::signer_label(signer("tofu", true, "", "not-hex")), "NOT-HEX");
}

TEST(ReceivedRules, VerdictOfEachCheckResult) {
  const std::set<std::string> own{"0wn"};
  auto info = [](bool intact, std::optional<SignerInfo> s) {
    PackageInfo i;
    i.checksums_ok = intact;
    i.signer = std::move(s);
    return i;
  };
  struct Case {
    PackageInfo info;
    std::string title;
    int level;
  } cases[] = {
      {info(false, signer("full", true)), "Package altered", 2},
      {info(true, std::nullopt), "Unsigned package", 1},
      {info(true, signer("full", false)), "Invalid signature", 2},
      {info(true, signer("tofu", true, "me@example.org", "0wn")), "Sent by you", 0},
      {info(true, signer("full", true)), "Verified sender: claire@example.org", 0},
      {info(true, signer("directory", true, "Claire@Example.org")), "Verified sender: Claire@Example.org", 0},
      {info(true, signer("full", true, "other@example.org")), "Signed by other@example.org", 1},
      {info(true, signer("tofu", true)), "Unverified sender: claire@example.org", 1},
  };
  for (const auto& c : cases) {
    const auto v = tr::package_verdict(c.info, "Claire Martin <claire@example.org>", own, app::texts::Lang::En);
    EXPECT_EQ(v.title, c.title);
    EXPECT_EQ(v.level, c.level) << c.title;
    EXPECT_FALSE(v.note.empty()) << c.title;
  }
  // The explanation follows the language.
  EXPECT_EQ(tr::package_verdict(info(false, std::nullopt), "", own, app::texts::Lang::De).title, "Paket verändert");
}

TEST(ReceivedRules, AlteredContentIsNeitherShownNorSavedAndUnsignedOnlyAfterAConfirmation) {
  struct Case {
    int level;
    bool intact;
    ContentGate gate;
  } cases[] = {
      {3, false, {false, false, false, true}},
      {1, false, {false, false, false, true}},
      {0, true, {false, true, true, true}},
      {1, true, {false, true, true, true}},
      {2, true, {true, true, false, false}},
      {3, true, {true, true, false, false}},
      {4, true, {true, true, false, true}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tr::content_gate(c.level, c.intact), c.gate) << "level " << c.level << " intact " << c.intact;
}

// One row per check, always the same three in the same order, whatever the
// package lacks.
TEST(ReceivedRules, VerificationChecksOfEachSignerAndIntegrity) {
  using Check = tr::VerificationCheck;
  const std::set<std::string> own{"0wn"};
  auto info = [](std::optional<SignerInfo> s, bool intact, std::size_t digests) {
    PackageInfo i;
    i.algorithm = "hybrid";
    i.signer = std::move(s);
    i.checksums_ok = intact;
    for (std::size_t n = 0; n < digests; ++n) i.checksums["d" + std::to_string(n)] = "x";
    return i;
  };
  struct Case {
    const char* name;
    PackageInfo info;
    std::vector<Check> checks;
  } cases[] = {
      {"unsigned", info(std::nullopt, true, 1),
       {{"signature", false, "hybrid"}, {"signer", false, ""}, {"integrity", true, "1"}}},
      {"signature that does not hold", info(signer("full", false), true, 1),
       {{"signature", false, "hybrid"}, {"signer", false, "full"}, {"integrity", true, "1"}}},
      {"own key, known from the package", info(signer("tofu", true, "me@example.org", "0wn"), true, 2),
       {{"signature", true, "hybrid"}, {"signer", true, "self"}, {"integrity", true, "2"}}},
      {"directory", info(signer("directory", true), true, 1),
       {{"signature", true, "hybrid"}, {"signer", true, "directory"}, {"integrity", true, "1"}}},
      {"known from the package only, altered", info(signer("tofu", true), false, 0),
       {{"signature", true, "hybrid"}, {"signer", false, "tofu"}, {"integrity", false, "0"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tr::verification_checks(c.info, tr::signer_level(c.info.signer, own)), c.checks) << c.name;
}

TEST(ReceivedRules, PreviewKindsAndLimits) {
  struct Case {
    const char* type;
    bool data;
    int kind;
  } cases[] = {
      {"image/png", true, 1},        {"image/svg+xml", true, 1}, {"application/pdf", true, 2},
      {"application/json", true, 3}, {"text/plain", true, 3},    {"text/markdown", true, 3},
      {"application/zip", true, 4},  {"application/pdf", false, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(tr::preview_kind(c.type, c.data), c.kind) << c.type;
  EXPECT_FALSE(tr::too_large_for_preview(26214400));
  EXPECT_TRUE(tr::too_large_for_preview(26214401));
  EXPECT_EQ(tr::previewed_page_count(45), 30);
  EXPECT_EQ(tr::previewed_page_count(30), 30);
  EXPECT_EQ(tr::previewed_page_count(3), 3);
}

// The view opens on the file the user opened, provided it has data.
TEST(ReceivedRules, SelectedRowIsTheOpenedFileWithData) {
  using M = tr::FileMark;
  struct Case {
    const char* what;
    std::vector<M> files;
    int row;
  } cases[] = {
      {"nothing opened", {{false, true}, {false, true}}, 0},
      {"the opened one", {{false, true}, {false, false}, {true, true}}, 2},
      {"opened but empty", {{false, true}, {true, false}, {false, true}}, 0},
      {"first of two opened", {{false, false}, {true, true}, {true, true}}, 1},
      {"no files", {}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(tr::selected_file_row(c.files), c.row) << c.what;
}

TEST(ReceivedRules, OnlyPlainBaseNames) {
  struct Case {
    std::string name;
    bool plain;
  } cases[] = {
      {"report.pdf", true}, {".hidden", true},  {"...", true},        {"", false},
      {".", false},         {"..", false},      {"../x", false},      {"/etc/x", false},
      {"a/b", false},       {"dir/", false},    {std::string("x\0y", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(tr::is_plain_base_name(c.name), c.plain) << c.name;
}

// The name a save proposes is a plain one or none: joined to the chosen
// folder, the place the files go stays that folder, whatever the package
// calls itself or its first file.
TEST(ReceivedRules, TheProposedNameNeverLeavesTheChosenFolder) {
  struct Case {
    std::string package_name;
    std::string first_file;
    std::string proposed;
  } cases[] = {
      {"report.pdf", "other.pdf", "report.pdf"}, {"../x", "report.pdf", "report.pdf"},
      {"a/b", "../x", ""},                       {"", "", ""},
      {"..", "sub/x", ""},
  };
  const std::filesystem::path folder = "/home/me/Downloads";
  for (const auto& c : cases) {
    core::kelvpass::PackageListing listing;
    listing.info.filename = c.package_name;
    listing.files.push_back({c.first_file, {}});
    const auto proposed = tr::proposed_package_name(listing);
    EXPECT_EQ(proposed, c.proposed) << c.package_name << " " << c.first_file;
    EXPECT_EQ((folder / proposed).parent_path(), folder) << c.package_name << " " << c.first_file;
  }
}

// An opening's failure reaches the view with code 3 and its text; the
// package reader's refusal of a package meant for others is its bare code
// word, which the view shows as kind 1 with no text of its own. Only that
// word, alone or before ":", names it.
TEST(ReceivedRules, AnOpeningFailureCarriesItsCodeAndTheViewItsKind) {
  struct Case {
    core::CoreError error;
    tr::OpenFailure failure;
    tr::OpenErrorShown shown;
  } cases[] = {
      {core::CoreError::message("not_a_recipient: none of your local identities is among the recipients"),
       {3, "not_a_recipient"}, {1, ""}},
      {core::CoreError::message("not_a_recipient"), {3, "not_a_recipient"}, {1, ""}},
      {core::CoreError::message("not_a_recipients are listed first"), {3, "not_a_recipients are listed first"},
       {3, "not_a_recipients are listed first"}},
      {core::CoreError::imap("not_a_recipient: no"), {3, "IMAP: not_a_recipient: no"}, {3, "IMAP: not_a_recipient: no"}},
      {core::CoreError::message("truncated v2 package"), {3, "truncated v2 package"}, {3, "truncated v2 package"}},
  };
  for (const auto& c : cases) {
    const auto failure = tr::open_failure_of(c.error);
    EXPECT_EQ(failure, c.failure) << c.error.text();
    EXPECT_EQ(tr::open_error_shown(failure), c.shown) << c.error.text();
  }
  // A code carried with another text is the kind the view shows.
  EXPECT_EQ(tr::open_error_shown({2, "not downloaded"}), (tr::OpenErrorShown{2, "not downloaded"}));
}

// After a save the view says where the files went: the one file written,
// or the folder of several.
TEST(ReceivedRules, TheSavedStatusNamesTheFileOrTheFolder) {
  EXPECT_EQ(tr::saved_status_text({}), "");
  EXPECT_EQ(tr::saved_status_text({"/home/me/Downloads/report.pdf"}), "/home/me/Downloads/report.pdf");
  EXPECT_EQ(tr::saved_status_text({"/home/me/Downloads/a.txt", "/home/me/Downloads/b.txt"}), "/home/me/Downloads");
}

TEST(ReceivedRules, WritingCreatesNewFilesAndReplacesNothing) {
  test::TempDir dir;
  const auto folder = dir.path() / "out";
  std::filesystem::create_directories(folder);
  const std::string report = "%PDF-1.4 report";
  auto written = tr::write_new_files(folder, {{"report.pdf", bytes(report)}}, app::texts::Lang::En);
  ASSERT_TRUE(written) << written.error();
  ASSERT_EQ(written->size(), 1U);
  EXPECT_EQ(read(folder / "report.pdf"), report);

  // A second save of the same name keeps the first file as it is.
  const std::string other = "other";
  auto again = tr::write_new_files(folder, {{"report.pdf", bytes(other)}}, app::texts::Lang::En);
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().find("already exists"), std::string::npos) << again.error();
  EXPECT_EQ(read(folder / "report.pdf"), report);

  // A link planted at the name is neither followed nor replaced.
  const auto target = dir.path() / "target.txt";
  std::ofstream(target) << "keep";
  ASSERT_EQ(::symlink(target.c_str(), (folder / "notes.txt").c_str()), 0);
  auto through = tr::write_new_files(folder, {{"notes.txt", bytes(other)}}, app::texts::Lang::En);
  ASSERT_FALSE(through);
  EXPECT_EQ(read(target), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "notes.txt"));

  // Names that leave the folder are refused before anything is made.
  for (const std::string& bad : {std::string("../escape.txt"), std::string("/tmp/escape.txt"), std::string(""),
                                std::string(".."), std::string("a\0b", 3)}) {
    auto refused = tr::write_new_files(folder, {{bad, bytes(other)}}, app::texts::Lang::En);
    ASSERT_FALSE(refused) << bad;
    EXPECT_NE(refused.error().find("refused"), std::string::npos) << refused.error();
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder / "a"));

  // Several files: those before the one that exists are written.
  auto some = tr::write_new_files(folder, {{"a.txt", bytes(other)}, {"report.pdf", bytes(other)}, {"c.txt", bytes(other)}},
                                  app::texts::Lang::Fr);
  ASSERT_FALSE(some);
  EXPECT_NE(some.error().find("existe déjà"), std::string::npos) << some.error();
  EXPECT_EQ(read(folder / "a.txt"), other);
  EXPECT_FALSE(std::filesystem::exists(folder / "c.txt"));
  EXPECT_EQ(read(folder / "report.pdf"), report);

  // A folder that is not there.
  EXPECT_FALSE(tr::write_new_files(dir.path() / "missing", {{"x", bytes(other)}}, app::texts::Lang::En));
}

}  // namespace
