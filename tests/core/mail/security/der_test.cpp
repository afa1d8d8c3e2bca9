/*
 * Checks the DER layer from both sides: reading elements, walking them with a cursor, and writing
 * them back. Input is mostly given as hex text, turned into octets by hex() and compared through
 * to_hex(), so a failure shows readable octets. The reader is expected to accept some BER forms,
 * such as indefinite and non-minimal lengths, while the writer's exact output is compared octet by
 * octet. Elements and cursors are made over named buffers that outlive them in most cases.
 */
#include "core/mail/security/der.h"

#include <gtest/gtest.h>

#include "core/mail/security/certificate.h"
#include "pki.h"

namespace kelv::core::mail::security {
namespace {

using test::pki::hex;
using test::pki::to_hex;

// When reads is false the last three fields are not looked at. The consumed count covers the
// header, the content and any end marker.
struct ReadCase {
  const char* input;
  bool reads;
  std::uint8_t tag;
  const char* content;
  std::size_t consumed;
};

TEST(DerRead, ElementsTable) {
  // An indefinite element yields its content without the closing 00 00 but counts it as consumed:
  // 2 + 3 + 2 = 7. Five length octets are refused even when the value is small, while four are
  // accepted. 1F and BF have all five low tag bits set, which announces a longer tag, and are
  // refused.
  const ReadCase cases[] = {
      {"30 80 02 01 05 00 00", true, 0x30, "02 01 05", 7},
      {"04 80 04 01 41 00 00", false, 0, "", 0},  // primitive with indefinite length
      {"30 81 03 02 01 05", true, 0x30, "02 01 05", 6},  // non-minimal length accepted
      {"30 85 00 00 00 00 03 02 01 05", false, 0, "", 0},
      {"1F 01 00", false, 0, "", 0},
      {"BF 01 00", false, 0, "", 0},
      {"30", false, 0, "", 0},
      {"30 05 02 01", false, 0, "", 0},  // shorter than announced
      {"02 01 05 FF", true, 0x02, "05", 3},  // trailing octets belong to the caller
      {"30 84 00 00 00 01 05 EE", true, 0x30, "05", 7},
      {"30 80 02 01 05", false, 0, "", 0},  // no end-of-contents marker
  };
  for (const auto& c : cases) {
    const Bytes in = hex(c.input);
    auto e = der_read(in);
    ASSERT_EQ(e.has_value(), c.reads) << c.input;
    if (!e) continue;
    EXPECT_EQ(e->tag, c.tag) << c.input;
    EXPECT_EQ(to_hex(e->content), to_hex(hex(c.content))) << c.input;
    EXPECT_EQ(e->encoding.size(), c.consumed) << c.input;
  }
}

// An indefinite length gives no size, so a reader has to go through the nested elements to find
// the end marker. That is what makes the depth grow with levels.
static Bytes nested_indefinite(int levels) {
  Bytes b;
  for (int i = 0; i < levels; ++i) {
    b.push_back(0x30);
    b.push_back(0x80);
  }
  b.push_back(0x05);
  b.push_back(0x00);
  for (int i = 0; i < levels; ++i) {
    b.push_back(0);
    b.push_back(0);
  }
  return b;
}

TEST(DerRead, DepthLimit) {
  // The NULL inside 32 indefinite SEQUENCEs is read at depth 32; inside 33 at 33.
  EXPECT_TRUE(der_read(nested_indefinite(32)).has_value());
  EXPECT_FALSE(der_read(nested_indefinite(33)).has_value());
}

TEST(DerCursor, EndMalformedAndOptional) {
  // A 00 00 pair ends the walk even though more octets follow it.
  const Bytes eoc = hex("00 00 30 00");
  DerCursor c1(eoc);
  EXPECT_EQ(der_next(c1).kind, DerStep::End);

  const Bytes single = hex("30");
  DerCursor c2(single);
  EXPECT_EQ(der_next(c2).kind, DerStep::Malformed);

  const Bytes set = hex("31 00 30 00");
  DerCursor c3(set);
  // Absent must leave the cursor where it was: all four octets remain, so the caller can try the
  // next field.
  EXPECT_EQ(der_optional(c3, 0xA0).kind, DerStep::Absent);
  EXPECT_EQ(c3.rest.size(), 4u);
  EXPECT_FALSE(der_expect(c3, 0x30).has_value());  // wrong tag

  // The tag matches but the content is cut short. This must be Malformed and not Absent, or a
  // damaged optional field would pass for a missing one.
  const Bytes broken = hex("A0 05 00");
  DerCursor c4(broken);
  EXPECT_EQ(der_optional(c4, 0xA0).kind, DerStep::Malformed);

  const Bytes two = hex("A0 00 02 01 07");
  DerCursor c5(two);
  EXPECT_TRUE(der_optional(c5, 0xA0).ok());
  auto i = der_expect(c5, 0x02);
  ASSERT_TRUE(i);
  EXPECT_EQ(to_hex(i->content), "07");
  EXPECT_EQ(der_next(c5).kind, DerStep::End);
}

TEST(DerOctets, PiecesJoinedAndPrimitiveIndefiniteRefused) {
  // Tag 24 is a constructed OCTET STRING whose pieces are joined in order; the next case nests one
  // inside another. A piece of any other type makes the whole value unreadable.
  const Bytes pieces = hex("24 80 04 02 41 42 04 01 43 00 00");
  auto e = der_read(pieces);
  ASSERT_TRUE(e);
  auto octets = der_octets(*e);
  ASSERT_TRUE(octets);
  EXPECT_EQ(to_hex(*octets), "41 42 43");

  const Bytes nested = hex("24 07 24 05 04 03 61 62 63");
  auto n = der_read(nested);
  ASSERT_TRUE(n);
  EXPECT_EQ(to_hex(*der_octets(*n)), "61 62 63");

  const Bytes wrong_piece = hex("24 03 02 01 05");
  EXPECT_FALSE(der_octets(*der_read(wrong_piece)).has_value());
  const Bytes not_octets = hex("02 01 05");
  EXPECT_FALSE(der_octets(*der_read(not_octets)).has_value());
}

TEST(DerOid, TextAndEncoding) {
  // The first number holds two arcs: 2A is 42 = 40 + 2, giving 1.2. In 88 37 it is 8 * 128 + 55 =
  // 1079; values from 80 up belong to arc 2, so the second arc is 1079 - 80 = 999.
  const std::pair<const char*, const char*> texts[] = {
      {"2A 86 48 86 F7 0D 01 07 02", "1.2.840.113549.1.7.2"},
      {"55 1D 11", "2.5.29.17"},
      {"88 37", "2.999"},
      {"", ""},
      {"2A 86", "1.2"},  // an unfinished number is ignored
  };
  for (const auto& [content, text] : texts) EXPECT_EQ(der_oid_text(hex(content)), text) << content;

  EXPECT_EQ(to_hex(der_oid("2.16.840.1.101.3.4.2.1")), "06 09 60 86 48 01 65 03 04 02 01");
  EXPECT_EQ(to_hex(der_oid("1.2.840.113549.1.7.2")), "06 09 2A 86 48 86 F7 0D 01 07 02");
  EXPECT_EQ(to_hex(der_oid("2.999")), "06 02 88 37");

  // Arcs are written in base 128 with the high bit set on all but the last octet: 113549 = 6 *
  // 16384 + 119 * 128 + 13 gives 86 F7 0D. Zero still needs one octet.
  const std::pair<std::uint64_t, const char*> arcs[] = {{113549, "86 F7 0D"}, {127, "7F"}, {128, "81 00"}, {0, "00"}};
  for (const auto& [arc, bytes] : arcs) {
    Bytes out;
    push_oid_arc(out, arc);
    EXPECT_EQ(to_hex(out), bytes) << arc;
  }
}

TEST(DerTime, UtcAndGeneralized) {
  struct Case {
    std::uint8_t tag;
    const char* text;
    std::optional<std::int64_t> seconds;
  };
  // Two-digit years turn at 50: 49 is 2049 and 50 is 1950, hence the negative count. Seconds and
  // the final Z are required, offsets and fractions are refused, and 29 February must exist in
  // that year. The last row has a valid text under a tag that is not a time.
  const Case cases[] = {
      {0x17, "491231235959Z", 2524607999},
      {0x17, "500101000000Z", -631152000},
      {0x17, "4912312359Z", std::nullopt},
      {0x17, "491231235959+0100", std::nullopt},
      {0x18, "20240229120000Z", 1709208000},
      {0x18, "20230229120000Z", std::nullopt},
      {0x18, "20240101120000.5Z", std::nullopt},
      {0x18, "19700101000000Z", 0},
      {0x17, "700101000000Z", 0},
      {0x17, "7001010000a0Z", std::nullopt},
      {0x18, "20240101246000Z", std::nullopt},
      {0x0C, "20240101120000Z", std::nullopt},
  };
  for (const auto& c : cases) {
    const Bytes enc = der_encode(c.tag, as_bytes(c.text));
    EXPECT_EQ(der_time(*der_read(enc)), c.seconds) << c.text;
  }
}

TEST(DerWrite, LengthsAndSetOrder) {
  // Up to 127 the length is a single octet; from 128 on, a first octet of 80 plus the number of
  // length octets comes before it.
  const std::pair<std::size_t, const char*> lengths[] = {
      {127, "04 7F"}, {128, "04 81 80"}, {256, "04 82 01 00"}, {65536, "04 83 01 00 00"}};
  for (const auto& [n, head] : lengths) {
    const Bytes content(n, 0xAB);
    const Bytes enc = der_encode(0x04, content);
    const Bytes expected_head = hex(head);
    EXPECT_EQ(enc.size(), n + expected_head.size());
    EXPECT_TRUE(std::equal(expected_head.begin(), expected_head.end(), enc.begin())) << n;
  }
  // The members are sorted by their encoded octets, as DER requires of a SET OF, whatever order
  // they are passed in.
  EXPECT_EQ(to_hex(der_set({hex("31 01 05"), hex("30 00"), hex("30 01 00")})), "31 08 30 00 30 01 00 31 01 05");
  EXPECT_EQ(to_hex(der_attribute("1.2.840.113549.1.9.3", der_oid("1.2.840.113549.1.7.1"))),
            "30 18 06 09 2A 86 48 86 F7 0D 01 09 03 31 0B 06 09 2A 86 48 86 F7 0D 01 07 01");
}

TEST(DerWrite, Base64LinesAndHexColon) {
  EXPECT_EQ(base64_crlf_lines({}), "");
  // 57 octets fill one line of 76 characters, 78 with CR LF. One more octet starts a second line
  // of four characters and its CR LF, hence the extra 6. Empty input gives no line at all.
  const Bytes b57(57, 0xFF), b58(58, 0xFF);
  const std::string one = base64_crlf_lines(b57);
  EXPECT_EQ(one.size(), 78u);
  EXPECT_EQ(one.substr(76), "\r\n");
  const std::string two = base64_crlf_lines(b58);
  ASSERT_EQ(two.size(), 78u + 6u);
  EXPECT_EQ(two.substr(78), "/w==\r\n");
  EXPECT_EQ(hex_colon(hex("0A FF 01")), "0A:FF:01");
  EXPECT_EQ(hex_colon({}), "");
}

}  // namespace
}  // namespace kelv::core::mail::security
