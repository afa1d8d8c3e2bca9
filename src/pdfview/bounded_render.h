// A page rendered under a budget of processor time. The renderer cannot be
// interrupted inside one drawing operation (a single huge image is decoded
// whole, whatever the page's pixel size), so the page is drawn in a child
// process that is killed once it has used its budget: the caller then gets
// the paper with what was drawn until then, marked cut. A renderer that
// crashes on a hostile file takes only its child with it.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>

#include "pdfview/pdf_document.h"

namespace kelv::pdfview {

// Processor time a page may take; five times as much wall time, on a
// machine too busy to give the child any.
inline constexpr std::chrono::milliseconds kPageRenderBudget{3000};

struct RenderBudget {
  std::chrono::milliseconds cpu = kPageRenderBudget;
  // Asked now and then while the page is drawn: true ends the render at
  // once (its result is no longer wanted).
  std::function<bool()> give_up;
};

// `render_pdf_page` in a child process under `budget`. A page cut by the
// budget comes back with `cut` set; a child that ends without a page gives
// `RendererFault`; a render given up gives `RendererFault` "abandonné".
std::expected<RenderedPage, PdfError> render_pdf_page_bounded(const PdfDocument& doc, std::uint64_t page_index,
                                                              float width, float scale,
                                                              const RenderBudget& budget = {});

}  // namespace kelv::pdfview
