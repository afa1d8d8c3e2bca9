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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  auto doc = open_pdf_document(bytes, size % 3 == 0 ? std::optional<std::string>("secret") : std::nullopt);
  if (doc) (void)render_pdf_page(*doc, 0, 120, 1);
  return 0;
}
