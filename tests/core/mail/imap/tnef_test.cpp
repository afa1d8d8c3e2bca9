// The TNEF decoder the contents extraction uses for winmail.dat parts.
#include "core/mail/mime/tnef.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "base/text/neighbour_helpers.h"

namespace kelv::core::mail::mime {
namespace {

// A small TNEF writer for the tests.
struct Tnef {
  std::string bytes;
  Tnef() {
    // The stream opens with the signature and a 16-bit value, both little-endian, so a fresh Tnef
    // is already the six bytes 78 9F 3E 22 01 00, which decode_tnef accepts as a message without
    // content.
    u32(0x223E9F78);
    u16(0x0001);
  }
  void u16(std::uint16_t v) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>(v >> 8));
  }
  // With `to` set, the same little-endian writer fills a separate string, so a property list can
  // be built before its length is known to attr().
  void u32(std::uint32_t v, std::string* to = nullptr) {
    std::string& t = to ? *to : bytes;
    for (int i = 0; i < 4; ++i) t.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  // An attribute is level, id, length, data and a 16-bit trailer. The trailer is zero whatever the
  // data, so the tests also rely on the decoder accepting an attribute whose checksum does not
  // match.
  void attr(int level, std::uint32_t id, const std::string& data) {
    bytes.push_back(static_cast<char>(level));
    u32(id);
    u32(static_cast<std::uint32_t>(data.size()));
    bytes += data;
    u16(0);
  }
};

// A MAPI property list of (type, id, value) with counted values.
std::string props(std::vector<std::tuple<std::uint16_t, std::uint16_t, std::string>> list) {
  // Only the u32 helper of `w` is used; its own bytes, signature included, are thrown away.
  Tnef w;
  std::string out;
  w.u32(static_cast<std::uint32_t>(list.size()), &out);
  for (auto& [type, id, value] : list) {
    // The type fills the low half of the tag and the id the high half: type 31 with id 0x3707
    // gives 0x3707001F, stored as 1F 00 07 37.
    w.u32(static_cast<std::uint32_t>(type) | static_cast<std::uint32_t>(id) << 16, &out);
    // Type 3 is stored in place, with neither count nor length, so the caller must pass exactly
    // four bytes, as le32() gives.
    if (type == 3) {
      out += value;
      continue;
    }
    w.u32(1, &out);
    w.u32(static_cast<std::uint32_t>(value.size()), &out);
    // The length written above is the unpadded one. The padding below can go by the size of the
    // whole list because each earlier entry ended on a multiple of four: "hidden" has length 6 and
    // gets two zero bytes.
    out += value;
    while (out.size() % 4) out.push_back('\0');
  }
  return out;
}

std::string le32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// Each character gets a zero high byte, so only ASCII input gives valid UTF-16LE. A two-byte
// terminator follows: "abc" becomes 8 bytes.
std::string utf16(std::string_view ascii) {
  std::string s;
  for (char c : ascii) {
    s.push_back(c);
    s.push_back('\0');
  }
  s += std::string(2, '\0');
  return s;
}

TEST(Tnef, Recognition) {
  // The name is matched without regard to case or outer blanks, and is enough under a generic
  // type; the type alone is enough too. The name must match as a whole, so a further extension
  // rules it out.
  EXPECT_TRUE(base::text::is_tnef_attachment(" WINMAIL.DAT ", "application/octet-stream"));
  EXPECT_TRUE(base::text::is_tnef_attachment("x", "Application/MS-TNEF"));
  EXPECT_FALSE(base::text::is_tnef_attachment("winmail.dat.pdf", "application/pdf"));
}

TEST(Tnef, AttachmentsNamesAndBodies) {
  Tnef t;
  // The code page comes first; the 0xE9 bytes of the body below are to be read in it as é.
  t.attr(1, 0x00069007, le32(1252));
  // The explicit length keeps the embedded zero byte and what follows it in the data. The expected
  // text ends at that zero.
  t.attr(1, 0x0002800C, std::string("Corps du message \xe9t\xe9\0garbage", 29));
  // First attachment: title, data, long file name with a Windows path.
  t.attr(2, 0x00069002, "");
  // This short name must lose to the long one from property 0x3707 below, of which only the part
  // after the last backslash is kept.
  t.attr(2, 0x00018010, std::string("SHORT.PDF\0", 10));
  t.attr(2, 0x0006800F, "%PDF-1.4");
  t.attr(2, 0x00069005, props({{31, 0x3707, utf16("C:\\Docs\\Rapport final.pdf")},
                                {30, 0x370E, std::string("Application/PDF\0", 16)},
                                {30, 0x3712, std::string("<img1@x>\0", 9)}}));
  // Second: data only from the property, no names at all.
  t.attr(2, 0x00069002, "");
  t.attr(2, 0x00069005, props({{258, 0x3701, "\x89PNG"}}));
  // Third: no data, dropped.
  t.attr(2, 0x00069002, "");
  // A name alone does not make an attachment: the list checked below has two entries, not three.
  t.attr(2, 0x00018010, std::string("empty\0", 6));
  auto r = decode_tnef(t.bytes);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, "Corps du message été");
  ASSERT_EQ(r->attachments.size(), 2u);
  EXPECT_EQ(r->attachments[0].name, "Rapport final.pdf");
  EXPECT_EQ(r->attachments[0].mime, "application/pdf");
  EXPECT_EQ(r->attachments[0].content_id, "img1@x");
  EXPECT_EQ(r->attachments[0].bytes, "%PDF-1.4");
  EXPECT_EQ(r->attachments[1].name, "attachment");
  EXPECT_FALSE(r->attachments[1].mime);
  EXPECT_EQ(r->attachments[1].bytes, "\x89PNG");
}

