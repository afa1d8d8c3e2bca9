// SVG detection and rasterising: size limits before decoding (gzip included),
// the bitmap bound, external references never loaded, clear errors.
#include <gtest/gtest.h>

#include <cairo.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

#include "core/raster/svg.h"
#include "core/lang/ui_lang.h"
#include "support/temp_dir.h"

namespace kelv::core::raster {
namespace {

// Compresses `in` in one call and returns a complete gzip member. Adding 16 to the window bits
// makes zlib write the gzip header and trailer instead of its own, and the detection and
// size-limit tests depend on that form.
std::string gzip(std::string_view in) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
  // `deflateBound` gives the worst-case output size, so a single `deflate` with `Z_FINISH` has
  // room to end the stream. With too small a buffer it would return `Z_OK` instead of
  // `Z_STREAM_END`.
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // Cuts the buffer down to the bytes written, as the unused zeros would otherwise follow the gzip
  // trailer.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// `std::to_string` writes six decimals and no exponent: 0.2 becomes 0.200000 and 1e9 becomes
// 1000000000.000000. The xlink prefix is declared here so that `inner` may use `xlink:href`.
std::string svg(double w, double h, std::string_view inner = "") {
  return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='" +
         std::to_string(w) + "' height='" + std::to_string(h) + "'>" + std::string(inner) + "</svg>";
}

// An SVG padded with a comment to exactly `size` bytes.
std::string svg_of_size(std::size_t size) {
  // The fixed head takes 67 bytes and the tail 9, so `size` must be at least 76: below that the
  // unsigned subtraction wraps round. A size of 1000 gives 924 filler letters, and the filler
  // holds no dash that could end the comment early.
  std::string head = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><!--";
  std::string tail = "--></svg>";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// Owns the decoded surface and destroys it with the struct. It can be moved but not copied,
// because of the `unique_ptr`.
struct Bitmap {
  int w = 0, h = 0;
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface{nullptr, cairo_surface_destroy};
  // ARGB of pixel (x, y).
  std::uint32_t at(int x, int y) const {
    // The coordinates are not checked, so callers stay within `w` and `h`. The stride is in bytes
    // and may exceed `w * 4`, hence rows are stepped by it: with a stride of 8192, pixel (10, 10)
    // starts at byte 81960.
    auto* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    std::uint32_t v;
    std::memcpy(&v, data + y * stride + x * 4, 4);
    return v;
  }
};

Bitmap decode_png(const std::string& png) {
  struct Reader {
    const std::string* s;
    std::size_t pos = 0;
  } reader{&png};
  // Cairo takes a plain function pointer, so the lambda captures nothing and finds its position
  // through `closure`.
  auto read = [](void* closure, unsigned char* data, unsigned int len) {
    auto* r = static_cast<Reader*>(closure);
    // Cairo needs exactly `len` bytes per call. A truncated PNG therefore ends in a read error,
    // which shows up in the surface status checked below, and `pos` moves only after a full copy.
    if (r->pos + len > r->s->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->s->data() + r->pos, len);
    r->pos += len;
    return CAIRO_STATUS_SUCCESS;
  };
  Bitmap b;
  b.surface.reset(cairo_image_surface_create_from_png_stream(read, &reader));
  EXPECT_EQ(cairo_surface_status(b.surface.get()), CAIRO_STATUS_SUCCESS);
  b.w = cairo_image_surface_get_width(b.surface.get());
  b.h = cairo_image_surface_get_height(b.surface.get());
  return b;
}

// A 4 x 4 opaque red PNG.
std::string red_png() {
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4),
                                                                 cairo_surface_destroy);
  auto* cr = cairo_create(s.get());
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string out;
  // Cairo hands over the PNG in pieces, so the callback appends each one to `out`.
  cairo_surface_write_to_png_stream(
      s.get(),
      [](void* c, const unsigned char* d, unsigned int n) {
        static_cast<std::string*>(c)->append(reinterpret_cast<const char*>(d), n);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  return out;
}

// Each three bytes form a 24-bit number that is cut into four 6-bit indexes into the alphabet, so
// "Man" becomes "TWFu".
std::string base64(std::string_view in) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    // The casts to `unsigned char` matter: a byte such as 0x89, the first of a PNG, could
    // otherwise become negative and give an index outside the alphabet.
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
  }
  // The loop leaves at most two bytes. One byte gives two letters and two padding signs, so "M"
  // becomes "TQ=="; two bytes give three letters and one sign, so "Ma" becomes "TWE=".
  if (i + 1 == in.size()) {
    const unsigned v = static_cast<unsigned char>(in[i]) << 16;
    out += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
  }
  return out;
}

class LangGuard {
 public:
  // The old language is saved in the initialiser list, before the body sets the new one. The
  // destructor puts it back even when a failed ASSERT leaves the test early.
  explicit LangGuard(std::uint8_t l) : saved_(lang::ui_lang()) { lang::set_ui_lang(l); }
  ~LangGuard() { lang::set_ui_lang(saved_); }

