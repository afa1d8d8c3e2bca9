// Writing and opening whole packages: round trips, who may open, tampering,
// version 2 and legacy packages, hostile compressed data.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/crypto/hybrid.h"
#include "core/crypto/random.h"
#include "core/kelvpass/files.h"
#include "core/kelvpass/header.h"
#include "core/kelvpass/reader.h"
#include "core/mail/openpgp/gpg_keyring.h"
#include "base/text/base64.h"
#include "core/records/bytes.h"
#include "shim/clock.h"
#include "fixtures.h"

using namespace kelv::test::kelvpass;

namespace {

// Puts each file in a folder of its own, and makes content and length depend on k so that swapped
// files show up. File 2 is in2/file2.txt and holds "content of file 2" followed by 20 x's, 37
// bytes in all.
std::vector<std::filesystem::path> write_files(const ScratchDir& dir, int n) {
  std::vector<std::filesystem::path> out;
  for (int k = 0; k < n; ++k)
    out.push_back(dir.write("in" + std::to_string(k) + "/file" + std::to_string(k) + ".txt",
                            "content of file " + std::to_string(k) + std::string(k * 10, 'x')));
  return out;
}

// Keeps the order of the people, so recipient block k can be matched with people[k].
std::vector<records::PublicBundle> bundles(const std::vector<Person>& people) {
  std::vector<records::PublicBundle> out;
  for (const auto& p : people) out.push_back(p.bundle);
  return out;
}

// A version-2 package as older clients wrote it: a ZIP container, a JSON
// header (here with its members in another order, spaces and an extra key),
// signed over the rebuilt compact text.
Bytes v2_package(const Person& to, const Person& from, const Bytes& zip, const records::Manifest& m) {
  // Two layers of AES-GCM: the ZIP is encrypted under a random content key, and that key is
  // encrypted again under the one the hybrid encapsulation gives for the recipient. The layers use
  // separate nonces, and both nonces have to travel in the header.
  const auto cek = crypto::random_key_32();
  const auto nonce = crypto::random_nonce_12();
  auto ct = crypto::aes_gcm_encrypt(cek, nonce, zip).value();
  auto keys = crypto::hybrid_encapsulate(to.id.x25519_public, to.id.mlkem_public).value();
  const auto wrap_nonce = crypto::random_nonce_12();
  auto wrapped = crypto::aes_gcm_encrypt(keys.key, wrap_nonce, cek).value();
  records::HeaderV2 h;
  h.version = 2;
  h.createdAt = m.created_at;
  h.sender = from.bundle;
  h.recipients.push_back({to.bundle.fingerprint, kelv::base::text::base64_encode(keys.ephemeral_x25519),
                          kelv::base::text::base64_encode(keys.mlkem_ct), kelv::base::text::base64_encode(wrap_nonce),
                          kelv::base::text::base64_encode(wrapped)});
  h.payloadNonce = kelv::base::text::base64_encode(nonce);
  // The digest covers the ciphertext, not the ZIP, and is written in lower case.
  // VersionTwoPackagesOpen relies on that when it turns the same digits to upper case and expects
  // a refusal.
  h.payloadSha256 = kp::lower_hex(crypto::sha256(ct));
  h.manifest = m;
  crypto::SigningSeeds seeds;
  seeds.ed25519_seed = from.id.ed25519_seed;
  seeds.mldsa_seed = from.id.mldsa_seed;
  // The digest is taken while h.sig is still empty and all other fields are filled in. A field
  // changed after this line would no longer be covered by the signature.
  const auto sig = crypto::dual_sign(seeds, kp::v2_header_digest(h));
  h.sig = records::DualSig{kelv::base::text::base64_encode(sig.ed25519), kelv::base::text::base64_encode(sig.mldsa65)};
  // Reordered: `sig` and `manifest` first, an unknown key, spaces.
  auto compact = records::write_header_v2(h);
  auto tree = nlohmann::json::parse(compact);
  std::string text = "{ \"sig\": " + tree["sig"].dump() + ", \"manifest\": " + tree["manifest"].dump() +
                     ", \"extra\": [1, 2]";
  // Each value is dumped with an indent of 1, which spreads objects and arrays over several lines,
  // and a space follows each colon. VersionTwoPackagesOpen searches for a member with exactly this
  // spacing, so both places must change together.
  for (const char* k : {"version", "createdAt", "sender", "recipients", "payloadNonce", "payloadSha256"})
    text += std::string(", \"") + k + "\": " + tree[k].dump(1);
  text += " }";
  Bytes file = bytes_of("KVPF");
  // Writes the version and then the header length as 32-bit little-endian numbers. Version 2
  // becomes the bytes 2, 0, 0, 0, and a header of 300 bytes would give 44, 1, 0, 0. The length
  // counts the reordered text, not the compact one that was signed.
  for (std::uint32_t v : {2u, static_cast<std::uint32_t>(text.size())})
    for (int k = 0; k < 4; ++k) file.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  file.insert(file.end(), text.begin(), text.end());
  file.insert(file.end(), ct.begin(), ct.end());
  return file;
}

}  // namespace