// A compressed-RTF property holding `rtf` stored without compression.
std::string stored_rtf(const std::string& rtf) {
  // The first field counts what follows it: 12 more header bytes and the text. The 31-character
  // RTF used below gives 43, then 31, the "MELA" mark and a zero checksum.
  return le32(static_cast<std::uint32_t>(rtf.size() + 12)) + le32(static_cast<std::uint32_t>(rtf.size())) + "MELA" +
         le32(0) + rtf;
}

TEST(Tnef, BodiesFromAttributesPropertiesAndRtf) {
  struct Case {
    // Both bodies are compared in each case, so an HTML case also checks that no text is made up
    // from the HTML.
    const char* what;
    std::function<void(Tnef&)> build;
    std::optional<std::string> text, html;
  };
  const std::string rtf = "{\\rtf1\\ansi Texte RTF seul\\par}";
  const Case cases[] = {
      {"text only as compressed RTF",
       [&](Tnef& t) { t.attr(1, 0x00069003, props({{258, 0x1009, stored_rtf(rtf)}})); }, "Texte RTF seul",
       std::nullopt},
      {"the body attribute wins over PR_BODY, whatever the order",
       [](Tnef& t) {
         // The property is written before the attribute, so a decoder that kept the first body it
         // met would return "from props" and fail.
         t.attr(1, 0x00069003, props({{30, 0x1000, std::string("from props\0", 11)}}));
         t.attr(1, 0x0002800C, "from attribute");
       },
       "from attribute", std::nullopt},
      {"PR_BODY when there is no body attribute",
       [](Tnef& t) { t.attr(1, 0x00069003, props({{31, 0x1000, utf16("  wide body  ")}})); }, "wide body",
       std::nullopt},
      {"HTML in the internet code page",
       [](Tnef& t) {
         // Property 0x3FDE names code page 65001, so C3 A9 is read as one é. The value is cut at
         // its zero byte, which drops "tail".
         t.attr(1, 0x00069003, props({{3, 0x3FDE, le32(65001)},
                                      {258, 0x1013, std::string("<p>\xc3\xa9t\xc3\xa9</p>\0tail", 17)}}));
       },
       std::nullopt, "<p>été</p>"},
      {"HTML in the code page in force without one",
       [](Tnef& t) {
         // Without 0x3FDE the code page attribute decides, and the single byte E9 becomes é. The
         // HTML is also given here as type 30 rather than 258.
         t.attr(1, 0x00069007, le32(1252));
         t.attr(1, 0x00069003, props({{30, 0x1013, std::string("<p>\xe9t\xe9</p>", 10)}}));
       },
       std::nullopt, "<p>été</p>"},
      {"blank HTML is no HTML", [](Tnef& t) { t.attr(1, 0x00069003, props({{30, 0x1013, " \r\n "}})); },
       std::nullopt, std::nullopt},
      {"message properties at attachment level are not read",
       [](Tnef& t) { t.attr(2, 0x00069003, props({{30, 0x1000, "hidden"}})); }, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tnef t;
    c.build(t);
    auto r = decode_tnef(t.bytes);
    // A stream without any usable body still decodes; the absence shows only in the empty text and
    // html.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, c.text);
    EXPECT_EQ(r->html, c.html);
  }
}

// Named properties carry a GUID and a name before their value; a list that
// skipped them wrongly would read the display name from the wrong bytes.
TEST(Tnef, PropertyListsSkipNamedAndMultiValuedProperties) {
  Tnef w;
  std::string list;
  // The count must match the entries written by hand below: two named, one multi-valued, the
  // display name and the data.
  w.u32(5, &list);
  // Named property (kind 1, a 5-byte name padded to 8) of type 3.
  w.u32(3u | 0x8001u << 16, &list);
  list += std::string(16, 'G');
  w.u32(1, &list);
  // The length is the unpadded 5, while 8 bytes are stored, so a reader must round up to find the
  // value 7 after them.
  w.u32(5, &list);
  list += std::string("name\0\0\0\0", 8);
  list += le32(7);
  // Named property (kind 0) of type 3.
  w.u32(3u | 0x8002u << 16, &list);
  list += std::string(16, 'H');
  // Kind 0 has a plain 32-bit number, here 42, where kind 1 has a length and a name; the value 9
  // follows at once.
  w.u32(0, &list);
  list += le32(42);
  list += le32(9);
  // Multi-valued 32-bit property with three values.
  w.u32((3u | 0x1000u) | 0x6001u << 16, &list);
  // Fixed-size values follow the count directly, with no length for each: 4 + 3 * 4 = 16 bytes to
  // skip.
  w.u32(3, &list);
  list += le32(1) + le32(2) + le32(3);
  // The display name, then the data.
  w.u32(30u | 0x3001u << 16, &list);
  w.u32(1, &list);
  // The length 10 counts the nine characters and their terminator, and the stored bytes are padded
  // to 12.
  w.u32(10, &list);
  list += std::string("Facture.x\0\0\0", 12);
  w.u32(258u | 0x3701u << 16, &list);
  w.u32(1, &list);
  w.u32(3, &list);
  list += std::string("abc\0", 4);

  Tnef t;
  t.attr(2, 0x00069002, "");
  t.attr(2, 0x00069005, list);
  auto r = decode_tnef(t.bytes);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->attachments.size(), 1u);
  EXPECT_EQ(r->attachments[0].name, "Facture.x");
  EXPECT_EQ(r->attachments[0].bytes, "abc");

  // An unknown type ends the list: what follows it is not read.
  std::string cut;
  w.u32(2, &cut);
  // No value is written for type 99: a reader that does not know the type cannot tell where the
  // next entry starts, so it has to stop here.
  w.u32(99u | 0x6002u << 16, &cut);
  w.u32(258u | 0x3701u << 16, &cut);
  w.u32(1, &cut);
  w.u32(3, &cut);
  cut += std::string("abc\0", 4);
  Tnef u;
  u.attr(2, 0x00069002, "");
  u.attr(2, 0x00069005, cut);
  auto none = decode_tnef(u.bytes);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->attachments.empty());
}

