// A page rendered under a budget of processor time. The renderer cannot be
// interrupted inside one drawing operation (a single huge image is decoded
// whole, whatever the page's pixel size), so the page is drawn by a program
// of its own (kelvaran-pdf-page), killed once it has used its budget: the
// caller then gets the paper with what was drawn until then, marked cut. A
// renderer that crashes on a hostile file takes only itself with it. A
// fresh program rather than a copy of this process: a copy would keep the
// locks other threads held at that moment (the allocator's, the font
// library's, the renderer's own) and wait on them for ever.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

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

// Where the page renderer program is: beside the program in the build tree,
// under libexec once installed. Empty when neither is known.
std::string page_renderer_program();

// `render_pdf_page` in the page renderer program under `budget`. A page cut by the
// budget comes back with `cut` set; a child that ends without a page gives
// `RendererFault`; a render given up gives `RendererFault` "abandonné".
std::expected<RenderedPage, PdfError> render_pdf_page_bounded(const PdfDocument& doc, std::uint64_t page_index,
                                                              float width, float scale,
                                                              const RenderBudget& budget = {});

}  // namespace kelv::pdfview
