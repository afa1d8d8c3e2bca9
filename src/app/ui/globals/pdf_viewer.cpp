// What the PdfViewer global computes itself: the width of a page card at
// zoom 1, from the width the viewer has.
#include <algorithm>

#include "app/ui/globals.h"

namespace kelv::app::ui {

float PdfViewer::compute_page_width() const {
  // 16 px of margin on either side of the cards and 14 px for the scroll
  // bar; a very narrow viewer still draws its pages 100 px wide.
  return static_cast<float>(std::max(static_cast<double>(get_pdf_view_width()) - 32.0 - 14.0, 100.0));
}

}  // namespace kelv::app::ui