TEST(Tnef, AtMostFiveHundredAttachments) {
  Tnef t;
  for (int i = 0; i < 520; ++i) {
    t.attr(2, 0x00069002, "");
    t.attr(2, 0x0006800F, "x" + std::to_string(i));
  }
  auto r = decode_tnef(t.bytes);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->attachments.size(), 500u);
  // The numbering starts at x0, so x499 shows that the first 500 are kept and the 20 after them
  // are left out.
  EXPECT_EQ(r->attachments.back().bytes, "x499");
}

TEST(Tnef, EmbeddedMessagesAreBoundedInDepth) {
  // Level n holds a text body and one embedded message of level n + 1.
  std::function<std::string(int)> level = [&](int n) {
    Tnef t;
    t.attr(1, 0x0002800C, "body " + std::to_string(n));
    // The nesting goes on to level 6, well past the depth the decoder follows, so the limit and
    // not the end of the data stops it.
    if (n < 6) {
      t.attr(2, 0x00069002, "");
      // An embedded message is a complete TNEF stream, signature included, behind a 16-byte
      // identifier that the decoder has to step over.
      std::string object = std::string(16, 'G') + level(n + 1);
      t.attr(2, 0x00069005, props({{3, 0x3705, le32(5)}, {13, 0x3701, object}, {30, 0x3001, "Inner " + std::to_string(n + 1)}}));
    }
    return t.bytes;
  };
  auto r = decode_tnef(level(0));
  ASSERT_TRUE(r);
  // Levels 1, 2 and 3 become .txt attachments; the fourth level adds nothing.
  ASSERT_EQ(r->attachments.size(), 3u);
  EXPECT_EQ(r->attachments[0].name, "Inner 1.txt");
  EXPECT_EQ(r->attachments[0].bytes, "body 1");
  EXPECT_EQ(r->attachments[2].name, "Inner 3.txt");

  // Without a text body the embedded message gives its HTML, named after its
  // file name, and its own attachments follow it.
  Tnef inner;
  inner.attr(1, 0x00069003, props({{30, 0x1013, "<b>html only</b>"}}));
  inner.attr(2, 0x00069002, "");
  inner.attr(2, 0x00018010, std::string("pj.txt\0", 7));
  inner.attr(2, 0x0006800F, "inside");
  Tnef outer;
  outer.attr(2, 0x00069002, "");
  // The name has no extension, so the one for the chosen body is added to its last path component.
  // No code page is set in this stream, yet E9 must still come out as é.
  outer.attr(2, 0x00069005, props({{3, 0x3705, le32(5)},
                                   {13, 0x3701, std::string(16, 'G') + inner.bytes},
                                   {30, 0x3707, "C:\\Mail\\R\xe9ponse"}}));
  auto html = decode_tnef(outer.bytes);
  ASSERT_TRUE(html);
  ASSERT_EQ(html->attachments.size(), 2u);
  EXPECT_EQ(html->attachments[0].name, "Réponse.html");
  EXPECT_EQ(html->attachments[0].mime, "text/html");
  EXPECT_EQ(html->attachments[0].bytes, "<b>html only</b>");
  EXPECT_EQ(html->attachments[1].name, "pj.txt");
  EXPECT_EQ(html->attachments[1].bytes, "inside");
}