TEST(TransferPackage, RoundTripsForOneThreeAndFiftyRecipients) {
  ScratchDir dir;
  const auto sender = person("sender@example.org");
  struct Case {
    int recipients;
    int files;
  };
  // Case{1, 1} is the path without an archive; the other two cases need one. Twenty files make k
  // reach two digits, and fifty recipients make fifty blocks in one header.
  for (const auto& c : {Case{1, 1}, Case{3, 20}, Case{50, 2}}) {
    std::vector<Person> people;
    for (int k = 0; k < c.recipients; ++k) people.push_back(person("r" + std::to_string(k) + "@example.org"));
    const auto files = write_files(dir, c.files);
    auto sent = kp::write_package(files, bundles(people), sender.id);
    ASSERT_TRUE(sent) << sent.error().text(1);
    EXPECT_EQ(sent->info.recipient_count, static_cast<std::uint32_t>(c.recipients));
    // The writer sees its own signature, hence "self". The same signer is reported as "tofu"
    // below, where a recipient opens the package with default options.
    EXPECT_EQ(sent->info.signer->trust, "self");
    // The first, the middle and the last recipient open it.
    for (int who : {0, c.recipients / 2, c.recipients - 1}) {
      auto listing = kp::list_package_files(sent->package, {people[who].id}, {});
      ASSERT_TRUE(listing) << listing.error().text(1);
      ASSERT_EQ(listing->files.size(), files.size());
      for (std::size_t k = 0; k < files.size(); ++k) {
        EXPECT_EQ(listing->files[k].name, files[k].filename().string());
        EXPECT_EQ(std::string(listing->files[k].data.begin(), listing->files[k].data.end()), read_text(files[k]));
      }
      const auto& info = listing->info;
      EXPECT_TRUE(info.checksums_ok);
      ASSERT_TRUE(info.signer);
      EXPECT_TRUE(info.signer->valid);
      EXPECT_EQ(info.signer->trust, "tofu");
      EXPECT_EQ(info.signer->address, "sender@example.org");
      EXPECT_EQ(info.format_version, 3u);
      // Only several files are packed into an archive, which is then named payload.tar and lists
      // the original files. A single file keeps its own name and has no such list.
      EXPECT_EQ(info.is_archive, c.files > 1);
      EXPECT_EQ(info.filename, c.files > 1 ? "payload.tar" : "file0.txt");
      EXPECT_EQ(info.original_files.has_value(), c.files > 1);
      // The checksums reported while writing must come back unchanged from the opened package.
      EXPECT_EQ(info.checksums, sent->info.checksums);
    }
    // Someone else is not a recipient.
    auto stranger = kp::open_package(sent->package, {person("x@example.org").id}, {});
    ASSERT_FALSE(stranger);
    EXPECT_TRUE(stranger.error().text(1).starts_with("not_a_recipient: ")) << stranger.error().text(1);
  }
}

