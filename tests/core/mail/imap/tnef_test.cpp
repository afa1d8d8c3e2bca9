// The TNEF decoder the contents extraction uses for winmail.dat parts.
#include "core/mail/mime/tnef.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "core/mail/text/neighbour_helpers.h"

namespace kelv::core::mail::mime {
namespace {

// A small TNEF writer for the tests.
struct Tnef {
  std::string bytes;
  Tnef() {
    u32(0x223E9F78);
    u16(0x0001);
  }
  void u16(std::uint16_t v) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>(v >> 8));
  }
  void u32(std::uint32_t v, std::string* to = nullptr) {
    std::string& t = to ? *to : bytes;
    for (int i = 0; i < 4; ++i) t.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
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
  Tnef w;
  std::string out;
  w.u32(static_cast<std::uint32_t>(list.size()), &out);
  for (auto& [type, id, value] : list) {
    w.u32(static_cast<std::uint32_t>(type) | static_cast<std::uint32_t>(id) << 16, &out);
    if (type == 3) {
      out += value;
      continue;
    }
    w.u32(1, &out);
    w.u32(static_cast<std::uint32_t>(value.size()), &out);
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
  EXPECT_TRUE(text::is_tnef_attachment(" WINMAIL.DAT ", "application/octet-stream"));
  EXPECT_TRUE(text::is_tnef_attachment("x", "Application/MS-TNEF"));
  EXPECT_FALSE(text::is_tnef_attachment("winmail.dat.pdf", "application/pdf"));
}

TEST(Tnef, AttachmentsNamesAndBodies) {
  Tnef t;
  t.attr(1, 0x00069007, le32(1252));
  t.attr(1, 0x0002800C, std::string("Corps du message \xe9t\xe9\0garbage", 29));
  // First attachment: title, data, long file name with a Windows path.
  t.attr(2, 0x00069002, "");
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

TEST(Tnef, EmbeddedMessagesAreBoundedInDepth) {
  // Level n holds a text body and one embedded message of level n + 1.
  std::function<std::string(int)> level = [&](int n) {
    Tnef t;
    t.attr(1, 0x0002800C, "body " + std::to_string(n));
    if (n < 6) {
      t.attr(2, 0x00069002, "");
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
}

TEST(Tnef, TruncatedAndForeignStreams) {
  Tnef t;
  t.attr(2, 0x00069002, "");
  t.attr(2, 0x0006800F, "first");
  t.attr(2, 0x00069002, "");
  std::string cut = t.bytes + std::string("\x02\x0f\x80\x06\x00\xff\xff\x00\x00", 9);  // length past the end
  auto r = decode_tnef(cut);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->attachments.size(), 1u);
  EXPECT_EQ(r->attachments[0].bytes, "first");

  auto only_sig = decode_tnef(std::string("\x78\x9f\x3e\x22\x01\x00", 6));
  ASSERT_TRUE(only_sig);
  EXPECT_TRUE(only_sig->attachments.empty());
  EXPECT_FALSE(only_sig->text);
  EXPECT_FALSE(decode_tnef("PK\x03\x04zzzz"));
  EXPECT_FALSE(decode_tnef(std::string("\x78\x9f\x3e\x22\x01", 5)));
}

}  // namespace
}  // namespace kelv::core::mail::mime
