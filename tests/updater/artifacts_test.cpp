// Signatures, zstd forms, the kept base and putting artefacts in place.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/env_guard.h"
#include "updater/artifact.h"
#include "updater/fixtures.h"
#include "updater/install.h"
#include "updater/minisign.h"
#include "core/crypto/base64.h"

namespace kelv::updater {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_ok;
using test::write_file;

// Members are built in declaration order, so dir has to stay first: both signers and the artefact
// path lie inside it. The signers hold separate key pairs, which lets a test pair a good signature
// with the wrong key. Signing reads the file on disk while data() views the string in memory, so
// SetUp writes one from the other and the two must stay equal.
struct Signed : ::testing::Test {
  test::TempDir dir;
  test::Signer signer{dir / "keys"};
  test::Signer other{dir / "other"};
  fs::path artefact = dir / "kelvaran.AppImage";
  std::string bytes = std::string(100000, 'k') + "fin";
  void SetUp() override { write_file(artefact, bytes); }
  std::span<const std::uint8_t> data() const { return bytes_of(bytes); }
};

TEST_F(Signed, BothSignatureKindsOfMinisignVerify) {
  EXPECT_TRUE(verify_update_signature(data(), signer.sign(artefact), signer.public_key()));
  EXPECT_TRUE(verify_update_signature(data(), signer.sign(artefact, true), signer.public_key()));
  // The comment is read from the signature text alone, with neither key nor data at hand, so a
  // value here says nothing about whether the signature verifies.
  EXPECT_EQ(minisign_trusted_comment(signer.sign(artefact, false, "timestamp:9 version:0.3.4")).value(),
            "timestamp:9 version:0.3.4");
  // White space around the texts is allowed.
  EXPECT_TRUE(verify_update_signature(data(), " " + signer.sign(artefact) + "\n", "\t" + signer.public_key() + " "));
}

TEST_F(Signed, EveryFaultHasItsMessage) {
  const std::string sig = signer.sign(artefact);
  std::string flipped = bytes;
  // Flipping the lowest bit turns one 'k' into 'j' and keeps the length, so only the content
  // differs from what was signed.
  flipped[500] ^= 1;
  struct Case {
    std::string what;
    std::string data, signature, key, message;
  };
  // Each row breaks one input and leaves the others valid, so the message can be tied to that
  // input. A wrong key has its own text, apart from a failed verification, while bad base64 reads
  // the same for key and signature. The last row has the four lines of a signature file, but
  // "AAAA" decodes to just three bytes.
  const Case cases[] = {
      {"another key", bytes, sig, other.public_key(),
       "The signature was created with a different key than the one provided"},
      {"a flipped byte", flipped, sig, signer.public_key(), "The signature verification failed"},
      {"a flipped byte, legacy", flipped, signer.sign(artefact, true), signer.public_key(),
       "The signature verification failed"},
      {"signature not base64", bytes, "%%%", signer.public_key(), "base64 illisible"},
      {"key not base64", bytes, sig, "abc", "base64 illisible"},
      {"key not minisign", bytes, sig, test::base64_of("hello\nworld\n"), "Invalid encoding in minisign data"},
      {"signature not minisign", bytes, test::base64_of("untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n"),
       signer.public_key(), "Invalid encoding in minisign data"},
  };
  for (const auto& c : cases) {
    auto r = verify_update_signature(bytes_of(c.data), c.signature, c.key);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.message) << c.what;
  }
  // A changed trusted comment breaks the global signature.
  const auto raw = core::crypto::base64_decode(sig).value();
  std::string text(raw.begin(), raw.end());
  // The replacement has the same 11 characters in length, so nothing else in the text moves. It
  // relies on the default trusted comment of sign(): without "timestamp:1" in the text, find()
  // returns npos and replace() throws.
  text.replace(text.find("timestamp:1"), 11, "timestamp:2");
  EXPECT_EQ(verify_update_signature(data(), test::base64_of(text), signer.public_key()).error(),
            "The signature verification failed");
}

