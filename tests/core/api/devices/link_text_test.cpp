// Device link texts both ways, and the QR image read back by zbarimg.
#include "core/api/devices/link_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "core/crypto/base64.h"
#include "core/lang/ui_lang.h"
#include "support/temp_dir.h"

namespace kelv::core::api::devices {
namespace {

TEST(DeviceLinkText, WrittenWithTheBaseOnlyWhenItIsNotTheBuiltInOne) {
  struct Case {
    const char* base;
    const char* text;
  } cases[] = {
      {"https://api.kelvaran.app", "kelvaran://link/L1"},
      {"https://api.kelvaran.app//", "kelvaran://link/L1"},
      {"https://api.example.org/", "kelvaran://link/L1?a=https%3A%2F%2Fapi.example.org"},
      {"https://ex.org/~me/a b", "kelvaran://link/L1?a=https%3A%2F%2Fex.org%2F~me%2Fa%20b"},
      {"https://é.org", "kelvaran://link/L1?a=https%3A%2F%2F%C3%A9.org"},
  };
  for (const auto& c : cases) {
    const auto text = device_link_url("L1", c.base);
    EXPECT_EQ(text, c.text) << c.base;
    // Read back: the same id and the trimmed base (absent for the built-in one).
    const auto read = std::get<LinkText>(parse_device_link(text));
    EXPECT_EQ(read.link_id, "L1");
    std::string trimmed = c.base;
    while (trimmed.back() == '/') trimmed.pop_back();
    if (trimmed == "https://api.kelvaran.app") {
      EXPECT_FALSE(read.base);
    } else {
      EXPECT_EQ(read.base, trimmed);
    }
  }
}

// Surrounding blanks are dropped and the scheme is matched in its exact case; whatever is not a
// link comes back as a typed code. The first "a" parameter wins, and "ab" is not taken for it.
// Broken escapes such as %zz stay as written, '+' is not a space, and a byte that is not UTF-8
// becomes U+FFFD.
TEST(DeviceLinkText, ReadingLinksAndCodes) {
  using P = ParsedDeviceLink;
  struct Case {
    const char* text;
    P want;
  } cases[] = {
      {"  kelvaran://link/abc\r\n", LinkText{"abc", std::nullopt}},
      {"KELVARAN://link/abc", CodeText{"KELVARAN://link/abc"}},
      {"kelvaran://link/", LinkText{"", std::nullopt}},
      {" AB12-CD34 ", CodeText{"AB12-CD34"}},
      {"", CodeText{""}},
      {"kelvaran://link/x?x=1&a=B&a=C", LinkText{"x", "B"}},
      {"kelvaran://link/x?ab=B", LinkText{"x", std::nullopt}},
      {"kelvaran://link/x?a=", LinkText{"x", ""}},
      {"kelvaran://link/x?a=%2f%2F", LinkText{"x", "//"}},
      {"kelvaran://link/x?a=%zz%4", LinkText{"x", "%zz%4"}},
      {"kelvaran://link/x?a=a+b%", LinkText{"x", "a+b%"}},
      {"kelvaran://link/x?a=%FF", LinkText{"x", "\xEF\xBF\xBD"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_device_link(c.text), c.want) << c.text;
}

// Reads the image with a separate program, so a mistake in the encoder cannot be hidden by a
// matching one in a decoder of our own.
std::string zbar_read(const std::string& data_url) {
  test::TempDir dir;
  const std::string prefix = "data:image/png;base64,";
  EXPECT_EQ(data_url.rfind(prefix, 0), 0u);
  const auto png = crypto::base64_decode(data_url.substr(prefix.size()));
  EXPECT_TRUE(png);
  const auto path = dir / "qr.png";
  // The stream is a temporary: it is closed at the end of this statement, so the file is complete
  // before zbarimg opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                               static_cast<std::streamsize>(png->size()));
  std::string out;
  if (FILE* p = popen(("zbarimg --raw -q '" + path.string() + "'").c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(DeviceLinkQr, ZbarimgReadsTheLinkTextBack) {
  for (const auto& text : {device_link_url("link-7f3a", "https://api.kelvaran.app"),
                           device_link_url("link-7f3a", "http://127.0.0.1:8080/base")}) {
    auto url = render_qr_png_data_url(text);
    ASSERT_TRUE(url) << url.error().text();
    EXPECT_EQ(zbar_read(*url), text);
  }
}

// The image is (modules + 8 quiet-zone modules) × s pixels across, with
// s = ceil(220 / (modules + 8)): never less than 220 pixels.
TEST(DeviceLinkQr, ImageSidesFollowTheModuleCount) {
  struct Case {
    std::string text;
    // The link has 25 characters, more than the 17 bytes version 1 can hold, so it needs version
    // 2.
    std::uint32_t side;  // version 1: 21 modules, 29 × 8; version 2: 25 modules, 33 × 7
  } cases[] = {{"x", 232}, {device_link_url("link-7f3a", "https://api.kelvaran.app"), 231}};
  for (const auto& c : cases) {
    auto url = render_qr_png_data_url(c.text);
    ASSERT_TRUE(url) << url.error().text();
    const auto png = crypto::base64_decode(url->substr(std::string("data:image/png;base64,").size()));
    // The two reads below reach byte 23, so a shorter image must stop the test here.
    ASSERT_TRUE(png && png->size() > 24) << c.text;
    // PNG numbers are big-endian: bytes 0, 0, 0, 232 read as 232. The width sits at 16, after the
    // 8-byte signature and the length and type of the first chunk, and the height follows at 20.
    auto be32 = [&](std::size_t at) {
      return std::uint32_t{(*png)[at]} << 24 | std::uint32_t{(*png)[at + 1]} << 16 |
             std::uint32_t{(*png)[at + 2]} << 8 | std::uint32_t{(*png)[at + 3]};
    };
    EXPECT_EQ(be32(16), c.side) << c.text;  // IHDR width
    EXPECT_EQ(be32(20), c.side) << c.text;  // IHDR height
  }
}

TEST(DeviceLinkQr, TooLongForAnyVersionIsTheQrText) {
  const auto saved = lang::ui_lang();
  // Even the largest QR version holds fewer than 3000 bytes, so no choice of version can fit this
  // text.
  const std::string huge(8000, 'x');
  // Indexed by language number: French, English, German. French puts a space before the colon, so
  // the prefixes differ in more than their words.
  const char* want[] = {"QR code : ", "QR code: ", "QR-Code: "};
  for (std::uint8_t lang = 0; lang < 3; ++lang) {
    lang::set_ui_lang(lang);
    auto r = render_qr_png_data_url(huge);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().detail().rfind(want[lang], 0), 0u) << r.error().detail();
  }
  lang::set_ui_lang(saved);
}

}  // namespace
}  // namespace kelv::core::api::devices
