// The byte layout of packages: LEB128, the preamble, the version-3 header
// and payload encodings, the version-2 signing text, and the failure texts.
#include <gtest/gtest.h>

#include "core/kelvpass/header.h"
#include "core/kelvpass/texts.h"
#include "base/text/base64.h"
#include "core/records/bytes.h"
#include "fixtures.h"

using namespace kelv::test::kelvpass;
using kelv::core::records::BinaryReader;

namespace {

// Views the characters as unsigned bytes, which the hex routine takes. The explicit size keeps
// zero bytes inside the text, so a two-byte text of AC 02 comes out as "ac02".
std::string hex_of(std::string_view s) {
  return kp::lower_hex(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

// Builds a header whose key and nonce fields are constant filler of fixed lengths, valid as base64
// but not as cryptography. Two calls with the same person differ in nothing but the signature,
// which the digest comparison below relies on. The fillers of 64 and 3309 bytes are the lengths of
// an Ed25519 and an ML-DSA-65 signature; the forged-flag test counts back over them.
records::HeaderV3 sample_header(const Person& p, bool signed_header) {
  records::HeaderV3 h;
  h.sender = p.bundle;
  h.recipients.push_back({p.bundle.fingerprint, kelv::base::text::base64_encode(Bytes(32, 1)),
                          kelv::base::text::base64_encode(Bytes(1088, 2)), kelv::base::text::base64_encode(Bytes(12, 3)),
                          kelv::base::text::base64_encode(Bytes(48, 4))});
  h.payload_nonce.fill(7);
  h.payload_sha256.fill(9);
  if (signed_header) h.sig = records::DualSig{kelv::base::text::base64_encode(Bytes(64, 5)), kelv::base::text::base64_encode(Bytes(3309, 6))};
  return h;
}

}  // namespace

TEST(TransferCodec, Leb128WritesTheShortestForm) {
  // Each byte carries seven bits, lowest first, and its top bit says that more follow. 300 is 2 *
  // 128 + 44: 44 is 0x2C, with the top bit AC, then 02. The pairs 127 and 128 sit on either side
  // of the step from one byte to two.
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "00"}, {127, "7f"}, {128, "8001"}, {300, "ac02"}, {4294967295u, "ffffffff0f"}};
  for (const auto& [v, hex] : cases) {
    std::string out;
    records::append_leb128(out, v);
    EXPECT_EQ(hex_of(out), hex) << v;
  }
  // A 300-byte text is prefixed by AC 02.
  records::Manifest m = manifest_for(std::string(300, 'a'), false);
  auto prefix = records::encode_payload_v3_prefix(m, 0);
  ASSERT_TRUE(prefix);
  // One byte for the version and one for the length of the 25-character creation time come before
  // that text, so the length of the filename is expected at offset 27. The sum holds as long as
  // both fit in a single byte.
  EXPECT_EQ(hex_of(prefix->substr(1 + 1 + m.created_at.size(), 2)), "ac02");
}

TEST(TransferCodec, Leb128ReadingBoundsItsWidth) {
  struct Case {
    Bytes in;
    bool u32;
    // No value means that the reader must refuse the input.
    std::optional<std::uint64_t> value;
  };
  // In a 32-bit number the fifth byte has room for bits 28 to 31, so 0F is its largest value: 1F
  // would set bit 32, and 8F asks for a sixth byte. In a 64-bit number the tenth byte has room for
  // bit 63 alone, so 01 passes and 02 does not. 80 00 is a padded zero and is accepted, although
  // the writer would give 00; a lone 80 stops in the middle of a number.
  const Case cases[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, true, 4294967295u},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x1F}, true, std::nullopt},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x8F, 0x00}, true, std::nullopt},
      {{0x80, 0x00}, true, 0},
      {{0x80}, true, std::nullopt},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, false, UINT64_MAX},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    BinaryReader in(c.in);
    // Both widths are gathered in one 64-bit optional, so a single comparison covers values and
    // refusals alike.
    std::optional<std::uint64_t> got;
    if (c.u32) {
      if (auto v = in.leb128_u32()) got = *v;
    } else if (auto v = in.leb128_u64()) {
      got = *v;
    }
    EXPECT_EQ(got, c.value) << hex_of(std::string(c.in.begin(), c.in.end()));
  }
}