 private:
  std::uint8_t saved_;
};

TEST(LooksLikeSvg, Detection) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string gz = gzip(svg(10, 10));
  // The prologue takes 21 bytes and the comment 1107, so the svg tag starts at offset 1128, past
  // the 1024 bytes named in the table.
  std::string late = "<?xml version='1.0'?><!--" + std::string(1100, 'x') + "--><svg/>";
  struct Case {
    const char* name;
    std::string type;
    std::string bytes;
    bool svg;
  };
  // The same gzip bytes appear twice with different types: compressed content is accepted on the
  // strength of an xml type, not of the gzip mark alone. Byte order marks are skipped only at the
  // very start, before blanks.
  const Case cases[] = {
      {"type names svg, bytes are not", "IMAGE/SVG+XML", "not an image", true},
      {"bom, blanks, upper-case tag", "", bom + bom + " \n\t\xE3\x80\x80<SVG xmlns='x'/>", true},
      {"blanks before the mark", "", " " + bom + "<svg/>", false},
      {"plain svg", "application/octet-stream", "<svg/>", true},
      {"xml prologue then svg", "", "<?xml version='1.0'?>\n<svg/>", true},
      {"doctype then svg", "", "<!DOCTYPE svg><svg/>", true},
      {"comment then svg", "", "<!-- hi --><svg/>", true},
      {"xml without svg", "text/plain", "<?xml version='1.0'?><html/>", false},
      {"svg only after 1024 bytes", "", late, false},
      {"gzip with an xml type", "application/xml", gz, true},
      {"gzip with another type", "application/octet-stream", gz, false},
      {"png", "image/png", "\x89PNG\r\n\x1a\n", false},
      {"jpeg", "image/jpeg", "\xFF\xD8\xFF\xE0", false},
      {"empty", "", "", false},
      {"invalid utf-8 first", "", "\xFF<svg/>", false},
      {"html mentioning svg", "text/html", "<html><svg/></html>", false},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_like_svg(c.type, c.bytes), c.svg) << c.name;
}

TEST(SvgBitmapSize, ShrinkNeverEnlarge) {
  struct Case {
    double w, h;
    std::uint32_t pw, ph;
  };
  const double nan = std::nan("");
  // Both sides are scaled by one factor until the longer fits 2048, then rounded up: 100.5 x 10.1
  // gives 101 x 11. For 1e12 x 3 the height shrinks to almost nothing and is raised to 1, as are
  // zero, negative and NaN sides.
  const Case cases[] = {
      {4096, 1024, 2048, 512}, {1024, 4096, 512, 2048}, {100, 50, 100, 50},   {0.2, 0.2, 1, 1},
      {2048, 2048, 2048, 2048}, {1e12, 3, 2048, 1},      {0, 0, 1, 1},        {nan, 500, 1, 500},
      {-5, 10, 1, 10},           {100.5, 10.1, 101, 11}, {3000, 3000, 2048, 2048},
  };
  for (const auto& c : cases) {
    auto [w, h] = svg_bitmap_size(c.w, c.h);
    EXPECT_EQ(w, c.pw) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.ph) << c.w << "x" << c.h;
  }
}

