// PDF files built to exhaust the viewer: a page tree of a million pages in
// well under the size limit, each page a few dozen bytes that the renderer
// turns into an object of its own. The document is refused by its page
// count, quickly (in processor time of the thread that opens it) and with
// the process under its memory ceiling; one at the limit opens.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "pdfview/pdf_document.h"
#include "support/cpu_time.h"
#include "support/peak_memory.h"

namespace kelv::pdfview {
namespace {

constexpr std::size_t kCeilingMib = 400;

// A valid PDF of `pages` empty letter pages, with a cross-reference table
// (so that the renderer reads it as written, without reconstruction).
std::vector<std::uint8_t> many_pages(std::size_t pages) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  auto object = [&](std::size_t n, const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  };
  object(1, "<</Type/Catalog/Pages 2 0 R>>");
  std::string kids;
  kids.reserve(pages * 10);
  for (std::size_t i = 0; i < pages; ++i) kids += std::to_string(i + 3) + " 0 R ";
  object(2, "<</Type/Pages/Count " + std::to_string(pages) + "/MediaBox[0 0 612 792]/Kids[" + kids + "]>>");
  for (std::size_t i = 0; i < pages; ++i) object(i + 3, "<</Type/Page/Parent 2 0 R>>");
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(pages + 3) + "\n0000000000 65535 f \n";
  char line[32];
  for (std::size_t o : offsets) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<</Size " + std::to_string(pages + 3) + "/Root 1 0 R>>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return {out.begin(), out.end()};
}

TEST(HostilePdf, AMillionPagesAreRefusedByTheirCount) {
  auto bytes = many_pages(1'000'000);
  ASSERT_LT(bytes.size(), kMaxPdfBytes);
  test::PeakMemory peak;
  const test::CpuStopwatch cpu;
  auto doc = open_pdf_document(std::move(bytes), std::nullopt);
  const long long took = cpu.ms();
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error().kind, PdfErrorKind::TooManyPages);
  EXPECT_EQ(doc.error().number, 1'000'000u);
  EXPECT_LT(took, 2000) << "ms of processor time";
  if (test::kMemoryFiguresMeaningful) {
    EXPECT_LE(peak.mib(), kCeilingMib);
  }
  std::printf("a million pages: %lld ms of processor time, peak %zu MiB\n", took, peak.mib());
  EXPECT_EQ(pdf_error_display(doc.error(), 1), "PDF too long (1000000 pages, at most 10000)");
}

TEST(HostilePdf, TheLimitIsThePageCount) {
  auto at_limit = open_pdf_document(many_pages(kMaxPdfPages), std::nullopt);
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_EQ(at_limit->page_sizes.size(), kMaxPdfPages);
  auto over = open_pdf_document(many_pages(kMaxPdfPages + 1), std::nullopt);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().kind, PdfErrorKind::TooManyPages);
  EXPECT_EQ(pdf_error_display(over.error()), "PDF trop long (10001 pages, maximum 10000)");
  EXPECT_EQ(pdf_error_display(over.error(), 2), "PDF zu lang (10001 Seiten, höchstens 10000)");
}

}  // namespace
}  // namespace kelv::pdfview