// The manifest's creation time is the instant of writing, to the sub-second.
TEST(TransferPackage, CreationTimeKeepsItsFraction) {
  ScratchDir dir;
  const auto sender = person("sender@example.org");
  kelv::shim::ScopedManualClock clock;
  // The clock moves only by hand, so the time of writing is known exactly: a quarter of a second
  // past 22:13:20 has to appear as .250, with its trailing zero.
  clock->advance(std::chrono::milliseconds(250));
  auto sent = kp::write_package(write_files(dir, 1), {sender.bundle}, sender.id);
  ASSERT_TRUE(sent) << sent.error().text(1);
  EXPECT_EQ(sent->info.created_at, "2023-11-14T22:13:20.250+00:00");
  // Read back from the package itself, to show that the fraction is stored and not just reported
  // by the writer.
  auto opened = kp::open_package(sent->package, {sender.id}, {});
  ASSERT_TRUE(opened) << opened.error().text(1);
  EXPECT_EQ(opened->created_at, "2023-11-14T22:13:20.250+00:00");
}

TEST(TransferPackage, SenderAmongRecipientsOpensItsOwnPackage) {
  ScratchDir dir;
  const auto sender = person("me@example.org");
  const auto other = person("you@example.org");
  const auto files = write_files(dir, 2);
  auto sent = kp::write_package(files, {other.bundle, sender.bundle}, sender.id);
  ASSERT_TRUE(sent);
  // The identity stored first with a block wins, whatever the block order.
  auto info = kp::open_package(sent->package, {person("z@example.org").id, sender.id, other.id}, {});
  ASSERT_TRUE(info) << info.error().text(1);
  EXPECT_TRUE(info->checksums_ok);
}

TEST(TransferPackage, WritingRefusesBadInputBeforeReadingFiles) {
  const auto sender = person("me@example.org");
  auto bad = person("bad@example.org");
  bad.bundle.fingerprint = person("other@example.org").bundle.fingerprint;
  // The path cannot be read, which makes the order of the checks visible: a complaint about
  // recipients or bundles can only come first if no file was opened before it. The third call has
  // a good recipient and so gets as far as the read error.
  const std::vector<std::filesystem::path> missing = {"/nonexistent/file.txt"};
  auto none = kp::write_package(missing, {}, sender.id);
  EXPECT_EQ(none.error().text(1), "no recipients");
  // The valid bundle comes first, so the check has to go through the whole list, and the message
  // names the one at fault.
  auto invalid = kp::write_package(missing, {sender.bundle, bad.bundle}, sender.id);
  ASSERT_FALSE(invalid);
  EXPECT_TRUE(invalid.error().text(1).starts_with("invalid bundle for bad@example.org: ")) << invalid.error().text(1);
  auto unreadable = kp::write_package(missing, {sender.bundle}, sender.id);
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().text(0).starts_with("Impossible de lire /nonexistent/file.txt : "));
  // An empty list of files is refused too, even with a valid recipient.
  EXPECT_FALSE(kp::write_package({}, {sender.bundle}, sender.id));
}

// A file past the 4 GiB limit (sparse, so nothing is stored) is refused from
// its size, before it is read, in the interface language, alone or among
// other files.
TEST(TransferPackage, FilePastTheSizeLimitIsRefusedInTheInterfaceLanguage) {
  const auto sender = person("me@example.org");
  ScratchDir dir;
  const auto huge = dir.write("huge.bin", "");
  std::error_code ec;
  // One byte over the limit is the smallest size that must be refused. The file was created empty,
  // and growing it this way can fail on some file systems, in which case the test is skipped.
  std::filesystem::resize_file(huge, kp::kMaxPayloadBytes + 1, ec);
  if (ec) GTEST_SKIP() << "no sparse file here: " << ec.message();
  const auto small = dir.write("small.txt", "small");
  const struct {
    std::uint8_t lang;
    const char* text;
  } cases[] = {
      {0, "paquet trop volumineux : plus de 4 Gio de fichiers"},
      {1, "package too large: more than 4 GiB of files"},
      {2, "Paket zu groß: mehr als 4 GiB an Dateien"},
  };
  for (const auto& c : cases) {
    // Placing the small file first shows that an acceptable file does not end the size check
    // early.
    for (const auto& files : {std::vector<std::filesystem::path>{huge}, std::vector<std::filesystem::path>{small, huge}}) {
      auto sent = kp::write_package(files, {sender.bundle}, sender.id);
      ASSERT_FALSE(sent) << int(c.lang);
      EXPECT_EQ(sent.error().text(c.lang), c.text) << int(c.lang) << " " << files.size();
    }
  }
}

