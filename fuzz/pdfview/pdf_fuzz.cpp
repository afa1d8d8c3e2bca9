// PDF open and the first page rendered small, with and without a password.
#include <cstdint>
#include <string_view>
#include <vector>

#include "pdfview/pdf_document.h"
#include "support/mutation_driver.h"

using namespace kelv::pdfview;

const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {
      "%PDF-1.4\n", "obj", "endobj", "stream\n", "endstream", "xref", "trailer", "startxref", "/Root", "/Pages",
      "/Kids [", "/Count 99999999", "/MediaBox [0 0 1e30 -5]", "/Type /Page", "/Encrypt", "/Filter /FlateDecode",
      "/Length 99999", "<<", ">>", "R", "0 0 R", "BT /F1 99 Tf (x) Tj ET", "q 1e9 0 0 1e9 0 0 cm", "%%EOF", "\xff"};
  return t;
}

namespace {

// One document kept open for the whole run: the PDF library builds its
// global state (font and encoding tables) when the first open document
// appears and drops it with the last, which was half of every input's time.
void keep_library_state() {
  static const auto kept = [] {
    static const std::string_view pdf =
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n";
    return open_pdf_document(std::vector<std::uint8_t>(pdf.begin(), pdf.end()), std::nullopt);
  }();
  if (!kept) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  keep_library_state();
  std::vector<std::uint8_t> bytes(data, data + size);
  auto doc = open_pdf_document(bytes, size % 3 == 0 ? std::optional<std::string>("secret") : std::nullopt);
  if (doc) (void)render_pdf_page(*doc, 0, 120, 1);
  return 0;
}
