// The one call into the renderer that draws, shared by the program and the
// page renderer program it starts.
#include <poppler-qt6.h>

#include <memory>

#include "pdfview/pdf_document.h"

namespace kelv::pdfview {

void prepare_for_drawing(Poppler::Document& doc) {
  doc.setPaperColor(Qt::white);
  doc.setRenderHint(Poppler::Document::Antialiasing, true);
  doc.setRenderHint(Poppler::Document::TextAntialiasing, true);
}

QImage draw_pdf_page(const PdfDocument& doc, std::uint64_t page_index, const PagePixels& px) {
  std::unique_ptr<Poppler::Page> page(doc.document->page(static_cast<int>(page_index)));
  if (!page) return {};
  // Poppler takes resolutions; 72 dpi draws one point as one pixel. The
  // sub-rectangle fixes the image to the computed size exactly.
  const double xres = static_cast<double>(px.scale_x) * 72.0;
  const double yres = static_cast<double>(px.scale_y) * 72.0;
  return page->renderToImage(xres, yres, 0, 0, static_cast<int>(px.width), static_cast<int>(px.height));
}

}  // namespace kelv::pdfview