// A random source that fails while a recipient's wrap nonce is drawn ends
// the writing with an error, never with a package.
TEST(TransferPackage, FailingRandomSourceEndsTheWriting) {
  const auto sender = person("me@example.org");
  ScratchDir dir;
  const auto files = write_files(dir, 1);
  crypto::set_try_random_source([](std::span<std::uint8_t>) { return false; });
  auto sent = kp::write_package(files, {sender.bundle}, sender.id);
  // The replaced source is shared by the whole process and is put back before any assertion. A
  // failing ASSERT leaves the function at once and would otherwise hand the failing source to the
  // tests that follow.
  crypto::set_try_random_source(nullptr);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text(1), "the system's random source is unavailable");
  // Writing the same files again succeeds, which shows that the failure left nothing behind that
  // blocks later packages.
  EXPECT_TRUE(kp::write_package(files, {sender.bundle}, sender.id)) << "the system's source is back";
}

TEST(TransferPackage, EverySingleByteChangeFailsOrLeavesThePlaintext) {
  ScratchDir dir;
  const auto p = person("p@example.org");
  auto sent = kp::write_package({dir.write("a.txt", "secret words")}, {p.bundle}, p.id);
  ASSERT_TRUE(sent);
  const Bytes good = sent->package;
  // Each byte of the package is changed once, on a fresh copy, so every result comes from a single
  // difference.
  for (std::size_t at = 0; at < good.size(); ++at) {
    Bytes changed = good;
    // Even offsets lose or gain the top bit and odd offsets the lowest one, so both large and
    // small changes are tried. The first byte, 'K' or 0x4B, becomes 0xCB.
    changed[at] ^= (at % 2 ? 0x01 : 0x80);
    auto listing = kp::list_package_files(changed, {p.id}, {});
    // A refusal is a good outcome at any offset. Only packages that still open need the checks
    // below.
    if (!listing) continue;
    // Only the signature may have been touched: it no longer holds (or its
    // option byte now says there is none), and the content is unchanged.
    ASSERT_EQ(listing->files.size(), 1u) << at;
    EXPECT_EQ(std::string(listing->files[0].data.begin(), listing->files[0].data.end()), "secret words") << at;
    EXPECT_TRUE(!listing->info.signer || !listing->info.signer->valid) << at;
  }
  // One byte appended fails the integrity check.
  Bytes longer = good;
  longer.push_back(0);
  EXPECT_EQ(kp::open_package(longer, {p.id}, {}).error().text(1),
            "integrity: the ciphertext does not match the header");
}