TEST(SvgToPng, BitmapSizes) {
  struct Case {
    std::string doc;
    int w, h;
  };
  const Case cases[] = {
      {svg(4096, 1024), 2048, 512},
      {svg(100, 50), 100, 50},
      {svg(0.2, 0.2), 1, 1},
      {svg(1e9, 1e9), 2048, 2048},  // huge dimensions are shrunk, not allocated
      {"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 300 150'/>", 300, 150},
      {"<svg xmlns='http://www.w3.org/2000/svg'/>", 1, 1},
  };
  for (const auto& c : cases) {
    auto png = svg_to_png(c.doc);
    ASSERT_TRUE(png) << c.doc << ": " << png.error().text();
    auto b = decode_png(*png);
    EXPECT_EQ(b.w, c.w) << c.doc;
    EXPECT_EQ(b.h, c.h) << c.doc;
  }
}

TEST(SvgToPng, DrawsScaledContent) {
  // The drawing is halved to 2048 pixels, so the rectangle's right edge moves from 2048 to 1024.
  // Column 10 lies inside it and column 2000 outside.
  auto png = svg_to_png(svg(4096, 4096, "<rect x='0' y='0' width='2048' height='4096' fill='#00ff00'/>"));
  ASSERT_TRUE(png);
  auto b = decode_png(*png);
  ASSERT_EQ(b.w, 2048);
  EXPECT_EQ(b.at(10, 10), 0xFF00FF00u);      // left half green
  EXPECT_EQ(b.at(2000, 10), 0x00000000u);    // right half transparent
}

TEST(SvgToPng, InputLimitBeforeParsing) {
  // The expected details are English, so the language is fixed for the length of the test.
  LangGuard en(1);
  auto ok = svg_to_png(svg_of_size(kSvgMaxBytes));
  EXPECT_TRUE(ok) << ok.error().text();
  auto big = svg_to_png(svg_of_size(kSvgMaxBytes + 1));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind, ErrorKind::Invalid);
  EXPECT_EQ(big.error().detail(), "SVG image too large");
  // Not even a document: still refused by size first.
  auto junk = svg_to_png(std::string(kSvgMaxBytes + 1, '\0'));
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error().detail(), "SVG image too large");
}

TEST(SvgToPng, GzipLimitAfterInflation) {
  LangGuard en(1);
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    ErrorKind kind;
  };
  // Neither half is a document by itself: the cut at byte 500 falls inside the filler comment. The
  // row succeeds only if both members are inflated and joined.
  std::string two_members = gzip(svg_of_size(1000).substr(0, 500)) + gzip(svg_of_size(1000).substr(500));
  std::string gz_ok = gzip(svg(40, 20));
  // `kind` is compared only for rows that are expected to fail; in the successful rows its value
  // has no effect.
  const Case cases[] = {
      {"small svgz", gz_ok, true, ErrorKind::Invalid},
      {"inflates to the limit exactly", gzip(svg_of_size(kSvgMaxBytes)), true, ErrorKind::Invalid},
      {"inflates one byte past the limit", gzip(svg_of_size(kSvgMaxBytes + 1)), false, ErrorKind::Invalid},
      {"bomb of 200 MiB", gzip(std::string(200u << 20, ' ')), false, ErrorKind::Invalid},
      {"two gzip members", two_members, true, ErrorKind::Invalid},
      {"truncated stream", gz_ok.substr(0, gz_ok.size() / 2), false, ErrorKind::Parse},
      {"corrupt stream", "\x1f\x8b\x08\x00garbagegarbage", false, ErrorKind::Parse},
  };
  for (const auto& c : cases) {
    // The compressed input must itself be within the limit, or a refusal could come from the check
    // on the raw bytes and would say nothing about the inflated size.
    ASSERT_LE(c.bytes.size(), kSvgMaxBytes) << c.name;
    auto r = svg_to_png(c.bytes);
    EXPECT_EQ(r.has_value(), c.ok) << c.name << ": " << (r ? "" : r.error().text());
    if (!r && !c.ok) {
      EXPECT_EQ(r.error().kind, c.kind) << c.name << ": " << r.error().text();
      if (c.kind == ErrorKind::Invalid) {
        EXPECT_EQ(r.error().detail(), "SVG image too large");
      }
    }
  }
}

