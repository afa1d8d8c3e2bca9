/*
 * Checks the path from PDF bytes to pixels: open_pdf_document yields page sizes or a typed error,
 * page_pixel_size turns a page size, width and scale into pixel dimensions, and render_pdf_page
 * draws an image of that size. Input comes from fixture files or from small PDFs assembled in
 * memory by pdf_of, which with_encryption and rotated_page build on. Errors are checked by kind
 * and through the message pdf_error_display makes of them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "pdfview/pdf_document.h"

namespace kelv::pdfview {
namespace {

// KELV_TEST_DATA must be set, because a std::string cannot be built from a null getenv result. A
// file that does not open yields an empty vector, so the failure shows up later, when the bytes
// are opened as a PDF.
std::vector<std::uint8_t> fixture(const std::string& name) {
  std::ifstream in(std::string(std::getenv("KELV_TEST_DATA")) + "/pdfview/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct SizeCase {
  PageSize page;
  float width;
  float scale;
  std::uint32_t px_w;
  std::uint32_t px_h;
};

TEST(PdfPageSize, ClampsInOrder) {
  // Heights follow from the whole pixel width and are rounded down: at the 16-pixel minimum, 16 ×
  // 792 / 612 is 20.7, hence 20. The third row's 3444 × 4870 is 16772280 pixels, just within the
  // 4096 × 4096 = 16777216 that the square page reaches.
  const SizeCase cases[] = {
      {{595.2756f, 841.8898f}, 720, 1, 720, 1018},    // A4
      {{595.2756f, 841.8898f}, 720, 2, 1440, 2036},
      {{595.2756f, 841.8898f}, 8000, 2, 3444, 4870},  // target 8192, height cap, pixel budget
      {{500, 500}, 5000, 1, 4096, 4096},              // pixel budget
      {{612, 792}, 10, 1, 16, 20},                    // smallest target width
      {{10, 100000}, 1000, 1, 8, 8000},               // aspect clamped to 1000
      {{100000, 10}, 1000, 1, 1000, 1},
      {{612, 792}, 720, 0, 72, 93},                   // scale 0 counts as 0.1
      {{612, 792}, 720, -3, 72, 93},
  };
  for (const auto& c : cases) {
    const auto p = page_pixel_size(c.page, c.width, c.scale);
    EXPECT_EQ(p.width, c.px_w) << c.page.width << "x" << c.page.height << " @" << c.width << "*" << c.scale;
    EXPECT_EQ(p.height, c.px_h) << c.page.width << "x" << c.page.height << " @" << c.width << "*" << c.scale;
  }
  // With the aspect ratio clamped the two axes no longer share one scale, so both are checked: 8 /
  // 10 is 0.8 and 8000 / 100000 is 0.08.
  const auto squeezed = page_pixel_size({10, 100000}, 1000, 1);
  EXPECT_FLOAT_EQ(squeezed.scale_x, 0.8f);
  EXPECT_FLOAT_EQ(squeezed.scale_y, 0.08f);
  const auto flat = page_pixel_size({100000, 10}, 1000, 1);
  EXPECT_FLOAT_EQ(flat.scale_x, 0.01f);
  EXPECT_FLOAT_EQ(flat.scale_y, 0.1f);
}

TEST(PdfOpen, ErrorsAndTheirTexts) {
  struct Case {
    std::string file;
    std::optional<std::string> password;
    PdfErrorKind kind;
    std::string text;
  };
  // An empty password counts as none given, so the error asks for a password instead of calling it
  // wrong.
  const Case cases[] = {
      {"a4_encrypted.pdf", std::nullopt, PdfErrorKind::PasswordRequired, "PDF protégé par un mot de passe"},
      {"a4_encrypted.pdf", "", PdfErrorKind::PasswordRequired, "PDF protégé par un mot de passe"},
      {"a4_encrypted.pdf", "wrong", PdfErrorKind::WrongPassword, "mot de passe du PDF incorrect"},
      {"garbage.pdf", std::nullopt, PdfErrorKind::Unreadable, "PDF invalide ou illisible"},
  };
  for (const auto& c : cases) {
    auto r = open_pdf_document(fixture(c.file), c.password);
    ASSERT_FALSE(r.has_value()) << c.file;
    EXPECT_EQ(r.error().kind, c.kind) << c.file;
    EXPECT_EQ(pdf_error_display(r.error()), c.text);
  }
  // The right password opens the same file, so the failures above come from the password and not
  // from a damaged fixture.
  EXPECT_TRUE(open_pdf_document(fixture("a4_encrypted.pdf"), "secret").has_value());
}

// A PDF of the given objects (numbered from 1, the catalog first) with a
// correct cross-reference table, so that the renderer reads it as it is;
// `trailer_extra` goes into the trailer after its root.
std::vector<std::uint8_t> pdf_of(const std::string& version, const std::vector<std::string>& objects,
                                 const std::string& trailer_extra = "") {
  std::string out = "%PDF-" + version + "\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The table needs the byte position where an object starts, so it is noted before the object
    // is appended. The header %PDF-1.7 and its newline take 9 bytes, so object 1 starts at offset
    // 9.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  // Taken before the table is written, because startxref must give the position of the xref
  // keyword.
  const std::size_t xref = out.size();
  // Entry 0, the head of the free list, comes on top of the real objects, hence the + 1 here and
  // in /Size.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (auto o : offsets) {
    std::string n = std::to_string(o);
    // An entry is exactly 20 bytes, final space and newline included, with the offset padded to
    // ten digits: 9 becomes 0000000009.
    out += std::string(10 - n.size(), '0') + n + " 00000 n \n";
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" + trailer_extra +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return {out.begin(), out.end()};
}

// A one-page file whose trailer names the given encryption dictionary.
std::vector<std::uint8_t> with_encryption(const std::string& encrypt) {
  // The order of the list fixes the object numbers, so the dictionary has to stay fourth to match
  // /Encrypt 4 0 R.
  return pdf_of("1.7",
                {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", encrypt},
                " /Encrypt 4 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>]");
}

// Encryption the renderer cannot read is not a password question: the
// user is told it is not supported, with or without a password typed.
TEST(PdfOpen, EncryptionThatCannotBeReadIsNotAPasswordQuestion) {
  struct Case {
    std::string what;
    std::string encrypt;
    std::string reason;
  };
  const Case cases[] = {
      {"unknown handler", "<< /Filter /NoSuchHandler /V 1 /R 2 >>", "UnsupportedAlgorithm"},
      {"no handler named", "<< /V 1 /R 2 >>", "InvalidEncryption"},
  };
  for (const auto& c : cases) {
    for (const std::optional<std::string>& password : {std::optional<std::string>(), std::optional<std::string>("x")}) {
      auto r = open_pdf_document(with_encryption(c.encrypt), password);
      ASSERT_FALSE(r.has_value()) << c.what;
      EXPECT_EQ(r.error(), (PdfError{PdfErrorKind::UnsupportedEncryption, c.reason, 0})) << c.what;
      EXPECT_EQ(pdf_error_display(r.error()), "chiffrement du PDF non pris en charge (" + c.reason + ")") << c.what;
    }
  }
}

TEST(PdfOpen, SizeLimitBeforeTheRenderer) {
  // Exactly the limit goes to the renderer (which finds no PDF there); one
  // byte more is refused by size.
  std::vector<std::uint8_t> at_limit(kMaxPdfBytes, ' ');
  auto ok = open_pdf_document(std::move(at_limit), std::nullopt);
  ASSERT_FALSE(ok.has_value());
  EXPECT_EQ(ok.error().kind, PdfErrorKind::Unreadable);

  std::vector<std::uint8_t> over(kMaxPdfBytes + 1, ' ');
  auto r = open_pdf_document(std::move(over), std::nullopt);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, PdfErrorKind::TooLarge);
  EXPECT_EQ(r.error().number, kMaxPdfBytes + 1);
  // The extra byte is lost when the size is rounded down to whole units of 1048576 bytes, so size
  // and limit read the same.
  EXPECT_EQ(pdf_error_display(r.error()), "PDF trop volumineux (100 Mo, maximum 100 Mo)");
}

TEST(PdfRender, PagesAndSizes) {
  auto doc = open_pdf_document(fixture("a4.pdf"), std::nullopt);
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(doc->page_sizes.size(), 1u);
  EXPECT_NEAR(doc->page_sizes[0].width, 595.2756f, 0.01f);

  auto page = render_pdf_page(*doc, 0, 720, 1);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->image.width(), 720);
  EXPECT_EQ(page->image.height(), 1018);
  EXPECT_EQ(page->image.format(), QImage::Format_RGBA8888);
  // Opaque white paper, and the drawn blue rectangle near the bottom left.
  EXPECT_EQ(page->image.pixelColor(700, 10), QColor(255, 255, 255, 255));
  // Image rows count from the top while PDF coordinates rise from the bottom, hence the
  // subtraction from the height.
  const QColor ink = page->image.pixelColor(60, 1018 - 60);
  EXPECT_LT(ink.red(), 40);
  EXPECT_GT(ink.blue(), 150);
  EXPECT_EQ(ink.alpha(), 255);

  auto big = render_pdf_page(*doc, 0, 8000, 2);
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->image.width(), 3444);
  EXPECT_EQ(big->image.height(), 4870);

  auto three = open_pdf_document(fixture("three.pdf"), std::nullopt);
  ASSERT_TRUE(three.has_value());
  EXPECT_EQ(three->page_sizes.size(), 3u);
  // Page indexes start at 0, so 3 is one past the end of a three-page file; the message counts
  // from 1 and says page 4.
  auto missing = render_pdf_page(*three, 3, 720, 1);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, PdfErrorKind::PageMissing);
  EXPECT_EQ(pdf_error_display(missing.error()), "page 4 inexistante");
}

// A one-page PDF of the given media box and /Rotate value.
std::vector<std::uint8_t> rotated_page(int width, int height, int rotate) {
  // Fills a blue 20 by 20 square with its lower left corner at (10, 10), away from the page edges
  // so that no turn clips it.
  const std::string content = "0 0 0.8 rg 10 10 20 20 re f";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
          "] /Rotate " + std::to_string(rotate) + " /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  return pdf_of("1.4", objects);
}

// A page's size is the one it is shown at: a quarter turn swaps its sides,
// and the rendered image is as wide as the turned page.
TEST(PdfRender, RotatedPagesShowTurned) {
  struct Case {
    int rotate;
    float shown_w, shown_h;
    int px_w, px_h;  // rendered at width 400, scale 1
  };
  const Case cases[] = {
      {0, 100, 200, 400, 800},
      {90, 200, 100, 400, 200},
      {180, 100, 200, 400, 800},
      {270, 200, 100, 400, 200},
  };
  for (const auto& c : cases) {
    auto doc = open_pdf_document(rotated_page(100, 200, c.rotate), std::nullopt);
    ASSERT_TRUE(doc.has_value()) << c.rotate;
    ASSERT_EQ(doc->page_sizes.size(), 1u);
    EXPECT_FLOAT_EQ(doc->page_sizes[0].width, c.shown_w) << c.rotate;
    EXPECT_FLOAT_EQ(doc->page_sizes[0].height, c.shown_h) << c.rotate;
    auto page = render_pdf_page(*doc, 0, 400, 1);
    ASSERT_TRUE(page.has_value()) << c.rotate;
    EXPECT_EQ(page->image.width(), c.px_w) << c.rotate;
    EXPECT_EQ(page->image.height(), c.px_h) << c.rotate;
    // The 20-point square is drawn whole, at the page's scale.
    int ink = 0;
    // White paper also has a high blue value, so the low red value is what tells the square's
    // pixels apart.
    for (int y = 0; y < page->image.height(); ++y)
      for (int x = 0; x < page->image.width(); ++x) ink += page->image.pixelColor(x, y).blue() > 150 &&
                                                          page->image.pixelColor(x, y).red() < 60;
    // Unturned, the scale is 400 / 100, so the side is 80 pixels and the area 6400; a quarter turn
    // shows the page 200 wide, giving 40 and 1600. The tenth of slack leaves room for pixels along
    // the edges.
    const double side = 20.0 * c.px_w / c.shown_w;
    EXPECT_NEAR(ink, side * side, side * side * 0.1) << c.rotate;
  }
}

TEST(PdfError, RemainingTexts) {
  EXPECT_EQ(pdf_error_display({PdfErrorKind::NoPages, {}, 0}), "PDF sans page");
  EXPECT_EQ(pdf_error_display({PdfErrorKind::UnsupportedEncryption, "UnsupportedAlgorithm", 0}),
            "chiffrement du PDF non pris en charge (UnsupportedAlgorithm)");
  EXPECT_EQ(pdf_error_display({PdfErrorKind::RendererFault, "panique", 0}), "le rendu du PDF a échoué (panique)");
  EXPECT_EQ(pdf_error_display({PdfErrorKind::TooLarge, {}, 3 * 1048576 - 1}),
            "PDF trop volumineux (2 Mo, maximum 100 Mo)");
  // The user's language: English and German.
  EXPECT_EQ(pdf_error_display({PdfErrorKind::TooLarge, {}, 200 * 1048576}, 1), "PDF too large (200 MB, at most 100 MB)");
  EXPECT_EQ(pdf_error_display({PdfErrorKind::PageMissing, {}, 3}, 2), "Seite 4 existiert nicht");
  EXPECT_EQ(pdf_error_display({PdfErrorKind::Unreadable, {}, 0}, 1), "invalid or unreadable PDF");
}

}  // namespace
}  // namespace kelv::pdfview