TEST(TransferPackage, UnsignedAndBadlySignedPackagesStillOpen) {
  const auto p = person("p@example.org");
  auto m = manifest_for("n.txt", false);
  const Bytes data = bytes_of("hello");
  // The checksums are those of the plaintext and are set before package_of seals the manifest, so
  // this package starts out fully consistent.
  m.payload.checksums = kp::payload_checksums(data);
  const Bytes signed_pkg = package_of(m, data, {p}, p);
  auto area = kp::read_v3_header(signed_pkg).value();
  // Strip the signature: the header is re-encoded without it.
  auto header = area.header;
  // The ciphertext is reused untouched. That it still decrypts shows that the signature is not
  // tied into the encryption of the payload.
  header.sig.reset();
  auto encoded = records::encode_header_v3(header).value();
  auto unsigned_pkg = kp::assemble_v3_file(encoded, area.ciphertext);
  auto info = kp::open_package(unsigned_pkg, {p.id}, {});
  ASSERT_TRUE(info);
  // An absent signature gives no signer at all, while a bad one, as in the next case, gives a
  // signer marked invalid. Callers have to tell the two apart.
  EXPECT_FALSE(info->signer);
  EXPECT_TRUE(info->checksums_ok);
  // A sender bundle whose fingerprint does not match its keys: invalid.
  header = area.header;
  header.sender.fingerprint = person("q@example.org").bundle.fingerprint;
  auto forged = kp::assemble_v3_file(records::encode_header_v3(header).value(), area.ciphertext);
  info = kp::open_package(forged, {p.id}, {});
  ASSERT_TRUE(info);
  ASSERT_TRUE(info->signer);
  EXPECT_FALSE(info->signer->valid);
  // Wrong checksums only clear checksums_ok; an upper-case digest too.
  m.payload.checksums["sha256"] = kp::lower_hex(crypto::sha256(data));
  // The digits are right and only their case is wrong, so this fails only because the comparison
  // is exact. The package is sealed and signed anew around the altered manifest, which leaves the
  // checksum as the only thing at odds.
  for (auto& c : m.payload.checksums[std::string("sha256")]) c = static_cast<char>(std::toupper(c));
  info = kp::open_package(package_of(m, data, {p}, p), {p.id}, {});
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->checksums_ok);
}

// The signature step names its refusal; the opener keeps only that the
// signer does not hold, and the package still opens.
TEST(TransferPackage, SignatureOfTheWrongSizeIsRefusedByName) {
  const auto p = person("p@example.org");
  const Bytes pkg = package_of(manifest_for("n.txt", false), bytes_of("x"), {p}, p);
  auto area = kp::read_v3_header(pkg).value();
  // Returns a function holding its own copy of the header, because the verifier takes the digest
  // as something to call, not as a finished value. The copy keeps it independent of later changes
  // to h.
  const auto digest_of = [](const records::HeaderV3& h) {
    return [h]() -> kelv::core::Result<std::array<std::uint8_t, 32>> { return kp::v3_header_digest(h).value(); };
  };
  // The untouched signature passes first, so the refusals below can be put down to the changed
  // size alone.
  ASSERT_TRUE(kp::verify_header_signature(area.header.sender, *area.header.sig, digest_of(area.header)));
  struct Case {
    std::size_t size;
    std::uint8_t lang;
    std::string text;
  };
  // An Ed25519 signature has 64 bytes. The cases sit one below, one above and at zero, and each
  // one reads its text in a different language.
  const Case cases[] = {
      {63, 1, "Ed25519 signature has an invalid size"},
      {65, 0, "signature Ed25519 de taille invalide"},
      {0, 2, "Ed25519-Signatur hat eine ungültige Größe"},
  };
  for (const auto& c : cases) {
    auto h = area.header;
    // Only the Ed25519 half is replaced; the other half of the dual signature stays as it was. The
    // value is still valid base64, so it is the decoded length that gets refused.
    h.sig->ed25519 = kelv::base::text::base64_encode(Bytes(c.size, 7));
    auto refused = kp::verify_header_signature(h.sender, *h.sig, digest_of(h));
    ASSERT_FALSE(refused) << c.size;
    EXPECT_EQ(refused.error().text(c.lang), c.text);
    auto info = kp::open_package(kp::assemble_v3_file(records::encode_header_v3(h).value(), area.ciphertext),
                                 {p.id}, {});
    ASSERT_TRUE(info) << c.size;
    ASSERT_TRUE(info->signer);
    EXPECT_FALSE(info->signer->valid);
  }
}