TEST(Tnef, TruncatedAndForeignStreams) {
  Tnef t;
  t.attr(2, 0x00069002, "");
  t.attr(2, 0x0006800F, "first");
  t.attr(2, 0x00069002, "");
  // The last attribute claims 65535 bytes and has none. Decoding stops there and keeps what was
  // complete; the second attachment never gets data and is dropped.
  std::string cut = t.bytes + std::string("\x02\x0f\x80\x06\x00\xff\xff\x00\x00", 9);  // length past the end
  auto r = decode_tnef(cut);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->attachments.size(), 1u);
  EXPECT_EQ(r->attachments[0].bytes, "first");

  // Six bytes are the shortest stream accepted; the same bytes without the last one are refused
  // below, as is another signature.
  auto only_sig = decode_tnef(std::string("\x78\x9f\x3e\x22\x01\x00", 6));
  ASSERT_TRUE(only_sig);
  EXPECT_TRUE(only_sig->attachments.empty());
  EXPECT_FALSE(only_sig->text);
  EXPECT_FALSE(decode_tnef("PK\x03\x04zzzz"));
  EXPECT_FALSE(decode_tnef(std::string("\x78\x9f\x3e\x22\x01", 5)));
}

}  // namespace
}  // namespace kelv::core::mail::mime