TEST(SvgToPng, ExternalReferencesAreNeverLoaded) {
  test::TempDir dir;
  const auto red = red_png();
  {
    // Each temporary stream is closed at the end of its statement, so the files are complete on
    // disk before anything is rendered and could be read if a reference were followed.
    std::ofstream(dir.path() / "red.png", std::ios::binary) << red;
    std::ofstream(dir.path() / "other.svg") << svg(10, 10, "<rect id='r' width='10' height='10' fill='red'/>");
    std::ofstream(dir.path() / "style.css") << "rect { fill: red; }";
  }
  const std::string base = "file://" + (dir.path()).string() + "/";
  struct Case {
    const char* name;
    std::string doc;
    bool drawn;
  };
  const Case cases[] = {
      // The inline image shows that a loaded image would be seen.
      {"data: image", svg(4, 4, "<image width='4' height='4' href='data:image/png;base64," + base64(red) + "'/>"), true},
      {"file: image", svg(4, 4, "<image width='4' height='4' href='" + base + "red.png'/>"), false},
      {"xlink file: image", svg(4, 4, "<image width='4' height='4' xlink:href='" + base + "red.png'/>"), false},
      {"relative image", svg(4, 4, "<image width='4' height='4' href='red.png'/>"), false},
      {"http: image", svg(4, 4, "<image width='4' height='4' href='http://127.0.0.1:9/red.png'/>"), false},
      {"use of another file", svg(4, 4, "<use xlink:href='" + base + "other.svg#r'/>"), false},
      {"css import", svg(4, 4, "<style>@import url(" + base + "style.css);</style><rect width='4' height='4'/>"),
       false},
      {"xinclude", svg(4, 4, "<xi:include xmlns:xi='http://www.w3.org/2001/XInclude' href='" + base +
                                 "other.svg' parse='xml'/>"),
       false},
  };
  for (const auto& c : cases) {
    // A blocked reference is not an error: the document still renders, only without the referenced
    // content. In the css row the rectangle keeps its default black fill, so the pixel is not red.
    auto png = svg_to_png(c.doc);
    ASSERT_TRUE(png) << c.name << ": " << png.error().text();
    auto b = decode_png(*png);
    const bool red_pixel = b.at(1, 1) == 0xFFFF0000u;
    EXPECT_EQ(red_pixel, c.drawn) << c.name << std::hex << " pixel " << b.at(1, 1);
  }
}

TEST(SvgToPng, BadInputGivesAClearError) {
  struct Case {
    std::uint8_t lang;
    const char* prefix;
  };
  const Case cases[] = {{0, "SVG illisible : "}, {1, "unreadable SVG: "}, {2, "SVG unlesbar: "}};
  for (const auto& c : cases) {
    LangGuard g(c.lang);
    // The UTF-16 sample contains zero bytes, so its length of 10 is given explicitly; without it
    // the string would end at the first zero.
    for (std::string bad : {std::string("not an image"), std::string("<svg"), std::string("<svg><g></svg>"),
                            std::string("\xFF\xFE<\0s\0v\0g\0", 10), std::string()}) {
      auto r = svg_to_png(bad);
      ASSERT_FALSE(r) << bad;
      EXPECT_EQ(r.error().kind, ErrorKind::Parse) << bad;
      EXPECT_TRUE(r.error().detail().starts_with(c.prefix)) << r.error().detail();
      EXPECT_GT(r.error().detail().size(), std::strlen(c.prefix)) << "the renderer's text follows";
    }
  }
  LangGuard de(2);
  auto big = svg_to_png(svg_of_size(kSvgMaxBytes + 1));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().text(), "invalid: SVG-Bild zu groß");
}

// An input that is not SVG comes back with its type and bytes unchanged, and a converted one is
// labelled image/png.
TEST(SvgRasterizeIfSvg, PassThroughConvertOrNothing) {
  const std::string png = red_png();
  auto same = svg_rasterize_if_svg("image/png", png);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->first, "image/png");
  EXPECT_EQ(same->second, png);

  auto conv = svg_rasterize_if_svg("", svg(30, 20));
  ASSERT_TRUE(conv);
  EXPECT_EQ(conv->first, "image/png");
  EXPECT_EQ(decode_png(conv->second).w, 30);

  // Here the type alone marks the input as SVG. When rasterising then fails, the result is empty
  // rather than the original bytes, so a caller must handle that case.
  EXPECT_FALSE(svg_rasterize_if_svg("IMAGE/SVG+XML", "not svg at all"));
  EXPECT_FALSE(svg_rasterize_if_svg("image/svg+xml", svg_of_size(kSvgMaxBytes + 1)));
}

}  // namespace
}  // namespace kelv::core::raster