TEST(TransferPackage, BrokenRecipientBlocksFailWithTheirText) {
  const auto p = person("p@example.org");
  const Bytes pkg = package_of(manifest_for("n.txt", false), bytes_of("x"), {p}, p);
  auto area = kp::read_v3_header(pkg).value();
  struct Case {
    // A pointer to the member lets one loop damage a different field in each case and leave the
    // rest of the block intact.
    std::string records::RecipientBlock::*field;
    Bytes value;
    std::string english;
  };
  // Both values are one byte short: an X25519 key has 32 bytes and the AES-GCM nonce used here has
  // 12. They decode without trouble, so the length check has to catch them.
  const Case cases[] = {
      {&records::RecipientBlock::ephX25519, Bytes(31, 1), "invalid ephemeral key"},
      {&records::RecipientBlock::wrapNonce, Bytes(11, 1), "invalid envelope nonce"},
  };
  for (const auto& c : cases) {
    auto h = area.header;
    h.recipients[0].*c.field = kelv::base::text::base64_encode(c.value);
    // A second, intact block for the same identity is not tried.
    h.recipients.push_back(area.header.recipients[0]);
    auto file = kp::assemble_v3_file(records::encode_header_v3(h).value(), area.ciphertext);
    EXPECT_EQ(kp::open_package(file, {p.id}, {}).error().text(1), c.english);
  }
}

TEST(TransferPackage, HostileCompressedDataStaysWithinTheCeiling) {
  const auto p = person("p@example.org");
  // About 1 KB of frame that inflates to 64 MiB.
  const Bytes zeros(64 << 20, 0);
  auto m = manifest_for("z.bin", false);
  const Bytes pkg = package_of(m, zeros, {p}, p);
  // Makes sure the package itself is far below the ceiling. The refusal can then only be about the
  // inflated size, not about the size of the input.
  ASSERT_LT(pkg.size(), 64u * 1024);
  kp::OpenOptions small;
  small.max_payload = 1 << 20;
  auto r = kp::open_package(pkg, {p.id}, small);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text(1).starts_with("zstd decompression failed: ")) << r.error().text(1);
  // Under the default ceiling it opens.
  EXPECT_TRUE(kp::open_package(pkg, {p.id}, {}));

  // A compressed plaintext that is not a zstd frame, or is followed by junk.
  auto frame = kp::zstd_compress({bytes_of("abc")}).value();
  // The frame stays complete and valid and has one byte after it, so a decoder that stops at the
  // end of the frame would accept it.
  frame.push_back(0);
  for (const Bytes& junk : {bytes_of("not zstd at all"), frame}) {
    // Seals the bytes as they are, without compressing them. Encryption and signature therefore
    // hold, and the failure comes from the decompression step.
    auto sealed = kp::seal_v3_package(junk, {p.bundle}, p.id).value();
    auto e = kp::open_package(sealed, {p.id}, {});
    ASSERT_FALSE(e);
    EXPECT_TRUE(e.error().text(1).starts_with("zstd decompression failed: ")) << e.error().text(1);
  }
}