TEST_F(Signed, DigestIsComparedExactlyBeforeTheSignature) {
  const std::string digest = artifact_digest(data());
  std::string upper = digest;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const std::string sig = signer.sign(artefact);
  std::vector<int> phases;
  auto progress = [&](const DownloadProgress& p) { phases.push_back(p.phase); };
  EXPECT_TRUE(verify_update_artifact({progress, sig, digest, signer.public_key()}, data()));
  // The braces make a vector holding the single value 1, so the callback has to run exactly once,
  // with phase 1.
  EXPECT_EQ(phases, std::vector<int>{1});
  const ProgressCallback none;
  // The signature is valid here, so only the digest can cause the refusal. Letter case and a
  // leading blank both count, and an empty digest is a mismatch, not a way to skip the comparison.
  for (const auto& wrong : {upper, " " + digest, std::string()}) {
    auto r = verify_update_artifact({none, sig, wrong, signer.public_key()}, data());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ClientError::Kind::DigestMismatch);
  }
  // With the right digest and the wrong key the signature error comes out, so a matching digest
  // does not replace the signature check.
  auto r = verify_update_artifact({none, sig, digest, other.public_key()}, data());
  ASSERT_FALSE(r);
  EXPECT_EQ(format_client_error(r.error()),
            "signature invalide : The signature was created with a different key than the one provided");
  EXPECT_EQ(artifact_digest({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(UpdaterZstd, DeltaAndWholeCopyAsZstdWritesThem) {
  test::TempDir dir;
  std::string base, next;
  for (int i = 0; i < 20000; ++i) base += "ligne " + std::to_string(i) + "\n";
  next = base;
  next.replace(1000, 5, "LIGNE");
  next += "et une de plus\n";
  write_file(dir / "base", base);
  write_file(dir / "next", next);
  run_ok("zstd -q -19 --patch-from='" + (dir / "base").string() + "' '" + (dir / "next").string() + "' -o '" +
         (dir / "patch").string() + "'");
  run_ok("zstd -q -19 '" + (dir / "next").string() + "' -o '" + (dir / "next.zst").string() + "'");

  ASSERT_TRUE(apply_delta(bytes_of(base), dir / "patch", dir / "rebuilt", kArtifactSizeLimit));
  EXPECT_EQ(read_file(dir / "rebuilt"), next);
  ASSERT_TRUE(decompress_full_artifact(dir / "next.zst", dir / "unpacked", kArtifactSizeLimit));
  EXPECT_EQ(read_file(dir / "unpacked"), next);

  // One byte under the output: refused while decoding.
  auto small = decompress_full_artifact(dir / "next.zst", dir / "small", next.size() - 1);
  // The limit is exactly one byte short of the real output, which pins the boundary.
  ASSERT_FALSE(small);
  EXPECT_EQ(format_client_error(small.error()), "décompression : sortie plus grande que prévu");
  // The wrong base, a damaged frame, a frame with trailing bytes.
  std::string other_base = base;
  other_base[10] = '#';
  auto wrong = apply_delta(bytes_of(other_base), dir / "patch", dir / "wrong", kArtifactSizeLimit);
  // Either outcome is accepted for a wrong base: a refusal, or an output that differs from the
  // expected file. A successful return from apply_delta is therefore no proof that the base was
  // right.
  if (wrong) {
    EXPECT_NE(read_file(dir / "wrong"), next);
  }
  std::string cut = read_file(dir / "next.zst");
  write_file(dir / "cut.zst", cut.substr(0, cut.size() / 2));
  EXPECT_FALSE(decompress_full_artifact(dir / "cut.zst", dir / "cut", kArtifactSizeLimit));
  // The frame itself is whole, so a decoder that merely stopped at its end would accept this file.
  write_file(dir / "extra.zst", cut + "x");
  EXPECT_FALSE(decompress_full_artifact(dir / "extra.zst", dir / "extra", kArtifactSizeLimit));
  // The plain text file is no zstd frame. Used as a patch, it has to be reported as PatchFailed.
  auto bad = apply_delta(bytes_of(base), dir / "next", dir / "bad", kArtifactSizeLimit);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ClientError::Kind::PatchFailed);
}

TEST(UpdaterBase, KeptBaseIsFoundByItsDigestThenTheAppImage) {
  test::TempDir dir;
  const std::string a = "artefact A", b = "artefact B";
  // Neither nolv nor base exists yet, so keep_delta_base has to create both levels.
  ASSERT_TRUE(keep_delta_base(dir / "nolv/base", bytes_of(a)));
  EXPECT_EQ(read_file(dir / "nolv/base/artefact-installe"), a);
  EXPECT_FALSE(fs::exists(dir / "nolv/base/artefact-installe.part"));
  EXPECT_EQ(find_delta_base(dir / "nolv/base", artifact_digest(bytes_of(a))), dir / "nolv/base/artefact-installe");
  EXPECT_EQ(find_delta_base(dir / "nolv/base", artifact_digest(bytes_of(b))), std::nullopt);
  write_file(dir / "app.AppImage", b);
  test::EnvGuard env;
  env.set("APPIMAGE", (dir / "app.AppImage").string());
  // The kept file holds A and does not match the digest of B, so the search goes on to the file
  // named by APPIMAGE.
  EXPECT_EQ(find_delta_base(dir / "nolv/base", artifact_digest(bytes_of(b))), dir / "app.AppImage");
}

TEST(UpdaterInstall, AppImageIsReplacedInPlaceWithItsModes) {
  test::TempDir dir;
  const fs::path app = dir / "Kelvaran.AppImage";
  struct Case {
    std::optional<mode_t> before;
    mode_t after;
  };
  // An existing file keeps its mode and gains execution for its owner: 0644 becomes 0744, not
  // 0755. The set-user-ID bit of 04750 survives, and 0755 is used when there was no file to copy
  // from.
  for (const Case c : {Case{0644, 0744}, Case{0755, 0755}, Case{04750, 04750}, Case{std::nullopt, 0755}}) {
    fs::remove(app);
    if (c.before) {
      write_file(app, "old");
      ::chmod(app.c_str(), *c.before);
    }
    ASSERT_TRUE(replace_appimage(app, bytes_of("new")));
    EXPECT_EQ(read_file(app), "new");
    struct stat st {};
    ::stat(app.c_str(), &st);
    // The mask drops the file type from st_mode but keeps the set-ID and sticky bits, which the
    // 04750 case needs.
    EXPECT_EQ(st.st_mode & 07777, c.after);
  }
  // A write that cannot happen leaves the old file and no temporary one.
  write_file(app, "old");
  // This has to match the temporary name built by replace_appimage, process number included. A
  // directory there cannot be opened for writing, and the entry inside it also defeats a plain
  // remove.
  const fs::path tmp = dir / (".Kelvaran.AppImage.maj-" + std::to_string(::getpid()));
  fs::create_directory(tmp);
  fs::create_directory(tmp / "keep");
  auto r = replace_appimage(app, bytes_of("new"));
  ASSERT_FALSE(r);
  // Only the start is compared, since the reason after it is not fixed by this test.
  EXPECT_TRUE(format_updater_error(r.error()).starts_with("installation : remplacement de " + app.string() + " : "));
  EXPECT_EQ(read_file(app), "old");
  EXPECT_EQ(format_updater_error(replace_appimage("", bytes_of("x")).error()), "installation : chemin sans dossier : ");
}

TEST(UpdaterInstall, PackageVersionMustBeTheOffer) {
  struct Case {
    std::string offered, comment;
    std::optional<std::string> deb, installed;
    bool ok;
  };
  // A version in the trusted comment must equal the offer, and so must the package version once
  // its epoch and revision are set aside: "1:0.3.4-2" passes for 0.3.4. The package must not be
  // older than the installed one either, so 0.3.4-1 over 0.3.4-2 is refused although both carry
  // the offered version.
  const Case cases[] = {
      {"0.3.4", "timestamp:1", "0.3.4-1", "0.3.3-1", true},
      {"0.3.4", "timestamp:1 version:0.3.4", std::nullopt, std::nullopt, true},
      {"0.3.4", "timestamp:1 version:0.3.3", std::nullopt, std::nullopt, false},
      {"0.3.4", "", "0.3.3-1", std::nullopt, false},
      {"0.3.4-beta.1", "", "0.3.4~beta.1-1", std::nullopt, true},
      {"0.3.4", "", "1:0.3.4-2", "0.3.4-1", true},
      {"0.3.4", "", "0.3.4-1", "0.3.4-2", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_artifact_version(c.offered, c.comment, c.deb, c.installed).has_value(), c.ok)
        << c.offered << " " << c.comment << " " << c.deb.value_or("-");
  }
}

// pkexec is a stand-in on PATH that answers with a chosen exit code.
TEST(UpdaterInstall, PackageInstallationThroughPkexec) {
  test::TempDir dir;
  fs::create_directories(dir / "bin");
  const std::string deb = "not really a package";
  const std::string digest = artifact_digest(bytes_of(deb));
  // The script saves its arguments, then copies the package while the installation is still
  // running, before the folder is removed. "$6" is the package path: env, the DEBIAN_FRONTEND
  // setting, apt-get, install and -y come before it.
  auto fake = [&](int code) {
    write_file(dir / "bin/pkexec", "#!/bin/sh\necho \"$@\" > '" + (dir / "args").string() +
                                       "'\ncat \"$6\" > '" + (dir / "seen").string() + "' 2>/dev/null\nexit " +
                                       std::to_string(code) + "\n");
    ::chmod((dir / "bin/pkexec").c_str(), 0755);
  };
  test::EnvGuard env;
  env.set("PATH", (dir / "bin").string() + ":" + std::getenv("PATH"));
  fs::create_directories(dir / "tmp");
  // An empty file without execute permission is enough: install_deb needs the path to exist, and
  // the command names apt-get without it.
  write_file(dir / "apt-get", "");

  fake(0);
  ASSERT_TRUE(install_deb(bytes_of(deb), "kelvaran", "0.3.4", digest, dir / "tmp", dir / "apt-get"));
  EXPECT_TRUE(read_file(dir / "args").starts_with("env DEBIAN_FRONTEND=noninteractive apt-get install -y " +
                                                   (dir / "tmp").string() + "/nolv-"));
  EXPECT_EQ(read_file(dir / "seen"), deb);
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));  // the private folder is gone afterwards

  struct Case {
    int code;
    std::string text;
  };
  // pkexec itself exits with 126 or 127 when authorisation is not obtained, so both become a
  // refusal. Another code, such as 100, is taken as that of apt-get.
  for (const auto& c : {Case{126, "installation : autorisation refusée"}, Case{127, "installation : autorisation refusée"},
                        Case{100, "installation : apt-get install a échoué (exit status: 100)"}}) {
    fake(c.code);
    auto r = install_deb(bytes_of(deb), "kelvaran", "0.3.4", digest, dir / "tmp", dir / "apt-get");
    ASSERT_FALSE(r);
    EXPECT_EQ(format_updater_error(r.error()), c.text);
  }
  // The digest belongs to the text without "!", so the bytes are checked again at installation.
  auto altered = install_deb(bytes_of(deb + "!"), "kelvaran", "0.3.4", digest, dir / "tmp", dir / "apt-get");
  ASSERT_FALSE(altered);
  EXPECT_EQ(altered.error().client.kind, ClientError::Kind::DigestMismatch);
  EXPECT_EQ(format_updater_error(install_deb(bytes_of(deb), "k", "1", digest, dir / "tmp", dir / "none").error()),
            "installation : apt-get introuvable");
  env.set("PATH", (dir / "empty").string());
  EXPECT_EQ(format_updater_error(install_deb(bytes_of(deb), "k", "1", digest, dir / "tmp", dir / "apt-get").error()),
            "installation : pkexec introuvable");
}

}  // namespace
}  // namespace kelv::updater