TEST(TransferCodec, PreambleFailures) {
  struct Case {
    Bytes file;
    std::string english;
  };
  // Puts the four magic bytes in front, so a case spells out what follows them, beginning with the
  // version.
  auto with = [](std::initializer_list<std::uint8_t> tail) {
    Bytes b = bytes_of("KVPF");
    b.insert(b.end(), tail);
    return b;
  };
  // The version is a little-endian 32-bit number after the magic, which makes eight bytes the
  // least a file can have; the first case has seven. 3, 1, 0, 0 reads as 3 + 256 = 259, so a
  // reader that looked at the first version byte alone would wrongly take it for version 3. The
  // explicit lengths keep the zero bytes of the literals.
  const Case cases[] = {
      {bytes_of(std::string_view("KVPF\3\0\0", 7)), "file too small"},
      {bytes_of(std::string_view("KVPX\3\0\0\0", 8)), "invalid file: this is not a KelvPass package"},
      {with({3, 1, 0, 0}), "unsupported package version: 259"},
      {with({2, 1, 0, 0}), "unsupported package version: 258"},
      {with({0, 0, 0, 0}), "unsupported package version: 0"},
  };
  for (const auto& c : cases) {
    auto r = kp::parse_preamble(c.file);
    ASSERT_FALSE(r) << c.english;
    EXPECT_EQ(r.error().text(1), c.english);
  }
  EXPECT_EQ(kp::parse_preamble(with({3, 0, 0, 0})).value(), 3u);

  // Header areas: too short, or a length beyond the end (not a decoding fault).
  EXPECT_EQ(kp::read_v3_header(with({3, 0, 0, 0, 9, 0, 0})).error().text(1), "truncated v3 package");
  // The little-endian length after the version announces nine header bytes, and one is there.
  EXPECT_EQ(kp::read_v3_header(with({3, 0, 0, 0, 9, 0, 0, 0, 1})).error().text(1), "truncated v3 package (header)");
  // The version is complete but no length field follows it, which is a different failure from a
  // length of 200 with no header behind it.
  EXPECT_EQ(kp::read_v2_header(with({2, 0, 0, 0})).error().text(2), "abgeschnittenes v2-Paket");
  EXPECT_EQ(kp::read_v2_header(with({2, 0, 0, 0, 200, 0, 0, 0})).error().text(0), "paquet v2 tronqué (en-tête)");
  // H = 0: the decoder meets the end before the first field.
  auto empty = kp::read_v3_header(with({3, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_FALSE(empty);
  // Compares the start alone, because the decoder's own reason follows the colon.
  EXPECT_TRUE(empty.error().text(1).starts_with("en-tête v3 illisible: ")) << empty.error().text(1);
}

TEST(TransferCodec, HeaderV3WriteThenReadIsTheIdentity) {
  const auto p = person("ada@example.org");
  // The signature is optional in the encoding, so both forms have to survive the round trip.
  for (bool signed_header : {false, true}) {
    const auto h = sample_header(p, signed_header);
    auto bytes = records::encode_header_v3(h);
    ASSERT_TRUE(bytes);
    // Trailing bytes of the header area are ignored.
    std::string area = *bytes + "junk";
    auto back = records::read_header_v3(std::span(reinterpret_cast<const std::uint8_t*>(area.data()), area.size()));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, h);
    if (!signed_header) {
      // The signature is the last field, and its absence is written as a single zero flag byte.
      EXPECT_EQ(bytes->back(), '\0');
    }
  }
  // The signed digest is the same with or without the signature, and is
  // the SHA-256 of the unsigned encoding.
  auto with_sig = kp::v3_header_digest(sample_header(p, true));
  auto without = kp::v3_header_digest(sample_header(p, false));
  ASSERT_TRUE(with_sig && without);
  // The digest has to leave the signature out: it is what gets signed, so it must not change once
  // the signature is put into the header.
  EXPECT_EQ(*with_sig, *without);
  auto plain = records::encode_header_v3(sample_header(p, false));
  EXPECT_EQ(*without, crypto::sha256(std::span(reinterpret_cast<const std::uint8_t*>(plain->data()), plain->size())));

  // A key that is not base64 cannot be encoded.
  auto bad = sample_header(p, false);
  // The percent sign is outside the base64 alphabet. The encoder has to report this as a failure
  // rather than write a header with a damaged field.
  bad.recipients[0].wrapNonce = "%%%";
  EXPECT_FALSE(records::encode_header_v3(bad));
}

TEST(TransferCodec, ForgedLengthsAndFlagsAreRefused) {
  const auto p = person("ada@example.org");
  auto good = records::encode_header_v3(sample_header(p, true)).value();
  // A mutable-by-copy byte form of a valid signed header. It serves as the base for the forged
  // flag, and its prefixes are tried at every 97th length, starting from the empty one.
  const Bytes base(good.begin(), good.end());
  // A recipient count, a key length and a text length forged to huge values,
  // and an optional byte that is neither 0 nor 1.
  std::vector<Bytes> forged;
  // Announces a text of five bytes when two are left.
  forged.push_back({0x05, 'a', 'b'});
  // The largest 64-bit length. A bounds check that added it to the read position could wrap round
  // and pass, so the length has to be held against the bytes that remain.
  forged.push_back({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
  // Seven zero bytes stand for the sender's seven texts and keys, all empty, so the reader arrives
  // at the recipient count. That count is then 4294967295 with no recipient behind it.
  Bytes count = bytes_of(std::string("\0\0", 2));
  for (int k = 0; k < 5; ++k) count.push_back(0);
  count.insert(count.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
  forged.push_back(count);
  Bytes flag = base;
  // Counts back from the end: 3309 signature bytes, their two-byte length, 64 signature bytes,
  // their one-byte length, and the flag itself, 3377 in all. A change to the filler sizes in
  // sample_header moves this position.
  flag[flag.size() - 3309 - 2 - 64 - 1 - 1] = 2;
  forged.push_back(flag);
  for (const auto& f : forged) EXPECT_FALSE(records::read_header_v3(f));

  // Every truncation of a good header fails.
  for (std::size_t n = 0; n < base.size(); n += 97)
    EXPECT_FALSE(records::read_header_v3(std::span(base.data(), n))) << n;
}

TEST(TransferCodec, PayloadV3RoundTripAndMapOrder) {
  // The repeated name checks that the list is kept as sent, duplicates included.
  auto m = manifest_for("payload.tar", true, std::vector<std::string>{"a.txt", "a.txt"});
  // Given in reverse order on purpose: the encoding must sort by key, so that equal maps give
  // equal bytes.
  m.payload.checksums = {{"sha512", "b"}, {"sha256", "a"}};
  const Bytes data = bytes_of("content");
  // The prefix ends with the length of the content, not the content itself, which the caller
  // appends. The size passed here must therefore match what is added below.
  auto prefix = records::encode_payload_v3_prefix(m, data.size());
  ASSERT_TRUE(prefix);
  EXPECT_LT(prefix->find("sha256"), prefix->find("sha512"));
  std::string all = *prefix + "content";
  auto back = records::decode_payload_v3(std::span(reinterpret_cast<const std::uint8_t*>(all.data()), all.size()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->manifest, m);
  EXPECT_EQ(Bytes(back->content.begin(), back->content.end()), data);

  // Absent names and an empty map are one zero byte each.
  auto single = records::encode_payload_v3_prefix(manifest_for("x", false), 0).value();
  // The third zero is the content length, passed as 0.
  EXPECT_EQ(hex_of(single.substr(single.size() - 3)), "000000");
}

TEST(TransferCodec, HeaderV2SigningTextIsRebuiltCompact) {
  records::HeaderV2 h;
  h.version = 2;
  h.createdAt = "2026-01-01T00:00:00+00:00";
  // A slash, a non-ASCII letter and a tab pin down the escaping: the slash and the UTF-8 bytes
  // stay as they are, while the tab becomes \t. Any other choice would change the signed bytes.
  h.sender.email = "a/\xC3\xA9\tb";
  h.payloadNonce = "bm9uY2U=";
  h.payloadSha256 = std::string(64, 'a');
  h.manifest = manifest_for("notes.txt", false);
  h.manifest.payload.checksums = {{"sha512", "2"}, {"sha256", "1"}};
  // Set so that the comparison shows the signature being left out of the signing text.
  h.sig = records::DualSig{"ZWQ=", "bWw="};
  const auto text = records::header_v2_signing_text(h);
  // Member order, the absence of spaces, empty texts written as "" and absent names written as
  // null all belong to the signed bytes. The checksums come out sorted although they were given in
  // reverse.
  EXPECT_EQ(text,
            "{\"version\":2,\"createdAt\":\"2026-01-01T00:00:00+00:00\",\"sender\":{\"email\":\"a/\xC3\xA9\\tb\","
            "\"fingerprint\":\"\",\"encryption\":{\"x25519\":\"\",\"mlkem768\":\"\"},\"signing\":{\"ed25519\":\"\","
            "\"mldsa65\":\"\"},\"selfSig\":\"\"},\"recipients\":[],\"payloadNonce\":\"bm9uY2U=\",\"payloadSha256\":\"" +
                std::string(64, 'a') +
                "\",\"manifest\":{\"version\":1,\"created_at\":\"2026-03-01T10:00:00+00:00\",\"payload\":{"
                "\"filename\":\"notes.txt\",\"is_archive\":false,\"original_files\":null,\"checksums\":{\"sha256\":"
                "\"1\",\"sha512\":\"2\"}}}}");
  // The whole header reads back to the same record.
  const auto whole = records::write_header_v2(h);
  auto back = records::parse_header_v2(std::span(reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size()));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, h);
}

TEST(TransferTexts, EachLanguageAndTheCause) {
  EXPECT_EQ(kp::zstd_decompression_failed("Data corruption detected").render(2),
            "zstd-Dekomprimierung fehlgeschlagen: Data corruption detected");
  EXPECT_EQ(kp::invalid_payload_nonce().render(0), "nonce de payload invalide");
  struct Case {
    std::string got;
    std::string want;
  };
  // Index 0 is French, 1 English and 2 German. An index outside these, such as the 7 in the last
  // row, falls back to French.
  const Case cases[] = {
      {kp::invalid_self_signature("x").render(1), "invalid self-signature: x"},
      {kp::invalid_envelope_nonce().render(2), "ungültige Umschlag-Nonce"},
      {kp::invalid_cek_size().render(0), "CEK déballée de taille invalide"},
      {kp::unreadable_v3_container("x").render(1), "unreadable v3 payload container: x"},
      {kp::v3_header_serialization_failed("x").render(0), "sérialisation en-tête v3 échouée: x"},
      {kp::tar_entry_failed("x").render(2), "Tar-Eintrag: x"},
      {kp::tar_path_failed("x").render(0), "chemin tar: x"},
      {kp::tar_entry_read_failed("x").render(1), "reading tar entry: x"},
      {kp::invalid_pairing_nonce().render(2), "ungültige Nonce"},
      {kp::invalid_mldsa_seed().render(7), "graine ML-DSA de taille invalide"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}