// The payload frame is what level 19 writes: one frame declaring its size,
// no dictionary, no checksum of its own (the payload's tag and digests cover
// it), and level 19's window, which finds a repeat megabytes back.
TEST(TransferPackage, PayloadFrameIsLevelNineteen) {
  // The seed is fixed so that each run compresses the same bytes. Random data barely shrinks, so
  // any real saving has to come from the repeated block.
  std::mt19937_64 rng(7);
  const auto random_bytes = [&](std::size_t n) {
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
  };
  const Bytes first = random_bytes(1536 * 1024);
  const Bytes between = random_bytes(1024 * 1024);
  // The input is 1.5 + 1 + 1.5 MiB, 4 MiB in all. Without the repeat the frame would stay near
  // that size; with it, the frame must fit in 2.5 MiB plus 64 KiB, or 2,686,976 bytes.
  auto frame = kp::zstd_compress({first, between, first});
  ASSERT_TRUE(frame) << frame.error();
  // Guards the reads of the first five bytes that follow.
  ASSERT_GE(frame->size(), 9u);
  // The zstd magic number 0xFD2FB528, stored in little-endian order.
  EXPECT_EQ(Bytes(frame->begin(), frame->begin() + 4), (Bytes{0x28, 0xB5, 0x2F, 0xFD}));
  const std::uint8_t descriptor = (*frame)[4];
  EXPECT_EQ(descriptor & 0x03, 0) << "dictionary id";
  EXPECT_EQ(descriptor & 0x04, 0) << "content checksum";
  // The top two bits give the width of the size field. When they are zero, a size is still present
  // if bit 5 marks a single segment, so either condition is enough.
  EXPECT_TRUE((descriptor & 0xC0) != 0 || (descriptor & 0x20) != 0) << "content size";
  // The repeat sits 2.5 MiB back: the second copy costs next to nothing.
  EXPECT_LT(frame->size(), first.size() + between.size() + 64 * 1024);
  const std::size_t total = 2 * first.size() + between.size();
  // The ceiling equals the exact size of the content, which shows that the limit itself is still
  // allowed.
  auto back = kp::zstd_decompress(*frame, total);
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->size(), total);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), back->begin()));
  EXPECT_TRUE(std::equal(first.begin(), first.end(), back->end() - static_cast<std::ptrdiff_t>(first.size())));
}

TEST(TransferPackage, VersionTwoPackagesOpen) {
  const auto to = person("to@example.org");
  const auto from = person("from@example.org");
  auto m = manifest_for("report.txt", false);
  m.payload.checksums = kp::payload_checksums(bytes_of("v2 content"));
  // The second member is not named in the manifest. The listing must follow the manifest and
  // return one file, not everything the ZIP holds.
  const Bytes zip = make_archive({{"report.txt", "v2 content"}, {"other.bin", "ignored"}}, true);
  const Bytes pkg = v2_package(to, from, zip, m);
  auto listing = kp::list_package_files(pkg, {to.id}, {});
  ASSERT_TRUE(listing) << listing.error().text(1);
  ASSERT_EQ(listing->files.size(), 1u);
  EXPECT_EQ(listing->files[0].name, "report.txt");
  EXPECT_EQ(std::string(listing->files[0].data.begin(), listing->files[0].data.end()), "v2 content");
  EXPECT_EQ(listing->info.format_version, 2u);
  EXPECT_TRUE(listing->info.checksums_ok);
  ASSERT_TRUE(listing->info.signer);
  EXPECT_TRUE(listing->info.signer->valid);

  // A ZIP member that inflates past the ceiling.
  const std::string big(32 << 20, 'a');
  auto bm = manifest_for("big.txt", false);
  const Bytes bomb = v2_package(to, from, make_archive({{"big.txt", big}}, true), bm);
  ASSERT_LT(bomb.size(), 1u << 20);
  kp::OpenOptions small;
  small.max_payload = 1 << 20;
  auto opened = kp::open_package(bomb, {to.id}, small);
  // Opening succeeds here and just reports that the checksums do not hold, whereas listing has to
  // hand over the data and so fails. The oversized zstd payload of version 3 is refused on opening
  // already.
  ASSERT_TRUE(opened);
  EXPECT_FALSE(opened->checksums_ok);
  auto files = kp::list_package_files(bomb, {to.id}, small);
  ASSERT_FALSE(files);
  EXPECT_TRUE(files.error().text(1).starts_with("reading payload: ")) << files.error().text(1);

  // The stored digest in upper case fails the integrity check.
  std::string text(pkg.begin(), pkg.end());
  // The searched text is 18 characters long, so `at` is the first of the 64 hex digits. The space
  // after the colon comes from v2_package; text dumped in compact form has none.
  const auto at = text.find("\"payloadSha256\": \"") + 18;
  for (std::size_t k = at; k < at + 64; ++k) text[k] = static_cast<char>(std::toupper(text[k]));
  EXPECT_EQ(kp::open_package(bytes_of(text), {to.id}, {}).error().text(1),
            "integrity: the ciphertext does not match the header");
}

TEST(TransferPackage, LegacyPackagesNeedAnExplicitRequest) {
  Bytes legacy = bytes_of("KVPF");
  // Version 1 as a little-endian number, then two bytes of body that are no real message. They are
  // enough, because the refusal has to come before the body is looked at.
  legacy.insert(legacy.end(), {1, 0, 0, 0, 0x12, 0x34});
  // No gpg home is given: were gpg started, the error would be its own.
  auto r = kp::open_package_unless_legacy(legacy, {}, {});
  ASSERT_FALSE(r);
  // The part before the colon is a fixed code and stays the same in each language, like
  // not_a_recipient above; only the rest is translated.
  EXPECT_EQ(r.error().text(2), "needs_gnupg: altes GnuPG-Paket, wird nur auf Ihre Anfrage geprüft");
}

TEST(TransferPackage, LegacyPackageMadeWithGpgOpens) {
  namespace gpg = kelv::core::mail::openpgp::transfer;
  ScratchDir home;
  const kelv::core::mail::openpgp::GpgHome gh = home.path();
  // The empty passphrase and the loopback mode keep gpg from asking for anything, so the key can
  // be made unattended in the scratch home.
  auto made = gpg::run_gpg(gh, {"--batch", "--passphrase", "", "--pinentry-mode", "loopback", "--quick-gen-key",
                                "Legacy <legacy@example.org>", "future-default", "default", "never"});
  ASSERT_TRUE(made) << made.error().render();
  auto m = manifest_for("legacy.txt", false);
  m.payload.checksums = kp::payload_checksums(bytes_of("old content"));
  // The manifest travels inside the encrypted ZIP as manifest.json, since this format puts nothing
  // but the magic and the version in front of the body.
  const Bytes zip = make_archive({{"manifest.json", records::write_json(m)}, {"legacy.txt", "old content"}}, true);
  auto encrypted = gpg::run_gpg_with_input(
      gh, {"--batch", "--trust-model", "always", "--pinentry-mode", "loopback", "--passphrase", "", "-r",
           "legacy@example.org", "--sign", "--encrypt"},
      std::string_view(reinterpret_cast<const char*>(zip.data()), zip.size()));
  ASSERT_TRUE(encrypted) << encrypted.error().render();
  // The length is given because the version contains zero bytes: read as a plain C string, the
  // prefix would end after five characters instead of eight.
  Bytes file = bytes_of(std::string_view("KVPF\1\0\0\0", 8));
  Bytes body(encrypted->begin(), encrypted->end());
  // Masks in place, after encryption, and only the body. The prefix has to stay readable so that
  // the version can be recognised.
  kp::mask_v1_body(body);
  file.insert(file.end(), body.begin(), body.end());

  kp::OpenOptions opts;
  opts.gpg_home = gh;
  // No identities are passed: the secret key is found through gpg_home alone.
  auto listing = kp::list_package_files(file, {}, opts);
  ASSERT_TRUE(listing) << listing.error().text(1);
  ASSERT_EQ(listing->files.size(), 1u);
  EXPECT_EQ(listing->files[0].name, "legacy.txt");
  EXPECT_EQ(std::string(listing->files[0].data.begin(), listing->files[0].data.end()), "old content");
  const auto& info = listing->info;
  EXPECT_EQ(info.algorithm, "gpg (legacy)");
  EXPECT_EQ(info.format_version, 1u);
  EXPECT_EQ(info.recipient_count, 0u);
  EXPECT_TRUE(info.checksums_ok);
  ASSERT_TRUE(info.signer);
  EXPECT_TRUE(info.signer->valid);
  // The signature was checked by gpg, so the signer is valid and yet has no signing keys to
  // report.
  EXPECT_FALSE(info.signer->signing_keys);
  // gpg leaves an agent running for this home. It is stopped before the scratch folder goes away.
  std::system(("gpgconf --homedir " + home.path().string() + " --kill all").c_str());
}
